#pragma once
// The one-time reveal of the charts: a motion value kept under the chart's "reveal" child id,
// set beside the data at once and run back to rest, which the chart's frames draw translated.

#include "framework/element/element_id.h"
#include "ui-library/components/motion/motion_value.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

// A chart's motion value with the default transition it was made with.
struct ChartMotionValue {
  motion::MotionValueHandle value;
  motion::Transition transition;
};

// The reveal's default transition: 200 ms along the cubic Bézier (0, 0), (0.2, 1).
motion::Transition chart_reveal_transition();

// The motion value kept under `id` (at rest at (0, 0) when new) with `transition`.
ChartMotionValue chart_element_state(const fw::ElementId& id, const motion::Transition& transition,
                                     fw::Window& window, fw::App& app);

// Sets the reveal value at once to `start` and runs it back to rest over 900 ms along the easing
// of its default transition; at once when motion is off.
void start_chart_reveal(const ChartMotionValue& reveal, fw::Vec2 start, fw::Window& window,
                        fw::App& app);

}  // namespace vorl::components

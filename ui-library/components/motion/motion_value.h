#pragma once
// Motion values: a point (two 32-bit floats) that animates, kept in keyed element state under an
// element id with a default transition, and the elements drawn translated by one. A value is an
// entity the view that keeps it depends on: setting or running it from outside that view's
// drawing draws it again. Wrappers hand the value's running track to their window layer, which
// samples it when presenting, so its frames render no view.

#include <functional>

#include "framework/animation/motion_track.h"
#include "framework/app/app.h"
#include "framework/element/element.h"
#include "ui-library/components/motion/transition.h"

namespace fw {
class Window;
}  // namespace fw

namespace vorl::motion {

struct OwnedMotionValue {
  fw::MotionTrack track;  // idle: the value rests on `target`
  fw::Vec2 target;
  Transition transition;  // the default
};

// Ignored once the element state that keeps the value is gone.
using MotionValueHandle = fw::WeakEntity<OwnedMotionValue>;

// The value kept under `id` beneath the element being built, made at rest at (0, 0) with
// `transition` as its default the first time.
MotionValueHandle owned_motion_value(const fw::ElementId& id, const Transition& transition,
                                     fw::Window& window, fw::App& app);

// The value now and its speed (units per second); (0, 0) at rest for a stale handle.
fw::TrackSample motion_value_now(const MotionValueHandle& value, fw::App& app);

// Sets the value to `point` at once (both ends of its animation become the point) and asks for a
// redraw when that changes it.
void jump_motion_value(const MotionValueHandle& value, fw::Vec2 point, fw::Window& window,
                       fw::App& app);

// Runs the value from where it is now to rest (0, 0) along `transition`, keeping the speed of a
// run still under way; at once when motion is off. Asks for a redraw.
void animate_motion_to_rest(const MotionValueHandle& value, const Transition& transition,
                            fw::Window& window, fw::App& app);

using PointMapping = std::function<fw::Vec2(fw::Vec2)>;

// `child` drawn translated by the value as it is now (through `mapping` when given), at scale 1
// and opacity 1 about its centre; the window keeps presenting frames while the value moves. `id`
// is the wrapper's own identity, so its layer carries from frame to frame.
fw::AnyElement animated_wrapper(fw::ElementId id, fw::AnyElement child, MotionValueHandle value,
                                PointMapping mapping = {});

}  // namespace vorl::motion

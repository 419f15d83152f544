/*
 * Keeps a chart's reveal offset in an owned motion value and plays it from a given start back to
 * rest.
 */
#include "ui-library/components/chart/reveal.h"

#include <chrono>
#include <variant>

namespace vorl::components {
namespace {

constexpr motion::CubicBezier kRevealEasing{0, 0, 0.2f, 1};

}  // namespace

motion::Transition chart_reveal_transition() {
  return motion::Timed{kRevealEasing, std::chrono::milliseconds(200)};
}

ChartMotionValue chart_element_state(const fw::ElementId& id, const motion::Transition& transition,
                                     fw::Window& window, fw::App& app) {
  return {motion::owned_motion_value(id, transition, window, app), transition};
}

void start_chart_reveal(const ChartMotionValue& reveal, fw::Vec2 start, fw::Window& window,
                        fw::App& app) {
  // Only the duration is replaced: a timed default keeps its easing, while another kind of
  // transition falls back to `kRevealEasing`.
  motion::Timed run{kRevealEasing, {}};
  if (const auto* timed = std::get_if<motion::Timed>(&reveal.transition)) run = *timed;
  run.duration = std::chrono::milliseconds(900);
  // The jump comes first, so the run begins at `start`.
  motion::jump_motion_value(reveal.value, start, window, app);
  motion::animate_motion_to_rest(reveal.value, run, window, app);
}

}  // namespace vorl::components

#include "ui-library/components/motion/mod.h"

#include "framework/animation/clock.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/theme/design.h"

namespace vorl::motion {

bool motion_allowed(fw::App& app) {
  const auto& theme = theme::current_resolved_theme(app);
  return theme.timings.default_motion_ms != 0 && !theme.reduce_motion && !fw::reduced_motion(app);
}

void animate_motion_to_rest(const fw::GlobalElementId& layer, const Transition& transition,
                            fw::Window& window, fw::App& app) {
  const Transition used = motion_allowed(app) ? transition : Transition(Instant{});
  const fw::Instant now = fw::animation_now(app);
  const fw::TrackSample from = window.drag_offset_motion(layer, app);
  window.animate_drag_offset(layer, start_transition(used, from.value, {0, 0}, from.velocity, now),
                             {0, 0});
  window.request_animation_frame();
}

}  // namespace vorl::motion

#pragma once
// Presence: keeps content mounted while it animates out. Asked every render whether the content
// should be present, it answers with nothing, the content moving to its resting look, or the
// content moving to its exit look while an exit runs; when the exit is over the view renders
// again and the content goes.

#include <optional>

#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/transition.h"

namespace vorl::motion {

struct PresenceState {
  std::optional<fw::Instant> exit_deadline;  // on the animation clock
  bool present = false;                      // at the last render
};

struct PresenceRender {
  Transition transition;
  fw::ElementId id;
  MotionValues target;  // the resting look while present, the exit look while exiting
  bool entering = false;
  MotionValues exit;
  bool exiting = false;
};

// What to draw for the content of `id` this render; none when nothing is to be drawn. Stops the
// program on a negative exit time (a broken invariant).
std::optional<PresenceRender> presence_state_for(const fw::ElementId& id, bool present,
                                                 const MotionValues& exit,
                                                 const Transition& transition, fw::Window& window,
                                                 fw::App& app);

// The animated element that draws `content` for a presence render.
AnimatedElement render_presence(const PresenceRender& render, fw::AnyElement content);

// What one render does to the state: whether it enters, stays mounted, and a deadline to arm.
struct PresenceStep {
  bool entering = false;
  bool mounted = false;
  std::optional<fw::Instant> arm;
};
PresenceStep presence_step(PresenceState& state, bool present, fw::Instant now, float exit_time);

}  // namespace vorl::motion

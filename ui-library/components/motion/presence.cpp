/*
 * Works out, render by render, whether content is mounted and whether it moves to its resting or
 * its exit look. presence_state_for keeps a PresenceState under an id derived from the content's,
 * passes it through presence_step with the animation clock's time, and arms a notification of the
 * view for the deadline that step returns. render_presence turns the answer into an animated
 * element. The state changes on every call, so the answer depends on the renders before it.
 */
#include "ui-library/components/motion/presence.h"

#include <cmath>

#include "framework/animation/clock.h"
#include "framework/diag/panic.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/motion/tween.h"

namespace vorl::motion {

PresenceStep presence_step(PresenceState& state, bool present, fw::Instant now, float exit_time) {
  PresenceStep step;
  if (present) {
    // True as well when the content comes back while its exit still runs, since the flag went
    // false when that exit began.
    step.entering = !state.present;
    state.present = true;
    state.exit_deadline.reset();
    step.mounted = true;
    return step;
  }
  if (state.present) {
    // The first comparison is negated so that NaN, which fails every comparison, is refused too.
    if (!(exit_time >= 0) || !std::isfinite(exit_time) || exit_time > 1e9f) {
      fw::diag::panic("presence exit time is negative or not representable");
    }
    state.present = false;
    fw::Instant deadline =
        now + std::chrono::duration_cast<fw::Duration>(std::chrono::duration<double>(exit_time));
    // An exit time of 0, as with motion off, puts the deadline at now: the content goes in this
    // same render and no timer is armed.
    if (deadline > now) {
      state.exit_deadline = deadline;
      step.mounted = true;
      step.arm = deadline;
    } else {
      state.exit_deadline.reset();
    }
    return step;
  }
  // Later renders of an exit keep the first deadline and arm nothing, so rendering often cannot
  // prolong it.
  if (state.exit_deadline && *state.exit_deadline > now) {
    step.mounted = true;
  } else {
    state.exit_deadline.reset();
  }
  return step;
}

std::optional<PresenceRender> presence_state_for(const fw::ElementId& id, bool present,
                                                 const MotionValues& exit,
                                                 const Transition& transition, fw::Window& window,
                                                 fw::App& app) {
  auto entity = window.with_keyed_state<PresenceState>(
      fw::child_id(id, "presence"), app, [present](fw::Context<PresenceState>&) {
        // Starting from the flag as given means a first render neither enters nor exits.
        return PresenceState{std::nullopt, present};
      });
  fw::Instant now = fw::animation_now(app);
  float exit_time = motion_allowed(app) ? transition_settle_time(transition) : 0.0f;
  PresenceStep step = entity.update(app, [&](PresenceState& s, fw::Context<PresenceState>&) {
    return presence_step(s, present, now, exit_time);
  });
  if (step.arm) notify_view_when_settled(window, app, *step.arm);
  if (!present && !step.mounted) return std::nullopt;
  return PresenceRender{transition,    id,   present ? kRestingLook : exit,
                        step.entering, exit, !present};
}

AnimatedElement render_presence(const PresenceRender& render, fw::AnyElement content) {
  AnimatedElement e = animated(render.id, std::move(content));
  e.transition = render.transition;
  e.animate = render.target;
  if (render.entering) e.initial = render.exit;
  e.origin = {0.5f, 0.5f};
  e.repeat = {1, false};
  return e;
}

}  // namespace vorl::motion

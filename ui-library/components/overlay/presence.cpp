/*
 * Holds the state that lets an overlay outlast its own closing: presence, focus hand-over, motion
 * and settled callbacks. Each render passes the current open flag in, and the functions compare it
 * with the flag kept from the previous update to find openings and closings. The presence result
 * then feeds the motion and callback functions. Focus moves and callbacks are put off until after
 * the draw, when the new content exists. Each state needs its own id and must be updated on closed
 * renders too, or the closing goes unnoticed.
 */
#include "ui-library/components/overlay/presence.h"

#include <chrono>
#include <utility>

#include "framework/animation/clock.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/motion/tween.h"

namespace vorl::components {

OverlayPresence use_presence_state(const fw::ElementId& id, bool open, std::uint32_t duration_ns,
                                   bool animate, bool claims_back, fw::Window& window,
                                   fw::App& app) {
  const fw::Duration duration =
      animate && duration_ns != 0 && motion::motion_allowed(app)
          ? std::chrono::duration_cast<fw::Duration>(std::chrono::nanoseconds(duration_ns))
          : fw::Duration::zero();
  const fw::Instant now = fw::animation_now(app);
  // The state is created with the current flag, so an overlay first rendered open sees no change:
  // no deadline, `just_opened` false, level 1.
  auto entity = window.with_keyed_state<PresenceState>(id, app, PresenceState{{}, {}, open, false});

  struct Step {
    std::optional<fw::Instant> deadline;
    bool topmost = false;
    bool just_opened = false;
    bool hook = false;
  };
  const Step step = entity.update(app, [&](PresenceState& s, fw::Context<PresenceState>&) {
    Step out;
    if (open) {
      // Acts only when holding a claim differs from what is wanted. Renewing it on each render
      // would push a new claim over those of overlays opened later.
      if (claims_back != s.back_claim.has_value()) {
        if (s.back_claim) use::release_back_claim(*s.back_claim);
        s.back_claim = claims_back ? std::optional(use::push_back_claim()) : std::nullopt;
      }
    } else if (s.back_claim) {
      use::release_back_claim(*std::exchange(s.back_claim, std::nullopt));
    }
    out.topmost = s.back_claim && use::back_claim_is_top(*s.back_claim);
    // Must be read before `s.open` is overwritten below.
    out.just_opened = open && !s.open;
    if (open != s.open) {
      s.open = open;
      // A reversal gets the full duration again: with 100 ms, closing 60 ms into an opening
      // settles at 160 ms. With no duration, any running deadline is cleared.
      s.settle_deadline =
          duration > fw::Duration::zero() ? std::optional(now + duration) : std::nullopt;
    }
    // Reaching the deadline exactly counts as settled, so a render made at that instant already
    // reports level 1 or 0.
    if (s.settle_deadline && now >= *s.settle_deadline) s.settle_deadline.reset();
    out.deadline = s.settle_deadline;
    // True on the first update only, so the drop hook is registered once per state.
    out.hook = !std::exchange(s.drop_hook_set, true);
    return out;
  });

  if (step.hook) {
    // An overlay that stops rendering while open must not keep the back action.
    window.on_element_state_drop<fw::Entity<PresenceState>>(id, [entity](fw::App& a) {
      // Through a weak handle: the drop may come while the app tears down, after its entities.
      (void)entity.downgrade().update(a, [](PresenceState& s, fw::Context<PresenceState>&) {
        if (s.back_claim) use::release_back_claim(*std::exchange(s.back_claim, std::nullopt));
      });
    });
  }
  // While closing, `mounted` goes false only in a render after the deadline; the timer brings that
  // render about.
  if (step.deadline)
    motion::use_settle_timer(fw::child_id(id, "settle"), *step.deadline, window, app);

  OverlayPresence p;
  if (duration > fw::Duration::zero()) p.duration = duration;
  p.open = open;
  p.just_opened = step.just_opened;
  p.mounted = open || step.deadline.has_value();
  p.level = step.deadline ? 0.5f : (open ? 1.0f : 0.0f);
  // Without a duration the progress stays 0, so an overlay that does not animate does not follow
  // the gesture either.
  if (step.topmost && p.duration) {
    // A tracked read, so the view follows the gesture.
    if (auto gesture = use::back_state_signal(app).get(app)) p.back_progress = gesture->progress;
  }
  return p;
}

OverlayFocusStep overlay_focus_transition(OverlayFocus& state, bool open,
                                          std::optional<fw::FocusHandle> focused) {
  OverlayFocusStep out{state.content};
  if (open && !state.open) {
    state.restore = std::move(focused);
    out.just_opened = true;
  } else if (!open && state.open) {
    // Taken out of the state, so the handle is given out for one closing only. It is empty if
    // nothing had focus at opening.
    out.restore = std::exchange(state.restore, std::nullopt);
  }
  state.open = open;
  return out;
}

fw::FocusHandle use_overlay_focus(const fw::ElementId& id, bool open, bool autofocus,
                                  std::optional<fw::FocusHandle> return_to, fw::Window& window,
                                  fw::App& app) {
  // Made only the first time: a new focus handle allocates.
  auto entity = window.with_keyed_state<OverlayFocus>(
      id, app, [](fw::Context<OverlayFocus>&) { return OverlayFocus{}; });
  std::optional<fw::FocusId> captured;
  const OverlayFocusStep step =
      entity.update(app, [&](OverlayFocus& s, fw::Context<OverlayFocus>&) {
        // Renders without a change stop here and do not look up the focused element.
        if (open == s.open) return OverlayFocusStep{s.content};
        captured = window.focused();
        return overlay_focus_transition(s, open,
                                        return_to ? std::move(return_to) : window.focused_handle());
      });

  if (autofocus && step.just_opened) {
    // An element inside that the opener focused keeps the focus (a dialog's field).
    window.defer_after_draw([content = step.content](fw::Window& w, fw::App&) {
      if (!content.contains_focused(w)) content.focus(w);
    });
  }
  // Focus that is already somewhere outside the content was moved there, and is left alone.
  if (step.restore && (!window.focused() || step.content.contains_focused(window))) {
    window.defer_after_draw(
        [restore = *step.restore, captured, content = step.content](fw::Window& w, fw::App&) {
          if (w.focused() != captured) return;  // the user moved focus meanwhile
          if (w.is_focus_tracked(restore.id())) {
            restore.focus(w);
          } else if (content.contains_focused(w) && !w.focus_near(restore.id(), content.id())) {
            // The element to return to is gone, and nothing stood near it; focus must not stay in
            // content that is closing.
            w.blur();
          }
        });
  }
  return step.content;
}

fw::Div trap_focus_within(fw::Div element, const fw::FocusHandle& content, bool trap) {
  fw::Div tracked = std::move(element).track_focus(content);
  if (!trap) return tracked;
  return trap_focus(std::move(tracked), content);
}

motion::AnimatedElement overlay_motion(const OverlayPresence& presence, fw::AnyElement content,
                                       const fw::ElementId& id, const motion::MotionValues& hidden,
                                       bool follow_back, fw::Point origin) {
  motion::AnimatedElement e = motion::animated(id, std::move(content));
  e.origin = origin;
  const bool dragging_back = follow_back && presence.open && presence.back_progress > 0;
  if (dragging_back) {
    // Progress 0.5 gives a scale of 0.95. The gesture supplies every step itself, so the
    // transition below is instant; a timed one would lag behind it.
    e.animate = {0, 0, 1 - 0.1f * presence.back_progress, 0, 1, 0};
  } else {
    e.animate = presence.open ? motion::kRestingLook : hidden;
  }
  if (dragging_back || !presence.duration) {
    e.transition = motion::Instant{};
  } else {
    e.transition = motion::Timed{presence.easing, *presence.duration};
  }
  // Set for the opening render only. An overlay that was open from its first render therefore
  // appears in place, without an entrance.
  if (presence.just_opened) e.initial = hidden;
  return e;
}

fw::AnyElement animate_overlay_content(const OverlayPresence& presence, fw::AnyElement content,
                                       const fw::ElementId& id, const motion::MotionValues& hidden,
                                       bool follow_back) {
  return overlay_motion(presence, std::move(content), id, hidden, follow_back, {0.5f, 0.5f})
      .into_element();
}

void use_transition_callbacks(const fw::ElementId& id, bool open, float level,
                              const OverlayCallback& after_enter,
                              const OverlayCallback& after_leave, fw::Window& window, fw::App&) {
  if (!after_enter && !after_leave) return;
  // The kept bool means an opening has settled and no closing has settled since. An opening
  // reversed halfway therefore runs neither callback, and so does a closing reversed halfway.
  const OverlayCallback* chosen =
      window.with_element_state<bool>(id, [&](std::optional<bool> entered, fw::Window&) {
        bool was = entered.value_or(false);
        if (open && !was && level >= 1.0f) return std::pair(&after_enter, true);
        if (!open && was && level <= 0.0f) return std::pair(&after_leave, false);
        return std::pair<const OverlayCallback*, bool>(nullptr, was);
      });
  // The flag changes even when the chosen callback is empty, so `after_leave` works without
  // `after_enter`.
  if (chosen && *chosen) {
    // The callback is copied, as the reference passed in may be gone by the time the deferred call
    // runs.
    window.defer_after_draw([f = *chosen](fw::Window& w, fw::App& a) { f(w, a); });
  }
}

}  // namespace vorl::components

#pragma once
// What every overlay (modal, slide-over, drawer, popover, tooltip, menus, select) keeps while it
// renders: a presence that keeps it drawn through its closing transition and holds a back claim
// while open, a focus state that moves focus in on opening and gives it back on closing, the
// motion of its content, and callbacks once a transition has settled. Plain functions called from
// a component's render; their state is keyed element state under the id given. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/transition.h"
#include "ui-library/use/back.h"

namespace vorl::components {

// The easing of every overlay transition.
inline constexpr motion::CubicBezier kOverlayEasing{0, 0, 0.2f, 1};

// Kept under the presence id.
struct PresenceState {
  std::optional<use::BackClaim> back_claim;    // held while open when the overlay claims back
  std::optional<fw::Instant> settle_deadline;  // animation clock; none when nothing runs
  bool open = false;                           // at the previous update
  bool drop_hook_set = false;
};

// One render's answer of `use_presence_state`.
struct OverlayPresence {
  motion::Easing easing = kOverlayEasing;
  std::optional<fw::Duration> duration;  // none: not animated
  float level = 0;          // 1 open and settled, 0 closed and settled, 0.5 while a transition runs
  float back_progress = 0;  // of a back gesture, while this overlay holds the topmost claim
  bool mounted = false;     // draw the overlay: open, or its transition still runs
  bool open = false;
  bool just_opened = false;  // open now, closed at the previous update
};

// Updates the presence under `id` for this render. The transition lasts `duration_ns` when
// `animate` is set and motion is allowed, else nothing animates. A state created while open shows
// at once. With `claims_back` a back claim is held while open; it is released on closing and when
// the element stops rendering. The view renders again when a transition settles.
OverlayPresence use_presence_state(const fw::ElementId& id, bool open, std::uint32_t duration_ns,
                                   bool animate, bool claims_back, fw::Window& window,
                                   fw::App& app);

// Kept under the focus id.
struct OverlayFocus {
  std::optional<fw::FocusHandle> restore;  // where focus returns on closing
  fw::FocusHandle content;                 // made with the state, tracked by the content
  bool open = false;                       // at the previous update
};

// What one update of an `OverlayFocus` gives: the content's handle, whether the overlay has just
// opened, and, only when it has just closed, the handle focus goes back to.
struct OverlayFocusStep {
  fw::FocusHandle content;
  bool just_opened = false;
  std::optional<fw::FocusHandle> restore;
};

// The update step of the state for the overlay's `open` flag; `focused` had the focus when the
// render began. Opening remembers it (releasing any earlier one), closing hands it back.
OverlayFocusStep overlay_focus_transition(OverlayFocus& state, bool open,
                                          std::optional<fw::FocusHandle> focused);

// Updates the focus state under `id` and returns the handle the overlay content must track. On
// opening it remembers `return_to`, else the focused element, and with `autofocus` focuses the
// content after the dispatch. On closing, when focus is inside the content or nowhere, it gives
// focus back after the dispatch unless the user has moved it meanwhile; for a return target that
// is no longer drawn, to the tab stop that followed it (`Window::focus_near`), else focus left in
// the closing content is cleared.
fw::FocusHandle use_overlay_focus(const fw::ElementId& id, bool open, bool autofocus,
                                  std::optional<fw::FocusHandle> return_to, fw::Window& window,
                                  fw::App& app);

// `element` tracks `content`; with `trap`, Tab and Shift+Tab cycle inside it (bounded: a panel
// without a tab stop keeps the focus where it was).
fw::Div trap_focus_within(fw::Div element, const fw::FocusHandle& content, bool trap);

// Wraps `content` in a motion element `id` (origin at its centre) that shows it while open, moves
// it to `hidden` while closing, starts from `hidden` on opening, and with `follow_back` shrinks it
// with a back gesture (to 0.9 at full progress) without a transition.
fw::AnyElement animate_overlay_content(const OverlayPresence& presence, fw::AnyElement content,
                                       const fw::ElementId& id, const motion::MotionValues& hidden,
                                       bool follow_back);

// The motion element behind `animate_overlay_content`, with the transform origin given in
// fractions of the content's size.
motion::AnimatedElement overlay_motion(const OverlayPresence& presence, fw::AnyElement content,
                                       const fw::ElementId& id, const motion::MotionValues& hidden,
                                       bool follow_back, fw::Point origin);

using OverlayCallback = std::function<void(fw::Window&, fw::App&)>;

// Runs `after_enter` once after an opening has settled (`level` reached 1) and `after_leave` once
// after a closing has settled (`level` reached 0), after the current dispatch. Keeps no state when
// neither is given.
void use_transition_callbacks(const fw::ElementId& id, bool open, float level,
                              const OverlayCallback& after_enter,
                              const OverlayCallback& after_leave, fw::Window& window, fw::App& app);

}  // namespace vorl::components

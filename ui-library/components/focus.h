#pragma once
// Keyboard focus on top of the framework's focus handles: Tab and Shift+Tab as the two
// `vorl_focus` actions, focus traps that keep focus inside an overlay or panel, and autofocus of
// an element after its first render. UI thread only.

#include <string_view>

#include "framework/element/div.h"
#include "framework/element/element_id.h"
#include "framework/time/instant.h"
#include "framework/window/focus.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

inline constexpr std::string_view kFocusNextAction = "vorl_focus::FocusNext";
inline constexpr std::string_view kFocusPreviousAction = "vorl_focus::FocusPrevious";
// The most tab stops one contained move passes before it gives up.
inline constexpr int kMaxFocusMoves = 4096;

// Binds "tab" and "shift-tab" to the two actions in every context. Once, at start-up.
void register_focus_bindings(fw::App& app);

// Moves focus along the window's tab order to the next (or previous) tab stop inside
// `container`. When none inside can be reached, focus goes back where it was, or is cleared when
// nothing was focused.
void move_focus_within(const fw::FocusHandle& container, bool forward, fw::Window& window,
                       fw::App& app);

// The trap: `div` (which tracks `handle`) keeps Tab and Shift+Tab inside itself. Its handlers run
// in the bubble phase and stop the action first.
fw::Div trap_focus(fw::Div div, const fw::FocusHandle& handle);

// Called while rendering the element `id`: focuses `handle` once, after the current update (or
// after `delay` on a timer, as long as the window exists). Rendered again after a frame away, the
// element focuses again.
void use_autofocus(const fw::ElementId& id, const fw::FocusHandle& handle, fw::Duration delay,
                   fw::Window& window, fw::App& app);

}  // namespace vorl::components

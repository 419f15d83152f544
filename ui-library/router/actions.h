#pragma once
// The history actions `router::GoBack` and `router::GoForward`: their key bindings, the handler a
// routed view gives them (reached first while focus is inside the view), the app-wide handler
// that acts on the active window, and the mouse's back and forward buttons. UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui-library/router/links.h"

namespace fw {
class App;
}

namespace vorl::router {

class RouterState;

struct RouterAction {
  std::string_view name;
  std::string_view documentation;
  std::int32_t step;  // the history step it takes
};

inline constexpr RouterAction kGoBack{"router::GoBack", "Goes back one history entry.", -1};
inline constexpr RouterAction kGoForward{"router::GoForward", "Goes forward one history entry.", 1};
inline constexpr std::array<RouterAction, 2> kRouterActions{kGoBack, kGoForward};

// The key context every routed view sets.
inline constexpr std::string_view kRouterKeyContext = "Router";

struct RouterKeyBinding {
  std::uint8_t batch;
  std::string_view keystroke;
  std::string_view action;
  std::optional<std::string_view> context;  // none: anywhere
};

// "alt-left"/"alt-right" act only inside a routed view; the keyboard's browser keys anywhere.
inline constexpr std::array<RouterKeyBinding, 6> kRouterKeyBindings{{
    {1, "alt-left", kGoBack.name, kRouterKeyContext},
    {1, "alt-right", kGoForward.name, kRouterKeyContext},
    {2, "back", kGoBack.name, std::nullopt},
    {2, "forward", kGoForward.name, std::nullopt},
    {2, "back", kGoBack.name, kRouterKeyContext},
    {2, "forward", kGoForward.name, kRouterKeyContext},
}};

enum class ActionOutcome : std::uint8_t { Handled, Propagate };

// Registers both actions (once per app), adds the bindings of `kRouterKeyBindings` and installs
// the app-wide handlers; called once at start-up by the component library.
void register_router_keybindings(fw::App& app);

// The app-wide handler (bubbling phase only): acts on the active window, or on the only open
// window when none is active, through its navigator; propagates when there is no such window or
// navigator or no step that way.
ActionOutcome handle_history_action(std::int32_t step, fw::App& app);

// The routed view's handler: goes when the router can (a tracked read), else propagates.
ActionOutcome router_view_history_action(RouterState& router, std::int32_t step, fw::App& app);

// A mouse-down over a routed view: the back button goes back, the forward button forward (nothing
// at the ends of the history). True for those two buttons.
bool router_view_mouse_down(RouterState& router, MouseButton button, fw::App& app);

}  // namespace vorl::router

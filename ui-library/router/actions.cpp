/*
 * Turns history actions and mouse buttons into steps of a router. Start-up registration ties the
 * action names to keystrokes and to app-wide handlers, which look for a window, then its
 * navigator, then a possible step, and propagate as soon as one is lacking. The routed view's
 * functions are handed their router and so skip that search.
 */
#include "ui-library/router/actions.h"

#include <vector>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/window/keymap.h"
#include "framework/window/window.h"
#include "ui-library/router/router.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

namespace {
// Keeps the app-wide handlers for the app's life.
struct RouterActionHandlers {
  std::vector<fw::Subscription> subscriptions;
};
}  // namespace

// Only the action registration is guarded against repeats; a second call would bind the keys again
// and add another pair of handlers.
void register_router_keybindings(fw::App& app) {
  for (const auto& action : kRouterActions) {
    if (!fw::is_action_registered(app, action.name)) {
      fw::register_action(app, std::string(action.name), std::string(action.documentation));
    }
  }
  // Each batch is bound by its own call: first the two alt keys, then the four browser-key
  // bindings, in table order.
  for (std::uint8_t batch : {1, 2}) {
    std::vector<fw::KeyBindingText> bindings;
    for (const auto& b : kRouterKeyBindings) {
      if (b.batch != batch) continue;
      bindings.push_back(
          {.keystroke = std::string(b.keystroke),
           .action = std::string(b.action),
           .context = b.context ? std::optional<std::string>(*b.context) : std::nullopt});
    }
    fw::bind_keys(app, bindings);
  }
  auto& handlers = app.global_or_default<RouterActionHandlers>();
  for (const auto& action : kRouterActions) {
    handlers.subscriptions.push_back(
        fw::on_app_action(app, std::string(action.name),
                          [step = action.step](const fw::Action&, fw::Window& window, fw::App& a) {
                            // The window is asked to pass the action on only when no step was
                            // taken.
                            if (handle_history_action(step, a) == ActionOutcome::Propagate)
                              window.propagate();
                          }));
  }
}

ActionOutcome handle_history_action(std::int32_t step, fw::App& app) {
  auto windows = router_windows(app);
  if (!windows) return ActionOutcome::Propagate;
  std::optional<WindowId> window = windows->active_window(app);
  if (!window) {
    auto open = windows->open_windows(app);
    // Without an active window the choice must be unambiguous: with no window open, or with two,
    // the action is passed on.
    if (open.size() != 1) return ActionOutcome::Propagate;
    window = open.front();
  }
  auto navigator = window_link_navigator(*window, app);
  if (!navigator) return ActionOutcome::Propagate;
  // The sign picks the direction to check: -1 asks for a way back, 1 for a way forward.
  bool possible = step < 0 ? navigator->can_go_back() : navigator->can_go_forward();
  if (!possible) return ActionOutcome::Propagate;
  navigator->go(step);
  return ActionOutcome::Handled;
}

ActionOutcome router_view_history_action(RouterState& router, std::int32_t step, fw::App& app) {
  bool possible = step < 0 ? router.can_go_back.get(app) : router.can_go_forward.get(app);
  if (!possible) return ActionOutcome::Propagate;
  router.go(step, app);
  return ActionOutcome::Handled;
}

// The result tells whether the button was one of the two, not whether the router moved.
bool router_view_mouse_down(RouterState& router, MouseButton button, fw::App& app) {
  if (button == MouseButton::Back) {
    router.go(-1, app);
    return true;
  }
  if (button == MouseButton::Forward) {
    router.go(1, app);
    return true;
  }
  return false;
}

}  // namespace vorl::router

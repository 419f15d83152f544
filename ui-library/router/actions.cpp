#include "ui-library/router/actions.h"

#include "framework/app/app.h"
#include "ui-library/router/router.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

ActionOutcome handle_history_action(std::int32_t step, fw::App& app) {
  auto windows = router_windows(app);
  if (!windows) return ActionOutcome::Propagate;
  std::optional<WindowId> window = windows->active_window(app);
  if (!window) {
    auto open = windows->open_windows(app);
    if (open.size() != 1) return ActionOutcome::Propagate;
    window = open.front();
  }
  auto navigator = window_link_navigator(*window, app);
  if (!navigator) return ActionOutcome::Propagate;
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

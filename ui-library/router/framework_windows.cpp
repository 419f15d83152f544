/*
 * Carries out the router's window operations by converting between `WindowId` and
 * `fw::WindowHandle` and calling the framework. No window state is kept here, so each list or
 * active window is a snapshot taken at the call. Changing a title, activating and closing report
 * false when the window cannot be reached.
 */
#include "ui-library/router/framework_windows.h"

#include <algorithm>

namespace vorl::router {

namespace {
std::vector<WindowId> ids(const std::vector<fw::WindowHandle>& handles) {
  std::vector<WindowId> out;
  out.reserve(handles.size());
  for (auto h : handles) out.push_back(router_window_id(h));
  return out;
}
}  // namespace

WindowId router_window_of(const fw::Window& window, fw::App& app) {
  auto handle = fw::window_handle_of(app, window);
  return handle ? router_window_id(*handle) : WindowId{0};
}

std::shared_ptr<Navigator> global_link_navigator(const fw::Window& window, fw::App& app) {
  return window_link_navigator(router_window_of(window, app), app);
}

std::vector<WindowId> FrameworkRouterWindows::open_windows(fw::App& app) {
  return ids(fw::windows(app));
}

std::optional<WindowId> FrameworkRouterWindows::active_window(fw::App& app) {
  auto active = fw::active_window(app);
  return active ? std::optional(router_window_id(*active)) : std::nullopt;
}

std::vector<WindowId> FrameworkRouterWindows::window_stack(fw::App& app) {
  return ids(fw::window_stack(app));
}

bool FrameworkRouterWindows::set_title(WindowId window, std::string_view title, fw::App& app) {
  // The native window is handed out only inside the update; an update that could not run gives an
  // empty result, which becomes false.
  return fw::update_window(
             app, framework_window(window),
             [&](fw::Window&, fw::PlatformWindow& native, fw::App&) { native.set_title(title); })
      .has_value();
}

bool FrameworkRouterWindows::activate(WindowId window, fw::App& app) {
  return fw::update_window(
             app, framework_window(window),
             [](fw::Window&, fw::PlatformWindow& native, fw::App&) { native.activate(); })
      .has_value();
}

bool FrameworkRouterWindows::close(WindowId window, fw::App& app) {
  // Looking the handle up first is what yields the result: closing the same id again finds nothing
  // and gives false.
  auto open = fw::windows(app);
  if (std::find(open.begin(), open.end(), framework_window(window)) == open.end()) return false;
  fw::remove_window(app, framework_window(window));
  return true;
}

// `confirm_leave` reads the missing prompt as a refusal, unless an installed hook has answered
// before it gets here.
std::optional<fw::Task<std::optional<std::size_t>>> FrameworkRouterWindows::prompt(
    WindowId, std::string, std::vector<std::string>, fw::App&) {
  return std::nullopt;
}

bool FrameworkRouterWindows::open_routed_window(const Location& location, fw::App& app) {
  // The constructor's default leaves the function empty, and calling an empty `std::function`
  // throws, hence the test before the call.
  return open_routed_ && open_routed_(location, app);
}

void FrameworkRouterWindows::set_close_handler(WindowId window,
                                               std::function<bool(fw::App&)> handler,
                                               fw::App& app) {
  // The handler's answer decides a close request: false keeps the window, true lets it go.
  fw::set_close_handler(app, framework_window(window), std::move(handler));
}

}  // namespace vorl::router

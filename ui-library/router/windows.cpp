/*
 * Keeps the app's window service in a global and looks it up anew on each call, so no caller here
 * holds on to an earlier one. The open test asks that service for its current list and searches
 * it, without caching the answer.
 */
#include "ui-library/router/windows.h"

#include <algorithm>

#include "framework/app/app.h"

namespace vorl::router {

namespace {
struct InstalledRouterWindows {
  std::shared_ptr<RouterWindows> windows;
};
}  // namespace

void set_router_windows(std::shared_ptr<RouterWindows> windows, fw::App& app) {
  app.set_global(InstalledRouterWindows{std::move(windows)});
}

std::shared_ptr<RouterWindows> router_windows(fw::App& app) {
  const auto* installed = app.try_global<InstalledRouterWindows>();
  return installed ? installed->windows : nullptr;
}

bool router_window_is_open(WindowId window, fw::App& app) {
  auto windows = router_windows(app);
  if (!windows) return false;
  auto open = windows->open_windows(app);
  return std::find(open.begin(), open.end(), window) != open.end();
}

}  // namespace vorl::router

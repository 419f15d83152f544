#pragma once
// What the router needs of the app's windows: which are open, which is active and their order,
// titles, activation, closing, the warning prompt, and opening a location in a routed window of
// its own. The app installs one (`set_router_windows`); without one the router acts as if no
// window were open. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/async/task.h"
#include "ui-library/router/links.h"

namespace fw {
class App;
}

namespace vorl::router {

class RouterWindows {
 public:
  virtual ~RouterWindows() = default;
  virtual std::vector<WindowId> open_windows(fw::App& app) = 0;
  virtual std::optional<WindowId> active_window(fw::App& app) = 0;
  // Open windows, the front one first; empty when the platform gives no order.
  virtual std::vector<WindowId> window_stack(fw::App& app) = 0;
  // False once the window is gone.
  virtual bool set_title(WindowId window, std::string_view title, fw::App& app) = 0;
  virtual bool activate(WindowId window, fw::App& app) = 0;
  // Closes the window without asking its close handler; false once it is gone.
  virtual bool close(WindowId window, fw::App& app) = 0;
  // A warning-level prompt with `buttons`; the task gives the chosen button's index, or none when
  // it was dismissed. None when the window is gone.
  virtual std::optional<fw::Task<std::optional<std::size_t>>> prompt(
      WindowId window, std::string message, std::vector<std::string> buttons, fw::App& app) = 0;
  // Opens the location in a new window with a router of its own; false when it cannot.
  virtual bool open_routed_window(const Location& location, fw::App& app) = 0;
  // Decides whether a close request closes the window (true: close now).
  virtual void set_close_handler(WindowId window, std::function<bool(fw::App&)> handler,
                                 fw::App& app) = 0;
};

void set_router_windows(std::shared_ptr<RouterWindows> windows, fw::App& app);
// The installed windows, or null.
std::shared_ptr<RouterWindows> router_windows(fw::App& app);

// Whether the window is among the open ones; false without installed windows.
bool router_window_is_open(WindowId window, fw::App& app);

}  // namespace vorl::router

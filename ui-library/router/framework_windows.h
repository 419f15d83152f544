#pragma once
// The router's windows over the framework's: open windows, the active one and the activation
// order, titles, activation, closing and close handlers. The framework has no warning prompt yet,
// so `prompt` gives none (the user stays); the component library's `LeavePromptHook` asks instead.
// UI thread only.

#include <functional>
#include <memory>

#include "framework/window/window_host.h"
#include "ui-library/router/links.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

inline WindowId router_window_id(fw::WindowHandle handle) { return WindowId{handle.id}; }
inline fw::WindowHandle framework_window(WindowId window) {
  return fw::WindowHandle{static_cast<std::uint64_t>(window)};
}

// The router's id of the window being drawn or handled; 0 for a window the framework does not
// host (drawn on its own), under which its router registers too.
WindowId router_window_of(const fw::Window& window, fw::App& app);

// The navigator registered for the window being drawn or handled; null when there is none.
std::shared_ptr<Navigator> global_link_navigator(const fw::Window& window, fw::App& app);

class FrameworkRouterWindows final : public RouterWindows {
 public:
  // `open_routed` opens a location in a new routed window (the app's window builder).
  explicit FrameworkRouterWindows(std::function<bool(const Location&, fw::App&)> open_routed = {})
      : open_routed_(std::move(open_routed)) {}

  std::vector<WindowId> open_windows(fw::App& app) override;
  std::optional<WindowId> active_window(fw::App& app) override;
  std::vector<WindowId> window_stack(fw::App& app) override;
  bool set_title(WindowId window, std::string_view title, fw::App& app) override;
  bool activate(WindowId window, fw::App& app) override;
  bool close(WindowId window, fw::App& app) override;
  std::optional<fw::Task<std::optional<std::size_t>>> prompt(WindowId window, std::string message,
                                                             std::vector<std::string> buttons,
                                                             fw::App& app) override;
  bool open_routed_window(const Location& location, fw::App& app) override;
  void set_close_handler(WindowId window, std::function<bool(fw::App&)> handler,
                         fw::App& app) override;

 private:
  std::function<bool(const Location&, fw::App&)> open_routed_;
};

}  // namespace vorl::router

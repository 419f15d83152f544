#pragma once
// Windows of the app: a `Window` (frames, elements, scene) on a native `PlatformWindow`, opened and
// found by handle. The app keeps its open windows, the active one and the activation order (front
// first: the platform gives no z-order, so the most recently activated come first). A native
// window asks for a frame when something drawn changed; the frame draws the window and presents
// its scene. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/text/text_system.h"
#include "framework/window/platform_window.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw {

// A window of the app; copyable, comparable and hashable. It stays valid as a key after the
// window closes; updates through it fail then.
struct WindowHandle {
  std::uint64_t id = 0;
  friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

struct WindowError {
  enum class Kind : std::uint8_t { NoPlatform, PlatformFailed };
  Kind kind = Kind::NoPlatform;
  std::string detail;
  std::string display() const;
};

using PlatformWindowFactory =
    std::function<std::expected<std::unique_ptr<PlatformWindow>, WindowError>(
        const WindowOpenOptions&)>;

// The root view of a new window, made once the window exists.
using RootViewFactory = std::function<AnyView(Window&, App&)>;

// Sets how windows are made, and the text measurer (the text system) their layout uses.
void install_window_platform(App& app, PlatformWindowFactory factory,
                             std::shared_ptr<TextMeasurer> text_measurer);

// The installed text measurer when it is a whole text system (fonts can be registered with it);
// none before `install_window_platform` or with a measurer for tests.
std::shared_ptr<TextSystem> installed_text_system(App& app);

// Opens a window drawing the root view `root` makes.
std::expected<WindowHandle, WindowError> open_window(App& app, WindowOpenOptions options,
                                                     RootViewFactory root);

// Runs `f(Window&, PlatformWindow&, App&)`; fails with AppError::WindowNotFound once the window
// has closed.
template <class F>
auto update_window(App& app, WindowHandle handle, F&& f)
    -> std::expected<std::invoke_result_t<F&, Window&, PlatformWindow&, App&>, AppError>;

// Open windows in the order they were opened.
std::vector<WindowHandle> windows(App& app);
std::optional<WindowHandle> active_window(App& app);
// Open windows, the most recently active first.
std::vector<WindowHandle> window_stack(App& app);

// The handle of an open window of the app; none for a window the app did not open (a test's).
std::optional<WindowHandle> window_handle_of(App& app, const Window& window);

// The native window under `window`; null for a window the app did not open (a test's). For reading
// its state while drawing; requests go through `update_window`, or straight to it while drawing.
PlatformWindow* platform_window_of(App& app, const Window& window);

// Closes the window now, without asking its close handler.
void remove_window(App& app, WindowHandle handle);

// Decides whether a close request (the title bar's close, the desktop) closes the window; the
// handler may keep it open and close it later with `remove_window`.
void set_close_handler(App& app, WindowHandle handle, std::function<bool(App&)> handler);

// A close request as the desktop's close makes it: the close handler decides; true when the window
// closed.
bool request_close(App& app, WindowHandle handle);

// Called for every window that closes, with its handle.
Subscription on_window_closed(App& app, std::function<void(WindowHandle, App&)> callback);

// Called after every change of the window's bounds or mode (the window also draws anew).
Subscription observe_window_bounds(App& app, WindowHandle handle, std::function<void(App&)> f);
// Called with the new value when the window becomes active or inactive.
Subscription observe_window_activation(App& app, WindowHandle handle,
                                       std::function<void(bool, App&)> f);
// Called with the new value when the window becomes hidden (not visible, or minimised) or shown.
Subscription observe_window_hidden(App& app, WindowHandle handle,
                                   std::function<void(bool, App&)> f);
// Called when the desktop switches between light and dark.
Subscription observe_window_appearance(App& app, WindowHandle handle,
                                       std::function<void(Appearance, App&)> f);

// The desktop's look as the app sees it: light or dark, and whether it asks for less motion.
struct DesktopLook {
  Appearance appearance = Appearance::Light;
  bool reduced_motion = false;
  friend bool operator==(const DesktopLook&, const DesktopLook&) = default;
};

// Sets how the desktop's look is read (the Qt windows install the desktop portal's).
void install_desktop_look(App& app, std::function<DesktopLook()> reader);
// The desktop's look now: light with full motion when no reader is installed.
DesktopLook desktop_look(App& app);

// The app-wide reduced-motion flag (off until set): animations jump to their ends while it is on.
bool reduced_motion(App& app);
void set_reduced_motion(App& app, bool on);

// Every open window draws anew in its next frame (the look of everything changed).
void refresh_windows(App& app);

// ---------------------------------------------------------------------------------------------

namespace detail {
struct WindowPair {
  Window* window = nullptr;
  PlatformWindow* native = nullptr;
};
std::optional<WindowPair> find_window(App& app, WindowHandle handle);
}  // namespace detail

template <class F>
auto update_window(App& app, WindowHandle handle, F&& f)
    -> std::expected<std::invoke_result_t<F&, Window&, PlatformWindow&, App&>, AppError> {
  auto found = detail::find_window(app, handle);
  if (!found || app.shutting_down()) return std::unexpected(AppError::WindowNotFound);
  using R = std::invoke_result_t<F&, Window&, PlatformWindow&, App&>;
  if constexpr (std::is_void_v<R>) {
    app.update([&](App& a) { f(*found->window, *found->native, a); });
    return {};
  } else {
    return app.update([&](App& a) -> R { return f(*found->window, *found->native, a); });
  }
}

}  // namespace fw

template <>
struct std::hash<fw::WindowHandle> {
  std::size_t operator()(const fw::WindowHandle& h) const noexcept {
    return std::hash<std::uint64_t>{}(h.id);
  }
};

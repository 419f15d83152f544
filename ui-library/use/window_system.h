#pragma once
// The narrow seam between the window services of this library (the main-window placement and its
// hook, bringing the app forward for a later start) and the platform's windows and displays. The
// framework's windows serve it once they exist; tests install a fake. Without one installed, the
// placement has nothing to restore and activation does nothing.
//
// Coordinates are logical pixels in the desktop space whose origin is the primary display's
// top-left corner; other displays may have negative coordinates. UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "framework/app/subscription.h"

namespace fw {
class App;
}

namespace vorl::use {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

enum class WindowMode : std::uint8_t { Windowed, Maximized, FullScreen };

// A window's mode with its normal (restored) bounds.
struct WindowBoundsState {
  WindowMode mode = WindowMode::Windowed;
  Bounds bounds;
  friend bool operator==(const WindowBoundsState&, const WindowBoundsState&) = default;
};

using DisplayId = std::uint64_t;
using WindowId = std::uint64_t;

struct Display {
  DisplayId id = 0;
  std::optional<std::array<std::uint8_t, 16>> uuid;  // when the platform knows one
  Bounds bounds;
  Bounds visible_bounds;  // less the task bar and other reserved parts
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual std::optional<DisplayId> primary_display() = 0;
  // Every display, in the platform's order.
  virtual std::vector<Display> displays() = 0;

  virtual void activate_app() = 0;
  virtual std::optional<WindowId> active_window() = 0;
  // The app's windows, oldest first.
  virtual std::vector<WindowId> windows() = 0;
  // Brings the window to the front; false when it is gone.
  virtual bool activate_window(WindowId window) = 0;

  // Nothing once the window is gone.
  virtual std::optional<WindowBoundsState> window_bounds(WindowId window) = 0;
  virtual std::optional<DisplayId> window_display(WindowId window) = 0;
  // Requests; ignored once the window is gone.
  virtual void move_window(WindowId window, Point origin) = 0;
  virtual void resize_window(WindowId window, Size size) = 0;
  virtual void maximize_window(WindowId window) = 0;
  virtual void toggle_full_screen(WindowId window) = 0;

  // `callback(App&)` after each change of the window's bounds or mode, inside an update; ends with
  // the window or the handle.
  virtual fw::Subscription observe_window_bounds(WindowId window,
                                                 std::function<void(fw::App&)> callback) = 0;
  // `callback(closed window, App&)` for every window that closes, inside an update.
  virtual fw::Subscription observe_window_closed(
      std::function<void(WindowId, fw::App&)> callback) = 0;
};

// Installs the app's window system (a global of the app).
void set_window_system(fw::App& app, std::shared_ptr<WindowSystem> system);

// The installed window system, or null.
WindowSystem* window_system(fw::App& app);

}  // namespace vorl::use

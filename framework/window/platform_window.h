#pragma once
// What the framework asks of a native window, and what it hears from one. The Qt backend
// (platform/qt/qt_window.h) is the real one; tests may put in their own. Geometry is in logical
// pixels of one desktop space whose origin is the primary display's top-left. UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/time/instant.h"
#include "framework/window/ime.h"
#include "framework/window/input.h"

namespace fw {

namespace accessibility {
struct Action;
struct NodeKey;
struct Tree;
}  // namespace accessibility

enum class WindowMode : std::uint8_t { Windowed, Maximized, Fullscreen };

// Server: the desktop draws the frame and title bar. Client: we draw them, and the window
// emulates the system's caption hit testing (see WindowControlArea).
enum class WindowDecorations : std::uint8_t { Server, Client };

// The edge a resize starts from.
enum class ResizeEdge : std::uint8_t {
  Top = 0,
  TopRight,
  Right,
  BottomRight,
  Bottom,
  BottomLeft,
  Left,
  TopLeft
};

enum class Appearance : std::uint8_t { Light, Dark };

// A part of a client-drawn title bar: a press in a drag area moves the window, a click in a
// control area minimises, maximises (or restores) or closes it.
enum class WindowControlArea : std::uint8_t { Drag, Minimize, Maximize, Close };

// Sides of a client-decorated window that lie against a screen edge or a neighbour window (tiled):
// they take no border, shadow or resize handle.
struct WindowTiling {
  bool top = false;
  bool left = false;
  bool right = false;
  bool bottom = false;
  friend bool operator==(const WindowTiling&, const WindowTiling&) = default;
};

// The window controls the desktop offers for this window.
struct WindowControlSupport {
  bool minimize = true;
  bool maximize = true;
  bool window_menu = false;
  friend bool operator==(const WindowControlSupport&, const WindowControlSupport&) = default;
};

// A title-bar button, numbered as the desktop's button layout lists them.
enum class WindowButton : std::uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

// Where the desktop wants the title-bar buttons: up to three on each side, in order.
struct WindowButtonLayout {
  std::array<std::optional<WindowButton>, 3> left;
  std::array<std::optional<WindowButton>, 3> right;
  friend bool operator==(const WindowButtonLayout&, const WindowButtonLayout&) = default;
};

// A layout in the desktop's "left:right" form ("appmenu:minimize,maximize,close"): names other than
// minimize, maximize and close are skipped, a side keeps its first three buttons; none without a
// colon.
std::optional<WindowButtonLayout> parse_window_button_layout(std::string_view text);

// What shows through the window's transparent pixels.
enum class WindowBackgroundAppearance : std::uint8_t { Opaque, Transparent, Blurred, Mica, MicaAlt };

// A screen of the desktop. Geometry is in logical pixels of the desktop space, whose origin is
// the primary display's top-left (other displays may lie at negative coordinates).
struct Display {
  std::uint64_t id = 0;             // stable while the program runs
  std::optional<std::string> uuid;  // 36 lowercase hex digits and hyphens; none when unknown
  Bounds bounds;
  Bounds visible_bounds;  // less panels and docks
  float scale_factor = 1;
  friend bool operator==(const Display&, const Display&) = default;
};

struct WindowOpenOptions {
  std::string title;
  std::optional<Bounds> bounds;  // none: a default size, placed by the desktop
  WindowMode mode = WindowMode::Windowed;
  WindowDecorations decorations = WindowDecorations::Client;
  Size min_size = {320, 240};
  bool show = true;
  // What the native window shows from its first expose until its first frame (the colour the
  // root draws under everything); none: whatever the desktop leaves there.
  std::optional<Rgba> background;
};

// What a native window tells its owner. Every callback runs on the UI thread, outside any draw.
struct PlatformWindowEvents {
  // Draw now if anything changed; `exposed`: the window's pixels were lost, present anyway.
  std::function<void(bool exposed)> frame;
  std::function<void(Size, float)> resized;     // content size and scale factor
  std::function<void()> moved_or_mode_changed;  // bounds or mode changed
  std::function<void(bool)> active_changed;
  std::function<void(bool)> hidden_changed;  // hidden: not visible or minimised
  std::function<bool()> should_close;        // false keeps the window open
  std::function<void()> closed;
  std::function<void(Appearance)> appearance_changed;
  std::function<void(std::optional<Point>)> pointer_moved;  // none: left the window
  // Pointer and key input; true when a listener stopped it or prevented its default.
  std::function<bool(const PlatformInput&)> input;
  // An input-method event for the focused field (false: no field is focused) and the field's
  // state for the input method (none: no field is focused).
  std::function<bool(const ImeUpdate&)> ime_update;
  std::function<std::optional<ImeState>()> ime_state;
  // The control area under a point (client decorations), from the last drawn frame.
  std::function<std::optional<WindowControlArea>(Point)> control_area_at;
  // Assistive technology asks a node of the last drawn frame to act; true when it did.
  std::function<bool(const accessibility::NodeKey&, const accessibility::Action&)>
      accessibility_action;
};

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;

  virtual void set_events(PlatformWindowEvents events) = 0;

  // The desktop's double-click interval and distance (px), for counting clicks.
  virtual std::pair<Duration, float> double_click() const {
    return {std::chrono::milliseconds(400), 5.0f};
  }

  // ---- State ----
  virtual Bounds bounds() const = 0;
  // Where a maximised or full-screen window goes back to; the bounds themselves otherwise.
  virtual Bounds restore_bounds() const = 0;
  virtual Size content_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual WindowMode mode() const = 0;
  virtual bool is_active() const = 0;
  virtual bool is_hidden() const = 0;
  virtual WindowDecorations decorations() const = 0;
  // Of a client-decorated window; Qt 6.4 reports none.
  virtual WindowTiling tiling() const { return {}; }
  // Resizable unless its smallest and largest sizes are one.
  virtual bool is_resizable() const { return true; }
  virtual bool is_minimizable() const { return true; }
  virtual WindowControlSupport control_support() const { return {}; }
  // The desktop's title-bar button layout; none when it states none.
  virtual std::optional<WindowButtonLayout> button_layout() const { return std::nullopt; }
  // Whether transparent pixels show what lies behind the window (a compositor draws it), so a
  // client-drawn frame can keep a margin for its shadow.
  virtual bool supports_translucency() const { return false; }
  virtual Appearance appearance() const = 0;
  virtual std::string title() const = 0;
  // The display the window is on, if any.
  virtual std::optional<Display> display() const = 0;
  // How the desktop's portal dialogs name this window as their parent ("x11:<hex id>"); empty
  // when the window cannot be named so.
  virtual std::string portal_parent() const { return {}; }

  // ---- Requests ----
  virtual void set_title(std::string_view title) = 0;
  virtual void move_to(Point origin) = 0;
  virtual void resize(Size size) = 0;
  virtual void maximize() = 0;
  virtual void minimize() = 0;
  // Maximises a windowed window, restores a maximised one (title-bar button, double-click).
  virtual void zoom() = 0;
  virtual void toggle_fullscreen() = 0;
  virtual void activate() = 0;
  virtual void start_move() = 0;
  virtual void start_resize(ResizeEdge edge) = 0;
  virtual void set_cursor(Cursor cursor) = 0;
  // The picture the desktop shows for the window (its first frame).
  virtual void set_icon(const RenderImage& icon) = 0;
  // Where the pointer reaches the window: everywhere (none), nowhere (empty), or the union of
  // rectangles (content px); elsewhere it passes through to what lies beneath.
  virtual void set_input_region(const std::optional<std::vector<Bounds>>& region) = 0;
  // The margin (px) around a client-drawn frame that belongs to its shadow, not to the window.
  virtual void set_client_inset(float inset) { static_cast<void>(inset); }
  virtual void set_background_appearance(WindowBackgroundAppearance appearance) {
    static_cast<void>(appearance);
  }
  // The desktop's window menu at a point of the content (when `control_support` offers one).
  virtual void show_window_menu(Point at) { static_cast<void>(at); }
  // What the desktop does on a double click on its own title bar; only where it draws that bar.
  virtual void titlebar_double_click() {}
  // Closes without asking `should_close`.
  virtual void close() = 0;

  // Asks for a `frame` call at the next display refresh; none come while the window is hidden
  // (one comes when it shows again).
  virtual void request_frame() = 0;
  // Shows `scene` (logical px) on the window.
  virtual void present(const Scene& scene) = 0;
  // Makes ready, between frames, what it can of primitives a frame to come will show moved (a
  // view drawn ahead of the scroll that brings it in), each with its own clip.
  virtual void prepare_ahead(std::span<const Primitive> primitives, std::span<const Bounds> clips) {
    static_cast<void>(primitives);
    static_cast<void>(clips);
  }

  // ---- Accessibility ----
  // Whether assistive technology listens; the tree is handed over only then.
  virtual bool wants_accessibility() const { return false; }
  // Whether a screen reader listens now: content left out of view is then built too. A change
  // asks for a frame.
  virtual bool screen_reader_listening() const { return wants_accessibility(); }
  // The accessibility tree of the frame just drawn (window coordinates).
  virtual void update_accessibility(const accessibility::Tree& tree) { static_cast<void>(tree); }
};

}  // namespace fw

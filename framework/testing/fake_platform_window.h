#pragma once
// Native windows for tests, without a display: a window has the size and scale it was opened with,
// keeps the requests the framework makes of it in a log ("set title Reader", "move 10,20",
// "resize 800x600", "maximize", "set cursor PointingHand"…), applies them to its state at once
// and raises no event of its own. The test raises the platform's events: a display refresh draws a
// frame that was asked for, and resizes, activation, close requests and pointer moves arrive when
// the test says. Each drawn frame's accessibility tree is kept. A window is resizable, minimisable,
// untiled and translucent (as on a compositing desktop) until the test says otherwise. UI thread
// only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/app.h"
#include "framework/text/text_measurer.h"
#include "framework/window/frame_capture.h"
#include "framework/window/platform_window.h"

namespace fw::testing {

class FakeWindowPlatform;

class FakePlatformWindow final : public PlatformWindow, public FrameCapture {
 public:
  FakePlatformWindow(const WindowOpenOptions& options, Size default_size, float scale,
                     std::weak_ptr<FakeWindowPlatform> platform);
  ~FakePlatformWindow() override;

  // ---- What the test reads ----
  // Every request so far, oldest first (frame requests and presents are counted instead).
  const std::vector<std::string>& requests() const { return requests_; }
  bool frame_requested() const { return frame_requested_; }
  std::uint64_t presents() const { return presents_; }
  Cursor cursor() const { return cursor_; }
  // The tree of the last drawn frame.
  const accessibility::Tree& accessibility_tree() const { return tree_; }

  // What `capture_frame` answers from now on (none: that it cannot).
  void set_frame_picture(std::optional<RgbaImage> picture) { frame_picture_ = std::move(picture); }

  // ---- Events the test raises ----
  // A display refresh: draws the frame that was asked for; false when none was.
  bool refresh();
  // The platform reports a new content size and scale.
  void report_resize(Size size, float scale);
  // The platform reports that the window moved or changed its mode (after the requests above).
  void report_moved_or_mode_changed();
  void report_active(bool active);
  void report_hidden(bool hidden);
  void report_appearance(Appearance appearance);
  void report_pointer(std::optional<Point> position);
  // Pointer or key input, without a display refresh before it: true when something handled it.
  bool report_input(const PlatformInput& input) { return events_.input && events_.input(input); }
  // Assistive technology asks a node of the last drawn frame to act: true when it did.
  bool report_accessibility_action(const accessibility::NodeKey& key,
                                   const accessibility::Action& action) {
    return events_.accessibility_action && events_.accessibility_action(key, action);
  }
  // The user asks to close the window: true when the close handler let it close (the window is
  // gone from the app then; this object goes on a later turn).
  bool report_close_request();

  // ---- PlatformWindow ----
  void set_events(PlatformWindowEvents events) override { events_ = std::move(events); }
  Bounds bounds() const override { return bounds_; }
  Bounds restore_bounds() const override { return restore_; }
  Size content_size() const override { return bounds_.size; }
  float scale_factor() const override { return scale_; }
  WindowMode mode() const override { return mode_; }
  bool is_active() const override { return active_; }
  bool is_hidden() const override { return hidden_; }
  WindowDecorations decorations() const override { return decorations_; }
  Appearance appearance() const override { return appearance_; }
  std::string title() const override { return title_; }
  std::string portal_parent() const override { return portal_parent_; }
  void set_portal_parent(std::string parent) { portal_parent_ = std::move(parent); }
  std::optional<Display> display() const override;
  WindowTiling tiling() const override { return tiling_; }
  bool is_resizable() const override { return resizable_; }
  bool is_minimizable() const override { return minimizable_; }
  WindowControlSupport control_support() const override { return controls_; }
  std::optional<WindowButtonLayout> button_layout() const override { return button_layout_; }
  bool supports_translucency() const override { return translucent_; }
  // What the test makes the desktop report (no event is raised).
  void set_tiling(WindowTiling tiling) { tiling_ = tiling; }
  void set_resizable(bool on) { resizable_ = on; }
  void set_minimizable(bool on) { minimizable_ = on; }
  void set_control_support(WindowControlSupport controls) { controls_ = controls; }
  void set_button_layout(std::optional<WindowButtonLayout> layout) { button_layout_ = layout; }
  void set_translucent(bool on) { translucent_ = on; }
  void set_client_inset(float inset) override;
  void set_background_appearance(WindowBackgroundAppearance appearance) override;
  void show_window_menu(Point at) override;
  void titlebar_double_click() override;
  void set_title(std::string_view title) override;
  void move_to(Point origin) override;
  void resize(Size size) override;
  void maximize() override;
  void minimize() override;
  void zoom() override;
  void toggle_fullscreen() override;
  void activate() override;
  void start_move() override;
  void start_resize(ResizeEdge edge) override;
  void set_cursor(Cursor cursor) override;
  void set_icon(const RenderImage& icon) override;
  void set_input_region(const std::optional<std::vector<Bounds>>& region) override;
  void close() override;
  void request_frame() override { frame_requested_ = true; }
  void present(const Scene& scene) override;
  // The picture set by `set_frame_picture`, else the error of a window that cannot.
  std::expected<RgbaImage, std::string> capture_frame(const Scene& scene, Size viewport,
                                                      float scale) override;
  bool wants_accessibility() const override { return true; }
  void update_accessibility(const accessibility::Tree& tree) override { tree_ = tree; }

 private:
  PlatformWindowEvents events_;
  std::weak_ptr<FakeWindowPlatform> platform_;
  std::vector<std::string> requests_;
  std::string title_;
  Bounds bounds_, restore_;
  float scale_ = 1;
  WindowMode mode_ = WindowMode::Windowed;
  WindowDecorations decorations_ = WindowDecorations::Client;
  Appearance appearance_ = Appearance::Light;
  std::string portal_parent_;  // as the test names it
  Cursor cursor_ = Cursor::Arrow;
  WindowTiling tiling_;
  WindowControlSupport controls_;
  std::optional<WindowButtonLayout> button_layout_;
  bool resizable_ = true;
  bool minimizable_ = true;
  bool translucent_ = true;
  bool active_ = true;
  bool hidden_ = false;
  bool closed_ = false;
  bool frame_requested_ = false;
  std::optional<RgbaImage> frame_picture_;
  std::uint64_t presents_ = 0;
  accessibility::Tree tree_;
};

struct FakeWindowOptions {
  Size size = {1280, 800};  // of windows opened without bounds
  float scale = 1;
  Display display{1, std::nullopt, {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1};
};

// The fake windows of one app.
class FakeWindowPlatform {
 public:
  explicit FakeWindowPlatform(FakeWindowOptions options) : options_(std::move(options)) {}

  // The open windows, oldest first.
  const std::vector<FakePlatformWindow*>& windows() const { return windows_; }
  // The newest open window; null when none is open.
  FakePlatformWindow* last() const { return windows_.empty() ? nullptr : windows_.back(); }
  const FakeWindowOptions& options() const { return options_; }

 private:
  friend class FakePlatformWindow;
  FakeWindowOptions options_;
  std::vector<FakePlatformWindow*> windows_;
};

// Makes `app` open fake windows laid out with `text` (none: the fixed-advance measurer).
std::shared_ptr<FakeWindowPlatform> install_fake_windows(
    App& app, FakeWindowOptions options = {}, std::shared_ptr<TextMeasurer> text = nullptr);

}  // namespace fw::testing

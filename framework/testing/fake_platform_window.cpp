/*
 * Stands in for native windows by turning requests into log lines, most with an immediate state
 * change, and by passing events to the handlers in events_ when a test raises them. A window joins
 * its platform's list on construction and leaves it on close or destruction. Neither side owns the
 * other: the window holds a weak pointer, the list raw ones. install_fake_windows ties them
 * together by giving the app a factory that builds windows from the platform's options.
 */
#include "framework/testing/fake_platform_window.h"

#include <fmt/core.h>

#include <algorithm>

#include "framework/window/window_host.h"

namespace fw::testing {
namespace {

const char* cursor_name(Cursor c) {
  switch (c) {
    case Cursor::Arrow:
      return "Arrow";
    case Cursor::IBeam:
      return "IBeam";
    case Cursor::PointingHand:
      return "PointingHand";
    case Cursor::NotAllowed:
      return "NotAllowed";
    case Cursor::ResizeUpDown:
      return "ResizeUpDown";
    case Cursor::ResizeLeftRight:
      return "ResizeLeftRight";
    case Cursor::ResizeNwse:
      return "ResizeNwse";
    case Cursor::ResizeNesw:
      return "ResizeNesw";
  }
  // The switch has no default case, so compilers that check enum switches can point out an
  // enumerator added later; this return serves values outside the listed ones.
  return "Arrow";
}

const char* edge_name(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top:
      return "top";
    case ResizeEdge::TopRight:
      return "top-right";
    case ResizeEdge::Right:
      return "right";
    case ResizeEdge::BottomRight:
      return "bottom-right";
    case ResizeEdge::Bottom:
      return "bottom";
    case ResizeEdge::BottomLeft:
      return "bottom-left";
    case ResizeEdge::Left:
      return "left";
    case ResizeEdge::TopLeft:
      return "top-left";
  }
  return "";
}

}  // namespace

// Members initialise in declaration order, so bounds_ must stay declared before restore_, which
// copies it. A window opened without bounds sits at 0,0 with the default size.
FakePlatformWindow::FakePlatformWindow(const WindowOpenOptions& options, Size default_size,
                                       float scale, std::weak_ptr<FakeWindowPlatform> platform)
    : platform_(std::move(platform)),
      title_(options.title),
      bounds_(options.bounds.value_or(Bounds{{0, 0}, default_size})),
      restore_(bounds_),
      scale_(scale),
      mode_(options.mode),
      decorations_(options.decorations),
      hidden_(!options.show) {
  if (auto p = platform_.lock()) p->windows_.push_back(this);
}

FakePlatformWindow::~FakePlatformWindow() {
  // The list holds raw pointers, so a dying window must leave it; after a close it is already gone
  // and the erase finds nothing.
  if (auto p = platform_.lock()) std::erase(p->windows_, this);
}

std::optional<Display> FakePlatformWindow::display() const {
  if (auto p = platform_.lock()) return p->options().display;
  return std::nullopt;
}

// A hidden window keeps its pending request, so the frame is drawn by the first refresh after it
// is shown again.
bool FakePlatformWindow::refresh() {
  if (!frame_requested_ || hidden_ || closed_ || !events_.frame) return false;
  // Cleared before the handler runs, so a frame requested while drawing stays pending for the next
  // refresh instead of being lost.
  frame_requested_ = false;
  events_.frame(false);
  return true;
}

// State changes before the handler is called, so a handler that queries the window reads the new
// size and scale. restore_ and the request log stay as they were.
void FakePlatformWindow::report_resize(Size size, float scale) {
  bounds_.size = size;
  scale_ = scale;
  if (events_.resized) events_.resized(size, scale);
}

void FakePlatformWindow::report_moved_or_mode_changed() {
  if (events_.moved_or_mode_changed) events_.moved_or_mode_changed();
}

void FakePlatformWindow::report_active(bool active) {
  active_ = active;
  if (events_.active_changed) events_.active_changed(active);
}

void FakePlatformWindow::report_hidden(bool hidden) {
  hidden_ = hidden;
  if (events_.hidden_changed) events_.hidden_changed(hidden);
}

void FakePlatformWindow::report_appearance(Appearance appearance) {
  appearance_ = appearance;
  if (events_.appearance_changed) events_.appearance_changed(appearance);
}

void FakePlatformWindow::report_pointer(std::optional<Point> position) {
  if (events_.pointer_moved) events_.pointer_moved(position);
}

bool FakePlatformWindow::report_close_request() {
  if (closed_) return false;
  if (events_.should_close && !events_.should_close()) return false;
  // The window is marked closed and off the list before the closed handler runs, so code reached
  // from there no longer finds it through the platform, and a second close request returns false.
  closed_ = true;
  if (auto p = platform_.lock()) std::erase(p->windows_, this);
  if (events_.closed) events_.closed();
  return true;
}

void FakePlatformWindow::set_title(std::string_view title) {
  title_ = std::string(title);
  requests_.push_back(fmt::format("set title {}", title));
}

void FakePlatformWindow::move_to(Point origin) {
  bounds_.origin = origin;
  requests_.push_back(fmt::format("move {},{}", origin.x, origin.y));
}

void FakePlatformWindow::resize(Size size) {
  bounds_.size = size;
  requests_.push_back(fmt::format("resize {}x{}", size.width, size.height));
}

// Only the mode changes; bounds_ keeps its value until a test reports a new size. Saving restore_
// only from windowed mode protects the original: 640x480, maximize, report_resize to 1920x1040,
// then zoom gives 640x480 back.
void FakePlatformWindow::maximize() {
  if (mode_ == WindowMode::Windowed) restore_ = bounds_;
  mode_ = WindowMode::Maximized;
  requests_.push_back("maximize");
}

// Hiding the window also stops refresh from drawing until report_hidden(false); activate does not
// undo it.
void FakePlatformWindow::minimize() {
  hidden_ = true;
  requests_.push_back("minimize");
}

// In fullscreen neither branch applies: the request is logged but mode and bounds stay.
void FakePlatformWindow::zoom() {
  if (mode_ == WindowMode::Windowed) {
    restore_ = bounds_;
    mode_ = WindowMode::Maximized;
  } else if (mode_ == WindowMode::Maximized) {
    mode_ = WindowMode::Windowed;
    bounds_ = restore_;
  }
  requests_.push_back("zoom");
}

// Leaving fullscreen ends in windowed mode with restore_, even when the window was maximized
// before. Entering from maximized keeps the bounds saved earlier.
void FakePlatformWindow::toggle_fullscreen() {
  if (mode_ == WindowMode::Fullscreen) {
    mode_ = WindowMode::Windowed;
    bounds_ = restore_;
  } else {
    if (mode_ == WindowMode::Windowed) restore_ = bounds_;
    mode_ = WindowMode::Fullscreen;
  }
  requests_.push_back("toggle fullscreen");
}

void FakePlatformWindow::activate() {
  active_ = true;
  requests_.push_back("activate");
}

void FakePlatformWindow::start_move() { requests_.push_back("start move"); }

void FakePlatformWindow::start_resize(ResizeEdge edge) {
  requests_.push_back(fmt::format("start resize {}", edge_name(edge)));
}

// The starting cursor is Arrow, so a first request for Arrow leaves no log line.
void FakePlatformWindow::set_cursor(Cursor cursor) {
  // The framework sets the cursor on every pointer move; only changes are requests worth keeping.
  if (cursor == cursor_) return;
  cursor_ = cursor;
  requests_.push_back(fmt::format("set cursor {}", cursor_name(cursor)));
}

void FakePlatformWindow::set_icon(const RenderImage& icon) {
  requests_.push_back(fmt::format("set icon {}x{}", icon.width, icon.height));
}

// No region and an empty region log differently: the first says "everywhere", the second ends
// after "set input region" with no rectangles. One rectangle reads like "set input region 0,0
// 100x20".
void FakePlatformWindow::set_input_region(const std::optional<std::vector<Bounds>>& region) {
  if (!region) {
    requests_.push_back("set input region everywhere");
    return;
  }
  std::string text = "set input region";
  for (const auto& b : *region) {
    text += fmt::format(" {},{} {}x{}", b.origin.x, b.origin.y, b.size.width, b.size.height);
  }
  requests_.push_back(std::move(text));
}

void FakePlatformWindow::set_client_inset(float inset) {
  requests_.push_back(fmt::format("set client inset {}", inset));
}

void FakePlatformWindow::set_background_appearance(WindowBackgroundAppearance appearance) {
  // Indexed by the enum's numeric value, so the names must follow its order, and a new enumerator
  // needs a name here.
  static constexpr const char* kNames[] = {"opaque", "transparent", "blurred", "mica", "mica alt"};
  requests_.push_back(fmt::format("set background {}", kNames[static_cast<int>(appearance)]));
}

void FakePlatformWindow::show_window_menu(Point at) {
  requests_.push_back(fmt::format("show window menu {},{}", at.x, at.y));
}

void FakePlatformWindow::titlebar_double_click() { requests_.push_back("title bar double click"); }

// Closing from the framework's side: unlike report_close_request, it neither asks should_close nor
// calls the closed handler, and it leaves a log line.
void FakePlatformWindow::close() {
  closed_ = true;
  if (auto p = platform_.lock()) std::erase(p->windows_, this);
  requests_.push_back("close");
}

void FakePlatformWindow::present(const Scene&) { ++presents_; }

std::expected<RgbaImage, std::string> FakePlatformWindow::capture_frame(const Scene&, Size,
                                                                         float) {
  if (frame_picture_) return *frame_picture_;
  return std::unexpected(std::string("this window cannot render its frame off-screen"));
}

std::shared_ptr<FakeWindowPlatform> install_fake_windows(App& app, FakeWindowOptions options,
                                                         std::shared_ptr<TextMeasurer> text) {
  auto platform = std::make_shared<FakeWindowPlatform>(std::move(options));
  // The app's factory holds the platform weakly, so the returned pointer must be kept for as long
  // as windows are to be opened. Once it is released, opening fails with NoPlatform.
  std::weak_ptr<FakeWindowPlatform> weak = platform;
  install_window_platform(
      app,
      [weak](const WindowOpenOptions& o)
          -> std::expected<std::unique_ptr<PlatformWindow>, WindowError> {
        auto p = weak.lock();
        if (!p) return std::unexpected(WindowError{WindowError::Kind::NoPlatform, {}});
        return std::make_unique<FakePlatformWindow>(o, p->options().size, p->options().scale, weak);
      },
      text ? std::move(text) : std::make_shared<FixedAdvanceMeasurer>());
  return platform;
}

}  // namespace fw::testing

#pragma once
// A window's own frame and title bar. `WindowFrame` is the outermost element of a window's content:
// it keeps the platform window in step with its settings (client inset, background, pointer
// pass-through, the app icon), fills the content with the theme's surface and, for a window we
// decorate, draws the border, rounded corners, shadow and eight resize handles. `TitleBar` lays out
// the app icon, title, free content and the window controls, and moves the window when dragged;
// `WindowControls` are the minimise, maximise/restore and close buttons. All three are rebuilt
// every frame; what lasts between frames is keyed element state. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/images/pixels.h"
#include "framework/element/element.h"
#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/window/platform_window.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

// The program's icon, decoded: as read and as premultiplied BGRA for painting. Installed at launch.
struct AppIcon {
  velpra::images::RgbaImage image;
  std::shared_ptr<const fw::RenderImage> render;
};

enum class PointerPassthrough : std::uint8_t { Off = 0, All = 1, Hitboxes = 2 };
enum class WindowCorners : std::uint8_t { Default = 0, Round = 1, RoundSmall = 2, Square = 3 };
enum class WindowBackground : std::uint8_t {
  Opaque = 0,
  Transparent = 1,
  Blurred = 2,
  Mica = 3,
  MicaAlt = 4
};
enum class ControlsStyle : std::uint8_t { Caption = 0, Round = 1, Native = 2 };
using WindowButton = fw::WindowButton;

// The frame's corner radius in px: 8, 8, 4 and 0.
float window_corner_radius(WindowCorners corners);

// What the frame last pushed to the platform window (255: nothing yet).
struct AppliedStyle {
  std::optional<float> client_inset;
  std::shared_ptr<const fw::RenderImage> icon;
  std::uint8_t pointer_passthrough = 255;
  std::uint8_t corners = 255;
  std::uint8_t background = 255;
};

struct WindowFrame {
  std::vector<fw::AnyElement> children;
  fw::StyleRefinement style;  // over the content container
  PointerPassthrough pointer_passthrough = PointerPassthrough::Off;
  WindowCorners corners = WindowCorners::Default;
  WindowBackground background = WindowBackground::Opaque;

  WindowFrame&& child(fw::AnyElement c) && {
    children.push_back(std::move(c));
    return std::move(*this);
  }
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Called when a close button is pressed, in place of asking the window to close.
using CloseCallback = std::shared_ptr<const std::function<void(fw::Window&, fw::App&)>>;

struct WindowControls {
  fw::ElementId id{"window-controls"};
  std::vector<WindowButton> buttons{WindowButton::Minimize, WindowButton::Maximize,
                                    WindowButton::Close};
  ControlsStyle style = ControlsStyle::Caption;
  bool inert = false;  // the buttons do nothing (previews)
  CloseCallback on_close;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

struct TitleBar {
  fw::ElementId id{"titlebar"};
  ControlsStyle controls_style = ControlsStyle::Caption;
  bool inert = false;  // the bar and its buttons leave the window alone (previews)
  float height = 32;
  bool show_icon = false;
  std::optional<std::string> icon;
  std::optional<std::string> title;
  std::optional<fw::AnyElement> leading;
  std::vector<fw::AnyElement> leading_children;
  std::optional<fw::AnyElement> clipped;  // shown in a container that hides its overflow
  std::vector<fw::AnyElement> centre_children;
  std::vector<WindowButton> allowed_buttons{WindowButton::Minimize, WindowButton::Maximize,
                                            WindowButton::Close};
  CloseCallback on_close;
  fw::StyleRefinement style;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The installed `AppIcon` as a size × size element; none without one.
std::optional<fw::AnyElement> app_icon_element(float size, fw::App& app);

// The caption glyph of a button: U+E921 minimise, U+E922 maximise, U+E923 restore (a maximised
// window's maximise button), U+E8BB close.
char32_t caption_glyph(WindowButton button, bool maximized);
// The glyph as a 10 px stroked path centred in `box`; none for another code point.
std::optional<fw::Path> caption_glyph_path(char32_t glyph, const fw::Bounds& box);

}  // namespace vorl::components

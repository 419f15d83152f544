#pragma once
// Draws a frame's scene with QPainter, into a window's backing store or off-screen into pixels.
// It keeps what is worth keeping between frames: blurred shadow masks, SVG rasters and textures of
// decoded pictures, released after a frame that no longer draws them; and pictures turned for the
// device, up to a budget. UI thread only; needs the Qt platform. This header stays free of Qt.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "framework/scene/scene.h"
#include "framework/text/text_system.h"

namespace fw {
class Window;
}

namespace fw::platform {

class ScenePainter;

struct RenderError {
  enum class Kind : std::uint8_t { EmptyViewport, TooLarge, OutOfMemory };
  Kind kind = Kind::EmptyViewport;
  std::string detail;
  std::string display() const;
};

// What the renderer holds between frames (for tests and the inspector).
struct RendererCaches {
  std::size_t shadow_masks = 0;
  std::size_t box_masks = 0;  // coverage of rounded boxes and rings at a place within a pixel
  std::size_t svg_rasters = 0;  // documents at a pixel size held
  // QtSvg renders so far: once per document and pixel size whatever its colours, unless the
  // document mixes currentColor with colours of its own.
  std::uint64_t svg_rasterisations = 0;
  std::size_t textures = 0;
  // Scaled or baked copies of pictures made so far (pictures made for their box need none).
  std::uint64_t picture_copies = 0;
  std::size_t text_pixels = 0;      // texts' blended pixels held for their place and ground
  std::size_t turned_pictures = 0;  // pictures turned for the device, held for later frames
  std::uint64_t picture_turns = 0;  // turns of held pictures made so far
  // Draws so far of a picture made for another box, stretched on the fly.
  std::uint64_t stretched_pictures = 0;
  // Texts whose glyphs Qt blended so far (not those laid from kept pixels).
  std::uint64_t texts_blended = 0;
};

class SceneRenderer {
 public:
  // `text` must be the Qt text system (`make_qt_text_system`).
  explicit SceneRenderer(std::shared_ptr<TextSystem> text);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Renders `scene` over a transparent `viewport` (logical px) at `scale` device pixels per px.
  // At most 16384 device pixels a side.
  std::expected<RgbaImage, RenderError> render(const Scene& scene, Size viewport, float scale);

  RendererCaches caches() const;

  ScenePainter& painter() { return *painter_; }

 private:
  std::unique_ptr<ScenePainter> painter_;
};

// The window's last drawn frame (deferred layers included) at its scale factor.
std::expected<RgbaImage, RenderError> render_window(const Window& window, SceneRenderer& renderer);

}  // namespace fw::platform

#pragma once
// The QPainter side of the scene renderer. Only for .cpp files under platform/qt.

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <unordered_map>

#include "framework/platform/qt/detail/qt_text_engine.h"
#include "framework/platform/qt/scene_renderer.h"

namespace fw::platform {

class ScenePainter {
 public:
  explicit ScenePainter(std::shared_ptr<QtTextSystem> text) : text_(std::move(text)) {}

  // Paints `scene` with `painter` (which maps logical px to its device already), resolving
  // rasters at `scale` device pixels per px; then drops cached pictures this frame did not draw.
  void paint(const Scene& scene, QPainter& painter, float scale);

  RendererCaches caches() const;

 private:
  void paint_quad(const PaintQuad& quad, QPainter& p);
  void paint_shadow(const PaintShadow& shadow, QPainter& p, float scale);
  void paint_path(const PaintPath& path, QPainter& p);
  void paint_text(const PaintText& text, QPainter& p);
  void paint_line(const PaintLine& line, QPainter& p);
  void paint_image(const PaintImage& image, QPainter& p, float scale);
  // A picture made for its box, drawn from its own pixels.
  void paint_drawn_size(const PaintImage& image, QPainter& p, float scale);
  void paint_svg(const PaintSvg& svg, QPainter& p, float scale);

  const QImage& shadow_mask(const PaintShadow& shadow, float scale);
  // The picture as drawn in its box at `scale`: fitted, scaled once, corners cut.
  const QImage* texture(const PaintImage& image, float scale);

  // Two generations: what the last frame used, and what this one has used so far.
  template <class V>
  struct Cache {
    std::unordered_map<std::string, V> current, last;
    V* find(const std::string& key);
    V& put(const std::string& key, V value);
    void end_frame() {
      last = std::move(current);
      current.clear();
    }
    std::size_t size() const { return current.size() + last.size(); }
  };

  std::shared_ptr<QtTextSystem> text_;
  std::uint64_t picture_copies_ = 0;
  Cache<QImage> shadows_, svgs_;
  // Textures live only while drawn: those the frame did not draw go at its end.
  std::unordered_map<std::string, std::pair<std::shared_ptr<const RenderImage>, QImage>> textures_,
      drawn_textures_;
};

}  // namespace fw::platform

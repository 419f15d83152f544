#include "framework/element/media.h"

#include "framework/asset/image_asset.h"

namespace fw {

layout::NodeId Img::request_layout(Window& window, App&) {
  style_ = to_style(refinement_);
  return window.request_layout(style_, {});
}

void Img::paint(const Bounds& bounds, Window& window, App& app) {
  PaintImage image{bounds, source_, fit_, style_.corner_radii, grayscale_};
  image.color_matrix = matrix_;
  if (auto loaded = use_image(window, app, source_); loaded && loaded->has_value()) {
    image.image = **loaded;
  }
  window.with_opacity(style_.opacity, [&] { window.paint_image(std::move(image)); });
}

layout::NodeId Svg::request_layout(Window& window, App&) {
  inherited_color_ = window.text_style().color;
  return window.request_layout(to_style(refinement_), {});
}

void Svg::paint(const Bounds& bounds, Window& window, App&) {
  window.paint_svg(PaintSvg{bounds, document_, color_.value_or(inherited_color_), rotation_});
}

}  // namespace fw

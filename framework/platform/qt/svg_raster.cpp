#include "framework/platform/svg_raster.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/asset/svg_document.h"
#include "framework/platform/qt/detail/qt_svg.h"

namespace fw {

namespace platform {

QImage draw_svg(std::string_view document, int width, int height, Qt::AspectRatioMode mode) {
  QSvgRenderer renderer(QByteArray(document.data(), static_cast<qsizetype>(document.size())));
  if (!renderer.isValid()) return {};
  renderer.setAspectRatioMode(mode);
  // Premultiplied BGRA in memory is Qt's premultiplied ARGB32 on little-endian machines.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, width, height));
  return image;
}

}  // namespace platform

std::expected<std::shared_ptr<const RenderImage>, std::string> rasterize_svg(
    std::string_view document, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kMaxSide = 16384;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return std::unexpected("the SVG picture's size is out of range");
  }
  const std::string safe = strip_external_references(document);
  const QImage image = platform::draw_svg(safe, static_cast<int>(width), static_cast<int>(height),
                                          Qt::IgnoreAspectRatio);
  if (image.isNull()) return std::unexpected("the SVG document could not be read");
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(bgra.data() + static_cast<std::size_t>(y) * width * 4,
                image.constScanLine(static_cast<int>(y)), static_cast<std::size_t>(width) * 4);
  }
  auto picture = make_render_image(width, height, {ImageFrame{std::move(bgra), {}}});
  if (!picture) return std::unexpected("the SVG picture could not be made");
  return picture;
}

std::expected<std::shared_ptr<const RenderImage>, std::string> rasterize_svg_covering(
    std::string_view document, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return rasterize_svg(document, width, height);
  const std::string safe = strip_external_references(document);
  const QSvgRenderer renderer(QByteArray(safe.data(), static_cast<qsizetype>(safe.size())));
  const QSize own = renderer.isValid() ? renderer.defaultSize() : QSize();
  if (own.width() <= 0 || own.height() <= 0) return rasterize_svg(safe, width, height);
  const double s = std::max(double(width) / own.width(), double(height) / own.height());
  const auto side = [s](int v) {
    return static_cast<std::uint32_t>(std::max(1.0, std::ceil(s * v)));
  };
  return rasterize_svg(safe, side(own.width()), side(own.height()));
}

}  // namespace fw

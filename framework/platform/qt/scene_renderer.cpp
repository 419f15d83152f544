#include "framework/platform/qt/scene_renderer.h"

#include <fmt/core.h>

#include <QGlyphRun>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <atomic>
#include <numbers>
#include <optional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/threads/cores.h"
#include "framework/asset/svg_document.h"
#include "framework/platform/qt/detail/alpha_blur.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/detail/qt_svg.h"
#include "framework/scene/scene_damage.h"
#include "framework/window/window.h"

namespace fw::platform {
namespace {

constexpr int kMaxSide = 16384;
// A shadow's blur (its sigma, device px) is made at up to a quarter of its mask's size, as long
// as it still spans this many of the smaller mask's pixels.
constexpr int kMostReduced = 4;
constexpr double kLeastReducedSigma = 4;

QColor qcolor(const Hsla& c) {
  return QColor::fromHslF(c.h - std::floor(c.h), std::clamp(c.s, 0.0f, 1.0f),
                          std::clamp(c.l, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

QRectF qrect(const Bounds& b) { return {b.origin.x, b.origin.y, b.size.width, b.size.height}; }

// A gradient line as CSS draws one over a box: through its centre at the angle, long enough for
// the corners to get the end colours.
QBrush brush(const Fill& fill, const QRectF& over) {
  if (const auto* c = std::get_if<Hsla>(&fill)) return QBrush(qcolor(*c));
  const auto& g = std::get<LinearGradient>(fill);
  double a = g.angle_degrees * std::numbers::pi / 180;
  double dx = std::sin(a), dy = -std::cos(a);
  double len = std::abs(over.width() * dx) + std::abs(over.height() * dy);
  QPointF c = over.center();
  QPointF half(dx * len / 2, dy * len / 2);
  QLinearGradient lg(c - half, c + half);
  lg.setColorAt(std::clamp(g.from.position, 0.0f, 1.0f), qcolor(g.from.color));
  lg.setColorAt(std::clamp(g.to.position, 0.0f, 1.0f), qcolor(g.to.color));
  return QBrush(lg);
}

// Radii scaled down together until adjacent ones fit their side, as CSS does.
Corners<float> fitted(const Corners<float>& r, float w, float h) { return fitted_radii(r, {w, h}); }

QPainterPath rounded(const QRectF& r, const Corners<float>& radii) {
  QPainterPath path;
  auto c = fitted(radii, static_cast<float>(r.width()), static_cast<float>(r.height()));
  if (c == Corners<float>{}) {
    path.addRect(r);
    return path;
  }
  double x = r.left(), y = r.top(), rr = r.right(), b = r.bottom();
  path.moveTo(x + c.top_left, y);
  path.lineTo(rr - c.top_right, y);
  if (c.top_right > 0)
    path.arcTo(rr - 2 * c.top_right, y, 2 * c.top_right, 2 * c.top_right, 90, -90);
  path.lineTo(rr, b - c.bottom_right);
  if (c.bottom_right > 0) {
    path.arcTo(rr - 2 * c.bottom_right, b - 2 * c.bottom_right, 2 * c.bottom_right,
               2 * c.bottom_right, 0, -90);
  }
  path.lineTo(x + c.bottom_left, b);
  if (c.bottom_left > 0) {
    path.arcTo(x, b - 2 * c.bottom_left, 2 * c.bottom_left, 2 * c.bottom_left, 270, -90);
  }
  path.lineTo(x, y + c.top_left);
  if (c.top_left > 0) path.arcTo(x, y, 2 * c.top_left, 2 * c.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

Corners<float> grown(const Corners<float>& r, float by) {
  auto g = [&](float v) { return v > 0 ? std::max(0.0f, v + by) : 0.0f; };
  return {g(r.top_left), g(r.top_right), g(r.bottom_right), g(r.bottom_left)};
}

QRectF inflate(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

// The size of a picture turned by `radians`: as much wider and taller than the source as holds it
// and keeps its centre on the same pixel grid.
QSize turned_size(QSize src, double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  const int w = src.width(), h = src.height();
  int tw = static_cast<int>(std::ceil(std::abs(w * c) + std::abs(h * s) - 1e-9));
  int th = static_cast<int>(std::ceil(std::abs(w * s) + std::abs(h * c) - 1e-9));
  tw += (tw - w) & 1;
  th += (th - h) & 1;
  return {tw, th};
}

// The premultiplied picture turned by `radians` (clockwise on screen) about its centre, sampled
// bilinearly with clear pixels outside it, and moved right and down by `shift` (under a pixel) so
// that it can be drawn on whole pixels.
QImage turned(const QImage& src, double radians, QPointF shift = {}) {
  const int w = src.width(), h = src.height();
  const double c = std::cos(radians), s = std::sin(radians);
  const QSize size = turned_size(src.size(), radians);
  const int tw = size.width(), th = size.height();
  QImage out(tw, th, QImage::Format_ARGB32_Premultiplied);
  const double cx = w / 2.0, cy = h / 2.0, ox = tw / 2.0, oy = th / 2.0;
  // Rows read straight from the pixels: a spinner's frame read every sample through Qt's call.
  const uchar* const bits = src.constBits();
  const qsizetype stride = src.bytesPerLine();
  auto at = [&](int x, int y) -> QRgb {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return reinterpret_cast<const QRgb*>(bits + y * stride)[x];
  };
  uchar* const out_bits = out.bits();
  const qsizetype out_stride = out.bytesPerLine();
  for (int y = 0; y < th; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out_bits + y * out_stride);
    const double dy = y + 0.5 - shift.y() - oy;
    for (int x = 0; x < tw; ++x) {
      const double dx = x + 0.5 - shift.x() - ox;
      // Back to the source: the inverse turn, then from pixel centres to the sampling grid.
      const double sx = c * dx + s * dy + cx - 0.5, sy = -s * dx + c * dy + cy - 0.5;
      // Floors by truncation, which is exact for samples this near the picture and cheaper than
      // std::floor without SSE4.1.
      int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      x0 -= static_cast<double>(x0) > sx;
      y0 -= static_cast<double>(y0) > sy;
      const double fx0 = x0, fy0 = y0;
      if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h) {
        row[x] = 0;
        continue;
      }
      QRgb p00, p10, p01, p11;
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < w && y0 + 1 < h) {
        const auto* top = reinterpret_cast<const QRgb*>(bits + y0 * stride) + x0;
        const auto* below = reinterpret_cast<const QRgb*>(bits + (y0 + 1) * stride) + x0;
        p00 = top[0], p10 = top[1], p01 = below[0], p11 = below[1];
      } else {
        p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
      }
      // Alike samples mix to themselves, whatever the weights: most of a turned glyph's box is
      // clear and a stroke's middle solid.
      if (p00 == p10 && p00 == p01 && p00 == p11) {
        row[x] = p00;
        continue;
      }
      const double fx = sx - fx0, fy = sy - fy0;
      const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy,
                   w11 = fx * fy;
      auto mix = [&](int shift) {
        const double v = w00 * ((p00 >> shift) & 0xff) + w10 * ((p10 >> shift) & 0xff) +
                         w01 * ((p01 >> shift) & 0xff) + w11 * ((p11 >> shift) & 0xff);
        return static_cast<QRgb>(std::min(255.0, v + 0.5));
      };
      row[x] = (mix(24) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
    }
  }
  return out;
}

}  // namespace

QImage TurnedPictures::get(const QImage& src, double radians, QPointF shift) {
  const Key key{src.cacheKey(), radians, shift.x(), shift.y()};
  if (auto it = index_.find(key); it != index_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return it->second->image;
  }
  QImage image = turned(src, radians, shift);
  ++made_;
  bytes_ += static_cast<std::size_t>(image.sizeInBytes());
  order_.push_front(Entry{key, image});
  index_.emplace(key, order_.begin());
  while (order_.size() > 1 && (order_.size() > kMostKept || bytes_ > kMostBytes)) {
    bytes_ -= static_cast<std::size_t>(order_.back().image.sizeInBytes());
    index_.erase(order_.back().key);
    order_.pop_back();
  }
  return image;
}

std::size_t TurnedPictures::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(k.picture);
  for (double v : {k.radians, k.shift_x, k.shift_y}) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

namespace {

// Whether the painter's device transform only turns (and scales by the window's `scale`): then a
// small picture is turned here and drawn untransformed. Qt draws a turned picture by handing its
// spans to its thread pool, which for a glyph costs far more than turning it (a spinner frame spent
// most of its time waking those threads).
std::optional<double> plain_turn(const QTransform& t, float scale) {
  constexpr double kSlack = 1e-6;
  if (std::abs(t.m11() - t.m22()) > kSlack || std::abs(t.m12() + t.m21()) > kSlack ||
      std::abs(t.m13()) > kSlack || std::abs(t.m23()) > kSlack) {
    return std::nullopt;
  }
  const double len = std::hypot(t.m11(), t.m12());
  if (std::abs(len - scale) > 1e-4 * scale) return std::nullopt;
  return std::atan2(t.m12(), t.m11());
}

// The device pixel a picture's edge at `v` snaps to. Halves go up, wherever they are: rounding them
// away from zero would move an edge at -0.5 up and the next picture's edge at +0.5 down, leaving
// an empty row between two tiles that meet.
double whole_pixel(double v) { return std::floor(v + 0.5); }

// Draws a picture made at `scale` device pixels per px with its top-left at `origin`. Moved by
// whole device pixels only, it is copied rather than resampled, which is many times faster (Qt
// resamples any picture drawn with antialiasing or smoothing on); the shift is under half a pixel.
// `unfiltered` draws it under a scale with nearest pixels too: right for a picture as smooth as a
// blurred shadow, which Qt then scales in one pass rather than filtering span by span.
// A small picture turned on the device is turned here, and kept in `turns` when given (for a
// picture that lives past the frame, so that its cache key names the same pixels next frame).
void blit(QPainter& p, QPointF origin, const QImage& img, float scale, bool unfiltered = false,
          TurnedPictures* turns = nullptr) {
  const auto type = p.transform().type();
  const QSizeF size(img.width() / scale, img.height() / scale);
  if (type > QTransform::TxTranslate && !(unfiltered && type == QTransform::TxScale)) {
    constexpr int kTurnedHere = 96 * 96;
    const QTransform device = p.deviceTransform();
    const auto turn = type == QTransform::TxRotate && !unfiltered &&
                              img.width() * img.height() <= kTurnedHere &&
                              img.format() == QImage::Format_ARGB32_Premultiplied &&
                              p.testRenderHint(QPainter::SmoothPixmapTransform)
                          ? plain_turn(device, scale)
                          : std::nullopt;
    if (!turn) {
      p.drawImage(QRectF(origin, size), img);
      return;
    }
    // Where the picture's centre lands on the device, and the turned picture's corner there.
    const QPointF centre = device.map(origin + QPointF(size.width() / 2, size.height() / 2));
    const QSize turned_box = turned_size(img.size(), *turn);
    const QPointF corner = centre - QPointF(turned_box.width() / 2.0, turned_box.height() / 2.0);
    const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
    const QPointF shift = corner - whole;
    const QImage image = turns ? turns->get(img, *turn, shift) : turned(img, *turn, shift);
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(whole / scale, QSizeF(image.width() / scale, image.height() / scale)), image);
    p.restore();
    return;
  }
  if (type <= QTransform::TxTranslate) {
    const QTransform to_device = p.deviceTransform();
    QPointF device = to_device.map(origin);
    origin = to_device.inverted().map(QPointF(whole_pixel(device.x()), whole_pixel(device.y())));
    // Copied pixel for pixel onto whole device pixels, a picture comes out the same with
    // antialiasing on (Qt reads it only for a picture of one pixel, which it fills as a colour).
    // Turning it off made Qt build the clip in force again, region and all, for every picture.
    if (to_device.type() <= QTransform::TxTranslate && scale == 1 &&
        img.width() * img.height() > 1) {
      const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
      if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.drawImage(QRectF(origin, size), img);
      if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      return;
    }
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(origin, size), img);
  p.restore();
}

std::string hex_color(const Hsla& c) {
  QColor q = qcolor(c);
  return fmt::format("#{:02x}{:02x}{:02x}", q.red(), q.green(), q.blue());
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

QImage apply_matrix(const QImage& in, const ColorMatrix& m) {
  QImage img = in.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < img.height(); ++y) {
    apply_color_matrix(std::span(img.scanLine(y), static_cast<std::size_t>(img.width()) * 4), m);
  }
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Where a picture of `image_w` × `image_h` lands in `box` under `fit` (cover spills over the
// box; the clip cuts it).
QRectF fitted_rect(const QRectF& box, double image_w, double image_h, ObjectFit fit) {
  if (fit == ObjectFit::Fill || image_w <= 0 || image_h <= 0) return box;
  const double sx = box.width() / image_w, sy = box.height() / image_h;
  const double s = fit == ObjectFit::Contain ? std::min(sx, sy) : std::max(sx, sy);
  const QSizeF size(image_w * s, image_h * s);
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QTransform qtransform(const Transform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

// Coordinates far past any device are held back (and one that is not a number taken as 0), so
// that they convert to int.
double held(double v) { return std::isnan(v) ? 0 : std::clamp(v, -4.0 * kMaxSide, 4.0 * kMaxSide); }

// The device pixels wholly inside `r` (device px).
QRect inner_pixels(const QRectF& r) {
  const double left = std::ceil(held(r.left())), top = std::ceil(held(r.top()));
  const double right = std::floor(held(r.right())), bottom = std::floor(held(r.bottom()));
  if (!(right > left && bottom > top)) return {};
  return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
               QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1));
}

// The device pixels `r` (device px) touches at all.
QRect touched_pixels(const QRectF& r) {
  const double left = std::floor(held(r.left())), top = std::floor(held(r.top()));
  const double right = std::ceil(held(r.right())), bottom = std::ceil(held(r.bottom()));
  if (!(right > left && bottom > top)) return {};
  return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
               QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1));
}

// The pixels of the painter's device, or a rectangle holding any device's.
QRect device_pixels_of(const QPainter& p) {
  const QPaintDevice* d = p.device();
  if (d && d->devType() == QInternal::Image) return static_cast<const QImage*>(d)->rect();
  return QRect(-kMaxSide, -kMaxSide, 3 * kMaxSide, 3 * kMaxSide);
}

bool opaque_fill(const Fill& fill) {
  if (const auto* c = std::get_if<Hsla>(&fill)) return c->a >= 1;
  const auto& g = std::get<LinearGradient>(fill);
  return g.from.color.a >= 1 && g.to.color.a >= 1;
}

// Whether a fill can be cut into pieces on whole device pixels under `t` and each pixel still
// be covered as by the whole: a scale by a power of two keeps the cuts, mapped back and forth,
// on whole pixels exactly (under another, the cut's rounding shows in the anti-aliased edge).
bool cuts_exactly(const QTransform& t) {
  const auto power_of_two = [](double v) {
    int exponent = 0;
    return std::abs(std::frexp(v, &exponent)) == 0.5;
  };
  return t.type() <= QTransform::TxScale && power_of_two(t.m11()) && power_of_two(t.m22());
}

// Whether `region` holds all of `r`; most that it holds lie in one of its rectangles. A region's
// rectangles never overlap, so they hold `r` when the parts of it they cover add up to all of it:
// asked for most primitives of a frame, a region made of `r` to subtract from cost allocations.
bool holds(const QRegion& region, const QRect& bounding, const QRect& r) {
  if (r.isEmpty() || !bounding.contains(r)) return false;
  const qint64 whole = qint64(r.width()) * r.height();
  qint64 covered = 0;
  for (const QRect& part : region) {
    if (part.contains(r)) return true;
    const QRect in = part & r;
    if (!in.isEmpty()) covered += qint64(in.width()) * in.height();
  }
  return covered == whole;
}

// Whether a picture made for its box is drawn at its own size (copied, not stretched).
bool drawn_at_size(const PaintImage& im, float scale) {
  const auto& image = *im.image;
  const std::uint32_t w = device_pixels(im.bounds.size.width, scale);
  const std::uint32_t h = device_pixels(im.bounds.size.height, scale);
  return im.fit == ObjectFit::Contain
             ? image.width <= w && image.height <= h && (image.width == w || image.height == h)
             : image.width == w && image.height == h;
}

bool drawable(const PaintImage& im) {
  return im.image && !im.image->frames.empty() && im.image->width > 0 && im.image->height > 0 &&
         im.bounds.size.width > 0 && im.bounds.size.height > 0;
}

// Qt's raster engine hands a blend of 96 spans or more to its global thread pool in parts and
// waits for them all. When cores are short those threads wait for one, and the frame waits with
// them far longer than the blend takes on this thread: a primitive of that many spans is painted
// in bands of rows, each clipped to its own rows, which leaves every pixel as it was. A picture
// copied or blended is a span a row; a box's fill with antialiased edges up to three a row.
constexpr int kSpansHandedOver = 96;
constexpr int kPictureBandRows = 64;
constexpr int kFillBandRows = 24;
static_assert(kPictureBandRows < kSpansHandedOver && 3 * kFillBandRows < kSpansHandedOver);

// The rows of a band in which `kind` stays under the spans Qt hands over; 0 when it is painted
// whole (glyphs come a few rows at a time already; a path's spans a row are not known). A rounded
// or bordered box is a path that Qt rasterises whole for every band it is clipped to, so banding
// it costs far more than the wait it saves: it is painted whole too.
template <class Kind>
int band_rows(const Kind& kind) {
  if (std::holds_alternative<PaintImage>(kind) || std::holds_alternative<PaintShadow>(kind) ||
      std::holds_alternative<PaintSvg>(kind)) {
    return kPictureBandRows;
  }
  const auto* q = std::get_if<PaintQuad>(&kind);
  if (!q) return 0;
  const auto& c = q->corner_radii;
  const auto& w = q->border_widths;
  if (c.top_left > 0 || c.top_right > 0 || c.bottom_right > 0 || c.bottom_left > 0 || w.top > 0 ||
      w.right > 0 || w.bottom > 0 || w.left > 0) {
    return 0;
  }
  return kFillBandRows;
}

// The device pixels a primitive reaching `reach` may paint inside the painter's clip.
QRect primitive_rows(const QPainter& p, const Bounds& reach, const QTransform& to_device,
                     const QRect& device) {
  QRect rows = touched_pixels(to_device.mapRect(qrect(reach))) & device;
  if (p.hasClipping()) rows &= touched_pixels(p.deviceTransform().mapRect(p.clipBoundingRect()));
  return rows;
}

// Calls `paint` once with no band, or once per band of `band` of `rows` (device pixels) clipped
// to the band, with the band; passes over the bands that meet none of `painted` (device pixels,
// none: all are painted), where the painter's clip holds no pixel. Whether it called `paint`.
template <class Paint>
bool paint_in_bands(QPainter& p, const QRect& rows, int band, std::span<const QRect> painted,
                    Paint&& paint) {
  if (rows.height() <= band) {
    paint(std::optional<QRect>());
    return true;
  }
  const QTransform world = p.transform();
  p.resetTransform();
  const QTransform from_device = p.deviceTransform().inverted();
  bool called = false;
  for (int top = rows.top(); top <= rows.bottom(); top += band) {
    const int bottom = std::min(top + band, rows.bottom() + 1);
    const QRect rect(rows.left(), top, rows.width(), bottom - top);
    // A list's new rows and a few pixels far above them are painted: the bands between them
    // were each clipped to nothing, at the cost of a save and a clip of the region.
    if (!painted.empty() &&
        std::none_of(painted.begin(), painted.end(),
                     [&](const QRect& r) { return r.intersects(rect); })) {
      continue;
    }
    p.save();
    p.setClipRect(from_device.mapRect(QRectF(rect)), Qt::IntersectClip);
    p.setTransform(world);
    paint(std::optional<QRect>(rect));
    p.restore();
    called = true;
  }
  p.setTransform(world);
  return called;
}

}  // namespace

std::string RenderError::display() const {
  switch (kind) {
    case Kind::EmptyViewport:
      return "nothing to render: the window has no area";
    case Kind::TooLarge:
      return "the image would be too large to render: " + detail;
    case Kind::OutOfMemory:
      return "not enough memory to render the image: " + detail;
  }
  return detail;
}

namespace {

// Whether an untransformed box, shadow or upright glyph keeps two device pixels inside its clip,
// so that setting the clip would change no pixel it paints: each clip set made Qt copy its state
// and build the clip anew, for a button's box and ring as for the page's edge.
bool clip_holds_shape(const Primitive& prim, const QTransform& to_device) {
  if (!(prim.transform == Transform{}) || to_device.type() > QTransform::TxScale) return false;
  const auto* svg = std::get_if<PaintSvg>(&prim.kind);
  const bool picture = std::holds_alternative<PaintImage>(prim.kind);
  const bool plain = std::holds_alternative<PaintQuad>(prim.kind) ||
                     std::holds_alternative<PaintShadow>(prim.kind) || (svg && svg->rotation == 0) ||
                     picture;
  const QRectF clip = to_device.mapRect(qrect(prim.clip));
  const QRectF shape = to_device.mapRect(qrect(shape_reach(prim)));
  if (plain && clip.adjusted(2, 2, -2, -2).contains(shape)) return true;
  // A picture copied onto an unscaled device lands within a pixel of the pixels its box touches,
  // and Qt keeps exactly the pixels inside a clip on whole device pixels: a card's cover, inside
  // its frame's clip by one pixel, is held by it.
  const auto whole = [](double v) { return v == std::floor(v); };
  if (!picture || to_device.type() > QTransform::TxTranslate || !whole(clip.left()) ||
      !whole(clip.top()) || !whole(clip.right()) || !whole(clip.bottom())) {
    return false;
  }
  return clip.toRect().contains(touched_pixels(shape).adjusted(-1, -1, 1, 1));
}

// Whether the rounded clip `c` keeps the point `p` (the primitive's space) by `margin` px inside
// its curves. Past the box's edges it cuts nothing: the point is brought inside the box first.
bool rounded_clip_keeps(const RoundedClip& c, QPointF p, double margin) {
  const QRectF box = qrect(c.box);
  p = {std::clamp(p.x(), box.left(), box.right()), std::clamp(p.y(), box.top(), box.bottom())};
  const auto keeps = [&](QPointF corner, float radius, QPointF inward) {
    if (radius <= 0) return true;
    const QPointF d = p - (corner + inward * radius);
    // Only points in the corner's square are cut by its curve.
    if (d.x() * inward.x() >= 0 || d.y() * inward.y() >= 0) return true;
    return std::hypot(d.x(), d.y()) <= radius - margin;
  };
  const Corners<float>& r = c.radii;
  return keeps(box.topLeft(), r.top_left, {1, 1}) && keeps(box.topRight(), r.top_right, {-1, 1}) &&
         keeps(box.bottomRight(), r.bottom_right, {-1, -1}) &&
         keeps(box.bottomLeft(), r.bottom_left, {1, -1});
}

// Whether the rounded clip `c` cuts nothing of the box `shape` rounded by `radii`, as it is
// drawn: a round corner's curve (traced at a few points) lies inside the clip's, as a card's ring
// inside the card's own clip does; a square corner keeps its anti-aliased pixel `margin` px clear
// of the clip's curves. A convex box is held when its outline is.
bool rounded_clip_holds(const RoundedClip& c, const QRectF& shape, const Corners<float>& radii,
                        double margin) {
  if (!c.transform.is_identity()) return false;
  const Corners<float> r =
      fitted(radii, static_cast<float>(shape.width()), static_cast<float>(shape.height()));
  const auto holds = [&](QPointF corner, float radius, QPointF inward) {
    if (radius <= 0) return rounded_clip_keeps(c, corner, margin);
    const QPointF centre = corner + inward * radius;
    constexpr int kSteps = 8;
    for (int k = 0; k <= kSteps; ++k) {
      const double a = k * std::numbers::pi / (2 * kSteps);
      const QPointF on =
          centre - QPointF(inward.x() * std::cos(a), inward.y() * std::sin(a)) * radius;
      // A curve traced along the clip's own is held by it.
      if (!rounded_clip_keeps(c, on, -0.05)) return false;
    }
    return true;
  };
  return holds(shape.topLeft(), r.top_left, {1, 1}) &&
         holds(shape.topRight(), r.top_right, {-1, 1}) &&
         holds(shape.bottomRight(), r.bottom_right, {-1, -1}) &&
         holds(shape.bottomLeft(), r.bottom_left, {1, -1});
}

// Whether a picture fills the box of the rounded clip `c`: then it takes the clip's corners as
// its own, cut into its pixels once as its own are, rather than clipped every frame.
bool folds_into(const RoundedClip& c, const PaintImage& im) {
  const auto near = [](float a, float b) { return std::abs(a - b) <= 0.01f; };
  return c.transform.is_identity() && near(c.box.left(), im.bounds.left()) &&
         near(c.box.top(), im.bounds.top()) && near(c.box.right(), im.bounds.right()) &&
         near(c.box.bottom(), im.bounds.bottom());
}

// Whether the rounded clip `c` cuts what `prim` paints; `area` is its reach within its clip, for
// what is not a box.
bool rounded_clip_cuts(const RoundedClip& c, const Primitive& prim, const QRectF& area) {
  if (const auto* im = std::get_if<PaintImage>(&prim.kind)) {
    return !folds_into(c, *im) && !rounded_clip_holds(c, qrect(im->bounds), im->corner_radii, 1);
  }
  if (const auto* q = std::get_if<PaintQuad>(&prim.kind)) {
    return !rounded_clip_holds(c, qrect(q->bounds), q->corner_radii, 1);
  }
  const auto* s = std::get_if<PaintShadow>(&prim.kind);
  if (s && s->shadow.inset) return !rounded_clip_holds(c, qrect(s->bounds), s->corner_radii, 1);
  if (!c.transform.is_identity()) return true;
  return !rounded_clip_keeps(c, area.topLeft(), 1) || !rounded_clip_keeps(c, area.topRight(), 1) ||
         !rounded_clip_keeps(c, area.bottomRight(), 1) ||
         !rounded_clip_keeps(c, area.bottomLeft(), 1);
}

// Whether `area` (the primitive's space) lies where the rounded clips `chain` cut nothing.
bool rounded_clips_miss(const RoundedClip* chain, const QRectF& area, double margin) {
  for (const RoundedClip* c = chain; c; c = c->outer.get()) {
    if (!c->transform.is_identity()) return false;
    for (QPointF p : {area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft()}) {
      if (!rounded_clip_keeps(*c, p, margin)) return false;
    }
  }
  return true;
}

// The corners a picture takes from the rounded clips whose box it fills, with its own; none when
// it draws no picture or fills none.
std::optional<Corners<float>> folded_corners(const Primitive& prim) {
  const auto* im = std::get_if<PaintImage>(&prim.kind);
  if (!im || !prim.rounded_clip) return std::nullopt;
  std::optional<Corners<float>> folded;
  for (const RoundedClip* c = prim.rounded_clip.get(); c; c = c->outer.get()) {
    if (!folds_into(*c, *im)) continue;
    if (!folded) folded = fitted(im->corner_radii, im->bounds.size.width, im->bounds.size.height);
    Corners<float>& r = *folded;
    r = {std::max(r.top_left, c->radii.top_left), std::max(r.top_right, c->radii.top_right),
         std::max(r.bottom_right, c->radii.bottom_right),
         std::max(r.bottom_left, c->radii.bottom_left)};
  }
  return folded;
}

// Whether a picture made for its box fills it pixel for pixel at `scale`: then corners it takes
// from a clip are cut as it is copied, from its own pixels.
bool cut_as_copied(const PaintImage& im, float scale) {
  return drawable(im) && im.image->drawn_size && im.corner_radii == Corners<float>{} &&
         im.image->width == device_pixels(im.bounds.size.width, scale) &&
         im.image->height == device_pixels(im.bounds.size.height, scale);
}

// The rounded box `box` (its radii fitted) between the rows `from` and `to`, as a polygon through
// its curves at their own rows: Qt rasterises a clip over all the rows its outline spans, so a
// thin bar along a card's foot is not clipped with all of the card.
QPainterPath rounded_rows(const QRectF& box, const Corners<float>& radii, double from, double to) {
  from = std::max(from, box.top());
  to = std::min(to, box.bottom());
  QPainterPath path;
  if (!(to > from)) return path;
  const Corners<float> r =
      fitted(radii, static_cast<float>(box.width()), static_cast<float>(box.height()));
  // How far in from the side a curve of `radius` is at `dy` from its end row.
  const auto in = [](double radius, double dy) {
    if (radius <= 0 || dy >= radius) return 0.0;
    const double h = radius - std::max(0.0, dy);
    return radius - std::sqrt(std::max(0.0, radius * radius - h * h));
  };
  const auto left_at = [&](double y) {
    return box.left() +
           std::max(in(r.top_left, y - box.top()), in(r.bottom_left, box.bottom() - y));
  };
  const auto right_at = [&](double y) {
    return box.right() -
           std::max(in(r.top_right, y - box.top()), in(r.bottom_right, box.bottom() - y));
  };
  std::vector<double> ys{from, to};
  constexpr int kSteps = 12;
  for (float radius : {r.top_left, r.top_right, r.bottom_right, r.bottom_left}) {
    if (radius <= 0) continue;
    for (int k = 1; k < kSteps; ++k) {
      const double d = radius * (1 - std::cos(k * std::numbers::pi / (2 * kSteps)));
      for (double y : {box.top() + d, box.bottom() - d}) {
        if (y > from && y < to) ys.push_back(y);
      }
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  QPolygonF outline;
  outline.reserve(static_cast<qsizetype>(2 * ys.size()));
  for (double y : ys) outline << QPointF(left_at(y), y);
  for (auto y = ys.rbegin(); y != ys.rend(); ++y) outline << QPointF(right_at(*y), *y);
  path.addPolygon(outline);
  path.closeSubpath();
  return path;
}

// What the rounded clip `c` keeps of the primitive's space within `within` (all it may paint
// there): its rounded box and, past the box's edges, the rest of `within`.
QPainterPath rounded_clip_path(const RoundedClip& c, const QRectF& within) {
  const QRectF box = qrect(c.box);
  const QTransform t = qtransform(c.transform);
  const QRectF around = t.inverted().mapRect(within);
  if (t.isIdentity() && box.left() <= around.left() && box.right() >= around.right()) {
    QPainterPath rows = rounded_rows(box, c.radii, around.top(), around.bottom());
    // Above and below the box, along an axis the clip leaves open, all is kept.
    rows.setFillRule(Qt::WindingFill);
    if (around.top() < box.top()) {
      rows.addRect(
          QRectF(QPointF(around.left(), around.top()), QPointF(around.right(), box.top())));
    }
    if (around.bottom() > box.bottom()) {
      rows.addRect(
          QRectF(QPointF(around.left(), box.bottom()), QPointF(around.right(), around.bottom())));
    }
    return rows;
  }
  QPainterPath path = rounded(box, c.radii);
  if (!box.contains(around)) {
    path.setFillRule(Qt::WindingFill);
    const auto band = [&](double l, double top, double r, double b) {
      if (r > l && b > top) path.addRect(QRectF(QPointF(l, top), QPointF(r, b)));
    };
    band(around.left(), around.top(), around.right(), box.top());
    band(around.left(), box.bottom(), around.right(), around.bottom());
    const double top = std::max(around.top(), box.top());
    const double bottom = std::min(around.bottom(), box.bottom());
    band(around.left(), top, box.left(), bottom);
    band(box.right(), top, around.right(), bottom);
  }
  return t.isIdentity() ? path : t.map(path);
}

// Whether `clip` holds all the glyph can cover, also turned about its centre.
bool clip_holds(const Bounds& clip, const PaintSvg& svg) {
  const Bounds& b = svg.bounds;
  const float reach = svg.rotation != 0 ? 0.21f * std::max(b.size.width, b.size.height) : 0;
  return clip.origin.x <= b.origin.x - reach && clip.origin.y <= b.origin.y - reach &&
         clip.origin.x + clip.size.width >= b.origin.x + b.size.width + reach &&
         clip.origin.y + clip.size.height >= b.origin.y + b.size.height + reach;
}

}  // namespace

// ---- Caches ---------------------------------------------------------------------------------

template <class V, class K, class H>
V* ScenePainter::Cache<V, K, H>::find(const K& key) {
  const auto it = entries.find(key);
  if (it == entries.end()) return nullptr;
  std::uint64_t& used = slots[it->second.slot].used;
  used = std::max(used, frame + ahead);
  return &it->second.value;
}

template <class V, class K, class H>
V& ScenePainter::Cache<V, K, H>::put(const K& key, V value) {
  auto [it, made] = entries.try_emplace(key);
  if (made) {
    it->second.slot = static_cast<std::uint32_t>(slots.size());
    slots.push_back(Slot{0, &*it});
  }
  it->second.value = std::move(value);
  slots[it->second.slot].used = frame + ahead;
  return it->second.value;
}

template <class V, class K, class H>
void ScenePainter::Cache<V, K, H>::end_frame() {
  for (std::size_t i = 0; i < slots.size();) {
    if (slots[i].used >= frame) {
      ++i;
      continue;
    }
    // The last slot takes its place, and is looked at next.
    const auto gone = entries.find(slots[i].entry->first);
    slots[i] = slots.back();
    slots[i].entry->second.slot = static_cast<std::uint32_t>(i);
    slots.pop_back();
    entries.erase(gone);
  }
  ++frame;
}

QRegion region_of(std::span<const Bounds> bounds) {
  // Built in Qt's own form (bands of rows, each band's spans sorted and apart, alike bands that
  // touch joined) in one sweep down the rectangles: uniting them in pairs made and allocated a
  // region for each pair, some 120,000 instructions for a scrolled list's rows.
  struct Box {
    int left = 0, right = 0, top = 0, bottom = 0;  // right and bottom past the last pixel
  };
  std::vector<Box> rects;
  rects.reserve(bounds.size());
  std::vector<int> ys;
  ys.reserve(bounds.size() * 2);
  for (const Bounds& b : bounds) {
    const QRect r = QRectF(b.left(), b.top(), b.size.width, b.size.height).toAlignedRect();
    if (r.isEmpty()) continue;
    rects.push_back({r.left(), r.left() + r.width(), r.top(), r.top() + r.height()});
    ys.push_back(r.top());
    ys.push_back(r.top() + r.height());
  }
  std::sort(rects.begin(), rects.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<QRect> out;
  std::vector<std::pair<int, int>> spans, last;
  std::vector<std::size_t> active;
  std::size_t next = 0;
  // Where the last band written starts in `out`, and the row past it.
  std::size_t last_row = 0;
  int last_bottom = std::numeric_limits<int>::min();
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const int y0 = ys[k], y1 = ys[k + 1];
    while (next < rects.size() && rects[next].top <= y0) active.push_back(next++);
    std::erase_if(active, [&](std::size_t i) { return rects[i].bottom <= y0; });
    spans.clear();
    for (std::size_t i : active) spans.emplace_back(rects[i].left, rects[i].right);
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end());
    std::size_t n = 0;
    for (const auto& s : spans) {
      if (n > 0 && s.first <= spans[n - 1].second) {
        spans[n - 1].second = std::max(spans[n - 1].second, s.second);
      } else {
        spans[n++] = s;
      }
    }
    spans.resize(n);
    if (last_bottom == y0 && spans == last) {
      for (std::size_t i = last_row; i < out.size(); ++i) out[i].setBottom(y1 - 1);
    } else {
      last_row = out.size();
      for (const auto& [from, to] : spans) {
        out.emplace_back(QPoint(from, y0), QPoint(to - 1, y1 - 1));
      }
      std::swap(last, spans);
    }
    last_bottom = y1;
  }
  QRegion region;
  region.setRects(out.data(), static_cast<int>(out.size()));
  return region;
}

QRegion ScenePainter::changed_region(const Scene& before, const Scene& after, QSize size) {
  const Bounds viewport{{0, 0},
                        {static_cast<float>(size.width()), static_cast<float>(size.height())}};
  return region_of(scene_damage(before, after, viewport, reach_fn())) &
         QRect(QPoint(0, 0), size);
}

std::function<Bounds(const Primitive&)> ScenePainter::reach_fn() {
  return [this](const Primitive& p) {
    const auto* t = std::get_if<PaintText>(&p.kind);
    if (!t) return primitive_reach(p);
    // Rows reach no higher than the first one's overhang: a text that starts below its clip
    // (a list's rows built past the end of its viewport) paints nothing, laid out or not.
    const Bounds top{t->bounds.origin, {t->bounds.size.width, 0}};
    if (glyph_overhang(top, t->font_size, t->line_height).top() >= p.clip.bottom()) {
      return Bounds{};
    }
    return placed_reach(p, text_reach(*t));
  };
}

std::optional<SceneScroll> ScenePainter::scroll_between(const Scene& before, const Scene& after,
                                                        QSize size, float scale,
                                                        FoundReaches* found) {
  const Bounds viewport{{0, 0},
                        {static_cast<float>(size.width()), static_cast<float>(size.height())}};
  return scene_scroll(before, after, viewport, scale, reach_fn(), found);
}

void ScenePainter::paint_within(const Scene& scene, QPainter& p, float scale,
                                const QRegion& region, const QColor& ground,
                                const FoundReaches* found) {
  p.save();
  p.setClipRegion(region);
  cull_ = &region;
  found_ = found;
  // Filled past the region's edge: the clip alone decides which device pixels are painted
  // again, so none is left holding the last frame under a fractional scale.
  const Ground under{ground, region.boundingRect().adjusted(-1, -1, 1, 1)};
  paint_frame(scene, p, scale, 0, &under);
  cull_ = nullptr;
  found_ = nullptr;
  p.restore();
}

void ScenePainter::paint_on(const Scene& scene, QPainter& p, float scale, const QRect& area,
                            const QColor& ground) {
  p.save();
  const Ground under{ground, area};
  paint_frame(scene, p, scale, 0, &under);
  p.restore();
}

void ScenePainter::keep_cached(const Primitive& prim, float scale) {
  if (const auto* q = std::get_if<PaintQuad>(&prim.kind)) {
    // Most boxes passed over are untransformed: the frame's own transform, its type known, is
    // theirs.
    if (prim.transform.is_identity()) {
      keep_masks(*q, frame_to_device_);
    } else {
      keep_masks(*q, qtransform(prim.transform) * frame_to_device_);
    }
  } else if (const auto* s = std::get_if<PaintShadow>(&prim.kind)) {
    if (s->shadow.color.a > 0) shadows_.find(shadow_key(*s, scale));
  } else if (const auto* own = std::get_if<PaintImage>(&prim.kind)) {
    // Kept as it is drawn, with the corners of the clip it fills: cut into a copy, or as it is
    // copied from its own pixels (nothing kept).
    const std::optional<Corners<float>> folded = folded_corners(prim);
    if (folded && cut_as_copied(*own, scale)) return;
    std::optional<PaintImage> cut;
    if (folded) {
      cut = *own;
      cut->corner_radii = *folded;
    }
    const PaintImage* im = cut ? &*cut : own;
    if (!im->image || im->image->frames.empty() || im->image->width == 0 ||
        im->image->height == 0 || (im->image->drawn_size && im->corner_radii == Corners<float>{})) {
      return;
    }
    const std::string key = texture_key(*im, scale);
    if (drawn_textures_.contains(key)) return;
    if (auto it = textures_.find(key); it != textures_.end()) {
      drawn_textures_[key] = std::move(it->second);
      textures_.erase(it);
    }
  } else if (const auto* svg = std::get_if<PaintSvg>(&prim.kind)) {
    const auto [w, h] = svg_pixels(*svg, scale);
    auto found = svgs_.find(SvgKey{svg->document.hash(), w, h});
    if (found == svgs_.end()) return;
    found->second.used = frame_;
    const QRgb color = qcolor(svg->color).rgb();
    for (SvgVariant& v : found->second.colors) {
      if (v.color == color) v.used = frame_;
    }
  }
}

RendererCaches ScenePainter::caches() const {
  return {shadows_.size(),
          masks_.size(),
          svgs_.size(),
          svg_rasterisations_,
          textures_.size() + drawn_textures_.size(),
          picture_copies_,
          text_pixels_.size(),
          turned_.size(),
          turned_.made(),
          stretched_pictures_,
          texts_blended_};
}

// ---- Frame ----------------------------------------------------------------------------------

void ScenePainter::paint(const Scene& scene, QPainter& p, float scale, std::size_t first) {
  paint_frame(scene, p, scale, first, nullptr);
}

QRect ScenePainter::opaque_cover(const Primitive& prim, const QTransform& to_device,
                                 const QTransform& base, float scale) {
  if (prim.opacity < 1) return {};
  const auto* q = std::get_if<PaintQuad>(&prim.kind);
  const auto* im = std::get_if<PaintImage>(&prim.kind);
  if (q &&
      (!q->background || !opaque_fill(*q->background) || q->corner_radii != Corners<float>{})) {
    return {};
  }
  if (!q && !(im && drawable(*im) && im->image->opaque && im->image->drawn_size &&
              im->corner_radii == Corners<float>{})) {
    return {};
  }
  const QTransform local = qtransform(prim.transform);
  const QTransform device = local * to_device;
  // Turned or sheared, a box is no longer a rectangle of pixels.
  if (device.type() > QTransform::TxScale) return {};
  const QRect clip = inner_pixels(device.mapRect(qrect(prim.clip)));
  if (q) return inner_pixels(device.mapRect(qrect(q->bounds))) & clip;
  const auto& image = *im->image;
  if (!drawn_at_size(*im, scale)) {
    // Stretched within its box: opaque wherever it reaches, but for the edge pixels it covers
    // in part.
    const QRectF box = qrect(im->bounds);
    const QRectF reached = fitted_rect(box, image.width, image.height, im->fit) & box;
    return inner_pixels(device.mapRect(reached)).adjusted(1, 1, -1, -1) & clip;
  }
  // Copied pixel for pixel only when moved by whole device pixels and not scaled.
  if ((local * base).type() > QTransform::TxTranslate || std::abs(device.m11() - scale) > 1e-4 ||
      std::abs(device.m22() - scale) > 1e-4) {
    return {};
  }
  const QSizeF size(image.width / scale, image.height / scale);
  const QPointF at =
      device.map(qrect(im->bounds).center() - QPointF(size.width() / 2, size.height() / 2));
  // One pixel in from each side, for the rounding of where the copy lands.
  const QRect drawn(QPoint(static_cast<int>(whole_pixel(held(at.x()))),
                           static_cast<int>(whole_pixel(held(at.y())))),
                    QSize(static_cast<int>(image.width), static_cast<int>(image.height)));
  return drawn.adjusted(1, 1, -1, -1) & clip;
}

namespace {

// What of `cover` (device pixels an untransformed or scaled primitive hides) its rounded clips
// leave whole: where their curves cut into it, the larger of its parts across or down each box
// between its corners.
QRect rounded_cover(const Primitive& prim, QRect cover, const QTransform& to_device) {
  const QTransform device = qtransform(prim.transform) * to_device;
  for (const RoundedClip* c = prim.rounded_clip.get(); c && !cover.isEmpty(); c = c->outer.get()) {
    if (!c->transform.is_identity()) return {};
    const QRectF hidden = device.inverted().mapRect(QRectF(cover));
    if (rounded_clip_holds(*c, hidden, {}, 1)) continue;
    const Corners<float>& r = c->radii;
    const QRectF box = qrect(c->box);
    const QRectF across = box.adjusted(0, std::max(r.top_left, r.top_right), 0,
                                       -std::max(r.bottom_left, r.bottom_right));
    const QRectF down = box.adjusted(std::max(r.top_left, r.bottom_left), 0,
                                     -std::max(r.top_right, r.bottom_right), 0);
    const QRect a = cover & inner_pixels(device.mapRect(across));
    const QRect d = cover & inner_pixels(device.mapRect(down));
    const auto size = [](const QRect& q) {
      return q.isEmpty() ? 0 : static_cast<qint64>(q.width()) * q.height();
    };
    cover = size(a) >= size(d) ? a : d;
  }
  return cover;
}

// Whether `region` holds none of the pixels `reach` (logical px) touches.
bool outside(const QRegion& region, const Bounds& reach) {
  return !region.intersects(
      QRectF(reach.left(), reach.top(), reach.size.width, reach.size.height).toAlignedRect());
}

}  // namespace

QRegion ScenePainter::find_hidden(const Scene& scene, const QTransform& to_device, float scale,
                                  std::size_t first, const QRect& device, const QTransform& base) {
  // Covers too small to hide much, or past this many rectangles, are not gathered: each costs
  // the region's operations something.
  constexpr int kMinCoverArea = 32 * 32;
  constexpr int kMaxCoverRects = 64;
  constexpr int kMaxPieces = 16;
  const auto& primitives = scene.primitives;
  shows_.assign(primitives.size(), Shows::All);
  reach_.resize(primitives.size());
  parts_.clear();
  QRegion covers;
  QRect covered;
  // Painting a region, only what lies there counts, as the ground laid under it: a page's
  // backdrop hidden there by a list's own one is not filled again for every scroll step.
  QRect painted = device;
  if (cull_) {
    const QRectF around(cull_->boundingRect().adjusted(-1, -1, 1, 1));
    painted &= touched_pixels(to_device.mapRect(around));
  }
  for (std::size_t i = primitives.size(); i-- > first;) {
    const Primitive& prim = primitives[i];
    if (prim.clip.size.width <= 0 || prim.clip.size.height <= 0 || prim.opacity <= 0) continue;
    if (const auto* text = std::get_if<PaintText>(&prim.kind)) {
      // A text paints nothing past its clip, and within it only its laid-out rows tell where
      // (its shape's reach is a guess that a word wider than its box runs past); they are looked
      // up only where the clip meets the region painted. Covers hide a text by its clip.
      // The search for the scroll to this frame looked most of them up already.
      reach_[i] = placed_reach(prim, prim.clip);
      if (cull_ && !outside(*cull_, reach_[i])) {
        const bool found = found_ && i < found_->size() && (*found_)[i];
        reach_[i] = found ? *(*found_)[i] : placed_reach(prim, text_reach(*text));
      }
    } else {
      reach_[i] = primitive_reach(prim);
    }
    if (!covers.isEmpty()) {
      // A pixel past the reach, for rounding to the device.
      const QRect touched =
          touched_pixels(to_device.mapRect(qrect(reach_[i]))).adjusted(-1, -1, 1, 1) & device;
      const QRect shown = touched & painted;
      if (shown.isEmpty() || holds(covers, covered, shown)) {
        shows_[i] = Shows::None;
        continue;
      }
      const auto* q = std::get_if<PaintQuad>(&prim.kind);
      const QTransform t = qtransform(prim.transform) * to_device;
      // A rounded box under a picture that hides its middle (a cover in its frame) is filled
      // only around it.
      if (q && q->background && cuts_exactly(t) && covered.intersects(touched)) {
        // What the fill can touch: its box's pixels, within its clip's.
        const QRect fill = touched_pixels(t.mapRect(qrect(q->bounds))) &
                           touched_pixels(t.mapRect(qrect(prim.clip))) & painted;
        if (covers.intersects(fill)) {
          QRegion visible = QRegion(fill).subtracted(covers);
          if (visible.rectCount() <= kMaxPieces) {
            shows_[i] = Shows::Part;
            parts_.emplace_back(i, std::move(visible));
          }
        }
      }
    }
    QRect cover = opaque_cover(prim, to_device, base, scale) & painted;
    if (prim.rounded_clip && !cover.isEmpty()) cover = rounded_cover(prim, cover, to_device);
    if (static_cast<qint64>(cover.width()) * cover.height() >= kMinCoverArea &&
        covers.rectCount() < kMaxCoverRects) {
      covers += cover;
      covered |= cover;
    }
  }
  return covers;
}

void ScenePainter::paint_frame(const Scene& scene, QPainter& p, float scale, std::size_t first,
                               const Ground* ground) {
  // The device scales logical px itself (its device pixel ratio); `scale` sets how finely
  // rasters made here are resolved.
  const QTransform base = p.transform();
  const QTransform to_device = p.deviceTransform();
  const QRect device = device_pixels_of(p);
  const QRegion covers = find_hidden(scene, to_device, scale, first, device, base);
  clip_known_ = cull_ != nullptr || !p.hasClipping();
  frame_base_ = base;
  frame_to_device_ = to_device;
  if (ground) {
    const QRect area = touched_pixels(to_device.mapRect(QRectF(ground->area))) & device;
    if (!holds(covers, covers.boundingRect(), area)) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(ground->area, ground->color);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  ++frame_;
  prefetch_svgs(scene, scale, first);
  const auto& primitives = scene.primitives;
  culled_pixels_.clear();
  if (cull_) {
    // A pixel past each rectangle of the region, for where Qt rounds it onto the device.
    for (const QRect& r : *cull_) {
      culled_pixels_.push_back(touched_pixels(to_device.mapRect(QRectF(r))).adjusted(-1, -1, 1, 1));
    }
  }
  std::size_t part = parts_.size();
  const qreal base_opacity = p.opacity();
  for (std::size_t i = std::min(first, primitives.size()); i < primitives.size(); ++i) {
    const Primitive& prim = primitives[i];
    if (prim.clip.size.width <= 0 || prim.clip.size.height <= 0 || prim.opacity <= 0) continue;
    if (shows_[i] == Shows::None) {
      keep_cached(prim, scale);
      continue;
    }
    const QRegion* visible = shows_[i] == Shows::Part ? &parts_[--part].second : nullptr;
    if (cull_) {
      // Painting only a region, what lies outside it is passed over (a clip per primitive costs
      // far more than this test); what it keeps in the caches stays.
      if (outside(*cull_, reach_[i])) {
        keep_cached(prim, scale);
        continue;
      }
    }
    const auto& t = prim.transform;
    const qreal opacity = std::clamp(prim.opacity, 0.0f, 1.0f);
    // A box, picture, shadow or upright glyph in the frame's own state (not transformed, held by
    // its clip, at the opacity in force) is painted without saving and restoring that state: its
    // fills and copies leave the painter as it was, and the save cost more than a badge's fill.
    // A dashed border sets a pen; a glyph puts back the opacity its colour sets. A text in it
    // takes off the clip it sets itself, and the pen it leaves is used by nothing that does not
    // set its own.
    const auto* quad = std::get_if<PaintQuad>(&prim.kind);
    const auto* glyph = std::get_if<PaintSvg>(&prim.kind);
    const bool text = std::holds_alternative<PaintText>(prim.kind) ||
                      std::holds_alternative<PaintLine>(prim.kind);
    // Clipped to rounded corners only where their curves reach what it paints: a label padded
    // inside a rounded card is painted as in a plain clip.
    std::optional<QRectF> rounded_area;
    bool cut = false;
    if (prim.rounded_clip) {
      rounded_area = rounded_reach(prim);
      for (const RoundedClip* c = prim.rounded_clip.get(); c && !cut; c = c->outer.get()) {
        cut = rounded_clip_cuts(*c, prim, *rounded_area);
      }
    }
    const std::optional<Corners<float>> folded = folded_corners(prim);
    const bool own_state =
        !cut && opacity == base_opacity &&
        ((((quad && quad->border_style == BorderStyle::Solid) || (glyph && glyph->rotation == 0) ||
           std::holds_alternative<PaintImage>(prim.kind) ||
           std::holds_alternative<PaintShadow>(prim.kind)) &&
          clip_holds_shape(prim, to_device)) ||
         (text && t.is_identity()));
    if (!own_state) {
      p.save();
      p.setTransform(qtransform(t) * base);
      // Under a turn a clip rectangle becomes a path rasterised over all it covers, which costs
      // far more than the glyph: a clip that holds the whole glyph is left out.
      const auto* svg = std::get_if<PaintSvg>(&prim.kind);
      if (!text &&
          !(svg && p.transform().type() >= QTransform::TxRotate && clip_holds(prim.clip, *svg)) &&
          !clip_holds_shape(prim, to_device)) {
        // Intersected: the window may have cut the frame to what changed.
        p.setClipRect(qrect(prim.clip), Qt::IntersectClip);
      }
      if (cut) {
        // Within what the primitive reaches on the device, so that only its rows are clipped
        // (and a clip open along an axis reaches no further).
        const QRectF within =
            qrect(prim.clip) & *rounded_area &
            p.deviceTransform().inverted().mapRect(QRectF(device).adjusted(-2, -2, 2, 2));
        for (const RoundedClip* c = prim.rounded_clip.get(); c; c = c->outer.get()) {
          if (rounded_clip_cuts(*c, prim, *rounded_area)) {
            p.setClipPath(rounded_clip_path(*c, within), Qt::IntersectClip);
          }
        }
      }
      p.setOpacity(opacity);
    }
    rounded_cut_ = cut;
    const auto paint_kind = [&](std::optional<QRect> band) {
      band_ = band;
      std::visit(
          [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, PaintQuad>) paint_quad(kind, p, prim.clip, visible);
            if constexpr (std::is_same_v<K, PaintShadow>) paint_shadow(kind, p, scale);
            if constexpr (std::is_same_v<K, PaintPath>) paint_path(kind, p);
            if constexpr (std::is_same_v<K, PaintText>) paint_text(kind, p, prim.clip, own_state);
            if constexpr (std::is_same_v<K, PaintLine>) paint_line(kind, p, prim.clip, own_state);
            if constexpr (std::is_same_v<K, PaintImage>) {
              if (!folded) {
                paint_image(kind, p, scale);
              } else if (!paint_drawn_size_cut(kind, *folded, p, scale)) {
                PaintImage cut = kind;
                cut.corner_radii = *folded;
                paint_image(cut, p, scale);
              }
            }
            if constexpr (std::is_same_v<K, PaintSvg>) paint_svg(kind, p, scale, own_state);
          },
          prim.kind);
      band_.reset();
    };
    // A turned picture is read along each row from where the row starts: cut into bands it
    // would round a little differently.
    const int band = band_rows(prim.kind);
    if (band == 0 || p.transform().type() >= QTransform::TxRotate) {
      paint_kind(std::nullopt);
    } else {
      const QRect rows = primitive_rows(p, reach_[i], to_device, device);
      if (!paint_in_bands(p, rows, band, culled_pixels_, paint_kind)) keep_cached(prim, scale);
    }
    rounded_cut_ = false;
    if (!own_state) p.restore();
  }
  coverage_painter_.reset();
  // What lies under `first` is still on screen, only not painted again: nothing it uses goes.
  // What the layers over it no longer draw does go, or a dialog's animation, a new shadow size
  // every frame, would pile up its masks until the page is painted whole again.
  for (std::size_t i = 0; i < std::min(first, primitives.size()); ++i) {
    keep_cached(primitives[i], scale);
  }
  shadows_.end_frame();
  masks_.end_frame();
  runs_.end_frame();
  text_pixels_.end_frame();
  const auto most =
      std::max_element(grounds_.begin(), grounds_.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most->second > 0) text_ground_ = {most->first, text_format_};
  grounds_ = {};
  // Rasters stay one frame past their last draw, as the other caches do.
  const std::uint64_t keep = frame_ - 1;
  std::erase_if(svgs_, [&](const auto& kv) { return kv.second.used < keep; });
  for (auto& [key, raster] : svgs_) {
    std::erase_if(raster.colors, [&](const SvgVariant& v) { return v.used < keep; });
  }
  textures_ = std::move(drawn_textures_);
  drawn_textures_.clear();
}

// ---- Quads ----------------------------------------------------------------------------------

const QPainterPath& ScenePainter::SolidFill::path() const {
  if (made) return *made;
  const QRectF& r = rect;
  made = rounded(r, shape->radii);
  if (!shape->ring) return *made;
  const Edges<float>& w = *shape->ring;
  QRectF inner = r.adjusted(std::max(0.0f, w.left), std::max(0.0f, w.top),
                            -std::max(0.0f, w.right), -std::max(0.0f, w.bottom));
  if (inner.width() > 0 && inner.height() > 0) {
    const Corners<float> ir = inner_radii(
        shape->radii, {static_cast<float>(r.width()), static_cast<float>(r.height())}, w);
    // The hole winds the other way: where a side has no width its edges coincide with the
    // outer ones, and an odd-even fill would count a pixel they both cut twice, leaving a
    // faint line at a fractional x.
    made->addPath(rounded(inner, ir).toReversed());
    made->setFillRule(Qt::WindingFill);
  }
  return *made;
}

void ScenePainter::paint_quad(const PaintQuad& q, QPainter& p, const Bounds& clip,
                              const QRegion* visible) {
  QRectF r = qrect(q.bounds);
  if (r.isEmpty()) return;
  const bool square = q.corner_radii == Corners<float>{};
  // A square box is filled as a rectangle: Qt fills it directly instead of rasterizing a path,
  // which matters for the window-sized backdrops faded over a page.
  if (q.background && square && visible) {
    // Pieces cut on whole device pixels: each pixel is covered as by the whole box.
    const QBrush b = brush(*q.background, r);
    const QTransform to_logical = p.deviceTransform().inverted();
    for (const QRect& piece : *visible) {
      const QRectF part = to_logical.mapRect(QRectF(piece)).intersected(r);
      if (!part.isEmpty()) p.fillRect(part, b);
    }
  } else if (q.background && square) {
    const QBrush b = brush(*q.background, r);
    if (!fill_translucent(p, clip, {r, b})) p.fillRect(r, b);
  }
  const auto& w = q.border_widths;
  const bool bordered =
      (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0) && q.border_color.a > 0;
  if (square && !bordered) return;
  if (q.background && !square) {
    const QBrush b = brush(*q.background, r);
    const BoxShape shape{q.corner_radii, std::nullopt};
    const SolidFill fill{r, b, &shape};
    if (!fill_translucent(p, clip, fill, visible)) p.fillPath(fill.path(), b);
  }
  if (!bordered) return;
  QColor color = qcolor(q.border_color);
  if (q.border_style == BorderStyle::Solid) {
    const QBrush b(color);
    const BoxShape shape{q.corner_radii, w};
    const SolidFill fill{r, b, &shape};
    if (!fill_translucent(p, clip, fill)) p.fillPath(fill.path(), b);
    return;
  }
  // Dashed: dashes and gaps of twice the width, along each bordered side.
  auto pen_for = [&](float width) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({kDashLengthPerWidth, kDashLengthPerWidth});
    return pen;
  };
  bool uniform = w.top == w.right && w.right == w.bottom && w.bottom == w.left;
  if (uniform && q.corner_radii != Corners<float>{}) {
    p.strokePath(rounded(inflate(r, -w.top / 2), grown(q.corner_radii, -w.top / 2)),
                 pen_for(w.top));
    return;
  }
  auto side = [&](float width, QPointF a, QPointF b) {
    if (width <= 0) return;
    p.setPen(pen_for(width));
    p.drawLine(a, b);
  };
  side(w.top, {r.left(), r.top() + w.top / 2}, {r.right(), r.top() + w.top / 2});
  side(w.bottom, {r.left(), r.bottom() - w.bottom / 2}, {r.right(), r.bottom() - w.bottom / 2});
  side(w.left, {r.left() + w.left / 2, r.top()}, {r.left() + w.left / 2, r.bottom()});
  side(w.right, {r.right() - w.right / 2, r.top()}, {r.right() - w.right / 2, r.bottom()});
}

namespace {

// Qt's product of a premultiplied pixel and an alpha (x * a / 255, rounded as Qt rounds it).
[[gnu::always_inline]] inline QRgb byte_mul(QRgb x, unsigned a) {
  std::uint32_t t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

#if defined(__SSE2__)
// `byte_mul` of four pixels by one alpha, lane for lane the same sums.
inline __m128i byte_mul4(__m128i x, __m128i alpha16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80);
  const auto mul = [&](__m128i wide) {
    const __m128i t = _mm_mullo_epi16(wide, alpha16);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
  };
  return _mm_packus_epi16(mul(_mm_unpacklo_epi8(x, zero)), mul(_mm_unpackhi_epi8(x, zero)));
}

// The ink over four pixels it covers whole: `ink + byte_mul(x, clear)`. A hover colour at rest
// is an opaque one made 1/255 translucent, whose product is a channel's top bit alone.
inline __m128i over_whole4(__m128i x, __m128i ink4, unsigned clear, __m128i clear16) {
  if (clear == 0) return ink4;
  if (clear == 1) {
    return _mm_add_epi32(ink4, _mm_and_si128(_mm_srli_epi32(x, 7), _mm_set1_epi8(1)));
  }
  return _mm_add_epi32(ink4, byte_mul4(x, clear16));
}
#endif

// Source over of the ink at coverage `a` (not 0), as Qt blends a span of a solid colour.
[[gnu::always_inline]] inline void blend_covered(QRgb& out, unsigned a, QRgb ink, unsigned clear) {
  if (a == 255) {
    out = ink + byte_mul(out, clear);
  } else {
    const QRgb s = byte_mul(ink, a);
    out = s + byte_mul(out, qAlpha(~s));
  }
}

// Source over of the ink at one pixel's coverage, clearing the coverage.
[[gnu::always_inline]] inline void blend_pixel(QRgb& out, QRgb& cover, QRgb ink, unsigned clear) {
  const unsigned a = qAlpha(cover);
  if (a == 0) return;
  cover = 0;
  blend_covered(out, a, ink, clear);
}

// `blend_pixel` along a row from `from` to `to` (both included). Most of a fill is covered whole
// and most of a border's box not at all: those go four pixels at a time.
void blend_row(QRgb* out, QRgb* cover, int from, int to, QRgb ink) {
  const unsigned clear = qAlpha(~ink);
#if defined(__SSE2__)
  const __m128i ink4 = _mm_set1_epi32(static_cast<int>(ink));
  const __m128i clear16 = _mm_set1_epi16(static_cast<short>(clear));
  const __m128i full = _mm_set1_epi32(-1);
#endif
  int x = from;
  while (x <= to) {
    if (x + 3 <= to) {
#if defined(__SSE2__)
      auto* covers = reinterpret_cast<__m128i*>(cover + x);
      const __m128i c = _mm_loadu_si128(covers);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, _mm_setzero_si128())) == 0xffff) {
        x += 4;
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, full)) == 0xffff) {
        auto* at = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(at, over_whole4(_mm_loadu_si128(at), ink4, clear, clear16));
        _mm_storeu_si128(covers, _mm_setzero_si128());
        x += 4;
        continue;
      }
#else
      if ((cover[x] | cover[x + 1] | cover[x + 2] | cover[x + 3]) == 0) {
        x += 4;
        continue;
      }
#endif
    }
    for (const int end = std::min(x + 3, to); x <= end; ++x) {
      blend_pixel(out[x], cover[x], ink, clear);
    }
  }
}

#if defined(__x86_64__)
bool blends_eight_at_once() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// `byte_mul` of sixteen 16-bit channels by one alpha.
[[gnu::target("avx2")]] inline __m256i byte_mul16x16(__m256i wide, __m256i alpha16) {
  const __m256i t = _mm256_mullo_epi16(wide, alpha16);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// `over_whole4` of eight pixels at a time where the processor has AVX2, lane for lane the same
// sums: the insides of 200 buttons' fills were the painter's own largest cost. Gives how many
// pixels it blended.
[[gnu::target("avx2")]] int blend_whole_eights(QRgb* out, int n, QRgb ink, unsigned clear) {
  const __m256i ink8 = _mm256_set1_epi32(static_cast<int>(ink));
  int x = 0;
  if (clear == 1) {
    const __m256i ones = _mm256_set1_epi8(1);
    for (; x + 8 <= n; x += 8) {
      auto* at = reinterpret_cast<__m256i*>(out + x);
      const __m256i top = _mm256_and_si256(_mm256_srli_epi32(_mm256_loadu_si256(at), 7), ones);
      _mm256_storeu_si256(at, _mm256_add_epi32(ink8, top));
    }
    return x;
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alpha16 = _mm256_set1_epi16(static_cast<short>(clear));
  for (; x + 8 <= n; x += 8) {
    auto* at = reinterpret_cast<__m256i*>(out + x);
    const __m256i v = _mm256_loadu_si256(at);
    // Unpacked and packed within each 128-bit half, so the pixels come back in their order.
    const __m256i product =
        _mm256_packus_epi16(byte_mul16x16(_mm256_unpacklo_epi8(v, zero), alpha16),
                            byte_mul16x16(_mm256_unpackhi_epi8(v, zero), alpha16));
    _mm256_storeu_si256(at, _mm256_add_epi32(ink8, product));
  }
  return x;
}
#endif

// `n` pixels of `ink`, four at a time from a 16-byte boundary: the loop the compiler leaves a
// pixel at a time filled an opaque card's inside four times slower, and stores across cache lines
// are slower again.
void fill_row(QRgb* out, int n, QRgb ink) {
  int x = 0;
#if defined(__SSE2__)
  while (x < n && (reinterpret_cast<std::uintptr_t>(out + x) & 15) != 0) out[x++] = ink;
  const __m128i ink4 = _mm_set1_epi32(static_cast<int>(ink));
  for (; x + 16 <= n; x += 16) {
    auto* at = reinterpret_cast<__m128i*>(out + x);
    _mm_store_si128(at, ink4);
    _mm_store_si128(at + 1, ink4);
    _mm_store_si128(at + 2, ink4);
    _mm_store_si128(at + 3, ink4);
  }
  for (; x + 4 <= n; x += 4) _mm_store_si128(reinterpret_cast<__m128i*>(out + x), ink4);
#endif
  std::fill(out + x, out + n, ink);
}

// `blend_covered` at full coverage along `n` pixels, several at a time.
void blend_whole_row(QRgb* out, int n, QRgb ink) {
  const unsigned clear = qAlpha(~ink);
  if (clear == 0) {
    fill_row(out, n, ink);
    return;
  }
  int x = 0;
#if defined(__x86_64__)
  if (n >= 8 && blends_eight_at_once()) x = blend_whole_eights(out, n, ink, clear);
#endif
#if defined(__SSE2__)
  const __m128i ink4 = _mm_set1_epi32(static_cast<int>(ink));
  const __m128i clear16 = _mm_set1_epi16(static_cast<short>(clear));
  for (; x + 4 <= n; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(at, over_whole4(_mm_loadu_si128(at), ink4, clear, clear16));
  }
#endif
  for (; x < n; ++x) blend_covered(out[x], 255, ink, clear);
}

// Source over of `n` premultiplied pixels of a picture, as Qt draws one unscaled: a clear pixel
// leaves the device's, an opaque one replaces it. Most of a glyph's or a ring's picture is clear.
void blend_image_row(QRgb* out, const QRgb* in, int n) {
  int x = 0;
#if defined(__SSE2__)
  // `s + byte_mul(out, 255 - alpha(s))` a lane at a time, which also leaves a pixel under a clear
  // one as it was and puts an opaque one in its place.
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i full = _mm_set1_epi32(255);
  const auto mul = [&](__m128i wide, __m128i alpha16) {
    const __m128i t = _mm_mullo_epi16(wide, alpha16);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
  };
  for (; x + 4 <= n; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(v, zero));
    if (clear == 0xffff) continue;
    auto* at = reinterpret_cast<__m128i*>(out + x);
    const __m128i under = _mm_loadu_si128(at);
    const __m128i left32 = _mm_sub_epi32(full, _mm_srli_epi32(v, 24));
    const __m128i left16 = _mm_or_si128(left32, _mm_slli_epi32(left32, 16));
    const __m128i product =
        _mm_packus_epi16(mul(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(left16, left16)),
                         mul(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(left16, left16)));
    _mm_storeu_si128(at, _mm_add_epi32(v, product));
  }
#endif
  for (; x < n; ++x) {
    const QRgb s = in[x];
    if (s >= 0xff000000u) {
      out[x] = s;
    } else if (s != 0) {
      out[x] = s + byte_mul(out[x], qAlpha(~s));
    }
  }
}

// Whether `t` takes whole px to whole device pixels (a region cut on whole px then cuts the
// device on whole pixels too).
bool whole_pixels(const QTransform& t) {
  const auto whole = [](double v) { return v == std::floor(v); };
  return t.type() <= QTransform::TxScale && whole(t.m11()) && whole(t.m22()) && whole(t.dx()) &&
         whole(t.dy());
}

}  // namespace

template <std::size_t N>
std::size_t ScenePainter::NumbersKeyHash::operator()(const NumbersKey<N>& k) const {
  std::uint64_t h = 1469598103934665603ull;
  for (double v : k.values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

ScenePainter::MaskKey ScenePainter::mask_key(const QRectF& rect, const BoxShape& shape,
                                             const QTransform& to_device, QPoint* origin) {
  const QPointF at = to_device.map(rect.topLeft());
  const double left = std::floor(held(at.x())), top = std::floor(held(at.y()));
  if (origin) *origin = QPoint(static_cast<int>(left), static_cast<int>(top));
  const Edges<float> ring = shape.ring.value_or(Edges<float>{});
  const auto& c = shape.radii;
  return MaskKey{{rect.width(), rect.height(), c.top_left, c.top_right, c.bottom_right,
                  c.bottom_left, ring.top, ring.right, ring.bottom, ring.left, to_device.m11(),
                  to_device.m22(), at.x() - left, at.y() - top}};
}

void ScenePainter::keep_masks(const PaintQuad& q, const QTransform& to_device) {
  const auto& w = q.border_widths;
  const bool filled = q.background && q.corner_radii != Corners<float>{};
  const bool ringed = (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0) &&
                      q.border_color.a > 0;
  if (!(filled || ringed) || to_device.type() > QTransform::TxScale) return;
  const QRectF r = qrect(q.bounds);
  if (filled) {
    masks_.find(mask_key(r, BoxShape{q.corner_radii, std::nullopt}, to_device, nullptr));
  }
  if (ringed) masks_.find(mask_key(r, BoxShape{q.corner_radii, w}, to_device, nullptr));
}

QRgb ScenePainter::laid_color(const QColor& color, double opacity) {
  const std::pair key{color.rgba64().operator quint64(), opacity};
  auto found = premultiplied_.find(key);
  if (found == premultiplied_.end()) {
    // An opacity animation makes a new one each frame.
    if (premultiplied_.size() >= 256) premultiplied_.clear();
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    {
      QPainter op(&one);
      op.setOpacity(opacity);
      op.fillRect(QRect(0, 0, 1, 1), color);
    }
    found = premultiplied_.emplace(key, reinterpret_cast<const QRgb*>(one.constScanLine(0))[0]).first;
  }
  return found->second;
}

bool ScenePainter::fill_box_masked(QPainter& p, const Bounds& clip, const SolidFill& fill,
                                   QRgb ink, const QRegion* visible) {
  // Larger boxes are rare and their masks would hold much: they are rasterised as they come.
  constexpr qint64 kMaxMaskPixels = 512 * 512;
  if (!fill.shape || band_ || !p.testRenderHint(QPainter::Antialiasing)) {
    return false;
  }
  if (ink == 0) return true;
  auto* image = static_cast<QImage*>(p.device());
  const QTransform to_device = p.deviceTransform();
  QPoint origin;
  const MaskKey key = mask_key(fill.rect, *fill.shape, to_device, &origin);
  // Found first: a mask not used this once stays for the frames that can.
  const CoverMask* mask = masks_.find(key);
  if (cull_ && !whole_pixels(frame_to_device_)) return false;
  // A pixel past the shape, for rounding to the device. The clip must hold it whole or cut it on
  // whole device pixels (a scrolled list's edge across a row), which Qt keeps exactly: where Qt
  // rounds a clip's fractional edge is not known here.
  const QRect shape_pixels =
      touched_pixels(to_device.mapRect(fill.rect)).adjusted(-1, -1, 1, 1);
  const QRectF clip_on_device = to_device.mapRect(qrect(clip));
  const QRect inside_clip = inner_pixels(clip_on_device);
  if (shape_pixels.isEmpty() ||
      (!inside_clip.contains(shape_pixels) && inside_clip != touched_pixels(clip_on_device)) ||
      static_cast<qint64>(shape_pixels.width()) * shape_pixels.height() > kMaxMaskPixels) {
    return false;
  }
  if (!mask) {
    // Qt's own coverage of the path at the same place within a device pixel, moved by whole
    // pixels to the mask's corner. A copy, not a blend: Qt hands a blend of many spans to its
    // thread pool.
    const QRect area = shape_pixels.translated(-origin);
    if (mask_scratch_.width() < area.width() || mask_scratch_.height() < area.height()) {
      mask_scratch_ = QImage(std::max(area.width(), mask_scratch_.width()),
                             std::max(area.height(), mask_scratch_.height()),
                             QImage::Format_ARGB32_Premultiplied);
      if (mask_scratch_.isNull()) return false;
    }
    const QRect used(QPoint(0, 0), area.size());
    {
      QPainter mp(&mask_scratch_);
      mp.setCompositionMode(QPainter::CompositionMode_Source);
      mp.fillRect(used, Qt::transparent);
      mp.setRenderHint(QPainter::Antialiasing);
      mp.setTransform(to_device * QTransform::fromTranslate(-origin.x() - area.left(),
                                                            -origin.y() - area.top()));
      mp.fillPath(fill.path(), Qt::white);
    }
    CoverMask made{area, std::vector<std::uint8_t>(static_cast<std::size_t>(area.width()) *
                                                   static_cast<std::size_t>(area.height())),
                   {}, {}};
    made.rows.reserve(static_cast<std::size_t>(area.height()) + 1);
    for (int y = 0; y < area.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(mask_scratch_.constScanLine(y));
      std::uint8_t* to = made.coverage.data() + static_cast<std::ptrdiff_t>(y) * area.width();
      for (int x = 0; x < area.width(); ++x) to[x] = static_cast<std::uint8_t>(qAlpha(row[x]));
      made.rows.push_back(static_cast<std::uint32_t>(made.spans.size()));
      for (int x = 0; x < area.width();) {
        if (to[x] == 0) {
          ++x;
          continue;
        }
        const bool whole = to[x] == 255;
        const int from = x;
        while (x < area.width() && to[x] != 0 && (to[x] == 255) == whole) ++x;
        made.spans.push_back({from, x, whole});
      }
    }
    made.rows.push_back(static_cast<std::uint32_t>(made.spans.size()));
    mask = &masks_.put(key, std::move(made));
  }
  const QRect placed = mask->area.translated(origin);
  const unsigned clear = qAlpha(~ink);
  // The device's rows found once: Qt's scanLine checks for a detach on every call.
  uchar* const device_bits = image->bits();
  const qsizetype device_stride = image->bytesPerLine();
  // Read through locals: stores to the device may alias the mask's vectors for all the compiler
  // knows, so it loaded them again for every span.
  const std::uint8_t* const coverage = mask->coverage.data();
  const std::uint32_t* const rows = mask->rows.data();
  const CoverMask::Span* const spans = mask->spans.data();
  const QRect device_rect = image->rect() & inside_clip;
  const auto blend_within = [&](const QRect& part) {
    const QRect r = part & placed & device_rect;
    const int left = r.left() - placed.left(), right = r.right() + 1 - placed.left();
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const auto my = static_cast<std::size_t>(y - placed.top());
      const std::uint8_t* cover = coverage + static_cast<std::ptrdiff_t>(my) * placed.width();
      QRgb* out = reinterpret_cast<QRgb*>(device_bits + y * device_stride) + placed.left();
      for (std::uint32_t k = rows[my], end = rows[my + 1]; k < end; ++k) {
        const CoverMask::Span& span = spans[k];
        const int from = std::max(span.from, left), to = std::min(span.to, right);
        if (from >= to) continue;
        if (span.whole) {
          blend_whole_row(out + from, to - from, ink);
        } else {
          for (int x = from; x < to; ++x) blend_covered(out[x], cover[x], ink, clear);
        }
      }
    }
  };
  // Pieces of one region are apart, so no pixel is laid twice.
  const auto blend_shown = [&](const QRect& part) {
    if (!visible) return blend_within(part);
    for (const QRect& shown : *visible) blend_within(part & shown);
  };
  if (cull_) {
    for (const QRect& r : *cull_) blend_shown(frame_to_device_.mapRect(r));
  } else {
    blend_shown(placed);
  }
  return true;
}

bool ScenePainter::fill_translucent(QPainter& p, const Bounds& clip, const SolidFill& fill,
                                    const QRegion* visible) {
  if (!blends_here_ || !clip_known_ || rounded_cut_ || fill.brush.style() != Qt::SolidPattern) {
    return false;
  }
  QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image || !p.paintEngine() ||
      p.paintEngine()->type() != QPaintEngine::Raster ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      p.deviceTransform().type() > QTransform::TxScale) {
    return false;
  }
  auto* image = static_cast<QImage*>(device);
  // Written in place: a shared image would be detached from under the painter.
  // An opaque window's store holds RGB32: premultiplied pixels whose alpha is always full.
  const bool formatted = image->format() == QImage::Format_ARGB32_Premultiplied ||
                         image->format() == QImage::Format_RGB32;
  if (!formatted || !image->isDetached()) return false;
  const QRgb ink = laid_color(fill.brush.color(), p.opacity());
  if (fill_box_masked(p, clip, fill, ink, visible)) return true;
  const QRectF shape = fill.shape ? fill.path().controlPointRect() : fill.rect;
  const QTransform to_device = p.deviceTransform();
  // A pixel past the shape and its clip, for rounding to the device.
  QRect area = touched_pixels(to_device.mapRect(shape)).adjusted(-1, -1, 1, 1) &
               touched_pixels(to_device.mapRect(qrect(clip))).adjusted(-1, -1, 1, 1) &
               image->rect();
  // Opaque, Qt fills the inside by plain copies, faster than blending here.
  if (qAlpha(ink) == 255) return false;
  // A tint faded all but out leaves every pixel as it was, however small: Qt would still
  // rasterise its shape (a card's hover fill at rest).
  if (ink == 0) return true;
  // Painted in bands, only the band's rows (whole device rows, so no pixel more).
  if (band_) area &= *band_;
  // What of it the region being painted holds (a pixel more, for rounding to the device). A
  // pixel two of them hold is passed over the second time: its coverage is cleared by then.
  std::vector<QRect> parts;
  if (cull_) {
    for (const QRect& r : *cull_) {
      const QRect part =
          touched_pixels(frame_to_device_.mapRect(QRectF(r))).adjusted(-1, -1, 1, 1) & area;
      if (!part.isEmpty()) parts.push_back(part);
    }
  } else if (!area.isEmpty()) {
    parts.push_back(area);
  }
  qint64 pixels = 0;
  for (const QRect& part : parts) pixels += static_cast<qint64>(part.width()) * part.height();
  // A small fill costs Qt little: less than the set-up here.
  constexpr qint64 kMinArea = 64 * 64;
  if (pixels < kMinArea) return false;
  if (coverage_.size() != image->size() ||
      coverage_.devicePixelRatio() != image->devicePixelRatio()) {
    coverage_painter_.reset();
    coverage_ = QImage(image->size(), QImage::Format_ARGB32_Premultiplied);
    if (coverage_.isNull()) return false;
    coverage_.fill(Qt::transparent);
    coverage_.setDevicePixelRatio(image->devicePixelRatio());
  }
  if (!coverage_painter_) coverage_painter_ = std::make_unique<QPainter>(&coverage_);
  QPainter& c = *coverage_painter_;
  // The same clips as the device's, set in the same order under the same transforms.
  c.save();
  c.setRenderHint(QPainter::Antialiasing, p.testRenderHint(QPainter::Antialiasing));
  if (cull_) {
    c.setTransform(frame_base_);
    c.setClipRegion(*cull_);
  }
  c.setTransform(p.transform());
  c.setClipRect(qrect(clip), Qt::IntersectClip);
  if (band_) {
    c.resetTransform();
    c.setClipRect(c.deviceTransform().inverted().mapRect(QRectF(*band_)), Qt::IntersectClip);
    c.setTransform(p.transform());
  }
  const QBrush white(Qt::white);
  if (fill.shape) {
    c.fillPath(fill.path(), white);
  } else {
    c.fillRect(fill.rect, white);
  }
  c.restore();
  // As Qt blends a span of a solid colour at each coverage (source over).
  uchar* const device_bits = image->bits();
  uchar* const cover_bits = coverage_.bits();
  const qsizetype device_stride = image->bytesPerLine(), cover_stride = coverage_.bytesPerLine();
  for (const QRect& part : parts) {
    for (int y = part.top(); y <= part.bottom(); ++y) {
      blend_row(reinterpret_cast<QRgb*>(device_bits + y * device_stride),
                reinterpret_cast<QRgb*>(cover_bits + y * cover_stride), part.left(), part.right(),
                ink);
    }
  }
  return true;
}

// ---- Shadows --------------------------------------------------------------------------------

ScenePainter::ShadowKey ScenePainter::shadow_key(const PaintShadow& s, float scale) {
  const auto& sh = s.shadow;
  const auto& r = s.corner_radii;
  return ShadowKey{{s.bounds.size.width, s.bounds.size.height, r.top_left, r.top_right,
                    r.bottom_right, r.bottom_left, sh.blur, sh.spread, scale,
                    static_cast<double>(qcolor(sh.color).rgba()), sh.inset ? sh.offset.x : 0,
                    sh.inset ? sh.offset.y : 0, sh.inset ? 1.0 : 0.0}};
}

const QImage& ScenePainter::shadow_mask(const PaintShadow& s, float scale) {
  const auto& sh = s.shadow;
  const auto& r = s.corner_radii;
  const ShadowKey key = shadow_key(s, scale);
  if (auto* found = shadows_.find(key)) return *found;
  double blur = std::max(0.0f, sh.blur) * scale;
  int margin = static_cast<int>(std::ceil(blur * 1.5)) + 1;
  QRectF shape(0, 0, s.bounds.size.width, s.bounds.size.height);
  if (!sh.inset) shape = inflate(shape, sh.spread);
  int w =
      std::max(1, static_cast<int>(std::ceil(std::max(0.0, shape.width()) * scale)) + 2 * margin);
  int h =
      std::max(1, static_cast<int>(std::ceil(std::max(0.0, shape.height()) * scale)) + 2 * margin);
  QImage mask(std::min(w, kMaxSide), std::min(h, kMaxSide), QImage::Format_Alpha8);
  if (mask.isNull()) return shadows_.put(key, QImage());
  // A wide blur is made at a half or a quarter of the size and enlarged: it leaves nothing sharp
  // for the enlargement to soften, and a card's 50 px shadow cost 5 ms a first paint at full size.
  const double sigma = blur / 2;
  int reduced = 1;
  while (reduced < kMostReduced && sigma / (2 * reduced) >= kLeastReducedSigma) reduced *= 2;
  QImage small;
  if (reduced > 1) {
    small = QImage(mask.width() / reduced + 2, mask.height() / reduced + 2, QImage::Format_Alpha8);
    if (small.isNull()) return shadows_.put(key, QImage());
  }
  QImage& drawn = reduced > 1 ? small : mask;
  // Inset: everything around the hole the shadow leaves inside the box.
  drawn.fill(sh.inset ? Qt::black : Qt::transparent);
  {
    QPainter mp(&drawn);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.scale(1.0 / reduced, 1.0 / reduced);
    mp.translate(margin, margin);
    mp.scale(scale, scale);
    if (sh.inset) {
      mp.setCompositionMode(QPainter::CompositionMode_Clear);
      QRectF hole = inflate(shape, -sh.spread).translated(sh.offset.x, sh.offset.y);
      if (hole.width() > 0 && hole.height() > 0) {
        mp.fillPath(rounded(hole, grown(r, -sh.spread)), Qt::black);
      }
    } else {
      mp.fillPath(rounded(shape.translated(-shape.topLeft()), grown(r, sh.spread)), Qt::black);
    }
  }
  blur_alpha(drawn.bits(), drawn.width(), drawn.height(), drawn.bytesPerLine(), sigma / reduced);
  if (reduced > 1) {
    enlarge_alpha(small.constBits(), small.width(), small.height(), small.bytesPerLine(), reduced,
                  mask.bits(), mask.width(), mask.height(), mask.bytesPerLine());
  }
  QImage colored(mask.size(), QImage::Format_ARGB32_Premultiplied);
  if (colored.isNull()) return shadows_.put(key, QImage());
  if (blends_here_) {
    // The colour kept where the mask is, as Qt's destination-in of the mask over the filled
    // colour leaves it, in one pass rather than Qt's fill, conversion of the mask and blend.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(qcolor(sh.color));
    const QRgb ink = reinterpret_cast<const QRgb*>(one.constScanLine(0))[0];
    // Looked up: the mask has only 256 values, and a product a pixel cost more than the blur.
    std::array<QRgb, 256> inked{};
    for (unsigned a = 0; a < inked.size(); ++a) inked[a] = byte_mul(ink, a);
    const int width = colored.width();
    for (int y = 0; y < colored.height(); ++y) {
      const std::uint8_t* alpha = mask.constScanLine(y);
      auto* out = reinterpret_cast<QRgb*>(colored.scanLine(y));
      for (int x = 0; x < width; ++x) out[x] = inked[alpha[x]];
    }
  } else {
    colored.fill(qcolor(sh.color));
  }
  {
    QPainter cp(&colored);
    cp.setRenderHint(QPainter::Antialiasing);
    if (!blends_here_) {
      cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      cp.drawImage(0, 0, mask);
    }
    // The box is cut into the picture here once, rather than clipped out every frame: an outer
    // shadow never shows beneath its box, an inset one only inside it.
    QPointF box_at(margin, margin);
    if (!sh.inset)
      box_at += QPointF((sh.spread - sh.offset.x) * scale, (sh.spread - sh.offset.y) * scale);
    Corners<float> device{r.top_left * scale, r.top_right * scale, r.bottom_right * scale,
                          r.bottom_left * scale};
    QPainterPath box = rounded(
        QRectF(box_at, QSizeF(s.bounds.size.width * scale, s.bounds.size.height * scale)), device);
    if (sh.inset) {
      QPainterPath outside;
      outside.addRect(QRectF(0, 0, colored.width(), colored.height()));
      outside.addPath(box);
      outside.setFillRule(Qt::OddEvenFill);
      cp.setCompositionMode(QPainter::CompositionMode_Clear);
      cp.fillPath(outside, Qt::black);
    } else {
      cp.setCompositionMode(QPainter::CompositionMode_Clear);
      cp.fillPath(box, Qt::black);
    }
  }
  colored.setDevicePixelRatio(scale);
  return shadows_.put(key, std::move(colored));
}

void ScenePainter::paint_shadow(const PaintShadow& s, QPainter& p, float scale) {
  const auto& sh = s.shadow;
  if (sh.color.a <= 0) return;
  const QImage& img = shadow_mask(s, scale);
  if (img.isNull()) return;
  QRectF box = qrect(s.bounds);
  double margin = (std::ceil(std::max(0.0f, sh.blur) * scale * 1.5) + 1) / scale;
  QPointF origin = sh.inset
                       ? box.topLeft()
                       : inflate(box, sh.spread).translated(sh.offset.x, sh.offset.y).topLeft();
  origin -= QPointF(margin, margin);
  if (!blit_here(p, origin, img)) blit(p, origin, img, scale, true);
}

bool ScenePainter::blit_here(QPainter& p, QPointF origin, const QImage& img) {
  if (!blends_here_ || !clip_known_ || rounded_cut_ || cull_ || band_ || p.hasClipping() ||
      p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      img.format() != QImage::Format_ARGB32_Premultiplied || img.devicePixelRatio() != 1) {
    return false;
  }
  QPaintDevice* device = p.device();
  const QTransform to_device = p.deviceTransform();
  if (!device || device->devType() != QInternal::Image ||
      to_device.type() > QTransform::TxTranslate) {
    return false;
  }
  auto* image = static_cast<QImage*>(device);
  if ((image->format() != QImage::Format_ARGB32_Premultiplied &&
       image->format() != QImage::Format_RGB32) ||
      !image->isDetached()) {
    return false;
  }
  // Where `blit` puts it: moved to whole device pixels.
  const QPointF at = to_device.map(origin);
  const QRect placed(static_cast<int>(std::round(at.x())), static_cast<int>(std::round(at.y())),
                     img.width(), img.height());
  const QRect r = placed & image->rect();
  if (r.isEmpty()) return true;
  uchar* const bits = image->bits();
  const qsizetype stride = image->bytesPerLine();
  const uchar* const from = img.constBits();
  const qsizetype from_stride = img.bytesPerLine();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(bits + y * stride) + r.left();
    const auto* in = reinterpret_cast<const QRgb*>(from + (y - placed.top()) * from_stride) +
                     (r.left() - placed.left());
    blend_image_row(out, in, r.width());
  }
  return true;
}

// ---- Paths ----------------------------------------------------------------------------------

void ScenePainter::paint_path(const PaintPath& pp, QPainter& p) {
  const Path& path = pp.path;
  QPainterPath qp;
  qp.setFillRule(Qt::WindingFill);
  std::size_t at = 0;
  for (auto verb : path.verbs) {
    switch (verb) {
      case Path::Verb::MoveTo:
        if (at >= path.points.size()) return;
        qp.moveTo(path.points[at].x, path.points[at].y);
        ++at;
        break;
      case Path::Verb::LineTo:
        if (at >= path.points.size()) return;
        qp.lineTo(path.points[at].x, path.points[at].y);
        ++at;
        break;
      case Path::Verb::CubicTo:
        if (at + 3 > path.points.size()) return;
        qp.cubicTo(path.points[at].x, path.points[at].y, path.points[at + 1].x,
                   path.points[at + 1].y, path.points[at + 2].x, path.points[at + 2].y);
        at += 3;
        break;
      case Path::Verb::Close:
        qp.closeSubpath();
        break;
    }
  }
  QBrush b = brush(pp.fill, qrect(path_bounds(path)));
  if (path.stroke_width) {
    QPen pen(b, *path.stroke_width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(4);
    p.strokePath(qp, pen);
  } else {
    // A mesh is one shape: its triangles meet without seams.
    p.fillPath(qp, b);
  }
}

// ---- Text -----------------------------------------------------------------------------------

const ScenePainter::KeptRun& ScenePainter::kept_run(const std::shared_ptr<const LineLayout>& layout,
                                                   const GlyphRun& g) {
  if (const KeptRun* kept = runs_.find(&g)) return *kept;
  KeptRun made{layout, {}, {}};
  made.run.setRawFont(text_->raw_font(g.font));
  made.run.setGlyphIndexes(QList<quint32>(g.glyphs.begin(), g.glyphs.end()));
  QList<QPointF> positions;
  positions.reserve(static_cast<qsizetype>(g.positions.size()));
  for (Point pos : g.positions) positions.append(QPointF(pos.x, pos.y));
  made.run.setPositions(positions);
  made.ink = made.run.boundingRect();
  return runs_.put(&g, std::move(made));
}

std::optional<QRectF> ScenePainter::row_ink(const std::shared_ptr<const LineLayout>& layout,
                                            const TextRow& row, QPointF origin,
                                            float line_height) {
  if (!row.decorations.empty()) return std::nullopt;
  const QPointF at(origin.x(), origin.y() + baseline_in_row(*layout, line_height));
  QRectF ink;
  for (const auto& g : row.glyphs) ink |= kept_run(layout, g).ink.translated(at);
  return ink;
}

bool ScenePainter::clip_unless_holds(QPainter& p, const Bounds& clip,
                                     const std::optional<QRectF>& ink, bool save) {
  const QTransform& t = p.deviceTransform();
  // A glyph's coverage may reach a pixel past its box; and where Qt rounds the clip's fractional
  // edges another.
  if (ink && t.type() <= QTransform::TxScale &&
      t.mapRect(qrect(clip)).adjusted(2, 2, -2, -2).contains(t.mapRect(*ink))) {
    return false;
  }
  if (save) p.save();
  p.setClipRect(qrect(clip), Qt::IntersectClip);
  return true;
}

std::size_t ScenePainter::TextPixelsKeyHash::operator()(const TextPixelsKey& k) const {
  std::size_t h =
      std::hash<const void*>{}(k.block) ^ (std::size_t{k.ground} * 0x9E3779B97F4A7C15ull);
  for (double v : k.values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
    h ^= h >> 29;
  }
  return h;
}

namespace {

// Whether `t` scales px alike along both axes without turning or shearing them: glyphs moved by
// whole device pixels under it keep their places within their pixels, and are blended alike.
bool uniform_scale(const QTransform& t) {
  return t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() > 0;
}

// Whether `r` lies on whole device pixels.
bool on_whole_pixels(const QRectF& r) {
  return r.left() == std::floor(r.left()) && r.top() == std::floor(r.top()) &&
         r.right() == std::floor(r.right()) && r.bottom() == std::floor(r.bottom());
}

// Kept text pixels are laid at any whole device pixel only for rows that start at the box's
// left edge.
bool starts_left(const PaintText& t) {
  const TextAlign align = t.style.align;
  return align == TextAlign::Left || (align == TextAlign::Start && !t.rtl) ||
         (align == TextAlign::End && t.rtl);
}

// Whether every pixel of `area` (inside the image) is `ground`, four at a time: a label's box is
// looked over on every frame.
bool all_of_ground(const uchar* bits, qsizetype stride, const QRect& area, QRgb ground) {
  const int n = area.width();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(bits + y * stride) + area.left();
    int x = 0;
#if defined(__SSE2__)
    const __m128i ground4 = _mm_set1_epi32(static_cast<int>(ground));
    __m128i differs4 = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      differs4 = _mm_or_si128(differs4, _mm_xor_si128(v, ground4));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(differs4, _mm_setzero_si128())) != 0xffff) return false;
#endif
    QRgb differs = 0;
    for (; x < n; ++x) differs |= row[x] ^ ground;
    if (differs != 0) return false;
  }
  return true;
}

}  // namespace

template <class Paint>
void ScenePainter::paint_text_pixels(const PaintText& t,
                                     const std::shared_ptr<const TextBlock>& block,
                                     const QRectF& ink, QPainter& p, Paint&& paint) {
  const QTransform to_device = p.deviceTransform();
  QPaintDevice* device = p.device();
  // Rows that all start at the box's left edge, moved by whole device pixels under a uniform
  // scale, are blended alike wherever they land: every glyph moves by the same whole pixels, and
  // Qt rounds each to its subpixel steps alike. The same label on every row of a list is then
  // blended once.
  const bool anywhere = starts_left(t) && uniform_scale(to_device);
  // Painting a region, its pixels are laid only where one of its rectangles, lying on whole
  // device pixels, holds them all: there the region, the painter's one clip, cuts nothing.
  const bool in_region = cull_ && anywhere && uniform_scale(frame_to_device_);
  // Only where what Qt would blend is known: no clip but that region, no band, source over.
  if ((cull_ && !in_region) || band_ || (p.hasClipping() && !in_region) || rounded_cut_ ||
      !device || device->devType() != QInternal::Image || to_device.type() > QTransform::TxScale ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    paint();
    return;
  }
  auto* image = static_cast<QImage*>(device);
  const bool formatted = image->format() == QImage::Format_ARGB32_Premultiplied ||
                         image->format() == QImage::Format_RGB32;
  // Glyphs' coverage may reach a pixel past their boxes; a second pixel of ground all round
  // shows that nothing was drawn past the area.
  const QRect area = touched_pixels(to_device.mapRect(ink)).adjusted(-2, -2, 2, 2);
  if (!formatted || !image->isDetached() || area.isEmpty() || !image->rect().contains(area) ||
      (in_region && std::none_of(cull_->begin(), cull_->end(), [&](const QRect& r) {
         const QRectF on_device = frame_to_device_.mapRect(QRectF(r));
         return on_whole_pixels(on_device) && on_device.toRect().contains(area);
       }))) {
    paint();
    return;
  }
  uchar* const bits = image->bits();
  const qsizetype stride = image->bytesPerLine();
  const QRgb ground = reinterpret_cast<const QRgb*>(bits + area.top() * stride)[area.left()];
  if (!all_of_ground(bits, stride, area, ground)) {
    paint();
    return;
  }
  if (!warming_) count_ground(ground, image->format());
  // Where on the device the box starts, or where within its device pixel for rows blended alike
  // anywhere.
  QPointF at = to_device.map(QPointF(t.bounds.left(), t.bounds.top()));
  QPointF shift(to_device.dx(), to_device.dy());
  if (anywhere) {
    at -= QPointF(std::floor(at.x()), std::floor(at.y()));
    shift = QPointF();
  }
  const TextPixelsKey key{
      block.get(),
      {at.x(), at.y(), t.bounds.size.width, t.line_height, static_cast<double>(t.style.align),
       t.rtl ? 1.0 : 0.0, to_device.m11(), to_device.m22(), shift.x(), shift.y(), p.opacity(),
       static_cast<double>(image->format())},
      ground};
  const auto width = static_cast<std::size_t>(area.width());
  if (const TextPixels* kept = text_pixels_.find(key); kept && kept->area.size() == area.size()) {
    for (int y = 0; y < area.height(); ++y) {
      std::memcpy(bits + (area.top() + y) * stride + area.left() * 4,
                  kept->pixels.data() + static_cast<std::size_t>(y) * width, width * 4);
    }
    return;
  }
  paint();
  // Kept only when the ring of ground around the glyphs is still whole: then the area holds all
  // that the text changed.
  const QRect inner = area.adjusted(1, 1, -1, -1);
  const auto ground_ring = [&] {
    return all_of_ground(bits, stride, QRect(area.left(), area.top(), area.width(), 1), ground) &&
           all_of_ground(bits, stride, QRect(area.left(), area.bottom(), area.width(), 1),
                         ground) &&
           all_of_ground(bits, stride, QRect(area.left(), inner.top(), 1, inner.height()),
                         ground) &&
           all_of_ground(bits, stride, QRect(area.right(), inner.top(), 1, inner.height()), ground);
  };
  if (inner.isEmpty() || !ground_ring()) return;
  // Filled from the rows as they are: a list made zeroed first would be written twice.
  TextPixels made{block, area, {}};
  made.pixels.reserve(width * static_cast<std::size_t>(area.height()));
  for (int y = 0; y < area.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(bits + (area.top() + y) * stride) + area.left();
    made.pixels.insert(made.pixels.end(), row, row + width);
  }
  text_pixels_.put(key, std::move(made));
}

void ScenePainter::paint_row(const std::shared_ptr<const LineLayout>& layout_ptr,
                             const TextRow& row, QPointF origin, float line_height, QPainter& p) {
  const LineLayout& layout = *layout_ptr;
  double base = origin.y() + baseline_in_row(layout, line_height);
  for (const auto& d : row.decorations) {
    if (d.kind != TextDecoration::Kind::Background) continue;
    p.fillRect(QRectF(origin.x() + d.x0, base + d.y, d.x1 - d.x0, d.thickness), qcolor(d.color));
  }
  for (const auto& g : row.glyphs) {
    p.setPen(qcolor(g.color));
    p.drawGlyphRun(QPointF(origin.x(), base), kept_run(layout_ptr, g).run);
  }
  for (const auto& d : row.decorations) {
    QRectF line(origin.x() + d.x0, base + d.y, d.x1 - d.x0, d.thickness);
    switch (d.kind) {
      case TextDecoration::Kind::Background:
        break;
      case TextDecoration::Kind::Underline:
      case TextDecoration::Kind::Strikethrough:
        p.fillRect(line, qcolor(d.color));
        break;
      case TextDecoration::Kind::WavyUnderline: {
        QPainterPath wave;
        double amp = std::max(1.0f, d.thickness), step = 2 * amp;
        wave.moveTo(line.left(), line.top());
        for (double x = line.left(); x < line.right(); x += step) {
          double sign = static_cast<int>((x - line.left()) / step) % 2 == 0 ? -1 : 1;
          wave.quadTo(x + step / 2, line.top() + sign * amp, std::min(x + step, line.right()),
                      line.top());
        }
        p.strokePath(wave, QPen(qcolor(d.color), d.thickness));
        break;
      }
    }
  }
}

namespace {

float align_offset(TextAlign align, bool rtl, float width, float row_width) {
  switch (align) {
    case TextAlign::Start:
      return rtl ? width - row_width : 0;
    case TextAlign::End:
      return rtl ? 0 : width - row_width;
    case TextAlign::Left:
      return 0;
    case TextAlign::Center:
      return (width - row_width) / 2;
    case TextAlign::Right:
      return width - row_width;
  }
  return 0;
}

// Calls `f` with each row of `block`, the layout of `t`, and where its box starts.
template <class F>
void each_text_row(const PaintText& t, const TextBlock& block, F&& f) {
  double y = t.bounds.top();
  for (const auto& line : block.lines) {
    for (const auto& row : line.layout()->rows) {
      float x =
          t.bounds.left() + align_offset(t.style.align, t.rtl, t.bounds.size.width, row.width);
      f(line.layout(), row, QPointF(x, y));
      y += t.line_height;
    }
  }
}

}  // namespace

std::shared_ptr<const TextBlock> ScenePainter::laid(const PaintText& t) {
  ResolvedTextStyle style{&t.style, t.font_size, t.line_height, &t.runs};
  return text_->layout_block(t.text, style, t.runs, {TextWrap::Kind::Width, t.bounds.size.width});
}

std::optional<QRectF> ScenePainter::text_ink(const PaintText& t, const TextBlock& block) {
  std::optional<QRectF> ink = QRectF();
  each_text_row(t, block, [&](const auto& layout, const TextRow& row, QPointF at) {
    if (!ink) return;
    const auto r = row_ink(layout, row, at, t.line_height);
    ink = r ? std::optional(*ink | *r) : std::nullopt;
  });
  return ink;
}

void ScenePainter::paint_text(const PaintText& t, QPainter& p, const Bounds& clip, bool shared) {
  const auto block = laid(t);
  const auto each_row = [&](const auto& f) { each_text_row(t, *block, f); };
  const std::optional<QRectF> ink = text_ink(t, *block);
  // A text whose rows the layout fitted inside the clip needs no clip: the clip is there to cut
  // what overflows (a label's box cuts its text at the box's edge), and a label's box is its
  // text's measured width, which its glyphs' box never sits 2 px inside.
  const QRectF cut = qrect(clip);
  bool rows_fit = p.deviceTransform().type() <= QTransform::TxScale;
  each_row([&](const auto&, const TextRow& row, QPointF at) {
    rows_fit = rows_fit && cut.contains(QRectF(at.x(), at.y(), row.width, t.line_height));
  });
  const bool clipped = !rows_fit && clip_unless_holds(p, clip, ink, shared);
  const auto paint = [&] {
    ++texts_blended_;
    each_row([&](const auto& layout, const TextRow& row, QPointF at) {
      paint_row(layout, row, at, t.line_height, p);
    });
  };
  if (clipped || !ink || ink->isEmpty()) {
    paint();
    if (clipped && shared) p.restore();
    return;
  }
  paint_text_pixels(t, block, *ink, p, paint);
}

namespace {

// Whether `area` lies inside the rounded box `q` and inside its borders, by `margin` px.
bool inside_box(const PaintQuad& q, const QRectF& area, float margin) {
  const Edges<float>& w = q.border_widths;
  const QRectF box = qrect(q.bounds).adjusted(w.left, w.top, -w.right, -w.bottom);
  if (!box.adjusted(margin, margin, -margin, -margin).contains(area)) return false;
  // A convex box holds the area when it holds its corners.
  const Corners<float> r = fitted(q.corner_radii, q.bounds.size.width, q.bounds.size.height);
  const auto holds = [&](QPointF p, QPointF corner, float radius, QPointF inward) {
    if (radius <= 0) return true;
    const QPointF centre = corner + inward * radius;
    const QPointF d = p - centre;
    // Only points in the corner's square are cut by its curve.
    if (d.x() * inward.x() >= 0 || d.y() * inward.y() >= 0) return true;
    return std::hypot(d.x(), d.y()) <= radius - margin;
  };
  const QRectF o = qrect(q.bounds);
  return holds(area.topLeft(), o.topLeft(), r.top_left, {1, 1}) &&
         holds(area.topRight(), o.topRight(), r.top_right, {-1, 1}) &&
         holds(area.bottomRight(), o.bottomRight(), r.bottom_right, {-1, -1}) &&
         holds(area.bottomLeft(), o.bottomLeft(), r.bottom_left, {1, -1});
}

}  // namespace

std::optional<QRgb> ScenePainter::ground_under(std::span<const Primitive> primitives,
                                               std::span<const Bounds> clips,
                                               std::span<const QRectF> reaches, std::size_t i,
                                               const QRectF& area, const KeptGround& common) {
  for (std::size_t j = i; j-- > 0;) {
    const Primitive& under = primitives[j];
    if (under.transform.is_identity() && !reaches[j].intersects(area)) continue;
    // The last to reach it decides: a plain opaque fill holding all of it, or nothing known.
    const auto* q = std::get_if<PaintQuad>(&under.kind);
    const auto* solid = q && q->background ? std::get_if<Hsla>(&*q->background) : nullptr;
    if (!solid || solid->a <= 0 || under.opacity < 1 || under.layer != 0 ||
        !under.transform.is_identity() || under.hover || !qrect(clips[j]).contains(area) ||
        !rounded_clips_miss(under.rounded_clip.get(), area, 1) || !inside_box(*q, area, 1)) {
      return std::nullopt;
    }
    if (solid->a >= 1) return laid_color(qcolor(*solid), 1);
    // A tint over what lies under it, blended as Qt blends it.
    const auto beneath = ground_under(primitives, clips, reaches, j, area, common);
    if (!beneath) return std::nullopt;
    QImage one(1, 1, common.second);
    one.fill(*beneath);
    {
      QPainter p(&one);
      p.fillRect(QRect(0, 0, 1, 1), qcolor(*solid));
    }
    return reinterpret_cast<const QRgb*>(one.constScanLine(0))[0];
  }
  return common.first;
}

void ScenePainter::warm_texts(std::span<const Primitive> primitives, std::span<const Bounds> clips,
                              float scale) {
  // Only over a ground seen.
  if (!text_ground_ || !(scale > 0) || clips.size() != primitives.size()) return;
  const QTransform to_device = QTransform::fromScale(scale, scale);
  const QTransform from_device = to_device.inverted();
  const KeptGround common = *text_ground_;
  constexpr std::uint64_t kKeptFrames = 60;  // a second of frames for the scroll to reach them
  constexpr int kMostPixels = 1 << 20;
  warming_ = true;
  text_pixels_.ahead = runs_.ahead = kKeptFrames;
  // What each primitive reaches, found when a text is first blended.
  std::vector<QRectF> reaches;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const Primitive& prim = primitives[i];
    const auto* t = std::get_if<PaintText>(&prim.kind);
    if (!t || !starts_left(*t) || prim.layer != 0 || !prim.transform.is_identity() ||
        prim.opacity <= 0 || (prim.hover && prim.hover->show == HoverVariant::Show::Hovered)) {
      continue;
    }
    const auto ink = text_ink(*t, *laid(*t));
    if (!ink || ink->isEmpty()) continue;
    // As the frame finds it: the glyphs' device pixels and two of ground all round.
    const QRect area = touched_pixels(to_device.mapRect(*ink)).adjusted(-2, -2, 2, 2);
    if (area.width() * area.height() > kMostPixels) continue;
    const QRectF logical_area = from_device.mapRect(QRectF(area));
    if (reaches.empty()) {
      // Texts by their glyphs' boxes; each with a pixel for the anti-aliased edge.
      reaches.reserve(primitives.size());
      for (std::size_t j = 0; j < primitives.size(); ++j) {
        const auto* text = std::get_if<PaintText>(&primitives[j].kind);
        const auto glyphs = text ? text_ink(*text, *laid(*text)) : std::nullopt;
        const QRectF shape = glyphs ? *glyphs : qrect(shape_reach(primitives[j]));
        reaches.push_back((shape & qrect(clips[j])).adjusted(-1, -1, 1, 1));
      }
    }
    const auto under = ground_under(primitives, clips, reaches, i, logical_area, common);
    if (!under) continue;
    // Mapped as the frame maps px, then moved by whole device pixels: the same places within
    // pixels to the last bit (going through px would round the move at a scale like 1.5).
    QImage image(area.size(), common.second);
    image.fill(*under);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setTransform(QTransform(scale, 0, 0, scale, -area.left(), -area.top()));
    p.setOpacity(std::clamp(prim.opacity, 0.0f, 1.0f));
    paint_text(*t, p, clips[i], false);
  }
  text_pixels_.ahead = runs_.ahead = 0;
  warming_ = false;
}

QRectF ScenePainter::rounded_reach(const Primitive& prim) {
  const auto* t = std::get_if<PaintText>(&prim.kind);
  const Bounds shape = t ? text_reach(*t) : shape_reach(prim);
  // With the anti-aliased edge.
  return inflate(qrect(intersect(shape, prim.clip)), 1);
}

Bounds ScenePainter::text_reach(const PaintText& t) {
  const auto block = laid(t);
  float widest = 0;
  std::size_t rows = 0;
  for (const auto& line : block->lines) {
    for (const auto& row : line.layout()->rows) {
      widest = std::max(widest, row.width);
      ++rows;
    }
  }
  // A row wider than the box overhangs it on either side, as its alignment puts it.
  const float wide = std::max(0.0f, widest - t.bounds.size.width);
  const float height = static_cast<float>(rows) * t.line_height;
  return glyph_overhang({{t.bounds.left() - wide, t.bounds.top()},
                         {t.bounds.size.width + 2 * wide, height}},
                        t.font_size, t.line_height);
}

void ScenePainter::paint_line(const PaintLine& l, QPainter& p, const Bounds& clip, bool shared) {
  if (!l.layout) return;
  const auto origin_of = [&](std::size_t r) {
    float dx = r < l.row_offsets.size() ? l.row_offsets[r] : 0;
    return QPointF(l.origin.x + dx, l.origin.y + static_cast<float>(r) * l.line_height);
  };
  std::optional<QRectF> ink = QRectF();
  for (std::size_t r = 0; r < l.layout->rows.size() && ink; ++r) {
    const auto row = row_ink(l.layout, l.layout->rows[r], origin_of(r), l.line_height);
    ink = row ? std::optional(*ink | *row) : std::nullopt;
  }
  const bool clipped = clip_unless_holds(p, clip, ink, shared);
  for (std::size_t r = 0; r < l.layout->rows.size(); ++r) {
    paint_row(l.layout, l.layout->rows[r], origin_of(r), l.line_height, p);
  }
  if (clipped && shared) p.restore();
}

// ---- Pictures -------------------------------------------------------------------------------

std::string ScenePainter::texture_key(const PaintImage& im, float scale) {
  const auto& image = *im.image;
  const std::size_t frame = std::min(im.frame, image.frames.size() - 1);
  const int w = std::clamp(static_cast<int>(std::ceil(im.bounds.size.width * scale)), 1, kMaxSide);
  const int h =
      std::clamp(static_cast<int>(std::ceil(im.bounds.size.height * scale)), 1, kMaxSide);
  const auto& r = im.corner_radii;
  std::string key =
      fmt::format("{}/{}/{}x{}/{}/{},{},{},{}/{}", image.id, frame, w, h, static_cast<int>(im.fit),
                  r.top_left, r.top_right, r.bottom_right, r.bottom_left, im.grayscale);
  if (im.color_matrix) {
    for (float v : *im.color_matrix) key += fmt::format(",{}", v);
  }
  return key;
}

const QImage* ScenePainter::texture(const PaintImage& im, float scale) {
  const auto& image = *im.image;
  std::size_t frame = std::min(im.frame, image.frames.size() - 1);
  int w = std::clamp(static_cast<int>(std::ceil(im.bounds.size.width * scale)), 1, kMaxSide);
  int h = std::clamp(static_cast<int>(std::ceil(im.bounds.size.height * scale)), 1, kMaxSide);
  const auto& r = im.corner_radii;
  const std::string key = texture_key(im, scale);
  if (auto it = drawn_textures_.find(key); it != drawn_textures_.end()) return &it->second.second;
  if (auto it = textures_.find(key); it != textures_.end()) {
    auto& moved = drawn_textures_[key] = std::move(it->second);
    textures_.erase(it);
    return &moved.second;
  }
  const auto& f = image.frames[frame];
  // Premultiplied BGRA in memory is Qt's premultiplied ARGB32 on little-endian machines.
  QImage source(f.bgra.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32_Premultiplied);
  // Scaled once to the size it is drawn at (area averaging when it shrinks), so frames only copy
  // it; the fit and the corners are cut into it as well, which spares a clip path per frame.
  double iw = image.width, ih = image.height;
  QSizeF size(w, h);
  if (im.fit != ObjectFit::Fill) {
    double s = im.fit == ObjectFit::Contain ? std::min(w / iw, h / ih) : std::max(w / iw, h / ih);
    size = QSizeF(iw * s, ih * s);
  }
  QImage scaled = source.scaled(std::max(1, static_cast<int>(std::lround(size.width()))),
                                std::max(1, static_cast<int>(std::lround(size.height()))),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A picture made for its box has its colours already.
  if (im.grayscale && !image.drawn_size) scaled = apply_matrix(scaled, kGrayscaleMatrix);
  if (im.color_matrix && !image.drawn_size) scaled = apply_matrix(scaled, *im.color_matrix);
  QImage baked(w, h, QImage::Format_ARGB32_Premultiplied);
  baked.fill(Qt::transparent);
  {
    QPainter bp(&baked);
    bp.setRenderHint(QPainter::Antialiasing);
    QPointF at((w - scaled.width()) / 2.0, (h - scaled.height()) / 2.0);
    if (im.corner_radii != Corners<float>{}) {
      Corners<float> device{r.top_left * scale, r.top_right * scale, r.bottom_right * scale,
                            r.bottom_left * scale};
      bp.setClipPath(rounded(QRectF(0, 0, w, h), device));
    }
    bp.drawImage(at, scaled);
  }
  ++picture_copies_;
  auto& slot = drawn_textures_[key] = {im.image, std::move(baked)};
  return &slot.second;
}

void ScenePainter::paint_drawn_size(const PaintImage& im, QPainter& p, float scale) {
  const auto& image = *im.image;
  const auto& f = image.frames[std::min(im.frame, image.frames.size() - 1)];
  const QRectF box = qrect(im.bounds);
  if (drawn_at_size(im, scale)) {
    // Read in place: no copy of the picture is made. An opaque one copied at full opacity is
    // read as having no alpha, which Qt copies rather than blends. The pixels come out alike;
    // faded, turned or scaled (edges covered in part) the two round differently, so it is
    // blended as before.
    const bool copied = p.opacity() >= 1 && p.transform().type() <= QTransform::TxTranslate;
    const auto format =
        image.opaque && copied ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage view(f.bgra.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                      static_cast<qsizetype>(image.width) * 4, format);
    const QSizeF size(image.width / scale, image.height / scale);
    blit(p, box.center() - QPointF(size.width() / 2, size.height() / 2), view, scale);
    return;
  }
  // A picture of an earlier size while the new one loads, or one smaller than its box (which is
  // never made larger): stretched on the fly, kept nowhere. Enlarged, it is smoothed, or its
  // pixels would show as blocks; a larger one shrinks only until its own size is in.
  const QImage view(f.bgra.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                    static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32_Premultiplied);
  const QRectF target = fitted_rect(box, image.width, image.height, im.fit);
  const QRectF device = p.deviceTransform().mapRect(target);
  const bool enlarged =
      device.width() > double(image.width) && device.height() > double(image.height);
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  p.setRenderHint(QPainter::SmoothPixmapTransform, enlarged);
  p.drawImage(target, view);
  p.restore();
  ++stretched_pictures_;
}

bool ScenePainter::paint_drawn_size_cut(const PaintImage& im, const Corners<float>& radii,
                                        QPainter& p, float scale) {
  // Only a picture filling its box: its corners are the box's.
  if (!(scale > 0) || !cut_as_copied(im, scale) || p.transform().type() > QTransform::TxTranslate) {
    return false;
  }
  const auto& image = *im.image;
  const auto& f = image.frames[std::min(im.frame, image.frames.size() - 1)];
  const bool copied = p.opacity() >= 1;
  const auto format =
      image.opaque && copied ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  const qsizetype stride = static_cast<qsizetype>(image.width) * 4;
  const QRectF box = qrect(im.bounds);
  const QPointF origin = box.center() - QPointF(w / scale / 2, h / scale / 2);
  // Each corner's square in device pixels, a pixel more for its anti-aliased edge.
  const auto side = [&](float r) { return r > 0 ? static_cast<int>(std::ceil(r * scale)) + 1 : 0; };
  int tl = side(radii.top_left), tr = side(radii.top_right);
  int br = side(radii.bottom_right), bl = side(radii.bottom_left);
  tl = std::min(tl, w);
  tr = std::min(tr, w - tl);
  bl = std::min(bl, w);
  br = std::min(br, w - bl);
  const int top = std::min(std::max(tl, tr), h);
  const int bottom = std::min(std::max(bl, br), h - top);
  const auto piece = [&](int x, int y, int pw, int ph) {
    if (pw <= 0 || ph <= 0) return;
    const QImage view(f.bgra.data() + static_cast<qsizetype>(y) * stride + x * 4, pw, ph, stride,
                      format);
    blit(p, origin + QPointF(x / scale, y / scale), view, scale);
  };
  // The box's outline at a corner's square, against the box's corner; past the square's inner
  // sides, so that only the curve cuts (the square lies on whole device pixels, the box's corner
  // may not).
  const auto outline = [&](QPainterPath& path, int pw, int ph, const Corners<float>& corner) {
    if (pw <= 0 || ph <= 0) return;
    QRectF square(QPointF(), QSizeF(pw / scale + 2, ph / scale + 2));
    if (corner.top_left > 0) square.moveTopLeft(box.topLeft());
    if (corner.top_right > 0) square.moveTopRight(box.topRight());
    if (corner.bottom_right > 0) square.moveBottomRight(box.bottomRight());
    if (corner.bottom_left > 0) square.moveBottomLeft(box.bottomLeft());
    path.addPath(rounded(square, corner));
  };
  // A band's corner squares, within one clip of their curves.
  const auto corners = [&](int y, int ph, int left, const Corners<float>& at_left, int right,
                           const Corners<float>& at_right) {
    if (ph <= 0 || (left <= 0 && right <= 0)) return;
    QPainterPath path;
    outline(path, left, ph, at_left);
    outline(path, right, ph, at_right);
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    piece(0, y, left, ph);
    piece(w - right, y, right, ph);
    p.restore();
  };
  corners(0, top, tl, {radii.top_left, 0, 0, 0}, tr, {0, radii.top_right, 0, 0});
  piece(tl, 0, w - tl - tr, top);
  piece(0, top, w, h - top - bottom);
  corners(h - bottom, bottom, bl, {0, 0, 0, radii.bottom_left}, br, {0, 0, radii.bottom_right, 0});
  piece(bl, h - bottom, w - bl - br, bottom);
  return true;
}

void ScenePainter::paint_image(const PaintImage& im, QPainter& p, float scale) {
  if (!drawable(im)) return;
  if (im.image->drawn_size && im.corner_radii == Corners<float>{}) {
    paint_drawn_size(im, p, scale);
    return;
  }
  const QImage* tex = texture(im, scale);
  if (!tex || tex->isNull()) return;
  blit(p, QPointF(im.bounds.origin.x, im.bounds.origin.y), *tex, scale, false, &turned_);
}

namespace {

// The white coverage of a currentColor-only document in `color` (premultiplied, opaque colour:
// the colour's alpha is applied when drawing).
QImage tinted(const QImage& coverage, QRgb color) {
  QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
  const unsigned r = qRed(color), g = qGreen(color), b = qBlue(color);
  for (int y = 0; y < coverage.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < coverage.width(); ++x) {
      const unsigned a = qAlpha(in[x]);
      o[x] = qRgba((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
    }
  }
  return out;
}

// Whether every pixel is white at some coverage: then nothing but currentColor (drawn white)
// painted, and the coverage can be tinted to any colour.
bool only_white(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int a = qAlpha(px[x]);
      if (qRed(px[x]) != a || qGreen(px[x]) != a || qBlue(px[x]) != a) return false;
    }
  }
  return true;
}

}  // namespace

// The document at w × h: what it paints with, and its picture or white coverage. Touches nothing
// shared, so frames with many new glyphs make them on several threads.
ScenePainter::SvgRaster ScenePainter::make_svg_raster(const SvgDocument& document, int w, int h) {
  SvgRaster raster;
  raster.document = document;
  std::string safe = strip_external_references(document.text());
  if (safe.find("currentColor") == std::string::npos) {
    raster.image = draw_svg(safe, w, h, Qt::KeepAspectRatio);
    raster.paint = raster.image.isNull() ? SvgPaint::Invalid : SvgPaint::Fixed;
    return raster;
  }
  std::string white = safe;
  replace_all(white, "currentColor", "#ffffff");
  raster.image = draw_svg(white, w, h, Qt::KeepAspectRatio);
  if (raster.image.isNull()) {
    raster.paint = SvgPaint::Invalid;
  } else if (only_white(raster.image)) {
    raster.paint = SvgPaint::CurrentColorOnly;
  } else {
    raster.paint = SvgPaint::Mixed;
    raster.image = QImage();
    raster.safe = std::move(safe);
  }
  return raster;
}

std::pair<int, int> ScenePainter::svg_pixels(const PaintSvg& s, float scale) {
  return {std::clamp(static_cast<int>(std::ceil(s.bounds.size.width * scale)), 1, kMaxSide),
          std::clamp(static_cast<int>(std::ceil(s.bounds.size.height * scale)), 1, kMaxSide)};
}

void ScenePainter::prefetch_svgs(const Scene& scene, float scale, std::size_t first) {
  struct Job {
    SvgKey key;
    const SvgDocument* document;
    SvgRaster raster;
  };
  std::vector<Job> jobs;
  const auto& primitives = scene.primitives;
  for (std::size_t i = std::min(first, primitives.size()); i < primitives.size(); ++i) {
    const Primitive& prim = primitives[i];
    const auto* s = std::get_if<PaintSvg>(&prim.kind);
    if (!s || s->bounds.size.width <= 0 || s->bounds.size.height <= 0 || s->color.a <= 0) continue;
    if (prim.clip.size.width <= 0 || prim.clip.size.height <= 0 || prim.opacity <= 0) continue;
    const auto [w, h] = svg_pixels(*s, scale);
    const SvgKey key{s->document.hash(), w, h};
    if (svgs_.contains(key)) continue;
    if (std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.key == key; })) continue;
    jobs.push_back(Job{key, &s->document, {}});
  }
  // A few are made where they are drawn; threads pay off for a page of new glyphs.
  constexpr std::size_t kPerThread = 16;
  if (jobs.size() < 2 * kPerThread) return;
  const std::size_t threads = std::clamp<std::size_t>(velpra::threads::usable_cores(), 1, 8);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      jobs[i].raster = make_svg_raster(*jobs[i].document, jobs[i].key.width, jobs[i].key.height);
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < std::min(threads, jobs.size() / kPerThread); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  for (Job& j : jobs) {
    svgs_.emplace(j.key, std::move(j.raster));
    ++svg_rasterisations_;
  }
}

const QImage* ScenePainter::svg_raster(const PaintSvg& s, int w, int h) {
  const QRgb color = qcolor(s.color).rgb();
  const SvgKey key{s.document.hash(), w, h};
  auto found = svgs_.find(key);
  if (found != svgs_.end() && !(found->second.document == s.document)) {
    // Two documents with one hash: the later one is drawn afresh in place of the earlier.
    svgs_.erase(found);
    found = svgs_.end();
  }
  if (found == svgs_.end()) {
    found = svgs_.emplace(key, make_svg_raster(s.document, w, h)).first;
    ++svg_rasterisations_;
  }
  SvgRaster& raster = found->second;
  raster.used = frame_;
  switch (raster.paint) {
    case SvgPaint::Invalid:
      return nullptr;
    case SvgPaint::Fixed:
      return &raster.image;
    case SvgPaint::CurrentColorOnly:
    case SvgPaint::Mixed:
      break;
  }
  for (SvgVariant& v : raster.colors) {
    if (v.color == color) {
      v.used = frame_;
      return &v.image;
    }
  }
  QImage image;
  if (raster.paint == SvgPaint::CurrentColorOnly) {
    image = tinted(raster.image, color);
  } else {
    std::string doc = raster.safe;
    replace_all(doc, "currentColor", hex_color(s.color));
    image = draw_svg(doc, w, h, Qt::KeepAspectRatio);
    ++svg_rasterisations_;
  }
  raster.colors.push_back(SvgVariant{color, std::move(image), frame_});
  return &raster.colors.back().image;
}

void ScenePainter::paint_svg(const PaintSvg& s, QPainter& p, float scale, bool shared) {
  QRectF box = qrect(s.bounds);
  if (box.isEmpty() || s.color.a <= 0) return;
  const auto [w, h] = svg_pixels(s, scale);
  const QImage* raster = svg_raster(s, w, h);
  if (!raster || raster->isNull()) return;
  if (s.rotation != 0) {
    QPointF c = box.center();
    p.translate(c);
    p.rotate(s.rotation * 180 / std::numbers::pi);
    p.translate(-c);
  }
  // The colour's alpha applies here (rasters are made in the opaque colour).
  const qreal opacity = p.opacity();
  const float alpha = std::clamp(s.color.a, 0.0f, 1.0f);
  if (alpha < 1) p.setOpacity(opacity * alpha);
  if (!blit_here(p, box.topLeft(), *raster)) {
    blit(p, box.topLeft(), *raster, scale, false, &turned_);
  }
  if (shared && alpha < 1) p.setOpacity(opacity);
}

// ---- Renderer -------------------------------------------------------------------------------

SceneRenderer::SceneRenderer(std::shared_ptr<TextSystem> text)
    : painter_(std::make_unique<ScenePainter>(std::static_pointer_cast<QtTextSystem>(text))) {}

SceneRenderer::~SceneRenderer() = default;

RendererCaches SceneRenderer::caches() const { return painter_->caches(); }

std::expected<RgbaImage, RenderError> SceneRenderer::render(const Scene& scene, Size viewport,
                                                            float scale) {
  if (!(viewport.width > 0 && viewport.height > 0 && scale > 0)) {
    return std::unexpected(RenderError{RenderError::Kind::EmptyViewport, {}});
  }
  double dw = std::ceil(static_cast<double>(viewport.width) * scale);
  double dh = std::ceil(static_cast<double>(viewport.height) * scale);
  if (dw > kMaxSide || dh > kMaxSide) {
    return std::unexpected(
        RenderError{RenderError::Kind::TooLarge, fmt::format("{} × {} pixels", dw, dh)});
  }
  QImage img(static_cast<int>(dw), static_cast<int>(dh), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) {
    return std::unexpected(
        RenderError{RenderError::Kind::OutOfMemory, fmt::format("{} × {} pixels", dw, dh)});
  }
  img.fill(Qt::transparent);
  img.setDevicePixelRatio(scale);
  {
    QPainter p(&img);
    painter_->paint(scene, p, scale);
  }
  QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(rgba.width());
  out.height = static_cast<std::uint32_t>(rgba.height());
  std::size_t row = static_cast<std::size_t>(out.width) * 4;
  out.pixels.resize(row * out.height);
  for (int y = 0; y < rgba.height(); ++y) {
    std::memcpy(out.pixels.data() + row * static_cast<std::size_t>(y), rgba.constScanLine(y), row);
  }
  return out;
}

std::expected<RgbaImage, RenderError> render_window(const Window& window, SceneRenderer& renderer) {
  return renderer.render(window.scene(), window.viewport_size(), window.scale_factor());
}

}  // namespace fw::platform

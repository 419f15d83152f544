#include "framework/platform/qt/detail/presented_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace fw::platform {

namespace {

// Below this many primitives under the top, painting them again costs less than keeping their
// pixels (a copy of the whole device).
constexpr std::size_t kMinKept = 64;

// Below this many px changed, painting them costs less than looking for a scroll among the
// scene's primitives (a tint and a few spinners among hundreds of buttons spent a fifth of their
// frame looking).
constexpr double kMinScrolledArea = 128.0 * 128.0;

double area_of(const QRegion& r) {
  double sum = 0;
  for (const QRect& rect : r) sum += double(rect.width()) * rect.height();
  return sum;
}

bool starts_with(const std::vector<Primitive>& list, const std::vector<Primitive>& head,
                 std::size_t count) {
  return list.size() >= count && head.size() >= count &&
         std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(count), list.begin());
}

// Whether a scrolling area named in both frames took a step (its offset or its box moved).
bool names_a_step(const Scene& before, const Scene& after) {
  for (const SceneScrollArea& now : after.scrolls) {
    for (const SceneScrollArea& was : before.scrolls) {
      if (was.key == now.key && !(was.offset == now.offset && was.box.origin == now.box.origin)) {
        return true;
      }
    }
  }
  return false;
}


}  // namespace

void PresentedFrame::forget() {
  valid_ = false;
  shown_reaches_.clear();
  prepared_reaches_.clear();
  drop_kept();
}

void PresentedFrame::drop_kept() {
  kept_ = 0;
  under_ = QImage();
}

QRegion PresentedFrame::prepare(ScenePainter& painter, const Scene& scene, const Surface& surface,
                                const QImage* shown) {
  if (!valid_ || !(surface == surface_)) {
    forget();
    surface_ = surface;
    region_ = QRegion(QRect(QPoint(0, 0), surface.size));
    return region_;
  }
  moved_ = QImage();
  moving_ = false;
  damage_ = QRegion();
  prepared_reaches_.clear();
  // A step of a named area changes most of what it shows: the scroll's own search finds what to
  // paint, so both scenes are not walked for the change first. The search runs once a frame.
  std::optional<std::optional<SceneScroll>> searched;
  if (kept_ == 0 && shown && names_a_step(shown_, scene)) {
    searched = find_scroll(painter, scene, *shown);
    if (*searched && take_scroll(**searched, *shown, nullptr)) return region_;
  }
  region_ = painter.changed_region(shown_, scene, surface.size);
  if (region_.isEmpty()) return region_;
  const auto& before = shown_.primitives;
  const auto& after = scene.primitives;
  if (kept_ > 0 && !starts_with(after, before, kept_)) drop_kept();
  // The new frame only adds on top of what the device shows: those pixels are the page under it.
  if (kept_ == 0 && shown && !shown->isNull() && before.size() >= kMinKept &&
      after.size() > before.size() && starts_with(after, before, before.size())) {
    under_ = shown->copy();
    under_.setDevicePixelRatio(shown->devicePixelRatio());
    kept_ = before.size();
  }
  if (kept_ == 0 && shown && area_of(region_) >= kMinScrolledArea) {
    if (!searched) searched = find_scroll(painter, scene, *shown);
    if (*searched) take_scroll(**searched, *shown, &region_);
  }
  return region_;
}

std::optional<SceneScroll> PresentedFrame::find_scroll(ScenePainter& painter, const Scene& scene,
                                                       const QImage& shown) {
  const float scale = surface_.scale;
  const QSize device(static_cast<int>(std::ceil(surface_.size.width() * scale)),
                     static_cast<int>(std::ceil(surface_.size.height() * scale)));
  if (shown.isNull() || shown.depth() != 32 || shown.size() != device) return std::nullopt;
  // Left holding `scene`'s: they are the shown frame's only once it is painted.
  prepared_reaches_ = std::move(shown_reaches_);
  shown_reaches_.clear();
  return painter.scroll_between(shown_, scene, surface_.size, scale, &prepared_reaches_);
}

bool PresentedFrame::take_scroll(const SceneScroll& scroll, const QImage& shown,
                                 const QRegion* changed) {
  const float scale = surface_.scale;
  const QRegion damage = region_of(scroll.damage) & QRect(QPoint(0, 0), surface_.size);
  const Bounds& a = scroll.area;
  const QRect area = QRectF(a.left(), a.top(), a.size.width, a.size.height).toAlignedRect();
  // Moving costs a copy of the area: worth it only when it spares some of the painting. Without
  // the change found, painting instead would cover at least the moved area.
  const double instead = changed ? area_of(*changed) : area_of(damage | area);
  if (area_of(damage) > 0.85 * instead) return false;
  const auto px = [&](float v) { return static_cast<int>(std::lround(v * scale)); };
  const QRect to(QPoint(px(a.left()), px(a.top())), QPoint(px(a.right()) - 1, px(a.bottom()) - 1));
  const QRect from = to.translated(-px(scroll.offset.x), -px(scroll.offset.y));
  if (to.isEmpty() || !shown.rect().contains(from) || !shown.rect().contains(to)) return false;
  // Over an opaque ground the device keeps its pixels while it is painted, so they move in
  // place; a translucent one is cleared where it is painted, so they are taken first.
  moved_ = surface_.ground.alpha() == 255 ? QImage() : shown.copy(from);
  moved_from_ = from;
  moved_to_ = to.topLeft();
  moving_ = true;
  damage_ = damage;
  region_ = damage | area;
  return true;
}

bool PresentedFrame::write_moved(QPainter& p) const {
  QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  const QRect to(moved_to_, moved_from_.size());
  // Written in place: a shared image would be detached from under the painter.
  if (!image->isDetached() || image->depth() != 32 || !image->rect().contains(to) ||
      !image->rect().contains(moved_from_) ||
      (!moved_.isNull() && moved_.format() != image->format())) {
    return false;
  }
  const auto row = static_cast<std::size_t>(to.width()) * 4;
  const int h = to.height();
  const bool down = to.top() > moved_from_.top();
  // Rows are taken before they are written over: from the bottom up when moving down.
  for (int k = 0; k < h; ++k) {
    const int y = down ? h - 1 - k : k;
    const uchar* from = moved_.isNull()
                            ? image->constScanLine(moved_from_.top() + y) + moved_from_.left() * 4
                            : moved_.constScanLine(y);
    std::memmove(image->scanLine(to.top() + y) + to.left() * 4, from, row);
  }
  return true;
}

void PresentedFrame::paint(ScenePainter& painter, const Scene& scene, QPainter& p) {
  // A clip costs every primitive something: none is set when all of the device is painted.
  const bool whole = region_ == QRegion(QRect(QPoint(0, 0), surface_.size));
  if (moving_ && write_moved(p)) {
    if (!damage_.isEmpty()) {
      painter.paint_within(scene, p, surface_.scale, damage_, surface_.ground,
                           &prepared_reaches_);
    }
  } else if (kept_ > 0) {
    p.save();
    if (!whole) p.setClipRegion(region_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), under_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.paint(scene, p, surface_.scale, kept_);
    p.restore();
  } else if (whole) {
    painter.paint_on(scene, p, surface_.scale, QRect(QPoint(0, 0), surface_.size), surface_.ground);
  } else {
    painter.paint_within(scene, p, surface_.scale, region_, surface_.ground, &prepared_reaches_);
  }
  moved_ = QImage();
  moving_ = false;
  shown_ = scene;
  shown_reaches_ = std::move(prepared_reaches_);
  prepared_reaches_.clear();
  valid_ = true;
}

}  // namespace fw::platform

#include "framework/platform/qt/detail/presented_frame.h"

#include <algorithm>

namespace fw::platform {

namespace {

// Below this many primitives under the top, painting them again costs less than keeping their
// pixels (a copy of the whole device).
constexpr std::size_t kMinKept = 64;

bool starts_with(const std::vector<Primitive>& list, const std::vector<Primitive>& head,
                 std::size_t count) {
  return list.size() >= count && head.size() >= count &&
         std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(count), list.begin());
}


}  // namespace

void PresentedFrame::forget() {
  valid_ = false;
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
  return region_;
}

void PresentedFrame::paint(ScenePainter& painter, const Scene& scene, QPainter& p) {
  // A clip costs every primitive something: none is set when all of the device is painted.
  const bool whole = region_ == QRegion(QRect(QPoint(0, 0), surface_.size));
  if (kept_ > 0) {
    p.save();
    if (!whole) p.setClipRegion(region_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), under_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.paint(scene, p, surface_.scale, kept_);
    p.restore();
  } else if (whole) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), surface_.size), surface_.ground);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.paint(scene, p, surface_.scale);
    p.restore();
  } else {
    painter.paint_within(scene, p, surface_.scale, region_, surface_.ground);
  }
  shown_ = scene;
  valid_ = true;
}

}  // namespace fw::platform

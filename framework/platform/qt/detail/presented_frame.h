#pragma once
// What a window's device shows, so that each frame paints only what changed. While only the top
// of the frame changes (a dialog opening over a page, a menu, toasts) and the page under it stays
// as it was, a copy of the page's pixels is kept and the top is painted over that copy, instead of
// the page being painted again under every frame of the top's motion. Only for .cpp files under
// platform/qt.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSize>
#include <cstddef>
#include <optional>

#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/scene/scene.h"
#include "framework/scene/scene_damage.h"

namespace fw::platform {

class PresentedFrame {
 public:
  // How the device is painted: logical size, device pixels per px and the colour under all.
  struct Surface {
    QSize size;
    float scale = 1;
    QColor ground;
    friend bool operator==(const Surface&, const Surface&) = default;
  };

  // The device's pixels are no longer what was painted (exposed, resized): the next frame
  // paints all of them.
  void forget();

  // The region (logical px) to paint for `scene` on a device showing the last frame painted;
  // empty when nothing changed. `shown` is the device's pixels as they are now, when they can be
  // read (before the device is opened for painting, which may clear the region); may be null.
  QRegion prepare(ScenePainter& painter, const Scene& scene, const Surface& surface,
                  const QImage* shown);

  // Paints `scene` within the region `prepare` gave, with `p` on the device, and takes it as the
  // frame shown.
  void paint(ScenePainter& painter, const Scene& scene, QPainter& p);

  // For tests: how many primitives the kept copy of the pixels holds (0: none is kept).
  std::size_t kept_primitives() const { return kept_; }
  // For tests: whether the frame prepared last moves pixels it shows (a scroll), and the region
  // it paints afresh.
  bool moves_pixels() const { return moving_; }
  const QRegion& repainted() const { return damage_; }

 private:
  void drop_kept();
  // The scroll from the shown frame to `scene`, when the device's pixels `shown` can be moved.
  std::optional<SceneScroll> find_scroll(ScenePainter& painter, const Scene& scene,
                                         const QImage& shown);
  // Takes `scroll` when moving pixels spares painting what `changed` holds (none: not found
  // yet); false when it takes none.
  bool take_scroll(const SceneScroll& scroll, const QImage& shown, const QRegion* changed);
  // Writes the moved pixels into `p`'s device; false when it is not the image they came from.
  bool write_moved(QPainter& p) const;

  bool valid_ = false;
  Surface surface_;
  Scene shown_;
  // What the searches found of the reaches of `shown_`'s primitives, and of the scene prepared.
  FoundReaches shown_reaches_, prepared_reaches_;
  QRegion region_;
  // The pixels of `shown_`'s first `kept_` primitives alone.
  QImage under_;
  std::size_t kept_ = 0;
  // A scroll: where the pixels moved come from and go to in device pixels (taken before
  // painting starts when it may clear them), and what is painted afresh around and over them.
  bool moving_ = false;
  QImage moved_;
  QRect moved_from_;
  QPoint moved_to_;
  QRegion damage_;
};

}  // namespace fw::platform

/*
 * Remembers the spot being looked at just before the zoom changes, so that a later layout can
 * restore it. A pinch clamps its zoom and hands the pointer to the same routine that other zoom
 * changes use. The page positions and scroll offset read here must still be those of the old zoom.
 */
#include "app/reader/zoom_anchor.h"

#include <algorithm>
#include <cmath>

namespace velpra::ui::reader {
namespace {

// Content narrower than the viewport is centred, so its left edge sits half the gap inside.
float content_fraction(float content, float viewport, float anchor, float offset) {
  // Content 900 wide in a 1000 wide viewport at offset 0 puts anchor 500 at (-50 + 500) / 900 =
  // 0.5. The floor of 1 avoids dividing by zero for empty content.
  return ((std::max(content, viewport) - content) * -0.5f + (anchor - offset)) /
         std::max(content, 1.0f);
}

PageAnchor page_at(const ReaderZoom& reader, float y) {
  if (reader.page_tops.empty()) return {};
  std::size_t page = 0;
  for (std::size_t i = 0; i < reader.page_tops.size(); ++i) {
    if (reader.page_tops[i] <= y) page = i;
  }
  float fraction = 0;
  // A page without a known, positive height keeps fraction 0; the clamp covers points above the
  // first page or past the end.
  if (page < reader.page_heights.size() && reader.page_heights[page] > 0) {
    fraction = std::clamp((y - reader.page_tops[page]) / reader.page_heights[page], 0.0f, 1.0f);
  }
  return {static_cast<std::uint32_t>(page), fraction};
}

}  // namespace

bool relayout_reader_for_scale(ReaderZoom& reader, const ReaderScroll& scroll, float new_zoom,
                               std::optional<ReaderPoint> anchor) {
  if (std::fabs(new_zoom - reader.zoom) < 0.001f) return false;
  const ReaderPoint origin = scroll.viewport_origin;
  const ReaderSize viewport = scroll.viewport_size;
  const ReaderPoint offset = scroll.offset;

  ReaderPoint v;
  if (anchor) {
    v = {anchor->x - origin.x, anchor->y - origin.y};
    ReaderSize content = reader.spread_size;
    if (reader.scrolling) {
      float widest = 0;
      for (float w : reader.page_widths) {
        if (w > widest) widest = w;  // NaN never compares greater
      }
      content = {widest, viewport.height};
    }
    reader.zoom_anchor = {true, v.x, v.y,
                          content_fraction(content.width, viewport.width, v.x, offset.x),
                          content_fraction(content.height, viewport.height, v.y, offset.y)};
  } else {
    reader.zoom_anchor = {};
  }
  if (reader.scrolling) {
    // Offsets go negative as the column scrolls down, so subtracting one turns a viewport position
    // into a column position.
    const float y = anchor ? v.y - offset.y : -offset.y;
    reader.page_anchor = page_at(reader, y);
  }
  reader.zoom = new_zoom;
  return true;
}

bool pinch_zoom_reader(ReaderZoom& reader, const ReaderScroll& scroll, float delta,
                       ReaderPoint pointer) {
  // A pinch further out at a limit leaves the zoom as it was, so the call below returns false and
  // records nothing.
  const float zoom = std::clamp(reader.zoom * (1 + delta), kMinPinchZoom, kMaxPinchZoom);
  return relayout_reader_for_scale(reader, scroll, zoom, pointer);
}

}  // namespace velpra::ui::reader

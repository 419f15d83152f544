#pragma once
// Where the user was looking when the reader's zoom changes, so the view can put the same spot
// back under the pointer (or the same page at the top) after laying the pages out again.
// UI thread only, like the reader model that holds these fields.

#include <cstdint>
#include <optional>
#include <vector>

namespace velpra::ui::reader {

struct ReaderPoint {
  float x = 0;
  float y = 0;
};

struct ReaderSize {
  float width = 0;
  float height = 0;
};

// The anchor point relative to the viewport and its position as a fraction of the content.
struct ZoomAnchor {
  bool present = false;
  float x = 0;
  float y = 0;
  float fx = 0;
  float fy = 0;
};

// A page of the scrolling column and the fraction (0 to 1) of its height at the anchor.
struct PageAnchor {
  std::uint32_t page = 0;
  float fraction = 0;
};

// The reader model's zoom fields.
struct ReaderZoom {
  bool scrolling = false;  // webtoon or vertical: all pages form one column
  float zoom = 1.0f;
  ZoomAnchor zoom_anchor;
  std::optional<PageAnchor> page_anchor;
  std::vector<float> page_tops;  // ascending
  std::vector<float> page_heights;
  std::vector<float> page_widths;
  ReaderSize spread_size;  // paged mode
};

// The pages area as the view last laid it out.
struct ReaderScroll {
  ReaderPoint viewport_origin;
  ReaderSize viewport_size;
  ReaderPoint offset;
};

inline constexpr float kMinPinchZoom = 0.5f;
inline constexpr float kMaxPinchZoom = 3.0f;

// Stores the new zoom and records the anchors (the page anchor only when scrolling, at the
// anchor point or else the viewport's top edge). A change under 0.001 does nothing. Returns
// whether the zoom changed, that is whether the reader must be redrawn.
bool relayout_reader_for_scale(ReaderZoom& reader, const ReaderScroll& scroll, float new_zoom,
                               std::optional<ReaderPoint> anchor);

// Zoom times (1 + delta), kept within 0.5 to 3.0, anchored at the pointer. The caller stops the
// gesture from reaching other handlers. Returns whether the reader must be redrawn.
bool pinch_zoom_reader(ReaderZoom& reader, const ReaderScroll& scroll, float delta,
                       ReaderPoint pointer);

}  // namespace velpra::ui::reader

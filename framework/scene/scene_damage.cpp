#include "framework/scene/scene_damage.h"

#include <algorithm>
#include <cmath>

#include "framework/text/text_system.h"

namespace fw {
namespace {

// Anti-aliasing and rounding to device pixels reach a little past a shape's edge.
constexpr float kEdge = 2;
// Past this many rectangles the nearest pairs merge: a region of many small pieces costs the
// painter more than the few pixels it spares.
constexpr std::size_t kMaxRects = 8;
// Past this many pieces the change is one rectangle round them all: merging them one by one
// would cost more than the paint it spares (a page switch changes thousands of primitives).
constexpr std::size_t kMaxPieces = 32;

Bounds inflate(const Bounds& b, float by) {
  return {{b.left() - by, b.top() - by},
          {std::max(0.0f, b.size.width + 2 * by), std::max(0.0f, b.size.height + 2 * by)}};
}

bool empty(const Bounds& b) { return !(b.size.width > 0) || !(b.size.height > 0); }

float area(const Bounds& b) { return empty(b) ? 0 : b.size.width * b.size.height; }

Bounds transformed(const Transform& t, const Bounds& b) {
  if (t.is_identity()) return b;
  const Point corners[] = {apply(t, b.origin), apply(t, {b.right(), b.top()}),
                           apply(t, {b.left(), b.bottom()}), apply(t, {b.right(), b.bottom()})};
  float l = corners[0].x, r = l, top = corners[0].y, btm = top;
  for (Point c : corners) {
    l = std::min(l, c.x);
    r = std::max(r, c.x);
    top = std::min(top, c.y);
    btm = std::max(btm, c.y);
  }
  return {{l, top}, {r - l, btm - top}};
}

Bounds line_reach(const PaintLine& line) {
  if (!line.layout) return {};
  const LineLayout& layout = *line.layout;
  float width = layout.unwrapped_width;
  float shift_min = 0, shift_max = 0;
  for (std::size_t i = 0; i < layout.rows.size(); ++i) {
    width = std::max(width, layout.rows[i].width);
    if (i < line.row_offsets.size()) {
      shift_min = std::min(shift_min, line.row_offsets[i]);
      shift_max = std::max(shift_max, line.row_offsets[i]);
    }
  }
  const float rows = static_cast<float>(std::max<std::size_t>(layout.rows.size(), 1));
  Bounds b{{line.origin.x + shift_min, line.origin.y},
           {width + shift_max - shift_min, rows * line.line_height}};
  return glyph_overhang(b, layout.font_size, line.line_height);
}

}  // namespace

Bounds glyph_overhang(const Bounds& rows, float font_size, float line_height) {
  const float x = 0.75f * font_size;
  const float y = std::max(0.0f, font_size - line_height) + 0.75f * font_size;
  return {{rows.left() - x, rows.top() - y}, {rows.size.width + 2 * x, rows.size.height + 2 * y}};
}

Bounds shape_reach(const Primitive& p) {
  return std::visit(
      [](const auto& k) -> Bounds {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, PaintShadow>) {
          const BoxShadow& s = k.shadow;
          if (s.inset) return k.bounds;
          Bounds b = k.bounds;
          b.origin.x += s.offset.x;
          b.origin.y += s.offset.y;
          // The blur fades out over about three halves of its radius.
          return inflate(b, std::max(0.0f, s.spread) + std::max(0.0f, s.blur) * 1.5f + 1);
        } else if constexpr (std::is_same_v<K, PaintPath>) {
          const float stroke = k.path.stroke_width.value_or(0);
          // Miter joins reach up to four half-widths.
          return inflate(path_bounds(k.path), stroke * 2);
        } else if constexpr (std::is_same_v<K, PaintText>) {
          // Wrapped rows can run below the box and long words past it: only the clip holds it.
          const float over = std::max(k.font_size, k.line_height);
          return {{k.bounds.left() - over, k.bounds.top() - over},
                  {k.bounds.size.width + 2 * over, 1e9f}};
        } else if constexpr (std::is_same_v<K, PaintLine>) {
          return line_reach(k);
        } else if constexpr (std::is_same_v<K, PaintSvg>) {
          // Turned about its centre, a glyph covers the circle through its corners.
          if (k.rotation == 0) return k.bounds;
          const float half = std::hypot(k.bounds.size.width, k.bounds.size.height) / 2;
          const Point c = k.bounds.center();
          return {{c.x - half, c.y - half}, {2 * half, 2 * half}};
        } else {
          return k.bounds;
        }
      },
      p.kind);
}

namespace {

// Merges every rectangle that overlaps another, then the pair whose union grows least until
// at most kMaxRects are left.
void simplify(std::vector<Bounds>& rects) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        if (!empty(intersect(rects[i], rects[j]))) {
          rects[i] = union_of(rects[i], rects[j]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }
  while (rects.size() > kMaxRects) {
    std::size_t best_i = 0, best_j = 1;
    float best = INFINITY;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const float growth =
            area(union_of(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
        if (growth < best) {
          best = growth;
          best_i = i;
          best_j = j;
        }
      }
    }
    rects[best_i] = union_of(rects[best_i], rects[best_j]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
  }
}

}  // namespace

Bounds placed_reach(const Primitive& p, const Bounds& shape) {
  if (empty(p.clip) || p.opacity <= 0) return {};
  const Bounds local = intersect(shape, p.clip);
  if (empty(local)) return {};
  // Anti-aliased edges reach past the shape, in device space, where the clip cuts them too.
  return inflate(transformed(p.transform, local), kEdge);
}

Bounds primitive_reach(const Primitive& p) { return placed_reach(p, shape_reach(p)); }

std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Bounds viewport) {
  return scene_damage(before, after, viewport, primitive_reach);
}

std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Bounds viewport,
                                 const std::function<Bounds(const Primitive&)>& reach) {
  const auto& a = before.primitives;
  const auto& b = after.primitives;
  std::size_t head = 0;
  const std::size_t shorter = std::min(a.size(), b.size());
  std::vector<Bounds> rects;
  auto add = [&](const Primitive& p) {
    const Bounds r = intersect(reach(p), viewport);
    if (empty(r)) return;
    if (rects.size() < kMaxPieces) {
      rects.push_back(r);
      return;
    }
    if (rects.size() > 1) {
      Bounds all = rects.front();
      for (const Bounds& b : rects) all = union_of(all, b);
      rects = {all};
    }
    rects.front() = union_of(rects.front(), r);
  };
  // Matched in order while both lists run alike; a difference in length is placed after the
  // longest run of equal primitives at the end.
  std::size_t tail = 0;
  if (a.size() != b.size()) {
    while (tail < shorter && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  }
  for (; head < shorter - tail; ++head) {
    if (!(a[head] == b[head])) {
      add(a[head]);
      add(b[head]);
    }
  }
  for (std::size_t i = head; i < a.size() - tail; ++i) add(a[i]);
  for (std::size_t i = head; i < b.size() - tail; ++i) add(b[i]);
  simplify(rects);
  return rects;
}

}  // namespace fw

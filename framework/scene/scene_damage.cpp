#include "framework/scene/scene_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>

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

// Merges the pairs `joins` takes, in the order a scan from the start, begun again after every
// merge, would take them, without scanning again: only a merged rectangle can have a new partner,
// and the first one before it that takes it is what such a scan would find.
template <typename Joins>
void merge_joined(std::vector<Bounds>& rects, const Joins& joins) {
  auto merge = [&](std::size_t into, std::size_t gone) {
    rects[into] = union_of(rects[into], rects[gone]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(gone));
  };
  // No rectangle before i joins any after it.
  std::size_t i = 0;
  while (i < rects.size()) {
    std::size_t j = i + 1;
    while (j < rects.size() && !joins(rects[i], rects[j])) ++j;
    if (j == rects.size()) {
      ++i;
      continue;
    }
    merge(i, j);
    for (;;) {
      std::size_t k = 0;
      while (k < i && !joins(rects[k], rects[i])) ++k;
      if (k == i) break;
      merge(k, i);
      i = k;
    }
  }
}

// Merges the pair whose `growth` is least (the first such pair in order) until at most `most` are
// left. Each rectangle keeps its best partner after it, so a merge costs a pass over the rows it
// touches rather than over every pair.
template <typename Growth>
void merge_nearest(std::vector<Bounds>& rects, std::size_t most, const Growth& growth) {
  if (rects.size() <= most) return;
  struct Best {
    float growth = INFINITY;
    std::size_t with = 0;
  };
  std::vector<Best> best(rects.size());
  auto row = [&](std::size_t i) {
    best[i] = Best{INFINITY, i + 1};
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      if (const float g = growth(rects[i], rects[j]); g < best[i].growth) best[i] = Best{g, j};
    }
  };
  for (std::size_t i = 0; i < rects.size(); ++i) row(i);
  while (rects.size() > most) {
    std::size_t bi = 0, bj = 1;
    float least = INFINITY;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (best[i].growth < least) {
        least = best[i].growth;
        bi = i;
        bj = best[i].with;
      }
    }
    rects[bi] = union_of(rects[bi], rects[bj]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    best.erase(best.begin() + static_cast<std::ptrdiff_t>(bj));
    for (std::size_t i = 0; i < rects.size(); ++i) {
      Best& b = best[i];
      if (i == bi || b.with == bi || b.with == bj) {
        row(i);
        continue;
      }
      if (b.with > bj) --b.with;
      // Before the merged one, only the pair with it changed.
      if (i < bi) {
        const float g = growth(rects[i], rects[bi]);
        if (g < b.growth || (g == b.growth && bi < b.with)) b = Best{g, bi};
      }
    }
  }
}

// Merges every rectangle that overlaps another, then the pair whose union grows least until
// at most kMaxRects are left.
void simplify(std::vector<Bounds>& rects) {
  merge_joined(rects, [](const Bounds& a, const Bounds& b) { return !empty(intersect(a, b)); });
  merge_nearest(rects, kMaxRects, [](const Bounds& a, const Bounds& b) {
    return area(union_of(a, b)) - area(a) - area(b);
  });
}

// Merges overlapping rectangles only where their union adds little, then the pair whose union
// grows least until at most twice kMaxRects are left: a band along the moved area and a row
// across it stay apart.
void simplify_tightly(std::vector<Bounds>& rects) {
  auto growth = [](const Bounds& a, const Bounds& b) {
    return area(union_of(a, b)) - area(a) - area(b) + area(intersect(a, b));
  };
  merge_joined(rects, [&](const Bounds& a, const Bounds& b) {
    return !empty(intersect(a, b)) && growth(a, b) <= 0.25f * (area(a) + area(b));
  });
  merge_nearest(rects, 2 * kMaxRects, growth);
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

bool reaches_viewport(const Primitive& p, const Bounds& viewport) {
  const Bounds local = intersect(shape_reach(p), p.clip);
  return !empty(local) &&
         !empty(intersect(inflate(transformed(p.transform, local), kEdge), viewport));
}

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

namespace {

// Positions that agree this closely paint the same pixels: offsets found as differences of
// positions carry a rounding error of a few ulps.
constexpr float kSame = 1e-3f;
// How many primitives of the other frame each of those is compared with.
constexpr std::size_t kSearched = 256;
// How many of the changed primitives, spread over them, name the offset.
constexpr std::size_t kOffsetProbes = 32;
// A flat quad whose box changed over this many px of a moved area is painted again only where it
// is not flat (its edges), whatever share of the area it covers.
constexpr float kLargeFlat = 128.0f * 128.0f;

bool near(float a, float b) { return std::abs(a - b) <= kSame * std::max(1.0f, std::abs(a)); }
bool near(Point a, Point b) { return near(a.x, b.x) && near(a.y, b.y); }
bool near(const Bounds& a, const Bounds& b) {
  return near(a.origin, b.origin) && near(a.size.width, b.size.width) &&
         near(a.size.height, b.size.height);
}

Point plus(Point p, Point d) { return {p.x + d.x, p.y + d.y}; }
Bounds moved(Bounds b, Point d) {
  b.origin = plus(b.origin, d);
  return b;
}

// Where a primitive is: what moves when it scrolls.
std::optional<Point> anchor(const Primitive& p) {
  return std::visit(
      [](const auto& k) -> std::optional<Point> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, PaintLine>) {
          return k.origin;
        } else if constexpr (std::is_same_v<K, PaintPath>) {
          if (k.path.points.empty()) return std::nullopt;
          return k.path.points.front();
        } else {
          return k.bounds.origin;
        }
      },
      p.kind);
}

// Whether the rounded clips `now` are `was` moved by `d` (clips inside what moved).
bool rounded_moved_by(const RoundedClip* now, const RoundedClip* was, Point d) {
  for (; now && was; now = now->outer.get(), was = was->outer.get()) {
    if (!near(now->box, moved(was->box, d)) || now->radii != was->radii ||
        now->transform != was->transform) {
      return false;
    }
  }
  return !now && !was;
}

// Adds the squares at the corners of the rounded clips `chain`, where their curves cut, with the
// anti-aliased edge; false (adding what it found) where a clip is turned and its corners are
// not known here.
bool add_corner_squares(const RoundedClip* chain, std::vector<Bounds>& out) {
  for (const RoundedClip* c = chain; c; c = c->outer.get()) {
    if (!c->transform.is_identity()) return false;
    const Bounds& b = c->box;
    const auto& r = c->radii;
    const Bounds squares[] = {
        {{b.left(), b.top()}, {r.top_left, r.top_left}},
        {{b.right() - r.top_right, b.top()}, {r.top_right, r.top_right}},
        {{b.right() - r.bottom_right, b.bottom() - r.bottom_right},
         {r.bottom_right, r.bottom_right}},
        {{b.left(), b.bottom() - r.bottom_left}, {r.bottom_left, r.bottom_left}}};
    for (const Bounds& q : squares) {
      if (!empty(q)) out.push_back(inflate(q, kEdge));
    }
  }
  return true;
}

// Whether `a` is `b` moved by `d`, their clips aside (a scroll keeps the viewport's clip).
bool moved_by(const Primitive& b, const Primitive& a, Point d) {
  // The frame presented has its layers' motion and its hover looks applied already: the layer
  // and the hitbox a primitive names (numbered afresh in each frame) change nothing painted.
  if (a.kind.index() != b.kind.index() || !a.transform.is_identity() ||
      !b.transform.is_identity() || a.opacity != b.opacity) {
    return false;
  }
  return std::visit(
      [&](const auto& x) {
        using K = std::decay_t<decltype(x)>;
        const K& y = std::get<K>(b.kind);
        if constexpr (std::is_same_v<K, PaintQuad> || std::is_same_v<K, PaintShadow>) {
          if (!near(x.bounds, moved(y.bounds, d))) return false;
          K shifted = y;
          shifted.bounds = x.bounds;
          return shifted == x;
        } else if constexpr (std::is_same_v<K, PaintText>) {
          return near(x.bounds, moved(y.bounds, d)) && x.font_size == y.font_size &&
                 x.line_height == y.line_height && x.rtl == y.rtl && x.text == y.text &&
                 x.style == y.style && x.runs == y.runs;
        } else if constexpr (std::is_same_v<K, PaintLine>) {
          // A text shaped again is a layout of its own that may look the same.
          return near(x.origin, plus(y.origin, d)) && x.line_height == y.line_height &&
                 x.row_offsets == y.row_offsets &&
                 (x.layout == y.layout || (x.layout && y.layout && *x.layout == *y.layout));
        } else if constexpr (std::is_same_v<K, PaintImage>) {
          return near(x.bounds, moved(y.bounds, d)) && x.image == y.image && x.frame == y.frame &&
                 x.fit == y.fit && x.corner_radii == y.corner_radii &&
                 x.grayscale == y.grayscale && x.color_matrix == y.color_matrix &&
                 x.source == y.source;
        } else if constexpr (std::is_same_v<K, PaintSvg>) {
          return near(x.bounds, moved(y.bounds, d)) && x.rotation == y.rotation &&
                 x.color == y.color && x.document == y.document;
        } else {
          static_assert(std::is_same_v<K, PaintPath>);
          const Path &px = x.path, &py = y.path;
          if (px.verbs != py.verbs || px.stroke_width != py.stroke_width || px.mesh != py.mesh ||
              px.points.size() != py.points.size() || !(x.fill == y.fill)) {
            return false;
          }
          for (std::size_t i = 0; i < px.points.size(); ++i) {
            if (!near(px.points[i], plus(py.points[i], d))) return false;
          }
          return true;
        }
      },
      a.kind);
}

bool whole(float v) { return std::abs(v - std::round(v)) <= kSame; }

// The smallest step of logical px that is also whole device pixels at `scale` (none past 20).
std::optional<float> pixel_grid(float scale) {
  for (int m = 1; m <= 20; ++m) {
    if (whole(static_cast<float>(m) * scale)) return static_cast<float>(m);
  }
  return std::nullopt;
}

// `b` cut inwards to multiples of `grid`.
Bounds snapped_inside(const Bounds& b, float grid) {
  const float l = std::ceil(b.left() / grid - kSame) * grid;
  const float t = std::ceil(b.top() / grid - kSame) * grid;
  const float r = std::floor(b.right() / grid + kSame) * grid;
  const float btm = std::floor(b.bottom() / grid + kSame) * grid;
  return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, btm - t)}};
}

// `b` grown outwards to multiples of `grid`.
Bounds snapped_outside(const Bounds& b, float grid) {
  const float l = std::floor(b.left() / grid + kSame) * grid;
  const float t = std::floor(b.top() / grid + kSame) * grid;
  const float r = std::ceil(b.right() / grid - kSame) * grid;
  const float btm = std::ceil(b.bottom() / grid - kSame) * grid;
  return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, btm - t)}};
}

// The pieces of `a` outside `hole`.
void subtract(const Bounds& a, const Bounds& hole, std::vector<Bounds>& out) {
  const Bounds cut = intersect(a, hole);
  if (empty(cut)) {
    if (!empty(a)) out.push_back(a);
    return;
  }
  auto add = [&](float l, float t, float r, float b) {
    if (r > l && b > t) out.push_back({{l, t}, {r - l, b - t}});
  };
  add(a.left(), a.top(), a.right(), cut.top());
  add(a.left(), cut.bottom(), a.right(), a.bottom());
  add(a.left(), cut.top(), cut.left(), cut.bottom());
  add(cut.right(), cut.top(), a.right(), cut.bottom());
}

// What is left of `hit` after taking out one of the `spared` parts, the one that leaves least.
std::vector<Bounds> least_left(const Bounds& hit, std::span<const Bounds> spared) {
  std::vector<Bounds> best;
  float best_area = INFINITY;
  for (const Bounds& f : spared) {
    std::vector<Bounds> out;
    subtract(hit, f, out);
    float sum = 0;
    for (const Bounds& o : out) sum += area(o);
    if (sum < best_area) {
      best_area = sum;
      best = std::move(out);
    }
  }
  return best;
}

// The two rectangles (across and down its rounded corners) where `p` paints one flat colour or
// nothing: there it looks the same wherever a move takes pixels from.
std::optional<std::pair<Bounds, Bounds>> flat_parts(const Primitive& p) {
  const auto* q = std::get_if<PaintQuad>(&p.kind);
  if (!q || !p.transform.is_identity() ||
      (q->background && !std::holds_alternative<Hsla>(*q->background))) {
    return std::nullopt;
  }
  const auto& w = q->border_widths;
  const auto& r = q->corner_radii;
  const float border = std::max({w.top, w.right, w.bottom, w.left, 0.0f}) + kEdge;
  const float radius = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left, 0.0f});
  const Bounds inner = intersect(inflate(q->bounds, -border), inflate(p.clip, -kEdge));
  auto cut = [&](const Bounds& b, float dx, float dy) {
    return intersect(
        inner, {{b.left() + dx, b.top() + dy},
                {std::max(0.0f, b.size.width - 2 * dx), std::max(0.0f, b.size.height - 2 * dy)}});
  };
  std::pair parts{cut(q->bounds, radius, 0), cut(q->bounds, 0, radius)};
  // The rounded clips around it leave it flat only between their corners too.
  for (const RoundedClip* c = p.rounded_clip.get(); c; c = c->outer.get()) {
    if (!c->transform.is_identity()) return std::nullopt;
    const auto& cr = c->radii;
    const float round =
        std::max({cr.top_left, cr.top_right, cr.bottom_right, cr.bottom_left}) + kEdge;
    parts.first = intersect(parts.first, cut(c->box, round, 0));
    parts.second = intersect(parts.second, cut(c->box, 0, round));
  }
  return parts;
}

}  // namespace

namespace {

// Whether two quads look alike but for their box (a backdrop that grew or moved otherwise).
bool same_look(const Primitive& a, const Primitive& b) {
  const auto* x = std::get_if<PaintQuad>(&a.kind);
  const auto* y = std::get_if<PaintQuad>(&b.kind);
  if (!x || !y || a.opacity != b.opacity || !a.transform.is_identity() ||
      !b.transform.is_identity()) {
    return false;
  }
  PaintQuad boxed = *y;
  boxed.bounds = x->bounds;
  return boxed == *x;
}

// The changed middle of two frames' primitives, and what a scroll between them is found with.
struct ScrollRun {
  const std::vector<Primitive>& before;
  const std::vector<Primitive>& after;
  std::size_t head, b_end, a_end;
  Bounds viewport;
  float grid;
  const std::function<Bounds(const Primitive&)>& reach;
  // What each primitive reaches, found once for all the offsets tried (a text's is laid out).
  std::vector<std::optional<Bounds>>& before_reach;
  std::vector<std::optional<Bounds>>& after_reach;
  // The scratch lists of `scroll_by`.
  std::vector<std::pair<std::uint64_t, std::size_t>>& landing;
  std::vector<std::uint64_t>& lands_at;
  std::vector<std::pair<std::size_t, std::size_t>>& pairs;
  std::vector<std::size_t>& gone;
  std::vector<std::size_t>& came;
  Bounds reach_before(std::size_t i) const {
    if (!before_reach[i]) before_reach[i] = reach(before[i]);
    return *before_reach[i];
  }
  Bounds reach_after(std::size_t j) const {
    if (!after_reach[j]) {
      // What did not change between the frames reaches where it did.
      const std::size_t same = j < head ? j : j >= a_end ? j - a_end + b_end : before.size();
      after_reach[j] =
          same < before.size() && before_reach[same] ? *before_reach[same] : reach(after[j]);
    }
    return *after_reach[j];
  }
};

struct ScrollScratch {
  std::vector<std::optional<Bounds>> before_reach, after_reach;
  std::vector<std::pair<std::uint64_t, std::size_t>> landing;
  std::vector<std::uint64_t> lands_at;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<std::size_t> gone, came;
};

// The scroll by `d` of the changed primitives between `head` and the ends, with `cost` the area
// it paints afresh inside the moved area; none when moving spares too little.
std::optional<SceneScroll> scroll_by(const ScrollRun& run, Point d, float& cost) {
  const auto& bs = run.before;
  const auto& as = run.after;
  const std::size_t head = run.head, b_end = run.b_end, a_end = run.a_end;
  const Bounds viewport = run.viewport;
  // Matched in order through where each primitive of `before` lands when moved by `d`, so any
  // number of primitives that came or went between two pairs costs nothing to pass; what has no
  // partner came or went (or changed in place).
  auto key = [](std::size_t kind, Point p) {
    const auto q = [](float v) { return static_cast<std::uint64_t>(std::llround(v * 8)) & 0xffffffu; };
    return (static_cast<std::uint64_t>(kind) << 48) ^ (q(p.x) << 24) ^ q(p.y);
  };
  // Where each lands, by index from `head` (none: no anchor).
  constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
  std::vector<std::uint64_t>& lands_at = run.lands_at;
  lands_at.assign(b_end - head, kNowhere);
  for (std::size_t i = head; i < b_end; ++i) {
    if (const auto at = anchor(bs[i])) lands_at[i - head] = key(bs[i].kind.index(), plus(*at, d));
  }
  // Sorted by landing, then by index: the first fitting entry from `next` on is the partner.
  // Sorted only once a partner is searched for past the entries near `next`.
  std::vector<std::pair<std::uint64_t, std::size_t>>& landing = run.landing;
  landing.clear();
  bool sorted = false;
  const auto sorted_landing = [&]() -> const auto& {
    if (!sorted) {
      for (std::size_t i = head; i < b_end; ++i) {
        if (lands_at[i - head] != kNowhere) landing.emplace_back(lands_at[i - head], i);
      }
      std::sort(landing.begin(), landing.end());
      sorted = true;
    }
    return landing;
  };
  auto& pairs = run.pairs;
  auto& gone = run.gone;
  auto& came = run.came;
  pairs.clear();
  gone.clear();
  came.clear();
  std::size_t next = head;
  for (std::size_t j = head; j < a_end; ++j) {
    const auto at = anchor(as[j]);
    std::optional<std::size_t> partner;
    if (at) {
      const std::uint64_t k = key(as[j].kind.index(), *at);
      // Pairs mostly follow one another: the entries just past `next` are looked at in index
      // order, as the sorted ones would be, before the search.
      constexpr std::size_t kNear = 64;
      const std::size_t near_end = std::min(b_end, next + kNear);
      for (std::size_t i = next; i < near_end && !partner; ++i) {
        if (lands_at[i - head] == k && moved_by(bs[i], as[j], d)) partner = i;
      }
      if (!partner && near_end < b_end) {
        const auto& by = sorted_landing();
        for (auto it = std::lower_bound(by.begin(), by.end(), std::pair(k, near_end));
             it != by.end() && it->first == k; ++it) {
          if (moved_by(bs[it->second], as[j], d)) {
            partner = it->second;
            break;
          }
        }
      }
    }
    if (!partner) {
      came.push_back(j);
      continue;
    }
    for (; next < *partner; ++next) gone.push_back(next);
    pairs.emplace_back(*partner, j);
    next = *partner + 1;
  }
  for (; next < b_end; ++next) gone.push_back(next);
  if (pairs.empty()) return std::nullopt;

  // The area moved: inside what the moved primitives can paint (their reach within their clips),
  // where the pixels it comes from were too. What shows nowhere (a section built out of sight, a
  // row under a clip open along the other axis) widens nothing.
  std::optional<Bounds> shown;
  const auto holds = [&](const Bounds& clip) {
    return shown->left() <= clip.left() && shown->top() <= clip.top() &&
           shown->right() >= clip.right() && shown->bottom() >= clip.bottom();
  };
  for (const auto& [bi, ai] : pairs) {
    // What a pair paints within clips that show already widens nothing: a list's labels inside
    // its backdrop are not laid out to learn it.
    if (shown && holds(as[ai].clip) && holds(bs[bi].clip)) continue;
    for (const Bounds& c : {intersect(run.reach_after(ai), as[ai].clip),
                            intersect(run.reach_before(bi), bs[bi].clip)}) {
      if (!empty(c)) shown = shown ? union_of(*shown, c) : c;
    }
  }
  if (!shown) return std::nullopt;
  const Bounds clips = *shown;
  const Bounds screen = intersect(viewport, moved(viewport, d));
  const Bounds moving = snapped_inside(
      intersect(intersect(clips, moved(clips, d)), screen), run.grid);
  if (moving.size.width * moving.size.height < 4096) return std::nullopt;
  const Bounds source = moved(moving, {-d.x, -d.y});

  std::vector<Bounds> pieces;
  auto add = [&](const Bounds& b) {
    const Bounds r = intersect(b, viewport);
    if (!empty(r)) pieces.push_back(r);
  };
  // Where something landed in the moved area, and where it left it (the move carries its old
  // pixels to `d` further on).
  auto landed = [&](const Bounds& r) { add(intersect(r, moving)); };
  auto carried = [&](const Bounds& r) { add(intersect(moved(r, d), moving)); };
  auto left_outside = [&](const Bounds& r) {
    std::vector<Bounds> out;
    subtract(r, moving, out);
    for (const Bounds& o : out) add(o);
  };
  // A moved primitive whose clip differs within the area shows more or less of itself there.
  // Rounded clips that held still while it moved (a rounded list's corners) cut it there as
  // before: only their corners, and where the pixels moved there come from, are painted again.
  // Others, unless they moved with it, are as a clip that differs where their corners meet it.
  std::vector<const RoundedClip*> still_rounded;
  std::vector<Bounds> corners;
  for (const auto& [bi, ai] : pairs) {
    const auto& now = as[ai].rounded_clip;
    const auto& was = bs[bi].rounded_clip;
    bool differs = !near(intersect(as[ai].clip, moving), intersect(moved(bs[bi].clip, d), moving));
    if (!differs && (now || was) && !rounded_moved_by(now.get(), was.get(), d)) {
      corners.clear();
      const bool known = add_corner_squares(now.get(), corners) &&
                         (now == was || add_corner_squares(was.get(), corners));
      const bool meets = std::any_of(corners.begin(), corners.end(), [&](const Bounds& c) {
        return !empty(intersect(c, moving)) || !empty(intersect(moved(c, d), moving));
      });
      if (!known) {
        differs = true;
      } else if (meets && same_rounded_clips(now, was)) {
        if (std::find(still_rounded.begin(), still_rounded.end(), now.get()) ==
            still_rounded.end()) {
          still_rounded.push_back(now.get());
          for (const Bounds& c : corners) {
            landed(c);
            carried(c);
          }
        }
      } else {
        differs = meets;
      }
    }
    if (differs) {
      came.push_back(ai);
      gone.push_back(bi);
    }
  }
  // A large flat quad that changed its box (the backdrop of the scrolled content) is painted
  // again only where it is not flat both now and where the pixels come from.
  auto flat_pair = [&](std::size_t ai, std::size_t bi) {
    // Only between the same two moved primitives in both frames: painted in the same order.
    const auto below_after = std::lower_bound(pairs.begin(), pairs.end(), ai,
                                              [](const auto& p, std::size_t i) { return p.second < i; });
    const auto below_before = std::lower_bound(pairs.begin(), pairs.end(), bi,
                                               [](const auto& p, std::size_t i) { return p.first < i; });
    if (below_after != below_before) return false;
    const auto now = flat_parts(as[ai]);
    const auto was = flat_parts(bs[bi]);
    if (!now || !was) return false;
    const Bounds hit =
        intersect(union_of(run.reach_after(ai), moved(run.reach_before(bi), d)), moving);
    const Bounds spared[] = {intersect(now->first, moved(was->first, d)),
                             intersect(now->second, moved(was->second, d))};
    for (const Bounds& b : least_left(hit, spared)) add(b);
    left_outside(run.reach_after(ai));
    left_outside(run.reach_before(bi));
    return true;
  };
  {
    // Large for the area, or large in itself: a page's header band across a wide area is a
    // tenth of it no more, yet painting it whole costs more than its edges.
    const float large = std::min(0.1f * moving.size.width * moving.size.height, kLargeFlat);
    std::vector<bool> paired(bs.size(), false);
    std::erase_if(came, [&](std::size_t ai) {
      if (area(intersect(run.reach_after(ai), moving)) < large) return false;
      for (std::size_t bi : gone) {
        if (!paired[bi] && same_look(as[ai], bs[bi]) && flat_pair(ai, bi)) {
          paired[bi] = true;
          return true;
        }
      }
      return false;
    });
    std::erase_if(gone, [&](std::size_t bi) { return paired[bi]; });
  }
  for (std::size_t ai : came) add(run.reach_after(ai));
  for (std::size_t bi : gone) {
    const Bounds r = run.reach_before(bi);
    left_outside(r);
    carried(r);
  }
  const float moved_area = moving.size.width * moving.size.height;
  {
    // Already more than all of it (pieces overlap, so counted generously): no use going on.
    float sum = 0;
    for (const Bounds& p : pieces) sum += area(intersect(p, moving));
    if (sum > 1.5f * moved_area) return std::nullopt;
  }
  // What did not move but lies over or under the moved pixels, or where they come from.
  const Bounds touched = union_of(moving, source);
  auto still = [&](std::size_t k) {
    const Primitive& p = as[k];
    if (empty(intersect(inflate(transformed(p.transform, p.clip), kEdge), touched))) return;
    const Bounds r = run.reach_after(k);
    const auto flat = flat_parts(p);
    if (!flat) {
      landed(r);
      carried(r);
      return;
    }
    // Only where it is not flat both here and where the pixels come from.
    const Bounds hit = intersect(union_of(r, moved(r, d)), moving);
    // Along the move, the pieces left are bands across it: they cross fewer of the rows that
    // moved than strips down its sides would.
    std::vector<Bounds> spared;
    if (d.x != 0) spared.push_back(intersect(flat->first, moved(flat->first, d)));
    if (d.y != 0) spared.push_back(intersect(flat->second, moved(flat->second, d)));
    for (const Bounds& b : least_left(hit, spared)) add(b);
  };
  for (std::size_t k = 0; k < head; ++k) still(k);
  for (std::size_t k = a_end; k < as.size(); ++k) still(k);
  simplify_tightly(pieces);
  // Around the area, what moved is painted as it now is. A clip cuts what it holds on device
  // pixels, so nothing that moved painted past the clips' pixels.
  std::vector<Bounds> ring;
  subtract(intersect(snapped_outside(clips, run.grid), viewport), moving, ring);

  float repainted = 0;
  for (const Bounds& p : pieces) repainted += area(intersect(p, moving));
  if (moved_area - repainted < 0.25f * moved_area) return std::nullopt;
  cost = repainted;
  pieces.insert(pieces.end(), ring.begin(), ring.end());
  return SceneScroll{moving, d, std::move(pieces)};
}

}  // namespace

namespace {

// Below this share of its area's box the pixels a step keeps are too few for moving them to spare
// the painting a window asks of it.
constexpr float kLeastKept = 0.15f;

// The steps that scrolling areas named in both frames took on screen, those that keep enough of
// their box on screen; none when no area is named in both (the step is then found from the
// primitives). An area's content moves with its offset and with the area itself: a page beside a
// sidebar that narrows moves by the sidebar's step without scrolling.
std::optional<std::vector<Point>> named_steps(const Scene& before, const Scene& after,
                                              Bounds viewport) {
  std::optional<std::vector<Point>> steps;
  for (const SceneScrollArea& now : after.scrolls) {
    const auto was = std::find_if(before.scrolls.begin(), before.scrolls.end(),
                                  [&](const SceneScrollArea& a) { return a.key == now.key; });
    if (was == before.scrolls.end()) continue;
    if (!steps) steps.emplace();
    const Point d{now.offset.x - was->offset.x + now.box.left() - was->box.left(),
                  now.offset.y - was->offset.y + now.box.top() - was->box.top()};
    if (d.x == 0 && d.y == 0) continue;
    const Bounds box = intersect(now.box, viewport);
    const float kept = area(intersect(box, moved(box, d)));
    if (kept < 4096 || kept < kLeastKept * area(box)) continue;
    if (std::none_of(steps->begin(), steps->end(), [&](Point s) { return near(s, d); })) {
      steps->push_back(d);
    }
  }
  return steps;
}

// The offset most of the changed primitives between `head` and the ends could have moved by, each
// matched with every alike primitive near its place in the other frame, and the next most voted
// for. One alike to many others (a table's borders) splits its vote among the offsets it could
// have moved by; one of its own (a line of text) gives its whole vote.
std::vector<Point> voted_steps(const std::vector<Primitive>& bs, const std::vector<Primitive>& as,
                               std::size_t head, std::size_t b_end, std::size_t a_end,
                               Bounds viewport) {
  std::vector<std::pair<Point, float>> votes;
  std::vector<Point> could;
  const std::size_t b_count = b_end - head, a_count = a_end - head;
  for (std::size_t probe = 0; probe < std::min(kOffsetProbes, a_count); ++probe) {
    // Only what shows votes: content out of sight may be laid out again and move otherwise.
    std::size_t j = head + (2 * probe + 1) * a_count / (2 * std::min(kOffsetProbes, a_count));
    const std::size_t last = std::min(a_end, j + 16);
    while (j < last && empty(intersect(primitive_reach(as[j]), viewport))) ++j;
    if (j == last) continue;
    const auto at = anchor(as[j]);
    if (!at) continue;
    could.clear();
    // Around where the same share of the other frame's changed primitives lies.
    const std::size_t mid = head + (j - head) * b_count / std::max<std::size_t>(a_count, 1);
    const std::size_t from_i = mid > head + kSearched / 2 ? mid - kSearched / 2 : head;
    for (std::size_t i = from_i; i < std::min(b_end, from_i + kSearched); ++i) {
      const auto from = anchor(bs[i]);
      if (!from || bs[i].kind.index() != as[j].kind.index()) continue;
      const Point d{at->x - from->x, at->y - from->y};
      if ((d.x == 0 && d.y == 0) || !moved_by(bs[i], as[j], d)) continue;
      could.push_back(d);
    }
    for (const Point d : could) {
      auto it = std::find_if(votes.begin(), votes.end(),
                             [&](const auto& v) { return near(v.first, d); });
      const float share = 1.0f / static_cast<float>(could.size());
      if (it == votes.end()) votes.emplace_back(d, share);
      else it->second += share;
    }
  }
  std::sort(votes.begin(), votes.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<Point> steps;
  for (std::size_t k = 0; k < std::min<std::size_t>(votes.size(), 3); ++k) {
    steps.push_back(votes[k].first);
  }
  return steps;
}

}  // namespace

std::optional<SceneScroll> scene_scroll(const Scene& before, const Scene& after, Bounds viewport,
                                        float scale,
                                        const std::function<Bounds(const Primitive&)>& reach,
                                        FoundReaches* found) {
  const auto& bs = before.primitives;
  const auto& as = after.primitives;
  const std::size_t shorter = std::min(bs.size(), as.size());
  std::size_t head = 0;
  while (head < shorter && bs[head] == as[head]) ++head;
  // The same scene: what was found of `before` is what there is of `after`.
  if (head == shorter && bs.size() == as.size()) return std::nullopt;
  FoundReaches carried;
  if (found) carried = std::exchange(*found, {});
  std::size_t tail = 0;
  while (tail < shorter - head && bs[bs.size() - 1 - tail] == as[as.size() - 1 - tail]) ++tail;
  const std::size_t b_end = bs.size() - tail, a_end = as.size() - tail;
  const auto grid = pixel_grid(scale);
  if (!grid) return std::nullopt;

  // The steps the scrolled areas took are only checked; without them the few offsets most voted
  // for are each tried. The one that repaints least wins.
  auto steps = named_steps(before, after, viewport);
  if (!steps) steps = voted_steps(bs, as, head, b_end, a_end, viewport);
  std::optional<SceneScroll> best;
  float best_cost = INFINITY;
  // A step's scenes hold thousands of primitives: the lists over them keep their storage from
  // frame to frame (taken out while in use, should a reach ever look for a scroll itself).
  thread_local ScrollScratch kept;
  ScrollScratch scratch = std::move(kept);
  if (carried.size() == bs.size()) {
    std::swap(scratch.before_reach, carried);
  } else {
    scratch.before_reach.assign(bs.size(), std::nullopt);
  }
  scratch.after_reach.assign(as.size(), std::nullopt);
  const ScrollRun run{bs,
                      as,
                      head,
                      b_end,
                      a_end,
                      viewport,
                      *grid,
                      reach,
                      scratch.before_reach,
                      scratch.after_reach,
                      scratch.landing,
                      scratch.lands_at,
                      scratch.pairs,
                      scratch.gone,
                      scratch.came};
  for (const Point d : *steps) {
    if (!whole(d.x * scale) || !whole(d.y * scale)) continue;
    float cost = 0;
    auto scroll = scroll_by(run, d, cost);
    if (scroll && cost < best_cost) {
      best_cost = cost;
      best = std::move(scroll);
    }
  }
  if (found) {
    // What did not change and was not asked for is kept as found before.
    for (std::size_t k = 0; k < head; ++k) {
      if (!scratch.after_reach[k]) scratch.after_reach[k] = scratch.before_reach[k];
    }
    for (std::size_t k = a_end; k < as.size(); ++k) {
      auto& r = scratch.after_reach[k];
      if (!r) r = scratch.before_reach[k - a_end + b_end];
    }
    found->swap(scratch.after_reach);
    // The next search fills the storage the reaches of `before` were in.
    scratch.after_reach = std::move(carried);
  }
  kept = std::move(scratch);
  return best;
}

}  // namespace fw

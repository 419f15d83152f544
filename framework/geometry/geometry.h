#pragma once
// Plane geometry in logical pixels (f32), shared by layout, elements and painting. The y axis
// points down; a Bounds is its origin (top-left corner) and its size.

#include <algorithm>
#include <cmath>

namespace fw {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;
  friend bool operator==(const Bounds&, const Bounds&) = default;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }

  // Left and top edges inclusive, right and bottom edges exclusive.
  bool contains(Point p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
};

// The overlap of two rectangles (empty, at a's origin, when they do not meet).
inline Bounds intersect(const Bounds& a, const Bounds& b) {
  float l = std::max(a.left(), b.left());
  float t = std::max(a.top(), b.top());
  float r = std::min(a.right(), b.right());
  float btm = std::min(a.bottom(), b.bottom());
  if (r <= l || btm <= t) return {a.origin, {0, 0}};
  return {{l, t}, {r - l, btm - t}};
}

// The smallest rectangle holding both.
inline Bounds union_of(const Bounds& a, const Bounds& b) {
  float l = std::min(a.left(), b.left());
  float t = std::min(a.top(), b.top());
  float r = std::max(a.right(), b.right());
  float btm = std::max(a.bottom(), b.bottom());
  return {{l, t}, {r - l, btm - t}};
}

// One value per side.
template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

// One value per corner.
template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};
  friend bool operator==(const Corners&, const Corners&) = default;
};

// A 2D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const Transform&, const Transform&) = default;

  static Transform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform rotation(float radians) {
    float cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
  }
  bool is_identity() const { return *this == Transform{}; }
};

// `outer` applied after `inner`.
inline Transform compose(const Transform& outer, const Transform& inner) {
  return {outer.a * inner.a + outer.c * inner.b,
          outer.b * inner.a + outer.d * inner.b,
          outer.a * inner.c + outer.c * inner.d,
          outer.b * inner.c + outer.d * inner.d,
          outer.a * inner.tx + outer.c * inner.ty + outer.tx,
          outer.b * inner.tx + outer.d * inner.ty + outer.ty};
}

inline Point apply(const Transform& t, Point p) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// The inverse, or identity for a transform that cannot be inverted (a zero scale hides the
// element, and nothing can be hit inside it then anyway).
inline Transform inverse(const Transform& t) {
  float det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return {};
  float ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
  return {ia, ib, ic, id, -(ia * t.tx + ic * t.ty), -(ib * t.tx + id * t.ty)};
}

}  // namespace fw

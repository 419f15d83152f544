/*
 * Turns a caret description into three points and paints them as a filled triangle with two
 * stroked sides. The caret_points overloads choose the shape in the mark's own coordinates,
 * paint_triangle moves it to the origin, and the canvas receives one fill and one stroke. The
 * window canvas builds a fresh vector path for each of these calls.
 */
#include "ui-library/components/caret_marks.h"

#include "framework/scene/scene.h"
#include "framework/window/window.h"

namespace vorl::components {
namespace {

// Leaves the path open, since the stroke needs it that way; the fill closes it itself. No points
// give an empty path.
fw::PathBuilder trace(std::span<const MarkPoint> points) {
  fw::PathBuilder path;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const fw::Point p{points[i].x, points[i].y};
    if (i == 0) {
      path.move_to(p);
    } else {
      path.line_to(p);
    }
  }
  return path;
}

// The small carets share their shapes; only their direction codes differ.
constexpr CaretTriangle kUp{{{0, 5}, {5, 0}, {10, 5}}};
constexpr CaretTriangle kDown{{{0, 0}, {5, 5}, {10, 0}}};
constexpr CaretTriangle kRight{{{0, 0}, {5, 5}, {0, 10}}};
constexpr CaretTriangle kLeft{{{5, 0}, {0, 5}, {5, 10}}};

void paint_triangle(const CaretTriangle& points, MarkPoint origin, Hsla fill, Hsla border,
                    MarkCanvas& canvas) {
  CaretTriangle placed;
  for (std::size_t i = 0; i < points.size(); ++i) {
    placed[i] = {origin.x + points[i].x, origin.y + points[i].y};
  }
  // The fill goes first so that the border lies on top of it along the slanted sides.
  canvas.fill_polygon(placed, fill);
  // The base, P3 back to P1, is left unstroked.
  canvas.stroke_path(placed, 1.0F, border);
}

template <class Mark>
void paint(const Mark& mark, MarkPoint origin, MarkCanvas& canvas) {
  if (auto points = caret_points(mark))
    paint_triangle(*points, origin, mark.fill, mark.border, canvas);
}

}  // namespace

void WindowMarkCanvas::fill_polygon(std::span<const MarkPoint> points, Hsla color) {
  fw::PathBuilder path = trace(points);
  path.close();
  // A path that couldn't be built is skipped, so a failed fill doesn't hold back the stroke that
  // follows.
  if (auto built = path.fill()) window_.paint_path(std::move(*built), fw::Fill{color});
}

void WindowMarkCanvas::stroke_path(std::span<const MarkPoint> points, float width, Hsla color) {
  fw::PathBuilder path = trace(points);
  if (auto built = path.stroke(width)) window_.paint_path(std::move(*built), fw::Fill{color});
}

std::optional<CaretTriangle> caret_points(const OverlayArrow& mark) {
  // With s = 8 and t = 6, pointing right gives (0,0), (6,4), (0,8): base 8, depth 6. Pointing down
  // gives (0,0), (3,8), (6,0): base 6, depth 8.
  const float s = mark.s;
  const float t = mark.t;
  switch (mark.direction) {
    case ArrowDirection::Right:
      return CaretTriangle{{{0, 0}, {t, s / 2}, {0, s}}};
    case ArrowDirection::Left:
      return CaretTriangle{{{t, 0}, {0, s / 2}, {t, s}}};
    case ArrowDirection::Down:
      return CaretTriangle{{{0, 0}, {t / 2, s}, {t, 0}}};
    case ArrowDirection::Up:
      return CaretTriangle{{{0, s}, {t / 2, 0}, {t, s}}};
  }
  // Reached when the enum holds a value without an enumerator, such as a raw code 4 cast to it.
  return std::nullopt;
}

CaretTriangle caret_points(const NavIndicatorCaret&) { return {{{0, 7}, {7, 0}, {14, 7}}}; }

std::optional<CaretTriangle> caret_points(const SelectCaret& mark) {
  switch (mark.direction) {
    case SelectCaretDirection::Up:
      return kUp;
    case SelectCaretDirection::Down:
      return kDown;
    case SelectCaretDirection::Right:
      return kRight;
    case SelectCaretDirection::Left:
      return kLeft;
  }
  return std::nullopt;
}

std::optional<CaretTriangle> caret_points(const InputMenuCaret& mark) {
  // Codes 0 and 1 mean down and up here but up and down for the select, so the two enums can't be
  // cast into each other.
  switch (mark.direction) {
    case InputMenuCaretDirection::Down:
      return kDown;
    case InputMenuCaretDirection::Up:
      return kUp;
    case InputMenuCaretDirection::Right:
      return kRight;
    case InputMenuCaretDirection::Left:
      return kLeft;
  }
  return std::nullopt;
}

void paint_overlay_arrow(const OverlayArrow& mark, MarkPoint origin, MarkCanvas& canvas) {
  paint(mark, origin, canvas);
}

void paint_nav_indicator_caret(const NavIndicatorCaret& mark, MarkPoint origin,
                               MarkCanvas& canvas) {
  // This overload returns a plain triangle, not an optional, so it can't go through the paint
  // template.
  paint_triangle(caret_points(mark), origin, mark.fill, mark.border, canvas);
}

void paint_select_caret(const SelectCaret& mark, MarkPoint origin, MarkCanvas& canvas) {
  paint(mark, origin, canvas);
}

void paint_input_menu_caret(const InputMenuCaret& mark, MarkPoint origin, MarkCanvas& canvas) {
  paint(mark, origin, canvas);
}

}  // namespace vorl::components

#pragma once
// Small triangular carets drawn with vector paths: the arrow of floating overlays that points at
// their trigger, the navigation menu's viewport indicator, and the carets of the select and of the
// input menu. Each mark fills its triangle and strokes only the two slanted sides, 1 px wide, so
// that its base joins the surface it sticks out of without a seam.
//
// A mark paints through `MarkCanvas`, the part of a canvas it needs; the paint functions take the
// origin of the mark's box in window coordinates (y grows downwards).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/style/style.h"

namespace fw {
class Window;
}

namespace vorl::components {

using fw::Hsla;

struct MarkPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const MarkPoint&, const MarkPoint&) = default;
};

// What a mark needs of the canvas it paints on. A canvas that cannot build a path from the points
// paints nothing for that call.
class MarkCanvas {
 public:
  virtual ~MarkCanvas() = default;
  // Fills the closed polygon through `points`.
  virtual void fill_polygon(std::span<const MarkPoint> points, Hsla color) = 0;
  // Strokes the open path through `points`, `width` wide, with the canvas's default stroke options.
  virtual void stroke_path(std::span<const MarkPoint> points, float width, Hsla color) = 0;
};

// A mark's paths painted on the window being drawn, as filled and stroked vector paths.
class WindowMarkCanvas final : public MarkCanvas {
 public:
  explicit WindowMarkCanvas(fw::Window& window) : window_(window) {}
  void fill_polygon(std::span<const MarkPoint> points, Hsla color) override;
  void stroke_path(std::span<const MarkPoint> points, float width, Hsla color) override;

 private:
  fw::Window& window_;
};

// Where each caret points; the values are the direction codes of each mark.
enum class ArrowDirection : std::uint8_t { Right = 0, Left = 1, Down = 2, Up = 3 };
enum class SelectCaretDirection : std::uint8_t { Up = 0, Down = 1, Right = 2, Left = 3 };
enum class InputMenuCaretDirection : std::uint8_t { Down = 0, Up = 1, Right = 2, Left = 3 };

// The overlay arrow: `s` is the base and `t` the depth when it points right or left; they swap
// roles when it points down or up.
struct OverlayArrow {
  float s = 0;
  float t = 0;
  Hsla fill;
  Hsla border;
  ArrowDirection direction = ArrowDirection::Right;
};

// The navigation menu's indicator: 14 by 7 px, always pointing up.
struct NavIndicatorCaret {
  Hsla fill;
  Hsla border;
};

// The select's caret: 10 by 5 px (5 by 10 sideways).
struct SelectCaret {
  Hsla fill;
  Hsla border;
  SelectCaretDirection direction = SelectCaretDirection::Down;
};

// The input menu's caret: 10 by 5 px (5 by 10 sideways).
struct InputMenuCaret {
  Hsla fill;
  Hsla border;
  InputMenuCaretDirection direction = InputMenuCaretDirection::Down;
};

// The triangle P1, P2 (the tip), P3 relative to the mark's origin; none for a direction code
// outside the four.
using CaretTriangle = std::array<MarkPoint, 3>;
std::optional<CaretTriangle> caret_points(const OverlayArrow& mark);
CaretTriangle caret_points(const NavIndicatorCaret& mark);
std::optional<CaretTriangle> caret_points(const SelectCaret& mark);
std::optional<CaretTriangle> caret_points(const InputMenuCaret& mark);

// The paint callbacks: fill the triangle, then stroke P1 to P2 to P3. A direction code outside
// the four paints nothing.
void paint_overlay_arrow(const OverlayArrow& mark, MarkPoint origin, MarkCanvas& canvas);
void paint_nav_indicator_caret(const NavIndicatorCaret& mark, MarkPoint origin, MarkCanvas& canvas);
void paint_select_caret(const SelectCaret& mark, MarkPoint origin, MarkCanvas& canvas);
void paint_input_menu_caret(const InputMenuCaret& mark, MarkPoint origin, MarkCanvas& canvas);

}  // namespace vorl::components

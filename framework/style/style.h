#pragma once
// Element styles. A `StyleRefinement` is a record of optional fields: what it sets, and nothing
// else, so callers can ask whether it sets, say, a background or a height. Refinements merge field
// by field with `refine`, the later one winning; a `Style` is what results when refinements are
// applied over the defaults. The text part is inherited: an element's text refinement applies
// over the text style its parent passes down.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/layout/layout_style.h"

namespace fw {

using layout::Length;

// A colour: hue in [0, 1) turns, saturation, lightness and alpha in [0, 1].
struct Hsla {
  float h = 0, s = 0, l = 0, a = 0;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// From 0xRRGGBB (opaque).
Hsla rgb(std::uint32_t hex);
// From 0xRRGGBBAA.
Hsla rgba(std::uint32_t hex);
inline Hsla with_alpha(Hsla c, float a) { return {c.h, c.s, c.l, a}; }

// A colour as red, green, blue and alpha, each in [0, 1] (sRGB, not premultiplied).
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
// Hue wraps to [0, 1); saturation and lightness are clamped to [0, 1]; alpha is carried over.
Rgba to_rgba(Hsla c);
Hsla to_hsla(Rgba c);

// A two-stop linear gradient; the angle follows CSS (0 = bottom to top, 180 = top to bottom),
// stop positions are fractions of the gradient line.
struct ColorStop {
  Hsla color;
  float position = 0;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};
struct LinearGradient {
  float angle_degrees = 180;
  ColorStop from, to;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using Fill = std::variant<Hsla, LinearGradient>;

struct BoxShadow {
  Point offset;
  float blur = 0;
  float spread = 0;  // may be negative
  Hsla color;
  bool inset = false;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

enum class BorderStyle : std::uint8_t { Solid, Dashed };

enum class Cursor : std::uint8_t {
  Arrow,
  IBeam,
  PointingHand,
  NotAllowed,
  ResizeUpDown,
  ResizeLeftRight,
  ResizeNwse,
  ResizeNesw
};

enum class FontStyle : std::uint8_t { Normal, Italic };
enum class WhiteSpace : std::uint8_t { Normal, NoWrap };
enum class TextAlign : std::uint8_t { Start, End, Left, Center, Right };

// A line height: px, rems, or a multiple of the font size (`relative(1.5)`; 1.0 is "100 %").
struct LineHeight {
  enum class Unit : std::uint8_t { Px, Rem, Relative };
  Unit unit = Unit::Relative;
  float value = 1.25f;
  friend bool operator==(const LineHeight&, const LineHeight&) = default;
};
inline LineHeight relative_line_height(float factor) {
  return {LineHeight::Unit::Relative, factor};
}

// The inherited text style, fully resolved.
struct TextStyle {
  std::string font_family = "Public Sans";
  std::vector<std::string> font_features;  // OpenType tags, e.g. "tnum"
  std::vector<std::string> font_fallbacks;
  std::uint16_t font_weight = 400;
  FontStyle font_style = FontStyle::Normal;
  Hsla color = {0, 0, 0, 1};
  Length font_size = layout::rems(1);  // px or rem
  LineHeight line_height;
  WhiteSpace white_space = WhiteSpace::Normal;
  // Text cut at the end of its last line ends with this ("…"); none: it is clipped.
  std::optional<std::string> truncation;
  std::optional<std::uint32_t> line_clamp;  // at most this many lines
  TextAlign align = TextAlign::Start;
  bool underline = false;
  bool strikethrough = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextStyleRefinement {
  std::optional<std::string> font_family;
  std::optional<std::vector<std::string>> font_features;
  std::optional<std::vector<std::string>> font_fallbacks;
  std::optional<std::uint16_t> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<Hsla> color;
  std::optional<Length> font_size;
  std::optional<LineHeight> line_height;
  std::optional<WhiteSpace> white_space;
  std::optional<std::optional<std::string>> truncation;
  std::optional<std::optional<std::uint32_t>> line_clamp;
  std::optional<TextAlign> align;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  friend bool operator==(const TextStyleRefinement&, const TextStyleRefinement&) = default;
};

// Font size and line height in px for a rem size.
float font_size_px(const TextStyle& style, float rem_size);
float line_height_px(const TextStyle& style, float rem_size);

// Scale about an origin (fractions of the element's box: 0.5, 0.5 is its centre), then a
// rotation about that origin, then a translation. It moves painting and hit testing, never layout.
struct StyleTransform {
  Point scale = {1, 1};
  Point origin = {0.5f, 0.5f};
  float rotation = 0;  // radians, clockwise on screen
  Point translate;
  friend bool operator==(const StyleTransform&, const StyleTransform&) = default;
};

// The matrix of `t` for an element laid out at `bounds` (window coordinates).
Transform to_matrix(const StyleTransform& t, const Bounds& bounds);

// One side each, plus the logical start and end sides.
struct EdgesRefinement {
  std::optional<Length> top, right, bottom, left, inline_start, inline_end;
  friend bool operator==(const EdgesRefinement&, const EdgesRefinement&) = default;
};

// The fields of a refinement that hold no lists or texts. They are copied and moved as one block,
// so that building, moving and dropping an element's refinement costs little for what it leaves
// unset.
struct StyleRefinementFields {
  // Layout.
  std::optional<layout::Display> display;
  std::optional<layout::Position> position;
  std::optional<layout::Direction> direction;
  std::optional<layout::FlexDirection> flex_direction;
  std::optional<layout::FlexWrap> flex_wrap;
  std::optional<float> flex_grow;
  std::optional<float> flex_shrink;
  std::optional<Length> flex_basis;
  std::optional<layout::Align> align_items;
  std::optional<layout::Align> align_self;
  std::optional<layout::AlignContent> align_content;
  std::optional<layout::Justify> justify_content;
  std::optional<Length> column_gap, row_gap;
  std::optional<Length> width, height, min_width, min_height, max_width, max_height;
  std::optional<float> aspect_ratio;
  EdgesRefinement inset, margin, padding;
  Edges<std::optional<float>> border_widths;
  std::optional<layout::Overflow> overflow_x, overflow_y;
  std::optional<std::uint16_t> grid_columns;
  std::optional<layout::GridColumns> grid_column_sizing;
  // Painting.
  std::optional<Fill> background;
  std::optional<Hsla> border_color;
  std::optional<BorderStyle> border_style;
  Corners<std::optional<float>> corner_radii;  // px; 9999 makes a pill
  std::optional<float> opacity;
  std::optional<Cursor> cursor;
  std::optional<StyleTransform> transform;
  friend bool operator==(const StyleRefinementFields&, const StyleRefinementFields&) = default;
};
static_assert(std::is_trivially_copyable_v<StyleRefinementFields>);

struct StyleRefinement : StyleRefinementFields {
  std::optional<std::vector<BoxShadow>> box_shadow;
  TextStyleRefinement text;
  friend bool operator==(const StyleRefinement&, const StyleRefinement&) = default;
};

// The fields of a style that hold no lists or texts, copied and moved as one block.
struct StyleFields {
  layout::LayoutStyle layout;
  std::optional<Fill> background;
  Hsla border_color;
  BorderStyle border_style = BorderStyle::Solid;
  Corners<float> corner_radii;
  float opacity = 1;
  std::optional<Cursor> cursor;
  std::optional<StyleTransform> transform;
  friend bool operator==(const StyleFields&, const StyleFields&) = default;
};
static_assert(std::is_trivially_copyable_v<StyleFields>);

struct Style : StyleFields {
  std::vector<BoxShadow> box_shadow;
  TextStyleRefinement text;  // applied over the inherited text style
  friend bool operator==(const Style&, const Style&) = default;
};

// Each field `with` sets replaces the one in `base`.
void refine(StyleRefinement& base, const StyleRefinement& with);
void refine(Style& base, const StyleRefinement& with);
void refine(TextStyleRefinement& base, const TextStyleRefinement& with);
void refine(TextStyle& base, const TextStyleRefinement& with);

// The style the refinement makes over the defaults.
Style to_style(const StyleRefinement& refinement);
// The same, taking the refinement's lists and texts instead of copying them.
Style to_style(StyleRefinement&& refinement);

// True when the style paints anything of its own (background, border, shadow).
bool paints_box(const Style& style);

}  // namespace fw

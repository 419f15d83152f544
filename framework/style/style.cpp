/*
 * Converts colours between HSL and RGB, resolves lengths and transforms against real sizes, and
 * merges optional style fields over one another. Merging rests on two small helpers, one for
 * targets that stay optional and one for plain values; both leave the target alone when the source
 * is unset. The refine overloads apply them field by field, and to_style runs the same merge over
 * a default Style. Later refinements win, so the order of calls decides the result.
 */
#include "framework/style/style.h"

#include <algorithm>
#include <cmath>

namespace fw {
namespace {

// Hue is counted in sixths of a turn and divided by 6 at the end. For 3366cc the channels are 0.2,
// 0.4 and 0.8: lightness 0.5, saturation 0.6 / 1 = 0.6, hue ((0.2 - 0.4) / 0.6 + 4) / 6 = 0.611.
Hsla from_rgb(float r, float g, float b, float a) {
  float mx = std::max({r, g, b});
  float mn = std::min({r, g, b});
  float l = (mx + mn) / 2;
  // Greys leave here because the divisions below would have a zero divisor; hue and saturation are
  // 0 by convention.
  if (mx == mn) return {0, 0, l, a};
  float d = mx - mn;
  float s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  float h;
  if (mx == r) {
    // From magenta to red the quotient is negative, so a full turn is added: ff00ff gives -1 + 6 =
    // 5, a hue of 0.833.
    h = (g - b) / d + (g < b ? 6.0f : 0.0f);
  } else if (mx == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  return {h / 6, s, l, a};
}

template <class T>
void take(std::optional<T>& base, const std::optional<T>& with) {
  if (with) base = with;
}

// T may itself be optional, as for the truncation and line clamp of a TextStyle. A set outer value
// holding an empty inner one then clears the field, while an unset outer one leaves it as it was.
template <class T>
void take_into(T& base, const std::optional<T>& with) {
  if (with) base = *with;
}

void refine_edges(EdgesRefinement& base, const EdgesRefinement& with) {
  take(base.top, with.top);
  take(base.right, with.right);
  take(base.bottom, with.bottom);
  take(base.left, with.left);
  take(base.inline_start, with.inline_start);
  take(base.inline_end, with.inline_end);
}

// The physical sides are plain lengths here, but the inline sides stay optional, so an unset start
// or end remains distinct from zero.
void refine_edges(layout::LogicalEdges& base, const EdgesRefinement& with) {
  take_into(base.top, with.top);
  take_into(base.right, with.right);
  take_into(base.bottom, with.bottom);
  take_into(base.left, with.left);
  take(base.inline_start, with.inline_start);
  take(base.inline_end, with.inline_end);
}

// Only rems are scaled: 1.5 at a rem size of 16 gives 24. Any other unit comes back as its bare
// number, so pass px or rem.
float length_px(Length l, float rem_size) {
  return l.unit == Length::Unit::Rem ? l.value * rem_size : l.value;
}

}  // namespace

Rgba to_rgba(Hsla c) {
  float h = c.h - std::floor(c.h);
  float s = std::clamp(c.s, 0.0f, 1.0f);
  float l = std::clamp(c.l, 0.0f, 1.0f);
  if (s == 0) return {l, l, l, c.a};
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  // q is the largest channel and p the smallest; the three channels read one curve a third of a
  // turn apart. With hue 0.611, saturation 0.6 and lightness 0.5, q is 0.8 and p is 0.2: red reads
  // p, green 0.2 + 0.6 * (0.667 - 0.611) * 6 = 0.4, blue q, which is 3366cc again.
  float p = 2 * l - q;
  auto channel = [&](float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
  };
  return {channel(h + 1.0f / 3), channel(h), channel(h - 1.0f / 3), c.a};
}

Hsla to_hsla(Rgba c) { return from_rgb(c.r, c.g, c.b, c.a); }

Hsla rgb(std::uint32_t hex) { return rgba((hex << 8) | 0xFF); }

Hsla rgba(std::uint32_t hex) {
  auto channel = [&](int shift) { return static_cast<float>((hex >> shift) & 0xFF) / 255.0f; };
  return from_rgb(channel(24), channel(16), channel(8), channel(0));
}

float font_size_px(const TextStyle& style, float rem_size) {
  return length_px(style.font_size, rem_size);
}

float line_height_px(const TextStyle& style, float rem_size) {
  switch (style.line_height.unit) {
    case LineHeight::Unit::Px:
      return style.line_height.value;
    case LineHeight::Unit::Rem:
      return style.line_height.value * rem_size;
    case LineHeight::Unit::Relative:
      break;
  }
  return style.line_height.value * font_size_px(style, rem_size);
}

Transform to_matrix(const StyleTransform& t, const Bounds& bounds) {
  Point o{bounds.origin.x + bounds.size.width * t.origin.x,
          bounds.origin.y + bounds.size.height * t.origin.y};
  // Moving the origin point to zero first makes scale and rotation act about it; the last step
  // moves it back and adds the translation, which is therefore not scaled. For a box at x 100, 40
  // wide, with its origin at the centre, 120, a scale of 2 takes the left edge from 100 to -20,
  // -40 and then 80.
  Transform m = Transform::translation(-o.x, -o.y);
  m = compose(Transform::scale(t.scale.x, t.scale.y), m);
  if (t.rotation != 0) m = compose(Transform::rotation(t.rotation), m);
  return compose(Transform::translation(o.x + t.translate.x, o.y + t.translate.y), m);
}

void refine(TextStyleRefinement& base, const TextStyleRefinement& with) {
  take(base.font_family, with.font_family);
  take(base.font_features, with.font_features);
  take(base.font_fallbacks, with.font_fallbacks);
  take(base.font_weight, with.font_weight);
  take(base.font_style, with.font_style);
  take(base.color, with.color);
  take(base.font_size, with.font_size);
  take(base.line_height, with.line_height);
  take(base.white_space, with.white_space);
  take(base.truncation, with.truncation);
  take(base.line_clamp, with.line_clamp);
  take(base.align, with.align);
  take(base.underline, with.underline);
  take(base.strikethrough, with.strikethrough);
}

void refine(TextStyle& base, const TextStyleRefinement& with) {
  take_into(base.font_family, with.font_family);
  take_into(base.font_features, with.font_features);
  take_into(base.font_fallbacks, with.font_fallbacks);
  take_into(base.font_weight, with.font_weight);
  take_into(base.font_style, with.font_style);
  take_into(base.color, with.color);
  take_into(base.font_size, with.font_size);
  take_into(base.line_height, with.line_height);
  take_into(base.white_space, with.white_space);
  take_into(base.truncation, with.truncation);
  take_into(base.line_clamp, with.line_clamp);
  take_into(base.align, with.align);
  take_into(base.underline, with.underline);
  take_into(base.strikethrough, with.strikethrough);
}

// A new refinement field needs a line here and in the Style overload, or merging silently drops
// it. Lists such as the shadows are replaced whole, not joined.
void refine(StyleRefinement& base, const StyleRefinement& with) {
  take(base.display, with.display);
  take(base.position, with.position);
  take(base.direction, with.direction);
  take(base.flex_direction, with.flex_direction);
  take(base.flex_wrap, with.flex_wrap);
  take(base.flex_grow, with.flex_grow);
  take(base.flex_shrink, with.flex_shrink);
  take(base.flex_basis, with.flex_basis);
  take(base.align_items, with.align_items);
  take(base.align_self, with.align_self);
  take(base.align_content, with.align_content);
  take(base.justify_content, with.justify_content);
  take(base.column_gap, with.column_gap);
  take(base.row_gap, with.row_gap);
  take(base.width, with.width);
  take(base.height, with.height);
  take(base.min_width, with.min_width);
  take(base.min_height, with.min_height);
  take(base.max_width, with.max_width);
  take(base.max_height, with.max_height);
  take(base.aspect_ratio, with.aspect_ratio);
  refine_edges(base.inset, with.inset);
  refine_edges(base.margin, with.margin);
  refine_edges(base.padding, with.padding);
  take(base.border_widths.top, with.border_widths.top);
  take(base.border_widths.right, with.border_widths.right);
  take(base.border_widths.bottom, with.border_widths.bottom);
  take(base.border_widths.left, with.border_widths.left);
  take(base.overflow_x, with.overflow_x);
  take(base.overflow_y, with.overflow_y);
  take(base.grid_columns, with.grid_columns);
  take(base.grid_column_sizing, with.grid_column_sizing);
  take(base.background, with.background);
  take(base.border_color, with.border_color);
  take(base.border_style, with.border_style);
  take(base.corner_radii.top_left, with.corner_radii.top_left);
  take(base.corner_radii.top_right, with.corner_radii.top_right);
  take(base.corner_radii.bottom_right, with.corner_radii.bottom_right);
  take(base.corner_radii.bottom_left, with.corner_radii.bottom_left);
  take(base.box_shadow, with.box_shadow);
  take(base.opacity, with.opacity);
  take(base.cursor, with.cursor);
  take(base.transform, with.transform);
  refine(base.text, with.text);
}

// Fields that can be unset in a Style too, such as direction, background and transform, go through
// take; those with a default value are overwritten by take_into.
void refine(Style& base, const StyleRefinement& with) {
  auto& l = base.layout;
  take_into(l.display, with.display);
  take_into(l.position, with.position);
  take(l.direction, with.direction);
  take_into(l.flex_direction, with.flex_direction);
  take_into(l.flex_wrap, with.flex_wrap);
  take_into(l.flex_grow, with.flex_grow);
  take_into(l.flex_shrink, with.flex_shrink);
  take_into(l.flex_basis, with.flex_basis);
  take_into(l.align_items, with.align_items);
  take(l.align_self, with.align_self);
  take_into(l.align_content, with.align_content);
  take_into(l.justify_content, with.justify_content);
  take_into(l.column_gap, with.column_gap);
  take_into(l.row_gap, with.row_gap);
  take_into(l.width, with.width);
  take_into(l.height, with.height);
  take_into(l.min_width, with.min_width);
  take_into(l.min_height, with.min_height);
  take_into(l.max_width, with.max_width);
  take_into(l.max_height, with.max_height);
  take(l.aspect_ratio, with.aspect_ratio);
  refine_edges(l.inset, with.inset);
  refine_edges(l.margin, with.margin);
  refine_edges(l.padding, with.padding);
  take_into(l.border.top, with.border_widths.top);
  take_into(l.border.right, with.border_widths.right);
  take_into(l.border.bottom, with.border_widths.bottom);
  take_into(l.border.left, with.border_widths.left);
  take_into(l.overflow_x, with.overflow_x);
  take_into(l.overflow_y, with.overflow_y);
  take_into(l.grid_columns, with.grid_columns);
  take_into(l.grid_column_sizing, with.grid_column_sizing);
  take(base.background, with.background);
  take_into(base.border_color, with.border_color);
  take_into(base.border_style, with.border_style);
  take_into(base.corner_radii.top_left, with.corner_radii.top_left);
  take_into(base.corner_radii.top_right, with.corner_radii.top_right);
  take_into(base.corner_radii.bottom_right, with.corner_radii.bottom_right);
  take_into(base.corner_radii.bottom_left, with.corner_radii.bottom_left);
  take_into(base.box_shadow, with.box_shadow);
  take_into(base.opacity, with.opacity);
  take(base.cursor, with.cursor);
  take(base.transform, with.transform);
  // Picks the overload for two refinements: the style's text stays partial until it is applied
  // over an inherited text style.
  refine(base.text, with.text);
}

Style to_style(const StyleRefinement& refinement) {
  Style style;
  refine(style, refinement);
  return style;
}

Style to_style(StyleRefinement&& refinement) {
  // A moved-from optional stays set, so the merge below can write hollow values into the style;
  // the assignments after it put the real contents in and must come last. The merge call passes a
  // named variable, which selects the const overload and not this one again.
  auto shadows = std::move(refinement.box_shadow);
  auto text = std::move(refinement.text);
  // What was moved out is left empty, so refining copies nothing of size.
  Style style = to_style(refinement);
  if (shadows) style.box_shadow = std::move(*shadows);
  style.text = std::move(text);
  return style;
}

// A border counts only with a width above zero on some side and an alpha above zero. A background
// or shadow counts whenever it is present, whatever its colour.
bool paints_box(const Style& style) {
  const auto& b = style.layout.border;
  bool border =
      (b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0) && style.border_color.a > 0;
  return style.background.has_value() || border || !style.box_shadow.empty();
}

}  // namespace fw

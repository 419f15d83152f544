/*
 * Gives an element class chainable setters that write straight into the StyleRefinement it owns.
 * One macro generates the setters, each in a form for named elements and a form for temporaries,
 * and they reach the refinement through style() and the derived class through self(). Nothing is
 * resolved or checked here: a setter only marks fields as set, and the defaults come in when the
 * refinement is turned into a Style. Calls take effect in the order written, so
 * size(px(10)).w(px(20)) leaves a width of 20 and a height of 10.
 */
#pragma once
// Fluent style setters for elements that carry a StyleRefinement: `div().flex().gap(px(4))`. Each
// sets one field of the refinement; `refine_style(r)` merges a whole refinement over it (the
// caller's style merged last wins).

#include <utility>

#include "framework/style/style.h"

namespace fw {

using layout::auto_length;
using layout::fraction;
using layout::percent;
using layout::px;
using layout::rems;

// Defines a setter twice because a plain & member cannot be called on a temporary such as div().
// The && form hands the temporary on as Self&&, so a chain can end in a move into its destination;
// the reference does not extend the temporary's life, so keep the result by value. The parameter
// list comes with its own parentheses, which shield its commas. The body is variadic because
// braces do not: the commas in {w, w, w, w} would otherwise split it into extra arguments.
#define FW_STYLE_SETTER(name, params, ...) \
  Self& name params& {                     \
    [[maybe_unused]] auto& s = style();    \
    __VA_ARGS__;                           \
    return self();                         \
  }                                        \
  Self&& name params&& {                   \
    [[maybe_unused]] auto& s = style();    \
    __VA_ARGS__;                           \
    return std::move(self());              \
  }

// Self must derive from Styled<Self> and have a style_refinement() that this base can access. The
// base holds no data, and its member bodies are compiled only when used, so Self may still be
// incomplete where it names its base. Setters touch just the fields they list: truncate() followed
// by line_clamp(3) still leaves the text on NoWrap, and margin_start() does not overwrite what
// ml() set, since logical and physical sides are separate fields.
template <class Self>
class Styled {
 public:
  // Returns the element's live refinement, not a copy, so callers can both test which fields are
  // set and write to them. Self's style_refinement() has to return a reference for this to
  // compile. The reference must not outlive the element, which matters when style() is called on a
  // temporary.
  StyleRefinement& style() { return self().style_refinement(); }

  // Where this stands in a chain matters. If r sets a width of 20, w(px(10)).refine_style(r) ends
  // at 20 and refine_style(r).w(px(10)) at 10; fields r leaves unset keep their earlier values.
  // Text merges field by field, but a shadow list in r replaces the earlier one whole. The body
  // calls the free refine functions of fw, which a member named refine would hide.
  FW_STYLE_SETTER(refine_style, (const StyleRefinement& r), refine(s, r))
  // Display and flex.
  FW_STYLE_SETTER(flex, (), s.display = layout::Display::Flex)
  FW_STYLE_SETTER(block, (), s.display = layout::Display::Block)
  FW_STYLE_SETTER(grid, (std::uint16_t columns), s.display = layout::Display::Grid;
                  s.grid_columns = columns)
  FW_STYLE_SETTER(grid_content_columns, (), s.grid_column_sizing = layout::GridColumns::Content)
  FW_STYLE_SETTER(hidden, (), s.display = layout::Display::None)
  FW_STYLE_SETTER(flex_row, (), s.flex_direction = layout::FlexDirection::Row)
  FW_STYLE_SETTER(flex_col, (), s.flex_direction = layout::FlexDirection::Column)
  FW_STYLE_SETTER(flex_row_reverse, (), s.flex_direction = layout::FlexDirection::RowReverse)
  FW_STYLE_SETTER(flex_col_reverse, (), s.flex_direction = layout::FlexDirection::ColumnReverse)
  FW_STYLE_SETTER(flex_wrap, (), s.flex_wrap = layout::FlexWrap::Wrap)
  FW_STYLE_SETTER(flex_grow, (float f = 1), s.flex_grow = f)
  FW_STYLE_SETTER(flex_shrink, (float f = 1), s.flex_shrink = f)
  FW_STYLE_SETTER(flex_basis, (Length l), s.flex_basis = l)
  // "flex 1 1 0": grows and shrinks from nothing.
  FW_STYLE_SETTER(flex_1, (), s.flex_grow = 1; s.flex_shrink = 1; s.flex_basis = percent(0))
  // "0 0 auto": neither grows nor shrinks.
  FW_STYLE_SETTER(flex_none, (), s.flex_grow = 0; s.flex_shrink = 0; s.flex_basis = auto_length())
  FW_STYLE_SETTER(items, (layout::Align a), s.align_items = a)
  FW_STYLE_SETTER(items_start, (), s.align_items = layout::Align::FlexStart)
  FW_STYLE_SETTER(items_center, (), s.align_items = layout::Align::Center)
  FW_STYLE_SETTER(items_end, (), s.align_items = layout::Align::FlexEnd)
  FW_STYLE_SETTER(items_baseline, (), s.align_items = layout::Align::Baseline)
  FW_STYLE_SETTER(self_align, (layout::Align a), s.align_self = a)
  FW_STYLE_SETTER(content, (layout::AlignContent a), s.align_content = a)
  FW_STYLE_SETTER(justify, (layout::Justify j), s.justify_content = j)
  FW_STYLE_SETTER(justify_center, (), s.justify_content = layout::Justify::Center)
  FW_STYLE_SETTER(justify_end, (), s.justify_content = layout::Justify::FlexEnd)
  FW_STYLE_SETTER(justify_between, (), s.justify_content = layout::Justify::SpaceBetween)
  FW_STYLE_SETTER(gap, (Length l), s.column_gap = l; s.row_gap = l)
  FW_STYLE_SETTER(gap_x, (Length l), s.column_gap = l)
  FW_STYLE_SETTER(gap_y, (Length l), s.row_gap = l)
  // Sizes.
  FW_STYLE_SETTER(w, (Length l), s.width = l)
  FW_STYLE_SETTER(h, (Length l), s.height = l)
  FW_STYLE_SETTER(size, (Length l), s.width = l; s.height = l)
  FW_STYLE_SETTER(size_full, (), s.width = percent(100); s.height = percent(100))
  FW_STYLE_SETTER(w_full, (), s.width = percent(100))
  FW_STYLE_SETTER(h_full, (), s.height = percent(100))
  FW_STYLE_SETTER(min_w, (Length l), s.min_width = l)
  FW_STYLE_SETTER(min_h, (Length l), s.min_height = l)
  FW_STYLE_SETTER(max_w, (Length l), s.max_width = l)
  FW_STYLE_SETTER(max_h, (Length l), s.max_height = l)
  FW_STYLE_SETTER(aspect_ratio, (float r), s.aspect_ratio = r)
  // Position.
  FW_STYLE_SETTER(relative, (), s.position = layout::Position::Relative)
  FW_STYLE_SETTER(absolute, (), s.position = layout::Position::Absolute)
  FW_STYLE_SETTER(inset, (Length l), s.inset.top = l; s.inset.right = l; s.inset.bottom = l;
                  s.inset.left = l)
  FW_STYLE_SETTER(top, (Length l), s.inset.top = l)
  FW_STYLE_SETTER(right, (Length l), s.inset.right = l)
  FW_STYLE_SETTER(bottom, (Length l), s.inset.bottom = l)
  FW_STYLE_SETTER(left, (Length l), s.inset.left = l)
  FW_STYLE_SETTER(inset_inline_start, (Length l), s.inset.inline_start = l)
  FW_STYLE_SETTER(inset_inline_end, (Length l), s.inset.inline_end = l)
  // Spacing.
  FW_STYLE_SETTER(m, (Length l), s.margin.top = l; s.margin.right = l; s.margin.bottom = l;
                  s.margin.left = l)
  FW_STYLE_SETTER(mx, (Length l), s.margin.right = l; s.margin.left = l)
  FW_STYLE_SETTER(my, (Length l), s.margin.top = l; s.margin.bottom = l)
  FW_STYLE_SETTER(mt, (Length l), s.margin.top = l)
  FW_STYLE_SETTER(mr, (Length l), s.margin.right = l)
  FW_STYLE_SETTER(mb, (Length l), s.margin.bottom = l)
  FW_STYLE_SETTER(ml, (Length l), s.margin.left = l)
  FW_STYLE_SETTER(margin_start, (Length l), s.margin.inline_start = l)
  FW_STYLE_SETTER(margin_end, (Length l), s.margin.inline_end = l)
  FW_STYLE_SETTER(p, (Length l), s.padding.top = l; s.padding.right = l; s.padding.bottom = l;
                  s.padding.left = l)
  FW_STYLE_SETTER(px_, (Length l), s.padding.right = l; s.padding.left = l)
  FW_STYLE_SETTER(py, (Length l), s.padding.top = l; s.padding.bottom = l)
  FW_STYLE_SETTER(pt, (Length l), s.padding.top = l)
  FW_STYLE_SETTER(pr, (Length l), s.padding.right = l)
  FW_STYLE_SETTER(pb, (Length l), s.padding.bottom = l)
  FW_STYLE_SETTER(pl, (Length l), s.padding.left = l)
  FW_STYLE_SETTER(padding_start, (Length l), s.padding.inline_start = l)
  FW_STYLE_SETTER(padding_end, (Length l), s.padding.inline_end = l)
  FW_STYLE_SETTER(overflow_hidden, (), s.overflow_x = layout::Overflow::Hidden;
                  s.overflow_y = layout::Overflow::Hidden)
  FW_STYLE_SETTER(overflow_x_hidden, (), s.overflow_x = layout::Overflow::Hidden)
  FW_STYLE_SETTER(overflow_y_hidden, (), s.overflow_y = layout::Overflow::Hidden)
  FW_STYLE_SETTER(overflow_x_scroll, (), s.overflow_x = layout::Overflow::Scroll)
  FW_STYLE_SETTER(overflow_y_scroll, (), s.overflow_y = layout::Overflow::Scroll)
  FW_STYLE_SETTER(dir, (layout::Direction d), s.direction = d)
  // Painting.
  FW_STYLE_SETTER(bg, (Fill f), s.background = std::move(f))
  FW_STYLE_SETTER(border, (float w), s.border_widths = {w, w, w, w})
  FW_STYLE_SETTER(border_t, (float w), s.border_widths.top = w)
  FW_STYLE_SETTER(border_r, (float w), s.border_widths.right = w)
  FW_STYLE_SETTER(border_b, (float w), s.border_widths.bottom = w)
  FW_STYLE_SETTER(border_l, (float w), s.border_widths.left = w)
  FW_STYLE_SETTER(border_color, (Hsla c), s.border_color = c)
  FW_STYLE_SETTER(border_dashed, (), s.border_style = BorderStyle::Dashed)
  FW_STYLE_SETTER(rounded, (float r), s.corner_radii = {r, r, r, r})
  FW_STYLE_SETTER(shadow, (std::vector<BoxShadow> list), s.box_shadow = std::move(list))
  FW_STYLE_SETTER(opacity, (float o), s.opacity = o)
  FW_STYLE_SETTER(cursor, (Cursor c), s.cursor = c)
  FW_STYLE_SETTER(transform, (StyleTransform t), s.transform = t)
  // Text (inherited).
  FW_STYLE_SETTER(text_color, (Hsla c), s.text.color = c)
  FW_STYLE_SETTER(text_size, (Length l), s.text.font_size = l)
  FW_STYLE_SETTER(font_weight, (std::uint16_t w), s.text.font_weight = w)
  FW_STYLE_SETTER(font_family, (std::string f), s.text.font_family = std::move(f))
  FW_STYLE_SETTER(line_height, (LineHeight l), s.text.line_height = l)
  FW_STYLE_SETTER(whitespace_nowrap, (), s.text.white_space = WhiteSpace::NoWrap)
  // On one line, clipped on both axes, cut with "…".
  FW_STYLE_SETTER(truncate, (), s.text.white_space = WhiteSpace::NoWrap;
                  s.text.truncation = std::optional<std::string>("\u2026");
                  s.overflow_x = layout::Overflow::Hidden; s.overflow_y = layout::Overflow::Hidden)
  FW_STYLE_SETTER(line_clamp, (std::uint32_t lines),
                  s.text.line_clamp = std::optional<std::uint32_t>(lines);
                  s.text.truncation = std::optional<std::string>("\u2026");
                  s.overflow_y = layout::Overflow::Hidden)
  FW_STYLE_SETTER(text_align, (TextAlign a), s.text.align = a)
  FW_STYLE_SETTER(underline, (), s.text.underline = true)

 private:
  // The cast has no run-time check and holds only if this object really is the Styled base of a
  // Self; deriving a class from Styled of some other class breaks that. The result is an lvalue
  // even when the element is a temporary, which is why the && setters wrap it in std::move.
  Self& self() { return static_cast<Self&>(*this); }
};

#undef FW_STYLE_SETTER

}  // namespace fw

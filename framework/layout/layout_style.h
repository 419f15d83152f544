#pragma once
// The part of an element's style that layout reads: box sizes, flexbox, a fixed-column grid,
// positioning, spacing and overflow. Boxes size their border box (padding and border inside the
// given width and height). Percentages are of the containing block: sizes and insets of its size
// on the same axis, margins and padding of its width.

#include <cstdint>
#include <limits>
#include <optional>

#include "framework/geometry/geometry.h"

namespace fw::layout {

// A length as a style gives it: logical pixels, rems (times the window's rem size), a fraction of
// the containing block, or auto.
struct Length {
  enum class Unit : std::uint8_t { Auto, Px, Rem, Percent };
  Unit unit = Unit::Auto;
  float value = 0;  // for Percent: the fraction (0.5 for 50 %)
  friend bool operator==(const Length&, const Length&) = default;
  bool is_auto() const { return unit == Unit::Auto; }
};

constexpr Length auto_length() { return {}; }
constexpr Length px(float v) { return {Length::Unit::Px, v}; }
constexpr Length rems(float v) { return {Length::Unit::Rem, v}; }
// `percent(50)` is half of the containing block.
constexpr Length percent(float v) { return {Length::Unit::Percent, v / 100}; }
constexpr Length fraction(float f) { return {Length::Unit::Percent, f}; }

enum class Display : std::uint8_t {
  Block,  // children stacked top to bottom, filling the width (margins do not collapse)
  Flex,
  Grid,  // a fixed number of columns, cells placed row by row
  None,  // takes no space; its subtree is not laid out
};
enum class Position : std::uint8_t { Relative, Absolute };
enum class Direction : std::uint8_t { Ltr, Rtl };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
// align-items and align-self. Start/End follow the writing direction, FlexStart/FlexEnd the flex
// lines; Baseline lines up the first baselines of a flex row's items (an item without one uses
// its border box's bottom edge) and acts as FlexStart in a column.
enum class Align : std::uint8_t { Stretch, FlexStart, FlexEnd, Start, End, Center, Baseline };
enum class AlignContent : std::uint8_t {
  Stretch,
  FlexStart,
  FlexEnd,
  Center,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly
};
enum class Justify : std::uint8_t {
  FlexStart,
  FlexEnd,
  Start,
  End,
  Center,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly
};
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
// Grid columns: equal shares of the width (each at least 0), or each as wide as its widest cell.
enum class GridColumns : std::uint8_t { Equal, Content };

// Four sides plus the logical inline-start and inline-end sides, which, when set, take the left
// or right side by the layout direction (start is left in LTR, right in RTL).
struct LogicalEdges {
  Length top, right, bottom, left;
  std::optional<Length> inline_start, inline_end;
  friend bool operator==(const LogicalEdges&, const LogicalEdges&) = default;
};

inline LogicalEdges all_edges(Length l) { return {l, l, l, l, std::nullopt, std::nullopt}; }

inline constexpr float kNoMax = std::numeric_limits<float>::infinity();

struct LayoutStyle {
  Display display = Display::Block;
  Position position = Position::Relative;
  std::optional<Direction> direction;  // absent: the parent's

  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  float flex_grow = 0;
  float flex_shrink = 1;
  Length flex_basis;  // auto: the main size, or the content's
  Align align_items = Align::Stretch;
  std::optional<Align> align_self;
  AlignContent align_content = AlignContent::Stretch;
  Justify justify_content = Justify::FlexStart;
  Length column_gap = px(0);
  Length row_gap = px(0);

  Length width, height;
  Length min_width, min_height;       // auto: 0, and for flex items the content's minimum
  Length max_width, max_height;       // auto: none
  std::optional<float> aspect_ratio;  // width / height

  LogicalEdges inset;  // for relative boxes an offset, for absolute ones the position
  LogicalEdges margin = all_edges(px(0));
  LogicalEdges padding = all_edges(px(0));
  Edges<float> border;  // widths in px

  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;

  std::uint16_t grid_columns = 1;
  GridColumns grid_column_sizing = GridColumns::Equal;

  friend bool operator==(const LayoutStyle&, const LayoutStyle&) = default;
};

}  // namespace fw::layout

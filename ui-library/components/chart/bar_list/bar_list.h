#pragma once
// The bar list: one row per item, a bar as long as the item's share of the largest value with
// the label (and an icon) over it, and the value text at the end. Rows may be links or
// buttons. It keeps nothing between frames: every row is an element of its own, built anew from
// the props.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/chart/colors.h"
#include "ui-library/components/chart/scale/labels.h"
#include "ui-library/router/location.h"

namespace vorl::components {

// Descending 0, Ascending 1; any other value keeps the caller's order.
enum class BarListSort : std::uint8_t { Descending = 0, Ascending = 1, Unsorted = 2 };

struct BarListItem {
  std::optional<router::LinkTarget> link;
  std::string label;
  std::optional<std::string> icon;
  double value = 0;
};

using BarListClick = std::shared_ptr<const std::function<void(const BarListItem&, fw::Window&, fw::App&)>>;

struct BarList {
  explicit BarList(fw::ElementId id) : id(std::move(id)) {}

  fw::ElementId id;
  std::vector<BarListItem> items;
  ColorSpec color;  // drawn at a fifth of its alpha
  ValueFormatter format_value;
  BarListClick on_click;
  BarListSort sort = BarListSort::Descending;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// What every row of one render shares, worked out once for the list.
struct BarListRowContext {
  fw::ElementId list_id;  // the rows' focus handles are kept under it
  double largest = 0;
  fw::Hsla tint;  // the bar's fill
  float small_radius = 0;
  fw::Hsla text_strong, text_body, text_muted, surface_raised, primary;
  bool pointer_cursor = false;  // the pointer-cursor setting is on
  ValueFormatter format_value;
  BarListClick on_click;
};

// The list element: the rows in sorted order, numbered 0, 1, 2 ... in that order.
fw::AnyElement render_bar_list(BarList list, fw::Window& window, fw::App& app);

// The element of the row at `position` of the sorted list; the item moves into it.
fw::Div bar_list_row(BarListItem item, std::size_t position, const BarListRowContext& context,
                     fw::Window& window);

// Stable sorts by the IEEE total order of the values (negative NaN lowest, positive NaN highest).
void sort_bar_items_descending(std::vector<BarListItem>& items);
void sort_bar_items_ascending(std::vector<BarListItem>& items);
// The greatest value from 0 on, NaN skipped.
double bar_list_largest(const std::vector<BarListItem>& items);
// The bar's share of the row: value / largest clamped to 0..1; 0 when largest is 0 or the
// value is not finite.
double bar_list_fraction(double value, double largest);

}  // namespace vorl::components

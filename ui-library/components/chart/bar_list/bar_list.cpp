/*
 * Builds a list of labelled values, each with a bar sized relative to the largest value. Rendering
 * sorts the items, finds the largest, gathers theme colours and callbacks into one context, and
 * then moves each item into its row. A row with a link or a click callback also gets focus, hover
 * and click handling; other rows are plain list items. Sorting must come before the rows are
 * built, because a row's id is its position.
 */
#include "ui-library/components/chart/bar_list/bar_list.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <memory>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/geometry/geometry.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/icon.h"
#include "ui-library/router/links.h"

namespace vorl::components {

namespace {

// With NaN, plain < is not the consistent order that std::stable_sort requires. The total order
// gives NaN a place: a positive one above infinity, a negative one below minus infinity. It also
// puts -0 before +0.
bool bar_total_less(double a, double b) {
  return std::strong_order(a, b) == std::strong_ordering::less;
}

}  // namespace

// The arguments are swapped instead of the result reversed, so equal values keep their given
// order. Values 3, 5, 3 become 5, then the first 3, then the second.
void sort_bar_items_descending(std::vector<BarListItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const BarListItem& a, const BarListItem& b) {
    return bar_total_less(b.value, a.value);
  });
}

void sort_bar_items_ascending(std::vector<BarListItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const BarListItem& a, const BarListItem& b) {
    return bar_total_less(a.value, b.value);
  });
}

double bar_list_largest(const std::vector<BarListItem>& items) {
  // Starting at 0 means that an empty list, or one without positive values, returns 0, which the
  // fraction function turns into empty bars.
  double largest = 0;
  for (const BarListItem& item : items) {
    if (!std::isnan(item.value) && item.value > largest) largest = item.value;
  }
  return largest;
}

double bar_list_fraction(double value, double largest) {
  // The negated test also catches a NaN maximum, and it prevents division by zero. A value of 30
  // with a largest of 120 gives 0.25, while -5 is raised to 0.
  if (!(largest > 0) || !std::isfinite(value)) return 0;
  return std::clamp(value / largest, 0.0, 1.0);
}

fw::Div bar_list_row(BarListItem item, std::size_t position, const BarListRowContext& context,
                     fw::Window& window) {
  const std::string value_text = format_chart_value(context.format_value, item.value);
  const double fraction = bar_list_fraction(item.value, context.largest);
  const bool clickable = item.link.has_value() || context.on_click != nullptr;
  // The id follows the place in the sorted list, so after a new sort it can belong to another
  // item.
  const fw::ElementId row_id("row", static_cast<std::int64_t>(position));
  // Built now because the label may be moved out of the item further down.
  std::string name = item.label + ": " + value_text;

  fw::Div line = fw::div()
                     .relative()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(fw::rems(0.5f))
                     .h_full()
                     .px_(fw::rems(0.5f))
                     .text_size(fw::rems(0.875f))
                     .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                     .text_color(context.text_strong);
  if (item.icon) line.child(Icon(*item.icon).size(16).color(context.text_muted));
  // A clickable row's listener keeps the item whole; any other row gives its label away.
  std::string label = clickable ? item.label : std::move(item.label);
  line.child(fw::div().overflow_hidden().truncate().child(fw::text(std::move(label))));

  // The tinted bar is placed absolutely and added before the text line, so the text lies over it.
  // A fraction of 0.25 becomes 25 percent, and the minimum of 2 px leaves a sliver even for 0. The
  // zero minimum width lets the area shrink below its text, which long labels need to be
  // truncated.
  fw::Div bar_area = fw::div()
                         .relative()
                         .flex_1()
                         .min_w(fw::px(0))
                         .h(fw::rems(2))
                         .child(fw::div()
                                    .absolute()
                                    .top(fw::px(0))
                                    .left(fw::px(0))
                                    .h_full()
                                    .w(fw::percent(static_cast<float>(fraction * 100)))
                                    .min_w(fw::px(2))
                                    .rounded(context.small_radius)
                                    .bg(context.tint))
                         .child(std::move(line));

  fw::accessibility::Role role = fw::accessibility::Role::ListItem;
  // A link decides the role even when the row also has a callback.
  if (item.link) {
    role = fw::accessibility::Role::Link;
  } else if (clickable) {
    role = fw::accessibility::Role::Button;
  }
  fw::Div row = fw::div()
                    .id(row_id)
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(fw::rems(1))
                    .rounded(context.small_radius)
                    .role(role)
                    .accessible_name(std::move(name))
                    .child(std::move(bar_area))
                    .child(fw::div()
                               .flex_none()
                               .text_size(fw::rems(0.875f))
                               .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                               .text_color(context.text_body)
                               .child(fw::text(value_text)));
  if (!clickable) return row;
  // Row ids repeat from list to list, as each has a row 0, so the handle is looked up under the
  // list's id.
  const fw::FocusHandle focus =
      window.with_id(context.list_id, [&] { return kept_focus_handle(row_id, window); });
  focus.tab_stop(true);
  fw::StyleRefinement hover;
  hover.background = fw::Fill(context.surface_raised);
  fw::StyleRefinement ring;
  ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{{0, 0}, 0, 2, context.primary}};
  // A linked row shows the hand regardless of the theme setting; a row with only a callback
  // follows the setting.
  const fw::Cursor cursor =
      item.link || context.pointer_cursor ? fw::Cursor::PointingHand : fw::Cursor::Arrow;
  // The item moves into the listener here, so the role and cursor, which read its link, have to be
  // settled before this point.
  return fw::Div(std::move(row)
                     .track_focus(focus)
                     .hover(std::move(hover))
                     .focus_visible(std::move(ring))
                     .cursor(cursor)
                     .on_click([item = std::move(item), click = context.on_click](
                                   const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                       // The link is followed before the callback runs. The callback needs two
                       // tests, one for the pointer and one for an empty function behind it.
                       if (item.link) {
                         router::activate_link_target(*item.link, nullptr, link_window_id(w, a), a);
                       }
                       if (click && *click) (*click)(item, w, a);
                     }));
}

fw::AnyElement render_bar_list(BarList list, fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  // Fewer than two items have no order to change. A sort value other than these two keeps the
  // given order.
  if (list.items.size() >= 2) {
    if (list.sort == BarListSort::Descending) sort_bar_items_descending(list.items);
    if (list.sort == BarListSort::Ascending) sort_bar_items_ascending(list.items);
  }
  BarListRowContext context{.list_id = list.id};
  // Has to run before the loop below, which moves the items away.
  context.largest = bar_list_largest(list.items);
  context.tint = resolve_color_spec(list.color, t);
  // Scales the colour's own alpha instead of replacing it: 1 becomes 0.2 and 0.5 becomes 0.1.
  context.tint.a *= 0.2f;
  context.small_radius = t.radius_px / 1.5f;
  context.text_strong = t.text_strong;
  context.text_body = t.text_body;
  context.text_muted = t.text_muted;
  context.surface_raised = t.surface_raised;
  context.primary = t.primary;
  context.pointer_cursor = theme::pointer_cursor_enabled(app);
  context.format_value = std::move(list.format_value);
  context.on_click = std::move(list.on_click);

  fw::Div container = fw::div()
                          .id(std::move(list.id))
                          .role(fw::accessibility::Role::List)
                          .flex()
                          .flex_col()
                          .gap(fw::rems(0.375f))
                          .w_full();
  container.reserve_children(list.items.size());
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    container.child(bar_list_row(std::move(list.items[i]), i, context, window));
  }
  return container;
}

// Callable only on an rvalue, because rendering moves the items, the id and the callbacks out of
// the list.
fw::AnyElement BarList::render(fw::Window& window, fw::App& app) && {
  return render_bar_list(std::move(*this), window, app);
}

}  // namespace vorl::components

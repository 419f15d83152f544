/*
 * Builds what surrounds a chart's plot: the CSV text, the table that can replace the plot, the
 * header row, the toggle button and the actions menu. The table and the CSV take their first
 * header and their row labels from the same helpers, so the two agree on them. Callbacks run after
 * the render that made them, so they own what they need: the chart through a shared pointer, the
 * series names as copies. The view mode is not kept here; it comes in as a flag, and a callback
 * from the caller changes it.
 */
#include "ui-library/components/chart/cartesian/actions.h"

#include <algorithm>
#include <cmath>

#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/chart/cartesian/image_copy.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/use/system.h"

namespace vorl::components {

// The time axis wins over the kind of the data. Missing data, or a `start` at or past the end of
// the categories (3 with three categories), falls through to "X".
std::string chart_first_column_header(const CartesianChart& chart) {
  if (chart.time_axis) return "Date";
  const ChartData* d = chart.data.get();
  if (d && d->x_kind == ChartXKind::Categories && d->start < d->categories.size()) return "Category";
  return "X";
}

ChartCsvSource chart_csv_source(std::shared_ptr<const CartesianChart> chart,
                                const std::vector<SeriesEntry>& visible) {
  ChartCsvSource s;
  s.chart = std::move(chart);
  // Only key and label are copied, so the CSV covers the series that were visible at this render.
  for (const SeriesEntry& e : visible) s.series.push_back({e.key, e.label});
  return s;
}

std::string chart_csv(const ChartCsvSource& source) {
  // Without a chart or its data the result is an empty string, with no header line.
  if (!source.chart || !source.chart->data) return {};
  const CartesianChart& chart = *source.chart;
  return chart_csv_text(*chart.data, chart_first_column_header(chart), source.series,
                        [&](std::size_t r) { return format_chart_category_label(chart, r); });
}

std::string chart_table_value_text(const CartesianChart& chart, const std::string& key,
                                   std::size_t row) {
  // Missing data, an unknown value, NaN and infinity all end in the same dash, so no formatter
  // sees a value that is not finite.
  const std::optional<double> v = chart.data ? chart.data->value(key, row) : std::nullopt;
  if (!v || !std::isfinite(*v)) return "\u2013";
  const bool right = std::find(chart.right_axis_series.begin(), chart.right_axis_series.end(), key) !=
                     chart.right_axis_series.end();
  // A right-axis series without a formatter of its own falls back to the chart's general one.
  if (right && chart.format_right_value) return format_chart_value(chart.format_right_value, *v);
  return format_chart_value(chart.format_value, *v);
}

// The cells must match chart_table_columns in number and order: the x label first, then one per
// key. Index 4 with two keys gives key "4" and three cells.
TableRow chart_point_labels(const CartesianChart& chart, const std::vector<std::string>& keys,
                            std::size_t index) {
  TableRow row;
  row.key = std::to_string(index);
  row.cells.emplace_back(fw::AnyElement(fw::text(format_chart_category_label(chart, index))));
  for (const std::string& k : keys)
    row.cells.emplace_back(fw::AnyElement(fw::text(chart_table_value_text(chart, k, index))));
  return row;
}

std::vector<TableColumn> chart_table_columns(const CartesianChart& chart,
                                             const std::vector<SeriesEntry>& visible) {
  std::vector<TableColumn> columns;
  columns.emplace_back("x", chart_first_column_header(chart));
  for (const SeriesEntry& e : visible) {
    TableColumn col(e.key, e.label);
    col.align = CellAlign::End;
    col.align_set = true;
    columns.push_back(std::move(col));
  }
  return columns;
}

fw::AnyElement chart_table_view(const ChartRenderContext& cx, std::optional<fw::Div> top_slot,
                                std::optional<fw::Div> bottom_slot) {
  const std::shared_ptr<const CartesianChart>& chart = cx.props;
  const CartesianChart& c = *chart;
  std::vector<std::string> keys;
  // Copied out of the context because the row builder below outlives this call. Taken from the
  // same visible list as the columns, so cells and headers line up.
  for (const SeriesEntry& e : cx.visible) keys.push_back(e.key);
  Table table = Table(fw::child_id(c.id, "table"))
                    .with_columns(chart_table_columns(c, cx.visible))
                    .with_row_count(cx.rows)
                    .with_row_builder([chart, keys](std::size_t r, fw::Window&, fw::App&) {
                      return chart_point_labels(*chart, keys, r);
                    })
                    .with_virtualization(53, 8);
  table.sticky = TableSticky::Header;
  table.height = c.height;
  table.label = c.label ? *c.label : chart_kind_name(c);
  table.empty_text = c.empty_text;
  // Relative, so that the absolute canvas added below spans this root and records its box.
  fw::Div root = fw::div().id(c.id).relative().flex().flex_col().gap(fw::rems(0.75f));
  root = c.width ? fw::Div(std::move(root).w(fw::px(*c.width))) : fw::Div(std::move(root).w_full());
  // Always there in table mode, so "Copy as image" takes the table.
  root.child(bounds_tracking_canvas(cx.state));
  if (top_slot) root.child(std::move(*top_slot));
  root.child(fw::AnyElement(std::move(table)));
  if (bottom_slot) root.child(std::move(*bottom_slot));
  if (c.caption) root.child(chart_caption_line(c.id, *c.caption, cx.theme));
  return fw::AnyElement(std::move(root));
}

std::optional<fw::Div> chart_header_row(std::optional<fw::Div> top_legend,
                                        std::vector<fw::AnyElement> actions) {
  // A legend passed without actions would be dropped here. CartesianChart::render therefore hands
  // one over only when there are actions, and otherwise puts the legend in the top slot itself.
  if (actions.empty()) return std::nullopt;
  fw::Div row = fw::div().flex().flex_row().items_start().gap(fw::rems(0.25f));
  // Added even without a legend, as its growth is what pushes the actions to the end of the row.
  // The zero minimum width lets a wide legend shrink instead of pushing them out.
  fw::Div legend_cell = fw::div().flex_1().min_w(fw::px(0));
  if (top_legend) legend_cell.child(std::move(*top_legend));
  row.child(std::move(legend_cell));
  for (fw::AnyElement& a : actions) row.child(std::move(a));
  return row;
}

void copy_csv_to_clipboard(const std::string& text, fw::Window&, fw::App& app) {
  // With no clipboard installed in the app the copy does nothing.
  if (auto* clipboard = use::installed_clipboard(app)) clipboard->write_text(text);
}

fw::AnyElement chart_table_toggle(const fw::ElementId& chart_id, bool table_mode,
                                  std::function<void(fw::Window&, fw::App&)> toggle_view_mode) {
  // `table_mode` is the mode now showing, so the text and icon name the other one, where the click
  // leads.
  Button b = new_button(fw::child_id(chart_id, "table-toggle"), table_mode ? "Chart" : "Table")
                 .with_icon(table_mode ? "i-lucide-chart-line" : "i-lucide-table-2")
                 .with_color(theme::ColorRole::Neutral)
                 .with_variant(theme::ColorVariant::Ghost)
                 .with_size(ButtonSize::Xs);
  b.accessible_label = table_mode ? "View as chart" : "View as table";
  // The callback built by CartesianChart::render asks for the opposite of the mode that render
  // saw, so running the same one twice requests the same mode twice and does not flip back.
  b.on_click = std::make_shared<const ButtonClick>(
      [toggle_view_mode](const fw::ClickEvent&, fw::Window& w, fw::App& a) { toggle_view_mode(w, a); });
  return fw::AnyElement(std::move(b));
}

fw::AnyElement chart_actions_menu(const fw::ElementId& chart_id, ChartCsvSource csv,
                                  std::shared_ptr<PlotGeometry> cell, bool table_mode,
                                  std::function<void(fw::Window&, fw::App&)> toggle_view_mode) {
  Button trigger = new_button(fw::child_id(chart_id, "actions-trigger"), "")
                       .with_icon("i-lucide-ellipsis")
                       .with_color(theme::ColorRole::Neutral)
                       .with_variant(theme::ColorVariant::Ghost)
                       .with_size(ButtonSize::Xs);
  // The trigger shows only an icon and its text is empty, so this is the name that assistive
  // technology gets.
  trigger.accessible_label = "Chart actions";
  trigger.square = true;
  MenuContentOptions content = new_menu_props_with_id(fw::child_id(chart_id, "actions-menu"));
  MenuGroup items;
  // Always offered: a chart opened as a table needs its way back even without the toggle.
  MenuItem view = menu_item(table_mode ? "View as chart" : "View as table", "view");
  view.icon = table_mode ? "i-lucide-chart-line" : "i-lucide-table-2";
  view.on_select = [toggle_view_mode = std::move(toggle_view_mode)](const std::string&, fw::Window& w,
                                                         fw::App& a) { toggle_view_mode(w, a); };
  items.push_back(std::move(view));
  MenuItem copy = menu_item("Copy as CSV", "csv");
  copy.icon = "i-lucide-file-spreadsheet";
  // The source moves into the item and keeps the chart and its data alive until the menu itself
  // goes.
  copy.on_select = [csv = std::move(csv)](const std::string&, fw::Window& w, fw::App& a) {
    copy_csv_to_clipboard(chart_csv(csv), w, a);
  };
  items.push_back(std::move(copy));
  MenuItem image = menu_item("Copy as image", "image");
  image.icon = "i-lucide-image";
  // Shares the geometry cell instead of copying the rectangle: the bounds canvas writes them
  // during layout, after this menu has been built.
  image.on_select = [cell = std::move(cell)](const std::string&, fw::Window& w, fw::App& a) {
    spawn_chart_image_copy(cell, w, a);
  };
  items.push_back(std::move(image));
  content.groups = {std::move(items)};
  // Every id here derives from the chart's, which keeps the menus of several charts in one window
  // apart.
  DropdownMenu menu(fw::child_id(chart_id, "actions"), fw::AnyElement(std::move(trigger)),
                    std::move(content));
  menu.side = FloatingSide::Bottom;
  menu.align = FloatingAlign::End;
  menu.side_offset = 8;
  return fw::AnyElement(std::move(menu));
}

}  // namespace vorl::components

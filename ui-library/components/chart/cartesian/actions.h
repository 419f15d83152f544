#pragma once
// The chart's CSV (the rows the table view shows) and its actions menu. What the CSV needs is
// captured at render, and the text built only when "Copy as CSV" is chosen, so a hover that
// renders the chart again costs nothing per row.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/scale/csv.h"
#include "ui-library/components/collections/table.h"

namespace vorl::components {

// "Date" on a time axis, "Category" over categories, else "X".
std::string chart_first_column_header(const CartesianChart& chart);

// The chart record (with its shared, immutable data) and the visible series.
struct ChartCsvSource {
  std::shared_ptr<const CartesianChart> chart;
  std::vector<CsvSeries> series;
};
ChartCsvSource chart_csv_source(std::shared_ptr<const CartesianChart> chart,
                                const std::vector<SeriesEntry>& visible);
// The header, then one line per row: its x label and a value per visible series.
std::string chart_csv(const ChartCsvSource& source);

// The text of visible series `key`'s value at `row`: "–" without a finite value.
std::string chart_table_value_text(const CartesianChart& chart, const std::string& key,
                                   std::size_t row);

// Row `index` of the table view: key `index` in decimal, the x label, then the value text of
// each of `keys` in order.
TableRow chart_point_labels(const CartesianChart& chart, const std::vector<std::string>& keys,
                            std::size_t index);

// The table's columns: the x labels (key "x"), then one end-aligned column per visible series.
std::vector<TableColumn> chart_table_columns(const CartesianChart& chart,
                                             const std::vector<SeriesEntry>& visible);

// The root of the table mode: the bounds-tracking canvas, the top slot, the table of the rows
// (built as the table asks for them, virtualised at 53 px with 8 spare rows) and the bottom slot.
fw::AnyElement chart_table_view(const ChartRenderContext& cx, std::optional<fw::Div> top_slot,
                                std::optional<fw::Div> bottom_slot);

// The row above the chart: the top legend in a cell that takes what the actions leave, so they
// stay at the row's end, then the actions in order; none without actions.
std::optional<fw::Div> chart_header_row(std::optional<fw::Div> top_legend,
                                        std::vector<fw::AnyElement> actions);

// Writes `text` to the system clipboard as its one plain-text entry; shows nothing.
void copy_csv_to_clipboard(const std::string& text, fw::Window& window, fw::App& app);

// The "Table"/"Chart" toggle button.
fw::AnyElement chart_table_toggle(const fw::ElementId& chart_id, bool table_mode,
                                  std::function<void(fw::Window&, fw::App&)> toggle_view_mode);

// The "actions" dropdown (trigger "actions-trigger", menu "actions-menu"): "View as table" or
// "View as chart" (the opposite of `table_mode`), then "Copy as CSV" and "Copy as image" (of the
// rectangle recorded in `cell`).
fw::AnyElement chart_actions_menu(const fw::ElementId& chart_id, ChartCsvSource csv,
                                  std::shared_ptr<PlotGeometry> cell, bool table_mode,
                                  std::function<void(fw::Window&, fw::App&)> toggle_view_mode);

}  // namespace vorl::components

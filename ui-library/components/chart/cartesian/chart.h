#pragma once
// The cartesian chart's record, its kept state and the texts it derives: kind name, summary,
// hover readout and tooltip rows. This round's plot draws vertical bar charts (grouped or
// stacked); the render is in chart.cpp.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/chart/cartesian/plot.h"
#include "ui-library/components/chart/colors.h"
#include "ui-library/components/chart/data.h"
#include "ui-library/components/chart/scale/labels.h"
#include "ui-library/components/chart/tooltip_card.h"

namespace vorl::components {

enum class ChartKind : std::uint8_t { Line = 0, Area = 1, Bar = 2, Scatter = 3 };

struct SeriesSpec {
  std::optional<ColorSpec> color;
  std::string key;    // the value column
  std::string label;  // shown to users
};

struct SeriesEntry {
  std::string key;
  std::string label;
  fw::Hsla color;
  bool hidden = false;
};

using ChartHoverCallback =
    std::shared_ptr<const std::function<void(std::optional<std::size_t>, fw::Window&, fw::App&)>>;

struct CartesianChart {
  CartesianChart(fw::ElementId id, SharedChartData data, ChartKind kind)
      : id(std::move(id)), data(std::move(data)), kind(kind) {}

  fw::ElementId id;
  SharedChartData data;
  ChartKind kind = ChartKind::Bar;
  bool loading = false;
  std::vector<SeriesSpec> series;  // empty: one per value column but `size_key`
  std::vector<ColorSpec> palette;
  std::optional<std::string> size_key;
  bool stacked = false;
  std::vector<std::string> line_series;  // only named in the kind name this round
  bool interactive = true;
  ChartHoverCallback on_hover;
  bool show_tooltip = true;
  std::optional<std::string> label;
  std::optional<std::string> kind_label;
  std::optional<std::string> description;
  std::string empty_text = "No data";
  ValueFormatter format_value;
  ValueFormatter format_x;
  bool time_axis = false;
  bool show_x_axis = true;
  bool show_y_axis = true;
  bool show_grid = true;
  float line_width = 2;
  float bar_radius = 4;
  float bar_width_ratio = 0.8f;
  float max_bar_width = 56;  // at least 1: see `with_max_bar_width`
  std::optional<float> width;
  float height = 300;
  std::optional<std::string> point_title;  // the tooltip's title when set

  CartesianChart&& with_max_bar_width(float w) && {
    return (max_bar_width = std::max(w, 1.0f), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The record with its defaults.
CartesianChart cartesian_chart_defaults(fw::ElementId id, SharedChartData data, ChartKind kind);

// What a plot paint leaves for the hover layer, the listeners and the next frame.
struct ChartGeometryCell {
  std::optional<BarPlotLayout> layout;
  float tooltip_height = 0;
};

struct ChartState {
  bool hover_active = false;
  std::size_t hovered_row = 0;
  std::optional<std::size_t> hovered_series;  // into the visible series
  std::optional<fw::Point> key_pointer;       // where the pointer was when a key moved the row
  fw::FocusHandle focus_handle;
  std::shared_ptr<ChartGeometryCell> cell = std::make_shared<ChartGeometryCell>();
};

// The series the chart draws: `series`, or one per value column but `size_key`.
std::vector<SeriesSpec> chart_series_list(const CartesianChart& chart);
// Every series with its colour (the colour index counts the whole list) and hidden flag.
std::vector<SeriesEntry> chart_series_entries(const CartesianChart& chart,
                                              const std::vector<std::string>& hidden,
                                              const theme::ResolvedTheme& t);
// Not hidden and naming a value column.
std::vector<SeriesEntry> visible_series(const std::vector<SeriesEntry>& all, const ChartData& data);

std::string chart_kind_name(const CartesianChart& chart);
// "Bar chart, 1 series, 7 rows", after the description when there is one.
std::string chart_summary(const CartesianChart& chart, std::size_t visible_count, std::size_t rows,
                          bool zoom_allowed, bool zoomed);
// The x text of row r: the category, else the x value by `format_x`, a time label or grouped.
std::string format_chart_category_label(const CartesianChart& chart, std::size_t row);
// The axis text of row r: the category, else `format_x`, a detailed time tick or compact.
std::string chart_x_label_at(const CartesianChart& chart, std::size_t row);
// "Mon, Chapters 12, Minutes 340": the row and every visible series with a value there.
std::string chart_hover_readout(const CartesianChart& chart, const std::vector<SeriesEntry>& visible,
                                std::size_t row);
// The most rows the tooltip may show for a plot `plot_height` tall at rem size `rem`: at least 3.
std::size_t tooltip_row_budget(float plot_height, float rem);
// One row per visible series, or the budget − 1 largest and a "N more" row.
std::vector<ChartTooltipRow> chart_tooltip_rows(const CartesianChart& chart,
                                                const std::vector<SeriesEntry>& visible,
                                                std::size_t row,
                                                std::optional<std::size_t> hovered_series,
                                                std::size_t budget);

// The row a navigation key moves to from `current` among `rows` (none: not a row key).
std::optional<std::size_t> chart_key_row(std::string_view key, std::optional<std::size_t> current,
                                         std::size_t rows, bool reversed);

}  // namespace vorl::components

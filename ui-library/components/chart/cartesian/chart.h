#pragma once
// The cartesian chart's record, its kept state and the texts it derives: kind name, summary,
// hover readout and tooltip rows. The plot draws bars (grouped or stacked), lines, areas and
// scatter or bubble marks; the render is in chart.cpp.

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
#include "ui-library/components/controllable.h"
#include "ui-library/use/signal.h"

namespace vorl::components {

enum class LegendPosition : std::uint8_t { Top = 0, Bottom = 1, Hidden = 2 };

using HiddenSeriesChange =
    std::shared_ptr<const std::function<void(const std::vector<std::string>&, fw::Window&, fw::App&)>>;

// A line (from = to) or band (to > from) drawn over the plot, across the values (widening the
// value domain) or across the x axis (`on_x`).
struct ReferenceMark {
  double from = 0, to = 0;
  bool on_x = false;
  std::optional<std::string> label;
  std::optional<ColorSpec> color;  // none: a muted colour of the theme
};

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

// A point of a series: its key, row and value.
struct ChartPoint {
  std::string key;
  std::size_t index = 0;
  double value = 0;
  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};
// The point a hover stands on: the same record.
using ChartHoverDatum = ChartPoint;

// What a caller's own tooltip content is built from.
struct ChartTooltipInput {
  std::vector<ChartTooltipRow> rows;
  ChartHoverDatum datum;
  std::shared_ptr<const std::string> title;
};
using ChartTooltipRenderer = std::shared_ptr<
    const std::function<fw::AnyElement(const ChartTooltipInput&, fw::Window&, fw::App&)>>;

// The visible series `series` at `row`: its key, the row and its value (NaN when it has none);
// nothing when there is no such series.
std::optional<ChartHoverDatum> chart_hover_datum(const ChartData& data,
                                                 const std::vector<std::string>& keys,
                                                 std::size_t row, std::size_t series);

using ChartPointCallback =
    std::shared_ptr<const std::function<void(const std::optional<ChartPoint>&, fw::Window&, fw::App&)>>;
using ChartPointClick =
    std::shared_ptr<const std::function<void(const ChartPoint&, fw::Window&, fw::App&)>>;
// The title text of a point, from its record.
using ChartPointTitle = std::shared_ptr<const std::function<std::string(const ChartPoint&)>>;
using ChartPointsCallback =
    std::shared_ptr<const std::function<void(const std::vector<ChartPoint>&, fw::Window&, fw::App&)>>;

// A hovered point published to a sync group: its x and the chart that hovers it. A NaN x never
// equals anything, so publishing one is always a change.
struct ChartSyncPoint {
  double x = 0;
  fw::ElementId source;
  friend bool operator==(const ChartSyncPoint&, const ChartSyncPoint&) = default;
};
// The value of a group's signal: none while no chart of the group hovers a row.
using sync_hover_value = std::optional<ChartSyncPoint>;
using ChartSyncSignal = use::Signal<sync_hover_value>;

// The app's sync groups, by name, each a signal the charts of the group read and publish to.
ChartSyncSignal chart_sync_group(fw::App& app, const std::string& name);
// The row of a chart that a group's point stands for: none for its own publication, nothing
// published or no rows; else the row with the nearest x (ties to the earlier one).
std::optional<std::size_t> synced_hover_row(const sync_hover_value& point,
                                            const fw::ElementId& self, const ChartData& data);
// The hover handler of a chart in a sync group: publishes the hovered row's x (the row itself
// without x numbers) with the chart's id, or none, to the group when that is a change, then
// tells `on_hover`.
ChartHoverCallback sync_hover_handler(ChartSyncSignal signal, fw::ElementId id, SharedChartData data,
                                      ChartHoverCallback on_hover);

// Whether the tooltip card opens below its anchor (window y): only while there is less room
// above it than below within the band the window's content insets leave, and less than the
// card's height (`card_height`, measured or estimated) and 20 px.
bool chart_tooltip_below(float anchor_y, float card_height, float viewport_height,
                         const fw::Edges<float>& insets);

// Where the tooltip stands when no series has a point at the hovered row: the row's place on
// the category axis of the last layout (measured down the side for horizontal bars), at the
// data area's top.
fw::Point chart_fallback_anchor(const PlotFrame& frame, ChartKind kind, const ChartData& data,
                                std::size_t row);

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
  bool horizontal = false;  // bars run across the plot (bar charts)
  std::vector<std::string> line_series;  // of a bar chart: drawn as lines over the bars
  std::vector<std::string> right_axis_series;  // measured on a right value axis
  ValueFormatter format_right_value;
  SeriesLayout layout = SeriesLayout::Standard;  // a waterfall (bar charts) or candles
  std::vector<std::size_t> totals;                // waterfall rows drawn as totals
  ColorSpec rise_color = ColorSpec::semantic(theme::ColorRole::Success);
  ColorSpec fall_color = ColorSpec::semantic(theme::ColorRole::Error);
  bool interactive = true;
  std::optional<LegendPosition> legend_position;  // unset: top from two series on
  std::optional<std::vector<std::string>> hidden_series;  // controlled
  std::vector<std::string> default_hidden_series;         // kept from this
  HiddenSeriesChange on_hidden_series_change;
  bool zoomable = false;  // keys, Ctrl+wheel and double click zoom (interactive, not bars)
  bool wheel_zoom = false;  // a plain wheel turn zooms too
  std::optional<ChartZoom> x_range;  // controlled zoom window (none inside: everything)
  ChartZoom default_x_range;         // kept from this
  std::shared_ptr<const std::function<void(const ChartZoom&, fw::Window&, fw::App&)>> on_x_range_change;
  bool show_actions = false;  // the actions menu: copy as CSV
  std::optional<bool> as_table;  // controlled view mode: true shows the table
  bool default_as_table = false;
  std::shared_ptr<const std::function<void(bool, fw::Window&, fw::App&)>> on_as_table_change;
  bool show_table_toggle = false;
  ChartHoverCallback on_hover;
  ChartPointsCallback on_points_hover;  // every visible series' finite point at a new row
  ChartPointCallback on_point_hover;    // the new active point (row and series)
  ChartPointClick on_point_click;       // a click, or the key activating the plot, on a row
  std::optional<std::string> sync_id;  // charts of one group follow each other's hover
  bool show_tooltip = true;
  ChartTooltipRenderer render_tooltip;  // the caller's own content inside the card
  std::optional<std::string> label;
  std::optional<std::string> kind_label;
  std::optional<std::string> description;
  std::optional<std::string> caption;  // a line of small text under the chart and its table
  std::string empty_text = "No data";
  ValueFormatter format_value;
  ValueFormatter format_x;
  bool time_axis = false;
  bool show_x_axis = true;
  bool show_y_axis = true;
  bool show_grid = true;
  bool dashed_grid = false;
  bool axis_lines = false;
  bool show_cursor = true;  // the hovered row's band (bars) or dashed line
  ChartCurve curve = ChartCurve::Monotone;
  bool show_points = false;
  bool area_gradient = true;
  bool exclude_zero = false;
  bool log_scale = false;  // linear when stacked
  std::optional<std::pair<double, double>> y_domain;
  std::vector<ReferenceMark> marks;
  std::optional<std::string> x_title;  // under the x axis
  std::optional<std::string> y_axis_title;  // beside the value axis, turned a quarter
  bool bar_value_labels = false;       // value texts at the bars (bar charts)
  float line_width = 2;
  float bar_radius = 4;
  float bar_width_ratio = 0.8f;
  float max_bar_width = 56;  // at least 1: see `with_max_bar_width`
  std::optional<float> width;
  std::optional<float> aspect_ratio;  // width / height of the chart; the plot takes what is left
  float height = 300;  // the plot's, without an aspect ratio
  ChartPointTitle point_title;  // the tooltip's title of the hovered point; none: its category

  CartesianChart&& with_max_bar_width(float w) && {
    return (max_bar_width = std::max(w, 1.0f), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The record with its defaults.
CartesianChart cartesian_chart_defaults(fw::ElementId id, SharedChartData data, ChartKind kind);

// The caption line of the chart `chart_id`: small muted text (0.75 rem) across the full width.
fw::AnyElement chart_caption_line(const fw::ElementId& chart_id, const std::string& text,
                                  const theme::ResolvedTheme& theme);

// What a plot paint leaves for the hover layer, the listeners and the next frame.
struct PlotGeometry {
  std::optional<PlotLayout> layout;
  std::optional<PlotInput> input;  // what the layout was built from (data kept alive below)
  SharedChartData data;
  float tooltip_height = 0;
  BlockSummaryCache summary_cache;
  DomainCache domain_cache;
  SeriesGeometryCache series_cache;
  std::optional<ChartLastLayout> last_layout;       // of the domain glide
  std::optional<ChartDomainTransition> transition;  // while the domains glide
  // The chart's outer box in the window, recorded at every prepaint (for "Copy as image").
  std::optional<fw::Bounds> chart_bounds;
  bool revealed = false;  // the reveal of this chart state has been started
};

// A press-and-drag across the plot choosing a zoom window: pixel x of the press and the pointer.
struct ChartBrush {
  float start = 0, current = 0;
};

struct ChartState {
  std::optional<std::size_t> active_index;   // the active point's row, from the window start
  std::optional<std::size_t> active_series;  // into the visible series
  // The zoom window in force: written by every render and at once by every zoom input, so that
  // inputs arriving before the next frame build on each other.
  ChartZoom zoom;
  fw::FocusHandle focus_handle;
  std::optional<std::string> hovered_legend_key;  // the legend item under the pointer
  std::shared_ptr<PlotGeometry> geometry = std::make_shared<PlotGeometry>();
  std::optional<fw::Point> key_pointer_position;  // where the pointer was when a key moved the row
  std::optional<ChartBrush> brush;
  bool pointer_hover = false;   // the pointer, not a key, set the active point last
  bool suppress_click = false;  // a release just completed a brush: the click it makes is no point click
};

// Writes the zoom window in force into the state, asking for no new frame.
void store_zoom_range(const fw::Entity<ChartState>& state, ChartZoom zoom, fw::App& app);

// What the regions of one render of the chart receive: the theme, the kept state, the hidden
// list and the zoom window with their setters, the series, the rows, the hover and the props.
struct ChartRenderContext {
  theme::ResolvedTheme theme;
  fw::Entity<ChartState> state;
  std::vector<std::string> hidden;
  std::shared_ptr<Controllable<std::vector<std::string>>> hidden_value;  // the hidden list's setter
  ChartZoom zoom;  // in force: present, end past start, zooming allowed
  bool zoom_allowed = false;  // interactive, zoomable and not bars
  std::shared_ptr<Controllable<ChartZoom>> zoom_value;  // the zoom window's setter
  std::vector<SeriesEntry> entries;
  std::vector<SeriesEntry> visible;
  std::size_t rows = 0;
  fw::FocusHandle focus_handle;
  std::shared_ptr<PlotGeometry> bounds_cell;
  bool hover_shown = false;
  std::size_t hover_row = 0;
  std::optional<std::size_t> hovered_series;  // only while the hover is this chart's own
  ChartHoverCallback hover_handler;  // told of the hovered row (through the sync group when set)
  std::shared_ptr<const CartesianChart> props;
};

// An empty canvas over its parent (the chart's root) that records its laid-out bounds in the
// chart state's cell as it is prepainted, for "Copy as image".
fw::AnyElement bounds_tracking_canvas(fw::Entity<ChartState> state);

// The series measured on the right axis: lines, areas unless stacked, a bar chart's line series;
// never scatter marks.
std::vector<std::string> chart_right_axis_keys(const CartesianChart& chart);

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
std::string format_category_tick_label(const CartesianChart& chart, std::size_t row);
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

// The plot's labels shaped once per thread: the line kept for the same text, font, size and
// colour, else shaped and kept (all are dropped at 4096). A colour that is not opaque is shaped
// each time and not kept.
fw::ShapedLine shape_chart_text(const std::string& text, const fw::Font& font, float size,
                                  fw::Hsla color, fw::Window& window);

}  // namespace vorl::components

#pragma once
// The plot's layout, pure: value extents and the nice (or log) domain, tick labels and margins,
// grid lines, x labels (categories with a stride, or numeric and time ticks), the bar marks and
// the line, area and scatter geometry of every visible series; plus the band hit test. A label
// measurer and shaper keep it free of the window's text system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/text/text_system.h"
#include "ui-library/components/chart/cartesian/series.h"
#include "ui-library/components/chart/cartesian/transition.h"
#include "ui-library/components/chart/data.h"
#include "ui-library/components/chart/reveal.h"

namespace vorl::components {

struct BarMark {
  fw::Bounds rect;
  fw::Corners<float> radii;  // top-left, top-right, bottom-right, bottom-left
  std::size_t index = 0;     // the row
  double value = 0;
  friend bool operator==(const BarMark&, const BarMark&) = default;
};

// How the series are laid out: by the chart's kind, as a waterfall of running totals (bar
// charts), or as candles of the first four series (open, high, low, close).
enum class SeriesLayout : std::uint8_t { Standard = 0, Waterfall = 1, Candlestick = 2 };

// A thin rectangle: a waterfall connector (tag 3) or a candle's wick (1 falling, 0 rising).
struct ThinMark {
  fw::Bounds rect;
  std::uint8_t tag = 3;
  friend bool operator==(const ThinMark&, const ThinMark&) = default;
};

struct PlacedLabel {
  std::string text;
  // The line it was measured by and is painted with; none where the window cannot shape.
  std::optional<fw::ShapedLine> line;
  fw::Point origin;  // top-left of its line box
  float width = 0;
  float opacity = 1;  // below 1 while a tick fades in or out
  // Its own colour, for a window that paints it as plain text; none: the chart's label colour.
  std::optional<fw::Hsla> color;
  friend bool operator==(const PlacedLabel&, const PlacedLabel&) = default;
};

// A line (from = to) or band (to > from) across the plot: of values, or of x values (`on_x`).
struct PlotMark {
  double from = 0, to = 0;
  bool on_x = false;
  std::optional<std::string> label;
  std::optional<fw::Hsla> color;  // resolved; none: the theme's muted mark colours
};

struct MarkRect {
  fw::Bounds rect;
  fw::Hsla color;
  bool filled = false;  // a band
};

// The data extents of a layout. The primary extent is the data's (stacked sums or a waterfall's
// running totals where they apply), widened by the marks across the values, (0, 1) or (1, 10)
// without data, with 0 inside unless the data alone decides, or the fixed domain as given; the
// secondary one is that of the right-axis series (±infinity without any), with 0 inside unless
// the data alone decides. x runs over the zoom when zoomed, else over the data's x extent.
struct DomainExtents {
  bool has_secondary = false;
  double secondary_min = 0, secondary_max = 0;
  double primary_min = 0, primary_max = 1;
  double x_lo = 0, x_hi = 0;
  double x_data_min = 0, x_data_max = 0;
  bool fixed = false;  // `y_domain` was set
};

// Everything the extents read, compared field by field; the data by its (id, revision).
struct DomainCacheKey {
  std::uint64_t data_id = 0, revision = 0;
  std::vector<std::string> keys, line_keys, right_keys;
  ChartKind kind = ChartKind::Bar;
  bool stacked = false, exclude_zero = false, log_scale = false;
  std::optional<std::pair<double, double>> y_domain;
  std::optional<std::string> size_key;
  ChartZoom zoom;
  std::vector<std::pair<double, double>> marks;  // (from, to) of the marks across the values
  SeriesLayout layout = SeriesLayout::Standard;
  std::vector<std::size_t> totals;
};

// Whether two keys are the same, field by field: the flags and words first, then the lists.
bool extent_cache_key_equals(const DomainCacheKey& a, const DomainCacheKey& b);

// The last extents of a chart, kept across layouts so that one with the same data and options
// (a pointer move, a resize) reads no value again. One entry; a miss replaces it.
struct DomainCache {
  std::optional<std::pair<DomainCacheKey, DomainExtents>> entry;
};

// The ticks of one axis and the step their labels are written with.
struct TickSet {
  std::vector<double> values;
  double step = 1;
};

struct PlotInput {
  const ChartData* data = nullptr;
  std::vector<std::string> keys;  // the visible series, in order
  std::vector<std::string> line_keys;  // of a bar chart: drawn as lines over the bars
  std::vector<std::string> right_keys;  // measured on the right value axis
  // The text of a right-axis tick; the compact tick form when unset.
  std::function<std::string(double value, double step)> right_label;
  SeriesLayout layout = SeriesLayout::Standard;
  std::vector<std::size_t> totals;  // waterfall rows drawn as totals from the baseline
  bool stacked = false;
  bool reversed = false;  // categories run from the right
  bool horizontal = false;  // bars run across, categories down the left side
  bool show_grid = true;
  bool show_x_axis = true;
  bool show_y_axis = true;
  float line_width = 2;
  float bar_radius = 4;
  float bar_width_ratio = 0.8f;
  float max_bar_width = 56;  // at least 1
  float font_size = 12;      // of the labels; their line height is 4/3 of it
  std::function<std::string(std::size_t)> x_label;                 // the axis text of a row
  std::function<float(const std::string&)> measure;                // a label's width
  // Shapes a label in the label font, with another weight or colour where given; unset where
  // the window cannot shape.
  std::function<fw::ShapedLine(const std::string&, std::uint16_t weight, std::optional<fw::Hsla> color)> shape;
  fw::Hsla inside_text;  // of a value label inside its bar
  ChartKind kind = ChartKind::Bar;
  ChartCurve curve = ChartCurve::Monotone;
  bool show_points = false;
  bool exclude_zero = false;  // the value domain from the data alone (bars keep 0)
  bool log_scale = false;     // never with `stacked`
  ChartZoom zoom;
  std::optional<std::string> size_key;  // bubble sizes
  std::optional<std::pair<double, double>> y_domain;  // used as it is
  bool time_axis = false;  // x numbers are seconds since 1970 (without a numeric x label)
  // The text of a numeric x tick ticks `step` apart; compact numbers when unset.
  std::function<std::string(double, double)> x_tick_label;
  BlockSummaryCache* summaries = nullptr;  // kept across layouts by the chart
  DomainCache* extents = nullptr;          // kept across layouts by the chart
  SeriesGeometryCache* geometry = nullptr;  // kept across layouts by the chart
  // Kept across layouts by the chart: domains glide while `animate` (the chart revealed and
  // motion allowed), at the instant `now`. `shared_data` is the table `data` points at.
  std::optional<ChartLastLayout>* last_layout = nullptr;
  std::optional<ChartDomainTransition>* transition = nullptr;
  SharedChartData shared_data;
  bool animate = false;
  fw::Instant now{};
  std::vector<PlotMark> marks;
  fw::Hsla mark_line, mark_band;  // colours of marks without their own
  std::optional<std::string> x_title;  // under the x axis
  bool bar_value_labels = false;       // value texts at the bars
  // The text of a value label; the compact tick form when unset.
  std::function<std::string(double value, double step)> value_label;
  // The series' reveal, started by the layout that first has data.
  ChartMotionValue reveal;
};

// A value text at a bar: above (or below, for a negative bar) its end, else inside it.
struct BarValueLabel {
  PlacedLabel label;
  bool inside = false;
};

struct PlotLayout {
  fw::Bounds bounds;
  PlotRect plot;
  double lo = 0, hi = 1;  // the value domain
  double step = 1;        // of the ticks
  std::size_t band_count = 0;
  float line_height = 16;
  std::vector<PlacedLabel> labels;  // value labels (tick order), then x labels
  std::vector<float> grid_y;        // whole pixels
  std::vector<float> grid_y_opacity;  // beside `grid_y` while ticks fade; empty: all opaque
  bool transitioning = false;       // a domain glide runs: another frame is wanted
  std::vector<float> grid_x;        // of horizontal bars
  std::vector<float> grid_x_opacity;  // beside `grid_x` while ticks fade; empty: all opaque
  std::vector<std::vector<BarMark>> bars;  // per visible series found in the data
  // Of the first series: waterfall 0 rise, 1 fall, 2 total; candles 0 rising, 1 falling.
  std::vector<std::uint8_t> bar_tags;
  std::vector<ThinMark> connectors;  // waterfall connectors, candle wicks
  PlotFrame frame;
  std::vector<SeriesGeometry> series;  // lines, areas and scatter marks, per series found
  std::vector<MarkRect> marks;
  std::vector<PlacedLabel> mark_labels;  // of the marks that have one and are in view
  double full_x_min = 0, full_x_max = 0;  // the unzoomed x domain
  std::optional<PlotFrame> right_frame;   // the right axis, when a series is measured on it
  double right_step = 1;
  std::optional<PlacedLabel> x_title;
  std::vector<BarValueLabel> value_labels;
  SharedChartData data;  // the table in between while values morph; none otherwise
};

// The space under the plot: the x labels' line and 8 px, or an edge allowance without axes,
// then the title's line and 4 px.
float plot_bottom_inset(const PlotInput& in, float line_height);

// Where the text of a vertical bar goes: outside its end when it fits in the plot, else inside
// when the bar is tall enough; none when the text is over 10 px wider than the bar.
std::optional<BarValueLabel> place_bar_value_label(std::string text, float text_width, double value,
                                                   const BarMark& bar, const PlotRect& plot,
                                                   float line_height, bool horizontal = false);

// Appends the rectangles and labels of the marks over a laid-out plot, in the marks' order;
// marks out of view are skipped.
void place_reference_marks(const std::vector<PlotMark>& marks, const PlotFrame& f,
                           const PlotInput& in, float line_height, std::vector<MarkRect>& rects,
                           std::vector<PlacedLabel>& labels);

// The value extent over rows [first, end) of the keys: per-sign sums when stacked, else each
// finite value (positive on a log axis; scatter points inside the zoom only).
std::pair<double, double> chart_value_extent(const PlotInput& in, std::size_t first, std::size_t end);
// The waterfall of `values` from row 0: each bar from the running total to the total plus its
// value (a total row from the baseline to its value), at least 1 px long, tagged 0 rise, 1 fall,
// 2 total; a 1 px connector at the previous total joins each bar to the one before.
void build_waterfall(const PlotInput& in, PlotLayout& l);

// Candles over the visible rows where open, high, low and close (the first four series) are all
// finite: a 1 px wick from high to low and a body between open and close, 0.7 of a slot wide
// (1 to 28 px) and at least 1 px tall. None with fewer than four series.
void build_candles(const PlotInput& in, PlotLayout& l);

// Stacked: the least negative sum and the largest positive sum over the rows; else the
// smallest and largest finite value. (+∞, −∞) without any.
std::pair<double, double> bar_value_extent(const ChartData& data,
                                           const std::vector<std::string>& keys, bool stacked);
// The pixel y of a value on the plot: t = (v − lo) / (hi − lo) clamped to ±1000, 0.5 for an
// empty domain.
float value_to_y(double v, double lo, double hi, const PlotRect& plot);
// The centre of band `index` (mirrored when reversed).
float band_center(std::size_t index, std::size_t band_count, const PlotRect& plot, bool reversed);

PlotLayout build_plot_layout(const PlotInput& in, const fw::Bounds& bounds);

// The text of an x tick `step` apart from the next: the application's x text when it gave one;
// else on a time axis the date at the granularity of the data's spacing (not of the ticks); else
// the compact tick form.
std::string format_x_tick_label(const PlotInput& in, double value, double step);
// The text of a primary value tick: the application's value text when it gave one; else the
// compact tick form, whose decimals follow the tick's own size on a logarithmic axis (never a
// stacked one) and the step otherwise.
std::string format_y_tick_label(const PlotInput& in, double value, double step);

// The labels of an index or category x axis, handed out one at a time: the indices `next`,
// `next` + `stride`, ... (`left` of them), each at its place on the frame (mirrored when
// reversed) and only when that lies within [lo, hi]; a label is built only for those.
struct AxisLabelIterator {
  const PlotFrame& frame;
  const ChartData& data;
  const std::function<std::string(std::size_t)>& text;  // the x label of an index
  std::function<PlacedLabel(std::string)> build;
  float lo = 0, hi = 0;
  std::size_t next = 0, left = 0, stride = 1;
};
struct AxisLabelItem {
  float position = 0;
  PlacedLabel label;
};
// The next visible label, none once the indices are spent.
std::optional<AxisLabelItem> next_visible_axis_label(AxisLabelIterator& it);

// The extents over rows [first, end) (the x extent over every row), through `in.extents` when
// set.
DomainExtents compute_domain_extents(const PlotInput& in, std::size_t first, std::size_t end);

// The value axes of a layout in `bounds`: the primary domain and ticks (none when neither grid
// nor value labels show them) and, for a vertical layout with right-axis values, the secondary
// ones, lined up with the primary ticks where they can be.
struct ValueAxisTicks {
  std::pair<double, double> primary{0, 1};
  TickSet primary_ticks;
  std::optional<std::pair<double, double>> secondary;
  TickSet secondary_ticks;
};
ValueAxisTicks value_axis_ticks(const PlotInput& in, const DomainExtents& e,
                                const fw::Bounds& bounds);

// The x scale of a layout in `bounds`: bands for bars, else linear over the x range (a scatter
// chart's widened to nice steps while not zoomed).
ChartXScale x_axis_domain(const PlotInput& in, const DomainExtents& e, const fw::Bounds& bounds);

// The ticks of a linear x axis over [lo, hi] along `axis_length` px, each with its label:
// calendar ticks on a time axis without the application's x text, else nice steps.
std::vector<std::pair<double, std::string>> x_axis_ticks(const PlotInput& in, double lo, double hi,
                                                         float axis_length);

// The point of every series at `row` (stacked areas at their running sum), none where the value
// is missing, not finite or not positive on a log axis. Scatter and bars are measured the same.
std::vector<std::optional<fw::Point>> series_points_at(const PlotInput& in, const PlotFrame& f,
                                                       std::size_t row,
                                                       const std::optional<PlotFrame>& right = {});

// Where the point of the series at position `series` of `keys` and the data row `row` stands in
// the laid-out plot: the outer end of its bar (across the bar's middle), the centre of its
// scatter mark, or its value on a line or area (a stacked area at the top of its band). None
// for a key without a column, a value that is missing, not finite or not positive on a log
// axis, and a bar or mark the layout did not draw.
std::optional<fw::Point> chart_point_anchor(const PlotInput& in, const PlotLayout& l,
                                            std::size_t row, std::size_t series);

// The zoom after a wheel turn of (dx, dy) px over the plot at `pointer_x`: Control zooms by
// e^(−0.0025 dy) about the x under the pointer; a sideways turn, or Shift, pans a zoomed chart;
// a plain turn zooms only with `wheel_zoom`. None when the wheel is not the chart's (it scrolls
// the page).
std::optional<ChartZoom> zoom_after_wheel(fw::Point delta, bool control, bool shift,
                                          float pointer_x, bool wheel_zoom, const PlotLayout& l,
                                          std::size_t rows, const ChartZoom& zoom);

// The zoom a brush from pixel x `a` to `b` over the plot asks for: none (everything) when it
// spans nothing or 99.9 % of the data or more.
ChartZoom zoom_from_brush(float a, float b, const PlotLayout& l);

// The row under the pointer on a linear x scale: the x value at its fraction across the plot,
// then the nearest row. None outside the plot (left and top edges inside).
std::optional<std::size_t> linear_row_at(fw::Point pointer, const PlotFrame& f, const ChartData& data);

// The zoom after a zoom key: "+" or "=" halves the shown range about the active row's x (the
// middle without one), "-" doubles it, "0" shows everything and so does "escape" while zoomed
// without an active row. None when the key is not a zoom key there.
std::optional<ChartZoom> zoom_after_key(std::string_view key, std::optional<std::size_t> row,
                                        const ChartData& data, const PlotLayout& l,
                                        const ChartZoom& zoom);
// The zoom moved by as little as brings row's x into view, its span kept.
ChartZoom zoom_following_row(std::size_t row, const ChartData& data, const PlotLayout& l,
                             const ChartZoom& zoom);

// One bar's width, the gap between the bars of a group and the group's width, for
// `bar_series` bars to a band.
struct BarSlots {
  float width = 0;
  float gap = 0;
  float group = 0;
};
BarSlots bar_slot_layout(const PlotInput& in, const PlotRect& plot, std::size_t band_count,
                         std::size_t bar_series);

// The series (its place among the drawn keys) a pointer over `row` of a bar chart points at: the
// bar's slot in a group of two or more side by side, else the series nearest along the value
// axis, bars counting from their base to their top and line series at their value.
std::optional<std::size_t> bar_hover_series(const PlotInput& in, const PlotLayout& l,
                                            std::size_t row, fw::Point pointer);

// The row under the pointer y of horizontal bars: as `band_at` down the plot.
std::optional<std::size_t> horizontal_band_at(fw::Point pointer, const PlotRect& plot,
                                              std::size_t bands);

// The row under the pointer x: its fraction across the plot (mirrored when reversed), clamped
// to 0..1, in whole bands, the last band taking its right edge. None without bands or outside
// the plot (left and top edges inside, right and bottom outside).
std::optional<std::size_t> band_at(fw::Point pointer, const PlotRect& plot, std::size_t bands,
                                   bool reversed);

}  // namespace vorl::components

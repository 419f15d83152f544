#pragma once
// Line, area and scatter geometry, pure: the indices worth drawing for a zoom, the mapping of x
// and values to pixels, point lists decimated to two points a pixel column (helped by per-block
// minima and maxima of long series), and the paths and marks of each series.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/scene/scene.h"
#include "ui-library/components/chart/cartesian/curves.h"
#include "ui-library/components/chart/data.h"

namespace vorl::components {

enum class ChartKind : std::uint8_t { Line = 0, Area = 1, Bar = 2, Scatter = 3 };

struct PlotRect {
  float left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PlotRect&, const PlotRect&) = default;
};

using ChartZoom = std::optional<std::pair<double, double>>;

// Where x values and values land for one layout.
struct PlotFrame {
  bool band = true;             // a band x scale (bars); else linear over (x_min, x_max)
  std::size_t band_count = 0;
  double x_min = 0, x_max = 0;
  PlotRect plot;
  double lo = 0, hi = 1;        // the value domain
  bool log_scale = false;
  bool reversed = false;        // x mirrored about the plot's centre line
  bool horizontal = false;      // bands run down the plot and values across it
  friend bool operator==(const PlotFrame&, const PlotFrame&) = default;
};

// The pixel x of an x value, and the pixel y of a value (log10 on a log axis, −1e6 standing for
// the log of a value not above 0; t clamped to ±1000; the middle for an empty domain).
float frame_x_position(const PlotFrame& f, double x);
// The x of row `row` on the frame's scale: its band on a band scale, whatever x number it holds,
// else its x value.
double row_x_value(const PlotFrame& f, const ChartData& data, std::size_t row);
float frame_value_position(const PlotFrame& f, double v);

// The half-open index range worth drawing: everything unless zoomed (scatter never narrows),
// else the zoomed rows and one beyond each end.
std::pair<std::size_t, std::size_t> visible_index_range(const ChartData& data, ChartKind kind,
                                                        const ChartZoom& zoom);

// Per block of 64 values from `start`: the smallest and largest finite value with its index, and
// whether the block holds a gap (a value or, with x numbers, an x that is not finite or missing).
struct BlockSummary {
  struct Extreme {
    double value = 0;
    std::uint64_t index = 0;
  };
  std::vector<Extreme> mins, maxs;
  std::vector<bool> gaps;
};
inline constexpr std::size_t kSummaryBlock = 64;
inline constexpr std::size_t kSummaryMinPoints = 16384;

std::shared_ptr<const BlockSummary> build_block_summary(const ChartData& data,
                                                        std::span<const double> values);

// Summaries kept across layouts, keyed by series key and the data's (id, revision).
struct BlockSummaryCache {
  struct Entry {
    std::string key;
    std::uint64_t id = 0, revision = 0;
    std::shared_ptr<const BlockSummary> summary;
  };
  std::vector<Entry> entries;
  std::size_t size() const { return entries.size(); }
};

// The summary of column `key`, built on first use: none below 16,384 points, on a scatter chart,
// on a log axis or without a cache. Entries of other data or revisions go first.
std::shared_ptr<const BlockSummary> block_summary_for(BlockSummaryCache* cache, const ChartData& data,
                                                      ChartKind kind, bool log_scale,
                                                      const std::string& key);

// The values of the column from `start` on (empty when missing or shorter).
std::span<const double> column_from_start(const ChartData& data, const std::string& key);

// One entry of a point list in data space (x value, value); none is a gap.
struct DataPoint {
  double x = 0, v = 0;
};
using DataEntry = std::optional<DataPoint>;

// Appends the extremes of one pixel column: the lowest alone when both values are equal, else
// both, the lowest first when `lowest_first`.
void push_path_segment(std::vector<DataEntry>& list, DataPoint lowest, DataPoint highest,
                       bool lowest_first);

// The pixel points of `values` over [first, end): gaps for missing, non-finite (and on a log
// axis non-positive) values. Decimating keeps each pixel column's lowest and highest point
// (the first occurrence of each), in x order; a non-finite x is a gap too. A band scale gives no
// decimated points.
// `log_chart`: the chart's value axis is logarithmic, so values at or below zero are missing
// on a right axis too, whose own frame is linear.
std::vector<SeriesPoint> series_point_list(const PlotFrame& frame, const ChartData& data,
                                           std::span<const double> values, std::size_t first,
                                           std::size_t end, const BlockSummary* summary,
                                           bool decimate, std::size_t columns,
                                           bool log_chart = false);

struct SeriesGeometry {
  std::vector<fw::Path> strokes;
  std::vector<fw::Path> fills;
  std::vector<fw::Point> points;    // markers
  std::vector<float> point_radii;   // bubbles
  std::vector<std::size_t> indices; // of scatter marks
  bool decimated = false;
};

struct SeriesGeometryInput {
  const ChartData* data = nullptr;
  std::vector<std::string> keys;  // visible series naming a column, in order
  ChartKind kind = ChartKind::Line;
  bool stacked = false;
  ChartCurve curve = ChartCurve::Monotone;
  float line_width = 2;
  bool show_points = false;
  ChartZoom zoom;
  std::optional<std::string> size_key;
  BlockSummaryCache* summaries = nullptr;
  std::vector<std::string> right_keys;   // measured on the right axis
  std::optional<PlotFrame> right_frame;  // its domain (never logarithmic)
};

// Strokes, fills and markers of lines and areas, or marks of a scatter chart, one geometry per
// key. Built left to right; a reversed frame mirrors the result.
std::vector<SeriesGeometry> build_series_geometry(const SeriesGeometryInput& in,
                                                  const PlotFrame& frame);

// The last series geometry of a chart, kept so that a layout with the same data, options and
// frame (a pointer move, a repaint) builds no path again. One entry; a miss replaces it.
struct SeriesGeometryCache {
  struct Key {
    std::uint64_t data_id = 0, revision = 0;
    std::vector<std::string> keys, right_keys;
    ChartKind kind = ChartKind::Line;
    bool stacked = false;
    ChartCurve curve = ChartCurve::Monotone;
    float line_width = 2;
    bool show_points = false;
    ChartZoom zoom;
    std::optional<std::string> size_key;
    std::optional<PlotFrame> right_frame;
    PlotFrame frame;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<std::pair<Key, std::vector<SeriesGeometry>>> entry;
};

// `build_series_geometry` through `cache` when there is one.
std::vector<SeriesGeometry> cached_series_geometry(const SeriesGeometryInput& in,
                                                   const PlotFrame& frame,
                                                   SeriesGeometryCache* cache);

// The frame a series is measured in: the right axis's for a right-axis key, else `frame`.
const PlotFrame& frame_for_key(const SeriesGeometryInput& in, const PlotFrame& frame,
                               const std::string& key);

// A line drawn over bars: every row on the band scale, stroked with `curve`, with its points as
// markers when asked.
SeriesGeometry combo_line_geometry(const PlotFrame& frame, const ChartData& data,
                                   std::span<const double> values, ChartCurve curve, float width,
                                   bool markers, bool log_chart = false);

// The row whose x is nearest `v` on a linear x scale: numbers by bisection (ties to the earlier
// row, a value left of the first x giving row 0), else the rounded index; none without rows.
std::optional<std::size_t> nearest_x_index(const ChartData& data, double v);

// Appends the run's curve to `b`, whose sub-path stands at the run's first point (forwards) or
// its last (backwards); fewer than two points add nothing.
void append_series_curve(fw::PathBuilder& b, const std::vector<fw::Point>& run, ChartCurve curve,
                         bool backwards);
// The strokes of a series' line, `width` wide: every run of two or more points in pieces of at
// most 4,000 points sharing their ends; a piece that fails to build is left out.
std::vector<fw::Path> series_line_paths(const std::vector<SeriesPoint>& points, ChartCurve curve,
                                        float width);

// The scatter mark nearest the pointer (distance less its radius, below 16 px; the first of equal
// ones): (series, row).
std::optional<std::pair<std::size_t, std::size_t>> nearest_scatter_mark(
    const std::vector<SeriesGeometry>& series, fw::Point pointer);

}  // namespace vorl::components

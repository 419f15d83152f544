#pragma once
// The bar plot's layout, pure: value extents and the nice domain, tick labels and margins, grid
// lines, x labels with their stride, and the bar marks of every visible series; plus the band
// hit test. A label measurer keeps it free of the text system.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/geometry/geometry.h"
#include "ui-library/components/chart/data.h"

namespace vorl::components {

struct PlotRect {
  float left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PlotRect&, const PlotRect&) = default;
};

struct BarMark {
  fw::Bounds rect;
  fw::Corners<float> radii;  // top-left, top-right, bottom-right, bottom-left
  std::size_t index = 0;     // the row
  double value = 0;
  friend bool operator==(const BarMark&, const BarMark&) = default;
};

struct PlacedLabel {
  std::string text;
  fw::Point origin;  // top-left of its line box
  float width = 0;
  friend bool operator==(const PlacedLabel&, const PlacedLabel&) = default;
};

struct BarPlotInput {
  const ChartData* data = nullptr;
  std::vector<std::string> keys;  // the visible series, in order
  bool stacked = false;
  bool reversed = false;  // categories run from the right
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
};

struct BarPlotLayout {
  fw::Bounds bounds;
  PlotRect plot;
  double lo = 0, hi = 1;  // the value domain
  double step = 1;        // of the ticks
  std::size_t band_count = 0;
  float line_height = 16;
  std::vector<PlacedLabel> labels;  // value labels (tick order), then x labels
  std::vector<float> grid_y;        // whole pixels
  std::vector<std::vector<BarMark>> bars;  // per visible series found in the data
};

// Stacked: the least negative sum and the largest positive sum over the rows; else the
// smallest and largest finite value. (+∞, −∞) without any.
std::pair<double, double> bar_value_extent(const ChartData& data,
                                           const std::vector<std::string>& keys, bool stacked);
// The pixel y of a value on the plot: t = (v − lo) / (hi − lo) clamped to ±1000, 0.5 for an
// empty domain.
float value_to_y(double v, double lo, double hi, const PlotRect& plot);
// The centre of band `index` (mirrored when reversed).
float band_center(std::size_t index, std::size_t band_count, const PlotRect& plot, bool reversed);

BarPlotLayout build_bar_plot_layout(const BarPlotInput& in, const fw::Bounds& bounds);

// The row under the pointer x: its fraction across the plot (mirrored when reversed), clamped
// to 0..1, in whole bands, the last band taking its right edge. None without bands or outside
// the plot (left and top edges inside, right and bottom outside).
std::optional<std::size_t> band_at(fw::Point pointer, const PlotRect& plot, std::size_t bands,
                                   bool reversed);

}  // namespace vorl::components

#include "ui-library/components/chart/cartesian/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorl::components {
namespace {

constexpr double kPlotNan = std::numeric_limits<double>::quiet_NaN();

// Labels 6 px a character, as a fixed-advance font would give at 12 px.
BarPlotInput input_over(const ChartData& d, std::vector<std::string> keys) {
  BarPlotInput in;
  in.data = &d;
  in.keys = std::move(keys);
  in.x_label = [](std::size_t r) { return std::to_string(r); };
  in.measure = [](const std::string& s) { return 6.0f * static_cast<float>(s.size()); };
  return in;
}

TEST(BarPlotGeometry, GroupedSlots) {
  ChartData d;
  d.set_column("a", {10});
  d.set_column("b", {20});
  d.set_column("c", {30});
  BarPlotInput in = input_over(d, {"a", "b", "c"});
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const BarPlotLayout l = build_bar_plot_layout(in, fw::Bounds{{0, 0}, {100, 300}});
  ASSERT_EQ(l.bars.size(), 3u);
  // Band 100 at ratio 0.8 and 3 series: gap 4, width 24, the group 80 wide from 10.
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.origin.x, 10);
  EXPECT_FLOAT_EQ(l.bars[1][0].rect.origin.x, 38);
  EXPECT_FLOAT_EQ(l.bars[2][0].rect.origin.x, 66);
  EXPECT_FLOAT_EQ(l.bars[1][0].rect.size.width, 24);
  // Positive bars round their top corners; the domain (0, 30) puts c's top at the plot top.
  EXPECT_EQ(l.bars[2][0].radii, (fw::Corners<float>{4, 4, 0, 0}));
  EXPECT_FLOAT_EQ(l.bars[2][0].rect.origin.y, 0);
  EXPECT_FLOAT_EQ(l.bars[2][0].rect.size.height, 300);
}

TEST(BarPlotGeometry, StackedOnlyTheOutermostSegmentIsRounded) {
  ChartData d;
  d.set_column("a", {3, 0, 5});
  d.set_column("b", {4, -2, kPlotNan});
  BarPlotInput in = input_over(d, {"a", "b", "missing"});
  in.stacked = true;
  in.show_x_axis = in.show_y_axis = false;
  const BarPlotLayout l = build_bar_plot_layout(in, fw::Bounds{{0, 0}, {300, 100}});
  EXPECT_EQ(bar_value_extent(d, {"a", "b"}, true), (std::pair<double, double>{-2, 7}));
  ASSERT_EQ(l.bars.size(), 2u);  // the key without a column draws nothing
  ASSERT_EQ(l.bars[0].size(), 2u);  // a zero value draws no bar
  EXPECT_EQ(l.bars[0][0].radii, (fw::Corners<float>{0, 0, 0, 0}));
  EXPECT_EQ(l.bars[1][0].radii.top_left, 4);
  // The only negative segment rounds its bottom corners.
  EXPECT_EQ(l.bars[1][1].radii, (fw::Corners<float>{0, 0, 4, 4}));
  // a's bar of row 2 is the top of its stack.
  EXPECT_EQ(l.bars[0][1].radii.top_right, 4);
  // Stacked bars take min(group, max width): one 56 px bar per 100 px band.
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.size.width, 56);
  EXPECT_FLOAT_EQ(l.bars[1][0].rect.origin.y + l.bars[1][0].rect.size.height, l.bars[0][0].rect.origin.y);
}

TEST(BarPlotGeometry, RatioOfOneLeavesOnePixelPerBand) {
  ChartData d;
  d.set_column("a", {1, 2});
  d.set_column("b", {1, 2});
  BarPlotInput in = input_over(d, {"a", "b"});
  in.bar_width_ratio = 1;
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const BarPlotLayout l = build_bar_plot_layout(in, fw::Bounds{{0, 0}, {200, 100}});
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.size.width, 49.5f);
  EXPECT_FLOAT_EQ(l.bars[1][0].rect.origin.x, l.bars[0][0].rect.origin.x + 49.5f);
}

TEST(BarPlotLayoutMargins, DefaultChartAndReversedLabels) {
  ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed"});
  d.set_column("v", {40, 100, 70});
  BarPlotInput in = input_over(d, {"v"});
  in.x_label = [&](std::size_t r) { return d.categories[r]; };
  const BarPlotLayout l = build_bar_plot_layout(in, fw::Bounds{{0, 0}, {600, 300}});
  // Ticks 0..100 by 20 (c = 7): the widest label "100" is 18 px.
  EXPECT_EQ(l.lo, 0);
  EXPECT_EQ(l.hi, 100);
  EXPECT_FLOAT_EQ(l.plot.left, 8 + 18);
  EXPECT_FLOAT_EQ(l.plot.top, 8);
  EXPECT_FLOAT_EQ(l.plot.width, 600 - 4 - 26);
  EXPECT_FLOAT_EQ(l.plot.height, 300 - 8 - (16 + 8));
  ASSERT_GE(l.labels.size(), 9u);
  EXPECT_EQ(l.labels[0].text, "0");
  EXPECT_FLOAT_EQ(l.labels[0].origin.x, l.plot.left - 8 - 6);
  EXPECT_FLOAT_EQ(l.labels[0].origin.y, l.plot.top + l.plot.height - 8);
  EXPECT_EQ(l.labels.back().text, "Wed");
  EXPECT_EQ(l.grid_y.size(), 6u);
  in.reversed = true;
  const BarPlotLayout r = build_bar_plot_layout(in, fw::Bounds{{0, 0}, {600, 300}});
  EXPECT_FLOAT_EQ(r.plot.left, 4);
  EXPECT_FLOAT_EQ(r.labels[0].origin.x, r.plot.left + r.plot.width + 8);
  // The first category stands on the right.
  EXPECT_GT(r.bars[0][0].rect.origin.x, r.bars[0][2].rect.origin.x);
  EXPECT_FLOAT_EQ(band_center(0, 4, PlotRect{0, 0, 400, 10}, true), 350);
  EXPECT_FLOAT_EQ(band_center(3, 4, PlotRect{0, 0, 400, 10}, true), 50);
}

TEST(BarPlotLayoutMargins, LabelStrideAndClamping) {
  ChartData d;
  d.set_column("v", std::vector<double>(1000, 1));
  BarPlotInput in = input_over(d, {"v"});
  in.show_y_axis = false;
  in.x_label = [](std::size_t) { return std::string("0123456"); };  // 42 px
  // A 504 px canvas leaves a 500 px plot: 0.5 px a point, 54 px needed: stride 108.
  const BarPlotLayout l = build_bar_plot_layout(in, fw::Bounds{{0, 0}, {504, 200}});
  ASSERT_FALSE(l.labels.empty());
  EXPECT_EQ(l.labels.size(), 10u);  // 0, 108, …, 972
  // A label wider than the chart sits at the canvas's left edge.
  ChartData one;
  one.set_column("v", {1});
  BarPlotInput narrow = input_over(one, {"v"});
  narrow.show_y_axis = false;
  narrow.x_label = [](std::size_t) { return std::string(10, 'x'); };
  const BarPlotLayout n = build_bar_plot_layout(narrow, fw::Bounds{{20, 0}, {50, 100}});
  ASSERT_EQ(n.labels.size(), 1u);
  EXPECT_FLOAT_EQ(n.labels[0].origin.x, 20);
}

TEST(BarPlotHitTest, BandsAndEdges) {
  const PlotRect p{10, 20, 100, 50};
  EXPECT_EQ(band_at({10, 20}, p, 5, false), 0u);
  EXPECT_EQ(band_at({109.9f, 40}, p, 5, false), 4u);
  EXPECT_EQ(band_at({110, 40}, p, 5, false), std::nullopt);
  EXPECT_EQ(band_at({50, 70}, p, 5, false), std::nullopt);
  EXPECT_EQ(band_at({9.9f, 40}, p, 5, false), std::nullopt);
  EXPECT_EQ(band_at({15, 40}, p, 5, true), 4u);
  EXPECT_EQ(band_at({15, 40}, p, 0, false), std::nullopt);
}

}  // namespace
}  // namespace vorl::components

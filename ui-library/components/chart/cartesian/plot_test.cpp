#include "ui-library/components/chart/cartesian/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace vorl::components {
namespace {

constexpr double kPlotNan = std::numeric_limits<double>::quiet_NaN();

// Labels 6 px a character, as a fixed-advance font would give at 12 px.
PlotInput input_over(const ChartData& d, std::vector<std::string> keys) {
  PlotInput in;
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
  PlotInput in = input_over(d, {"a", "b", "c"});
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {100, 300}});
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

TEST(ChartValueAxis, LogTicksWriteTheirOwnDecimalsAndBothLayoutsShareTheDomain) {
  ChartData d;
  d.set_column("a", {0.01, 0.2, 1});
  PlotInput in = input_over(d, {"a"});
  in.kind = ChartKind::Line;
  in.log_scale = true;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {400, 300}});
  std::vector<std::string> texts;
  for (const PlacedLabel& lab : l.labels) texts.push_back(lab.text);
  // With the axis' step (0.2) every tick below 0.1 would read "0".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0.01"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0.02"), texts.end());

  // Horizontal bars: a mark across the values widens the domain, and without axes the plot
  // keeps the markers' room.
  ChartData b;
  b.set_column("v", {4, 6});
  PlotInput h = input_over(b, {"v"});
  h.horizontal = true;
  h.marks.push_back(PlotMark{0, 40, false, std::nullopt, std::nullopt});
  EXPECT_EQ(build_plot_layout(h, fw::Bounds{{0, 0}, {400, 300}}).hi, 40);
  h.bar_value_labels = true;
  const PlotLayout labelled = build_plot_layout(h, fw::Bounds{{0, 0}, {400, 300}});
  ASSERT_EQ(labelled.value_labels.size(), 2u);
  EXPECT_EQ(labelled.value_labels[1].label.origin.x, labelled.bars[0][1].rect.right() + 4);
  h.bar_value_labels = false;
  h.show_x_axis = h.show_y_axis = false;
  h.show_points = true;
  h.line_width = 2;
  EXPECT_FLOAT_EQ(build_plot_layout(h, fw::Bounds{{0, 0}, {400, 300}}).plot.top, 4);
}

// The application's value formatter writes the value-axis ticks and the bar value labels,
// both on vertical and on horizontal bars.
TEST(ChartTickTexts, EachAxisTakesItsFormatterElseItsOwnForm) {
  ChartData days = ChartData::with_numbers({1709596800, 1709683200, 1709769600});
  days.set_column("a", {1, 2, 3});
  PlotInput in = input_over(days, {"a"});
  // y: decimals from the step, on a logarithmic axis from the tick itself, but a stacked axis
  // is never logarithmic.
  struct YCase {
    bool log, stacked;
    double value, step;
    const char* want;
  };
  const YCase ys[] = {{false, false, 0.01, 0.5, "0"},    {true, false, 0.01, 0.5, "0.01"},
                      {true, true, 0.01, 0.5, "0"},      {false, false, 25000, 5000, "25k"},
                      {false, false, 1500000, 500000, "1.5M"}, {false, false, -0.0, 1, "0"}};
  for (const YCase& c : ys) {
    in.log_scale = c.log;
    in.stacked = c.stacked;
    EXPECT_EQ(format_y_tick_label(in, c.value, c.step), c.want) << c.value << " " << c.log;
  }
  // x: the compact form, or on a time axis the date at the data's daily spacing whatever the
  // ticks' step.
  EXPECT_EQ(format_x_tick_label(in, 0.25, 0.05), "0.25");
  in.time_axis = true;
  EXPECT_EQ(format_x_tick_label(in, 1709596800, 3600), "Mar 5, 2024");
  // A formatter writes every tick of its axis, the empty text too.
  in.x_tick_label = [](double, double) { return std::string(); };
  in.value_label = [](double v, double) { return "v" + std::to_string(static_cast<int>(v)); };
  in.log_scale = true;
  EXPECT_EQ(format_x_tick_label(in, 1709596800, 3600), "");
  EXPECT_EQ(format_y_tick_label(in, 10, 5), "v10");
}

TEST(ChartValueAxis, ValueFormatterWritesTicksAndBarLabels) {
  ChartData d;
  d.set_column("a", {4, 6});
  for (const bool horizontal : {false, true}) {
    PlotInput in = input_over(d, {"a"});
    in.show_x_axis = false;
    in.horizontal = horizontal;
    in.bar_value_labels = true;
    in.value_label = [](double v, double) { return "<" + std::to_string(static_cast<int>(v)) + ">"; };
    const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {400, 300}});
    ASSERT_FALSE(l.labels.empty()) << horizontal;
    for (const PlacedLabel& lab : l.labels) EXPECT_EQ(lab.text.front(), '<') << lab.text;
    ASSERT_EQ(l.value_labels.size(), 2u) << horizontal;
    EXPECT_EQ(l.value_labels[0].label.text, "<4>");
  }
  // On a logarithmic axis a bar's value label takes the decimals of its own size.
  ChartData small;
  small.set_column("a", {0.02, 1});
  PlotInput log = input_over(small, {"a"});
  log.log_scale = true;
  log.bar_value_labels = true;
  const PlotLayout l = build_plot_layout(log, fw::Bounds{{0, 0}, {400, 300}});
  ASSERT_FALSE(l.value_labels.empty());
  EXPECT_EQ(l.value_labels[0].label.text, "0.02");
}

TEST(BarPlotGeometry, StackedOnlyTheOutermostSegmentIsRounded) {
  ChartData d;
  d.set_column("a", {3, 0, 5});
  d.set_column("b", {4, -2, kPlotNan});
  PlotInput in = input_over(d, {"a", "b", "missing"});
  in.stacked = true;
  in.show_x_axis = in.show_y_axis = false;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 100}});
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

// What widens the value axes: only the drawn series (a hidden right-axis series leaves no right
// axis), a waterfall's totals and its other columns, and long columns read by blocks give the
// same extent as read value by value.
TEST(ChartValueExtents, DrawnColumnsWaterfallAndBlocks) {
  ChartData d;
  d.set_column("a", {1, 2, 3});
  d.set_column("b", {-40, 500, 7});
  PlotInput lines = input_over(d, {"a"});
  lines.kind = ChartKind::Line;
  lines.right_keys = {"b"};  // b is hidden: not among the keys
  const PlotLayout hidden = build_plot_layout(lines, fw::Bounds{{0, 0}, {400, 200}});
  EXPECT_FALSE(hidden.right_frame);
  EXPECT_FLOAT_EQ(hidden.plot.left + hidden.plot.width, 400 - 4);
  lines.keys = {"a", "b"};
  const PlotLayout shown = build_plot_layout(lines, fw::Bounds{{0, 0}, {400, 200}});
  ASSERT_TRUE(shown.right_frame);
  EXPECT_EQ(shown.hi, 3);

  // On a logarithmic chart a right-axis value at or below zero is missing there too: it neither
  // widens the right axis nor joins its line.
  ChartData lg;
  lg.set_column("a", {1, 10, 100, 10, 1});
  lg.set_column("b", {5, 6, -3, 7, 8});
  PlotInput log_in = input_over(lg, {"a", "b"});
  log_in.kind = ChartKind::Line;
  log_in.log_scale = true;
  log_in.curve = ChartCurve::Linear;
  log_in.right_keys = {"b"};
  log_in.exclude_zero = true;
  const PlotLayout logged = build_plot_layout(log_in, fw::Bounds{{0, 0}, {400, 200}});
  ASSERT_TRUE(logged.right_frame);
  EXPECT_GE(logged.right_frame->lo, 0);
  ASSERT_EQ(logged.series.size(), 2u);
  EXPECT_EQ(logged.series[1].strokes.size(), 2u);  // 5, 6 | gap | 7, 8

  // Waterfall of a: totals 1, 3, 6; column b is scanned on its own.
  PlotInput fall = input_over(d, {"a", "b"});
  fall.layout = SeriesLayout::Waterfall;
  EXPECT_EQ(chart_value_extent(fall, 0, 3), (std::pair<double, double>{-40, 500}));
  fall.keys = {"a"};
  EXPECT_EQ(chart_value_extent(fall, 0, 3), (std::pair<double, double>{1, 6}));

  // 20,000 values with the extremes inside whole blocks and in the partial ones at the ends.
  ChartData big;
  std::vector<double> v(20000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(static_cast<double>(i) * 0.01);
  v[70] = -9;     // partial block at the start of [65, 19990)
  v[9000] = 12;   // a whole block
  v[19980] = 15;  // partial block at the end
  v[19995] = 99;  // past the range
  v[100] = kPlotNan;
  big.set_column("s", v);
  BlockSummaryCache summaries;
  PlotInput with = input_over(big, {"s"});
  with.kind = ChartKind::Line;
  with.summaries = &summaries;
  PlotInput without = with;
  without.summaries = nullptr;
  EXPECT_EQ(chart_value_extent(with, 65, 19990), chart_value_extent(without, 65, 19990));
  EXPECT_EQ(chart_value_extent(with, 65, 19990), (std::pair<double, double>{-9, 15}));
  EXPECT_EQ(summaries.size(), 1u);
}

// The primary extent before rounding: 0 inside unless the data alone decides (bars keep it),
// defaults without data, stacks by sign, marks across the values, and a fixed domain as given.
TEST(ChartValueExtents, ThePrimaryExtentBeforeRounding) {
  ChartData d;
  d.set_column("v", {5, 7, 6});
  d.set_column("gaps", {NAN, NAN, NAN});
  d.set_column("up", {3, 0, 0});
  d.set_column("down", {-2, 0, 0});
  d.set_column("up2", {4, 0, 0});
  d.set_column("down2", {-1, 0, 0});
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    ChartKind kind;
    std::function<void(PlotInput&)> set;
    std::pair<double, double> want;
  };
  const Case cases[] = {
      {"with zero", {"v"}, ChartKind::Line, nullptr, {0, 7}},
      {"data alone", {"v"}, ChartKind::Line, [](PlotInput& in) { in.exclude_zero = true; }, {5, 7}},
      {"bars keep zero", {"v"}, ChartKind::Bar, [](PlotInput& in) { in.exclude_zero = true; },
       {0, 7}},
      {"no data", {"gaps"}, ChartKind::Line, nullptr, {0, 1}},
      {"no data on a log axis", {"gaps"}, ChartKind::Line,
       [](PlotInput& in) { in.log_scale = true; }, {1, 10}},
      {"stacks by sign", {"up", "down", "up2", "down2"}, ChartKind::Bar,
       [](PlotInput& in) { in.stacked = true; }, {-3, 7}},
      // A line mark stands at its `from`, whatever its `to` says.
      {"a line mark", {"v"}, ChartKind::Line,
       [](PlotInput& in) { in.marks.push_back(PlotMark{50, 0, false, {}, {}}); }, {0, 50}},
      {"a band", {"v"}, ChartKind::Line,
       [](PlotInput& in) { in.marks.push_back(PlotMark{-4, 9, false, {}, {}}); }, {-4, 9}},
      {"a mark across x", {"v"}, ChartKind::Line,
       [](PlotInput& in) { in.marks.push_back(PlotMark{-40, 90, true, {}, {}}); }, {0, 7}},
      {"fixed", {"v"}, ChartKind::Line, [](PlotInput& in) { in.y_domain = std::pair{2.0, 3.0}; },
       {2, 3}},
  };
  for (const Case& c : cases) {
    PlotInput in = input_over(d, c.keys);
    in.kind = c.kind;
    if (c.set) c.set(in);
    const DomainExtents e = compute_domain_extents(in, 0, d.rows());
    EXPECT_EQ(std::pair(e.primary_min, e.primary_max), c.want) << c.name;
    EXPECT_EQ(e.fixed, in.y_domain.has_value()) << c.name;
    EXPECT_FALSE(e.has_secondary) << c.name;
  }
}

TEST(BarPlotGeometry, RatioOfOneLeavesOnePixelPerBand) {
  ChartData d;
  d.set_column("a", {1, 2});
  d.set_column("b", {1, 2});
  PlotInput in = input_over(d, {"a", "b"});
  in.bar_width_ratio = 1;
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {200, 100}});
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.size.width, 49.5f);
  EXPECT_FLOAT_EQ(l.bars[1][0].rect.origin.x, l.bars[0][0].rect.origin.x + 49.5f);
}

TEST(PlotLayoutMargins, DefaultChartAndReversedLabels) {
  ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed"});
  d.set_column("v", {40, 100, 70});
  PlotInput in = input_over(d, {"v"});
  in.x_label = [&](std::size_t r) { return d.categories[r]; };
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {600, 300}});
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
  const PlotLayout r = build_plot_layout(in, fw::Bounds{{0, 0}, {600, 300}});
  EXPECT_FLOAT_EQ(r.plot.left, 4);
  EXPECT_FLOAT_EQ(r.labels[0].origin.x, r.plot.left + r.plot.width + 8);
  // The first category stands on the right.
  EXPECT_GT(r.bars[0][0].rect.origin.x, r.bars[0][2].rect.origin.x);
  EXPECT_FLOAT_EQ(band_center(0, 4, PlotRect{0, 0, 400, 10}, true), 350);
  EXPECT_FLOAT_EQ(band_center(3, 4, PlotRect{0, 0, 400, 10}, true), 50);
}

// The primary axis' labels come first, then the right axis' ones, then the x labels; while the
// domain glides, a tick label faded to nothing is left out but its grid line is kept.
TEST(PlotLayoutMargins, LabelOrderAndFadedTicks) {
  ChartData d;
  d.set_column("a", {10, 20, 50});
  d.set_column("b", {1, 2, 3});
  PlotInput in = input_over(d, {"a", "b"});
  in.kind = ChartKind::Line;
  in.right_keys = {"b"};
  in.value_label = [](double v, double) { return "L" + std::to_string(static_cast<int>(v)); };
  in.right_label = [](double v, double) { return "R" + std::to_string(static_cast<int>(v)); };
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {400, 200}});
  std::string kinds;
  for (const PlacedLabel& lab : l.labels) kinds += lab.text[0] == 'L' ? 'L' : lab.text[0] == 'R' ? 'R' : 'x';
  ASSERT_NE(kinds.find('R'), std::string::npos);
  ASSERT_NE(kinds.find('x'), std::string::npos);
  const auto last = [&](char c) { return kinds.find_last_of(c); };
  const auto first = [&](char c) { return kinds.find_first_of(c); };
  EXPECT_LT(last('L'), first('R')) << kinds;
  EXPECT_LT(last('R'), first('x')) << kinds;
  // Without the value axes' labels neither axis is labelled; the right one keeps its domain.
  in.show_y_axis = false;
  const PlotLayout bare = build_plot_layout(in, fw::Bounds{{0, 0}, {400, 200}});
  for (const PlacedLabel& lab : bare.labels) EXPECT_TRUE(lab.text[0] != 'L' && lab.text[0] != 'R') << lab.text;
  EXPECT_TRUE(bare.right_frame);
  EXPECT_FLOAT_EQ(bare.plot.left + bare.plot.width, 400 - 4);
  in.show_y_axis = true;

  // A glide from (0, 100) to (0, 10) at its first instant: the new ticks have no opacity yet.
  ChartData big;
  big.set_column("a", {100});
  ChartData small;
  small.set_column("a", {10});
  std::optional<ChartLastLayout> last_layout;
  std::optional<ChartDomainTransition> transition;
  const auto layout = [&](const ChartData& t, fw::Instant at) {
    PlotInput g = input_over(t, {"a"});
    g.kind = ChartKind::Line;
    g.show_x_axis = false;
    g.value_label = [](double v, double) { return std::to_string(static_cast<int>(v)); };
    g.last_layout = &last_layout;
    g.transition = &transition;
    g.shared_data = std::make_shared<const ChartData>(t);
    g.data = g.shared_data.get();
    g.animate = true;
    g.now = at;
    return build_plot_layout(g, fw::Bounds{{0, 0}, {400, 200}});
  };
  const fw::Instant t0 = fw::Instant{} + std::chrono::seconds(5);
  const std::size_t before = layout(big, t0).labels.size();
  const PlotLayout glide = layout(small, t0);
  ASSERT_TRUE(glide.transitioning);
  for (const PlacedLabel& lab : glide.labels) EXPECT_GT(lab.opacity, 0.01f) << lab.text;
  EXPECT_LE(glide.labels.size(), before);
  EXPECT_GT(glide.grid_y.size(), glide.labels.size());
  // Only the shown new label "0" sets the margin: neither "10", not yet faded in, nor the
  // leaving "100".
  EXPECT_FLOAT_EQ(glide.plot.left, 8 + 6);
  const PlotLayout later = layout(small, t0 + std::chrono::milliseconds(100));
  ASSERT_TRUE(later.transitioning);
  EXPECT_FLOAT_EQ(later.plot.left, 8 + 12);
}

// Horizontal bars glide as upright ones do: half-way through a morph from (100, 50) to (10, 5)
// the domain and the bars stand half-way, and the grid's lines fade with their ticks.
TEST(PlotLayoutMargins, HorizontalBarsGlide) {
  ChartData before;
  before.set_column("a", {100, 50});
  ChartData after;
  after.set_column("a", {10, 5});
  std::optional<ChartLastLayout> last_layout;
  std::optional<ChartDomainTransition> transition;
  const auto layout = [&](const ChartData& t, fw::Instant at) {
    PlotInput g = input_over(t, {"a"});
    g.horizontal = true;
    g.last_layout = &last_layout;
    g.transition = &transition;
    g.shared_data = std::make_shared<const ChartData>(t);
    g.data = g.shared_data.get();
    g.animate = true;
    g.now = at;
    return build_plot_layout(g, fw::Bounds{{0, 0}, {400, 200}});
  };
  const fw::Instant t0 = fw::Instant{} + std::chrono::seconds(5);
  const PlotLayout first = layout(before, t0);
  EXPECT_FALSE(first.transitioning);
  EXPECT_EQ(first.hi, 100);
  layout(after, t0);
  const PlotLayout mid = layout(after, t0 + std::chrono::milliseconds(325));
  ASSERT_TRUE(mid.transitioning);
  EXPECT_DOUBLE_EQ(mid.hi, 55);
  ASSERT_EQ(mid.bars.size(), 1u);
  ASSERT_EQ(mid.bars[0].size(), 2u);
  EXPECT_NEAR(mid.bars[0][0].rect.size.width, mid.plot.width, 0.01);
  EXPECT_EQ(mid.grid_x_opacity.size(), mid.grid_x.size());
  EXPECT_GT(mid.grid_x.size(), first.grid_x.size());
  const PlotLayout end = layout(after, t0 + std::chrono::milliseconds(700));
  EXPECT_FALSE(end.transitioning);
  EXPECT_EQ(end.hi, 10);
  EXPECT_TRUE(end.grid_x_opacity.empty());
}

TEST(PlotLayoutMargins, LabelStrideAndClamping) {
  ChartData d;
  d.set_column("v", std::vector<double>(1000, 1));
  PlotInput in = input_over(d, {"v"});
  in.show_y_axis = false;
  in.x_label = [](std::size_t) { return std::string("0123456"); };  // 42 px
  // A 504 px canvas leaves a 500 px plot: 0.5 px a point, 54 px needed: stride 108.
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {504, 200}});
  ASSERT_FALSE(l.labels.empty());
  EXPECT_EQ(l.labels.size(), 10u);  // 0, 108, …, 972
  // A label wider than the chart sits at the canvas's left edge.
  ChartData one;
  one.set_column("v", {1});
  PlotInput narrow = input_over(one, {"v"});
  narrow.show_y_axis = false;
  narrow.x_label = [](std::size_t) { return std::string(10, 'x'); };
  const PlotLayout n = build_plot_layout(narrow, fw::Bounds{{20, 0}, {50, 100}});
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

TEST(BarPlotHitTest, TheSeriesUnderThePointer) {
  // Grouped bars: the slot under the pointer, however high; bars 38 wide from x 10 and 52.
  ChartData g;
  g.set_column("a", {10});
  g.set_column("b", {100});
  PlotInput gin = input_over(g, {"a", "b"});
  gin.show_x_axis = gin.show_y_axis = false;
  gin.line_width = 0;
  const PlotLayout gl = build_plot_layout(gin, fw::Bounds{{0, 0}, {100, 100}});
  ASSERT_EQ(gl.bars[0][0].rect.origin.x, 10);
  const float top_b = frame_value_position(gl.frame, 100);
  EXPECT_EQ(bar_hover_series(gin, gl, 0, {20, top_b + 1}), 0u) << "above a, beside b's top";
  EXPECT_EQ(bar_hover_series(gin, gl, 0, {60, 99}), 1u);
  EXPECT_EQ(bar_hover_series(gin, gl, 0, {50, 50}), 0u) << "the gap belongs to the slot before";

  // One bar series and a line: the nearest along the value axis, a bar from its base to its top.
  ChartData c;
  c.set_column("a", {10});
  c.set_column("l", {60});
  PlotInput cin = input_over(c, {"a", "l"});
  cin.line_keys = {"l"};
  cin.show_x_axis = cin.show_y_axis = false;
  cin.line_width = 0;
  const PlotLayout cl = build_plot_layout(cin, fw::Bounds{{0, 0}, {100, 100}});
  EXPECT_EQ(bar_hover_series(cin, cl, 0, {50, frame_value_position(cl.frame, 55)}), 1u);
  EXPECT_EQ(bar_hover_series(cin, cl, 0, {50, frame_value_position(cl.frame, 5)}), 0u);
  EXPECT_EQ(bar_hover_series(cin, cl, 0, {50, frame_value_position(cl.frame, 30)}), 0u)
      << "nearer the bar's top than the line";

  // Stacked: each bar from its own running total.
  ChartData s;
  s.set_column("a", {10});
  s.set_column("b", {-20});
  s.set_column("c", {30});
  PlotInput sin = input_over(s, {"a", "b", "c"});
  sin.stacked = true;
  sin.show_x_axis = sin.show_y_axis = false;
  sin.line_width = 0;
  const PlotLayout sl = build_plot_layout(sin, fw::Bounds{{0, 0}, {100, 100}});
  EXPECT_EQ(bar_hover_series(sin, sl, 0, {50, frame_value_position(sl.frame, 5)}), 0u);
  EXPECT_EQ(bar_hover_series(sin, sl, 0, {50, frame_value_position(sl.frame, -10)}), 1u);
  EXPECT_EQ(bar_hover_series(sin, sl, 0, {50, frame_value_position(sl.frame, 25)}), 2u);
}

TEST(PlotMarks, LinesBandsAndLabels) {
  PlotFrame f;
  f.band = true;
  f.band_count = 6;
  f.plot = {0, 10, 600, 200};
  f.lo = 0;
  f.hi = 100;
  ChartData d;
  PlotInput in = input_over(d, {});
  in.mark_line = fw::Hsla{0, 0, 0.5f, 1};
  in.mark_band = fw::Hsla{0, 0, 0.9f, 1};
  const fw::Hsla red{0, 1, 0.5f, 1};
  const std::vector<PlotMark> marks = {
      {50, 50, false, "Goal", std::nullopt},   // a line in the middle
      {100, 100, false, "Top", std::nullopt},  // at the top: its label goes below
      {150, 150, false, std::nullopt, std::nullopt},  // out of view
      {20, 40, false, "Band", red},
      {2, 4, true, std::nullopt, std::nullopt},  // whole bands 2 to 4
      {0, 0, false, std::nullopt, std::nullopt},  // the bottom edge: 1 px above it
  };
  std::vector<MarkRect> out;
  std::vector<PlacedLabel> labels;
  place_reference_marks(marks, f, in, 16, out, labels);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].rect, (fw::Bounds{{0, 110}, {600, 1}}));
  EXPECT_EQ(out[0].color, in.mark_line);
  // The labels of the marks in view, in the marks' order; the skipped one has none.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].text, "Goal");
  EXPECT_EQ(labels[0].origin, (fw::Point{600 - 24 - 4, 110 - 16 - 1}));
  EXPECT_EQ(labels[0].color, std::nullopt);
  EXPECT_EQ(labels[1].origin.y, 10 + 2);
  EXPECT_TRUE(out[2].filled);
  EXPECT_EQ(out[2].rect, (fw::Bounds{{0, 130}, {600, 40}}));
  EXPECT_FLOAT_EQ(out[2].color.a, 0.1f);
  EXPECT_EQ(labels[2].text, "Band");
  EXPECT_EQ(labels[2].color, red);
  EXPECT_EQ(out[3].rect, (fw::Bounds{{200, 10}, {300, 200}}));
  EXPECT_FLOAT_EQ(out[3].color.a, 0.6f);
  EXPECT_EQ(out[4].rect.origin.y, 209);
}

TEST(PlotInsets, BottomInsetAndBarValueLabels) {
  ChartData d;
  struct Inset {
    bool x_axis, y_axis, title, points;
    ChartKind kind;
    bool bubbles;
    float want;
  };
  const Inset insets[] = {
      {true, true, false, false, ChartKind::Line, false, 24},
      {true, true, true, false, ChartKind::Line, false, 44},
      {false, false, false, true, ChartKind::Line, false, 4},
      {false, false, false, false, ChartKind::Scatter, true, 19},
      {false, true, false, false, ChartKind::Line, false, 0},
      {false, true, true, false, ChartKind::Line, false, 20},
  };
  for (const Inset& c : insets) {
    PlotInput in = input_over(d, {});
    in.show_x_axis = c.x_axis;
    in.show_y_axis = c.y_axis;
    if (c.title) in.x_title = "Week";
    in.show_points = c.points;
    in.kind = c.kind;
    if (c.bubbles) in.size_key = "size";
    EXPECT_FLOAT_EQ(plot_bottom_inset(in, 16), c.want);
  }

  const PlotRect plot{0, 10, 200, 200};
  const auto bar = [](float y, float h, float w = 24) {
    BarMark m;
    m.rect = fw::Bounds{{50, y}, {w, h}};
    return m;
  };
  struct Label {
    BarMark bar;
    double value;
    float text_width;
    std::optional<fw::Point> origin;
    bool inside;
  };
  const Label labels[] = {
      {bar(100, 110), 5, 20, fw::Point{52, 100 - 16 - 2}, false},  // room above
      {bar(10, 200), 9, 20, fw::Point{52, 14}, true},             // reaches the top: inside
      {bar(20, 10), 9, 20, std::nullopt, false},                  // fits neither
      {bar(100, 110), 5, 40, std::nullopt, false},                // wider than the bar + 10
      {bar(60, 40), -3, 20, fw::Point{52, 102}, false},           // a negative bar: below it
      {bar(60, 150), -3, 20, fw::Point{52, 190}, true},           // at the bottom: inside
  };
  for (const Label& c : labels) {
    const auto got = place_bar_value_label("v", c.text_width, c.value, c.bar, plot, 16);
    ASSERT_EQ(got.has_value(), c.origin.has_value()) << c.value << " " << c.bar.rect.origin.y;
    if (!got) continue;
    EXPECT_EQ(got->label.origin, *c.origin);
    EXPECT_EQ(got->inside, c.inside);
  }
  // Bars across the plot (x 50, 20 tall from y 100): beside the end, or inside against it.
  const auto across = [](float x, float w) {
    BarMark m;
    m.rect = fw::Bounds{{x, 100}, {w, 20}};
    return m;
  };
  const Label beside[] = {
      {across(0, 100), 5, 30, fw::Point{104, 102}, false},   // room after the end
      {across(0, 190), 5, 30, fw::Point{154, 102}, true},    // reaches the right: inside
      {across(0, 190), 5, 190, std::nullopt, false},         // fits neither
      {across(40, 60), -3, 30, fw::Point{6, 102}, false},    // a negative bar: before it
      {across(10, 100), -3, 30, fw::Point{16, 102}, true},   // at the left edge: inside
  };
  for (const Label& c : beside) {
    const auto got = place_bar_value_label("v", c.text_width, c.value, c.bar, plot, 16, true);
    ASSERT_EQ(got.has_value(), c.origin.has_value()) << c.value << " " << c.bar.rect.origin.x;
    if (!got) continue;
    EXPECT_EQ(got->label.origin, *c.origin);
    EXPECT_EQ(got->inside, c.inside);
  }
  ASSERT_EQ(place_bar_value_label("v", 10, 1, across(0, 50), PlotRect{0, 0, 200, 200}, 30, true),
            std::nullopt);  // taller than the bar + 6
}

// Every placed label holds the line the layout shaped for it: the title in its heavier weight, a
// mark's label in the mark's colour, a value label inside its bar in the contrasting colour.
// Without a shaper (a window that cannot shape) the labels hold no line and keep their text.
TEST(PlotLabels, HoldTheLinesTheyWereShapedAs) {
  ChartData d;
  d.set_column("a", {1, 100});
  PlotInput in = input_over(d, {"a"});
  in.bar_value_labels = true;
  in.x_title = "Week";
  const fw::Hsla red{0, 1, 0.5f, 1};
  in.inside_text = fw::Hsla{0.5f, 0.5f, 0.5f, 1};
  in.marks.push_back(PlotMark{50, 50, false, "Goal", red});
  // The line records what it was shaped as: its text's length (and the measurer's width), the
  // weight and the colour's hue.
  in.shape = [](const std::string& text, std::uint16_t weight, std::optional<fw::Hsla> color) {
    auto line = std::make_shared<fw::LineLayout>();
    line->len = text.size();
    line->unwrapped_width = 6.0f * static_cast<float>(text.size());
    line->font_size = weight;
    line->ascent = color ? color->h + 1 : 0;
    return fw::ShapedLine(line);
  };
  const auto shaped_as = [](const PlacedLabel& lab, float weight, float hue) {
    ASSERT_TRUE(lab.line.has_value()) << lab.text;
    EXPECT_EQ(lab.line->len(), lab.text.size()) << lab.text;
    EXPECT_EQ(lab.line->font_size(), weight) << lab.text;
    EXPECT_EQ(lab.line->layout()->ascent, hue) << lab.text;
  };
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 200}});
  ASSERT_FALSE(l.labels.empty());
  for (const PlacedLabel& lab : l.labels) shaped_as(lab, 400, 0);
  ASSERT_TRUE(l.x_title.has_value());
  shaped_as(*l.x_title, 500, 0);
  ASSERT_EQ(l.mark_labels.size(), 1u);
  shaped_as(l.mark_labels.front(), 400, red.h + 1);
  bool inside = false, outside = false;
  for (const BarValueLabel& v : l.value_labels) {
    shaped_as(v.label, 400, v.inside ? in.inside_text.h + 1 : 0);
    (v.inside ? inside : outside) = true;
  }
  EXPECT_TRUE(inside && outside);

  in.shape = nullptr;
  const PlotLayout plain = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 200}});
  for (const PlacedLabel& lab : plain.labels) EXPECT_FALSE(lab.line.has_value()) << lab.text;
  ASSERT_EQ(plain.labels.size(), l.labels.size());
  for (std::size_t i = 0; i < l.labels.size(); ++i) {
    EXPECT_EQ(plain.labels[i].text, l.labels[i].text);
    EXPECT_EQ(plain.labels[i].width, l.labels[i].width);
  }
}

TEST(PlotZoom, KeysAndFollowingTheRow) {
  ChartData d;
  d.set_column("v", std::vector<double>(101, 1));
  PlotInput in = input_over(d, {"v"});
  in.kind = ChartKind::Line;
  const PlotLayout full = build_plot_layout(in, fw::Bounds{{0, 0}, {600, 300}});
  EXPECT_EQ(full.full_x_min, 0);
  EXPECT_EQ(full.full_x_max, 100);
  // "+" halves the range about the middle (or the active row), "-" on everything shows it all.
  EXPECT_EQ(zoom_after_key("+", std::nullopt, d, full, {}), ChartZoom(std::pair{25.0, 75.0}));
  EXPECT_EQ(zoom_after_key("=", 10, d, full, {}), ChartZoom(std::pair{5.0, 55.0}));
  const std::optional<ChartZoom> everything(ChartZoom{});
  EXPECT_EQ(zoom_after_key("-", std::nullopt, d, full, {}), everything);
  EXPECT_EQ(zoom_after_key("right", std::nullopt, d, full, {}), std::nullopt);
  in.zoom = std::pair{10.0, 20.0};
  const PlotLayout zoomed = build_plot_layout(in, fw::Bounds{{0, 0}, {600, 300}});
  EXPECT_EQ(zoomed.frame.x_min, 10);
  EXPECT_EQ(zoom_after_key("0", 12, d, zoomed, in.zoom), everything);
  EXPECT_EQ(zoom_after_key("escape", std::nullopt, d, zoomed, in.zoom), everything);
  EXPECT_EQ(zoom_after_key("escape", 12, d, zoomed, in.zoom), std::nullopt);
  // A key moving the row to 21 slides [10, 20] to [11, 21]; a row inside changes nothing.
  EXPECT_EQ(zoom_following_row(21, d, zoomed, in.zoom), ChartZoom(std::pair{11.0, 21.0}));
  EXPECT_EQ(zoom_following_row(15, d, zoomed, in.zoom), in.zoom);
  EXPECT_EQ(zoom_following_row(0, d, zoomed, in.zoom), ChartZoom(std::pair{0.0, 10.0}));
}

TEST(PlotCombo, LinesTakeNoSlotAndRunOverTheBars) {
  ChartData d = ChartData::with_categories({"a", "b"});
  d.set_column("x", {10, 20});
  d.set_column("line", {50, 5});
  d.set_column("y", {20, 10});
  PlotInput in = input_over(d, {"x", "line", "y"});
  in.line_keys = {"line"};
  in.show_x_axis = in.show_y_axis = false;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{-1, -1}, {202, 102}});
  ASSERT_EQ(l.bars.size(), 3u);
  EXPECT_TRUE(l.bars[1].empty());
  // Half a stroke of room on each side leaves two bands of 100: two bar slots, gap 4, width 38.
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.origin.x, 10);
  EXPECT_FLOAT_EQ(l.bars[2][0].rect.origin.x, 52);
  EXPECT_GE(l.hi, 50);  // the line's values widen the domain
  ASSERT_EQ(l.series.size(), 3u);
  EXPECT_EQ(l.series[1].strokes.size(), 1u);
  EXPECT_EQ(l.series[1].points.size(), 2u);  // 2 rows fit 200 / 12 markers
  EXPECT_TRUE(l.series[0].strokes.empty());
}

// On a band scale a row stands in its band whatever x number it holds: bars, the line over
// them, its markers, the x labels and candles all share the band's centre.
TEST(PlotCombo, NumberedRowsStandInTheirBands) {
  ChartData d = ChartData::with_numbers({1000, 2000});
  d.set_column("x", {10, 20});
  d.set_column("line", {50, 5});
  PlotInput in = input_over(d, {"x", "line"});
  in.line_keys = {"line"};
  in.show_y_axis = false;
  const fw::Bounds bounds{{0, 0}, {200, 100}};
  const PlotLayout l = build_plot_layout(in, bounds);
  // Plot 196 wide (4 at the right): bands of 98 centred at 49 and 147.
  ASSERT_EQ(l.bars.size(), 2u);
  ASSERT_EQ(l.bars[0].size(), 2u);
  EXPECT_FLOAT_EQ(l.bars[0][1].rect.origin.x + l.bars[0][1].rect.size.width / 2, 147);
  ASSERT_EQ(l.series[1].points.size(), 2u);
  EXPECT_FLOAT_EQ(l.series[1].points[0].x, 49);
  EXPECT_FLOAT_EQ(l.series[1].points[1].x, 147);
  ASSERT_EQ(l.labels.size(), 2u);
  EXPECT_FLOAT_EQ(l.labels[1].origin.x, 147 - 3);

  ChartData c = ChartData::with_numbers({1000, 2000});
  for (const char* k : {"open", "high", "low", "close"}) c.set_column(k, {10, 20});
  PlotInput candles = input_over(c, {"open", "high", "low", "close"});
  candles.layout = SeriesLayout::Candlestick;
  const PlotLayout cl = build_plot_layout(candles, bounds);
  ASSERT_EQ(cl.connectors.size(), 2u);
  EXPECT_FLOAT_EQ(cl.connectors[1].rect.origin.x + 0.5f,
                  cl.plot.left + cl.plot.width * 3 / 4);
}

// The axis labels come one at a time, every stride-th index, only where they fall inside the
// strip, mirrored when reversed, and a label is built only for those; then nothing, for good.
TEST(PlotAxisLabels, HandedOutOnlyInsideTheStrip) {
  const ChartData d = ChartData::with_categories({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  PlotFrame f;
  f.band = true;
  f.band_count = 10;
  f.plot = PlotRect{0, 0, 100, 50};
  const std::function<std::string(std::size_t)> text = [](std::size_t i) { return std::to_string(i); };
  struct Case {
    bool reversed;
    float lo, hi;
    std::vector<float> positions;
    std::vector<std::string> built;
  };
  const Case cases[] = {
      {false, 0, 100, {5, 35, 65, 95}, {"0", "3", "6", "9"}},
      {false, 20, 70, {35, 65}, {"3", "6"}},
      {true, 20, 70, {65, 35}, {"3", "6"}},  // mirrored: 35 → 65, 65 → 35
  };
  for (const Case& c : cases) {
    f.reversed = c.reversed;
    std::vector<std::string> built;
    AxisLabelIterator it{f, d, text,
                         [&](std::string t) {
                           built.push_back(t);
                           return PlacedLabel{t, std::nullopt, {}, 0, 1};
                         },
                         c.lo, c.hi, 0, 4, 3};
    std::vector<float> positions;
    while (auto item = next_visible_axis_label(it)) {
      positions.push_back(item->position);
      EXPECT_EQ(item->label.text, built.back());
    }
    EXPECT_EQ(positions, c.positions) << c.lo << " " << c.reversed;
    EXPECT_EQ(built, c.built) << c.lo << " " << c.reversed;
    EXPECT_FALSE(next_visible_axis_label(it).has_value());
  }
}

TEST(PlotWaterfall, RunningTotalsTagsAndConnectors) {
  ChartData d = ChartData::with_categories({"a", "b", "c", "sum"});
  d.set_column("v", {10, -3, 5, 12});
  PlotInput in = input_over(d, {"v"});
  in.layout = SeriesLayout::Waterfall;
  in.totals = {3};
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {400, 120}});
  EXPECT_EQ(l.lo, 0);
  EXPECT_EQ(l.hi, 15);  // y = 120 − 8 × value
  ASSERT_EQ(l.bars.size(), 1u);
  ASSERT_EQ(l.bars[0].size(), 4u);
  EXPECT_EQ(l.bar_tags, (std::vector<std::uint8_t>{0, 1, 0, 2}));
  EXPECT_EQ(l.bars[0][1].rect, (fw::Bounds{{122, 40}, {56, 24}}));  // 10 down to 7
  EXPECT_EQ(l.bars[0][3].rect, (fw::Bounds{{322, 24}, {56, 96}}));  // the total from 0
  ASSERT_EQ(l.connectors.size(), 3u);
  const float levels[] = {40, 64, 24};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(l.connectors[i].rect.origin.y, levels[i] - 0.5f) << i;
    EXPECT_FLOAT_EQ(l.connectors[i].rect.size.height, 1);
    EXPECT_FLOAT_EQ(l.connectors[i].rect.origin.x, 78 + 100.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(l.connectors[i].rect.size.width, 44);
  }
  // A first total starts at the baseline with no connector before it; a zero step is 1 px.
  ChartData t = ChartData::with_categories({"open", "flat"});
  t.set_column("v", {8, 0});
  PlotInput tin = input_over(t, {"v"});
  tin.layout = SeriesLayout::Waterfall;
  tin.totals = {0};
  tin.show_x_axis = tin.show_y_axis = false;
  tin.line_width = 0;
  const PlotLayout tl = build_plot_layout(tin, fw::Bounds{{0, 0}, {200, 100}});
  ASSERT_EQ(tl.bars[0].size(), 2u);
  EXPECT_EQ(tl.bar_tags, (std::vector<std::uint8_t>{2, 0}));
  EXPECT_FLOAT_EQ(tl.bars[0][0].rect.origin.y + tl.bars[0][0].rect.size.height, 100);
  EXPECT_FLOAT_EQ(tl.bars[0][1].rect.size.height, 1);
  EXPECT_EQ(tl.connectors.size(), 1u);

  // A line series over the waterfall is drawn as a combo line and measured on its axis; a
  // further bar series is not drawn, but its values still widen the value axis.
  d.set_column("goal", {20, 20, 20, 20});
  d.set_column("other", {100, 100, 100, 100});
  PlotInput cin = in;
  cin.keys = {"v", "goal", "other"};
  cin.line_keys = {"goal"};
  cin.line_width = 2;
  const PlotLayout cl = build_plot_layout(cin, fw::Bounds{{0, 0}, {400, 120}});
  EXPECT_EQ(cl.hi, 100);
  ASSERT_EQ(cl.bars.size(), 1u);
  EXPECT_EQ(cl.bars[0].size(), 4u);
  ASSERT_EQ(cl.series.size(), 2u);
  EXPECT_TRUE(cl.series[0].strokes.empty());
  EXPECT_EQ(cl.series[1].strokes.size(), 1u);
  ASSERT_EQ(cl.series[1].points.size(), 4u);  // 4 rows fit 400 / 12 markers
  EXPECT_FLOAT_EQ(cl.series[1].points[0].y, cl.plot.top + 0.8f * cl.plot.height);  // 20 of 100
  cin.keys = {"v", "goal"};
  EXPECT_EQ(build_plot_layout(cin, fw::Bounds{{0, 0}, {400, 120}}).hi, 20);

  // Across the plot the same waterfall runs along x, one bar above the other: two value ticks
  // give the domain (0, 20), so x = 6 × value; bands 30 high, connectors 1 px wide at the
  // previous total.
  PlotInput hin = in;
  hin.horizontal = true;
  const PlotLayout hl = build_plot_layout(hin, fw::Bounds{{0, 0}, {120, 120}});
  EXPECT_TRUE(hl.frame.horizontal);
  EXPECT_EQ(hl.hi, 20);
  ASSERT_EQ(hl.bars.size(), 1u);
  ASSERT_EQ(hl.bars[0].size(), 4u);
  EXPECT_EQ(hl.bar_tags, (std::vector<std::uint8_t>{0, 1, 0, 2}));
  EXPECT_EQ(hl.bars[0][1].rect, (fw::Bounds{{42, 33}, {18, 24}}));  // 10 back to 7
  EXPECT_EQ(hl.bars[0][3].rect, (fw::Bounds{{0, 93}, {72, 24}}));   // the total from 0
  ASSERT_EQ(hl.connectors.size(), 3u);
  EXPECT_EQ(hl.connectors[0].rect, (fw::Bounds{{59.5f, 27}, {1, 6}}));
  EXPECT_EQ(hl.connectors[0].tag, 3);
}

TEST(PlotCandles, WicksAndBodies) {
  ChartData d;
  d.set_column("open", {10, 30, 20});
  d.set_column("high", {40, 35, kPlotNan});
  d.set_column("low", {5, 10, 10});
  d.set_column("close", {30, 20, 25});
  PlotInput in = input_over(d, {"open", "high", "low", "close"});
  in.kind = ChartKind::Line;
  in.layout = SeriesLayout::Candlestick;
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 100}});
  ASSERT_EQ(l.bars.size(), 4u);
  ASSERT_EQ(l.bars[0].size(), 2u);  // the row without a high draws nothing
  EXPECT_TRUE(l.bars[1].empty());
  EXPECT_EQ(l.bar_tags, (std::vector<std::uint8_t>{0, 1}));
  // Slots of 100: bodies clamp to 28 px, wicks 1 px wide at the centre.
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.size.width, 28);
  EXPECT_FLOAT_EQ(l.bars[0][0].rect.origin.x, -14);  // x 0 of a linear scale from 0 to 2
  ASSERT_EQ(l.connectors.size(), 2u);
  EXPECT_FLOAT_EQ(l.connectors[1].rect.origin.x, 149.5f);
  EXPECT_EQ(l.connectors[1].tag, 1);
  EXPECT_EQ(l.connectors[0].rect.size.height, 100 * 35 / 40.0f);  // 5 to 40 on (0, 40)
  // Three series draw no candles.
  in.keys.pop_back();
  EXPECT_TRUE(build_plot_layout(in, fw::Bounds{{0, 0}, {300, 100}}).bars[0].empty());
}

// The candles stand in the first series, so each is labelled with that series' value, the open,
// not its close.
TEST(PlotCandles, ValueLabelsReadTheFirstSeries) {
  ChartData d;
  d.set_column("open", {10, 30});
  d.set_column("high", {40, 35});
  d.set_column("low", {5, 10});
  d.set_column("close", {30, 20});
  PlotInput in = input_over(d, {"open", "high", "low", "close"});
  in.layout = SeriesLayout::Candlestick;
  in.bar_value_labels = true;
  in.show_x_axis = in.show_y_axis = false;
  for (const bool stacked : {false, true}) {
    in.stacked = stacked;
    const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 200}});
    std::vector<std::string> texts;
    for (const BarValueLabel& v : l.value_labels) texts.push_back(v.label.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"10", "30"})) << stacked;
  }
}

TEST(PlotRightAxis, AlignedTicksOnTheOtherSide) {
  ChartData d = ChartData::with_categories({"a", "b", "c"});
  d.set_column("bars", {20, 60, 40});
  d.set_column("line", {50, 50, 50});
  PlotInput in = input_over(d, {"bars", "line"});
  in.line_keys = {"line"};
  in.right_keys = {"line"};
  in.show_x_axis = false;
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 125}});
  EXPECT_EQ(l.hi, 60);  // the right series leaves the left domain alone
  ASSERT_TRUE(l.right_frame);
  EXPECT_EQ(l.right_frame->lo, 0);
  EXPECT_EQ(l.right_frame->hi, 60);
  // Right labels after the left ones, right of the plot, on the left grid lines.
  std::vector<std::string> right;
  for (const PlacedLabel& lab : l.labels)
    if (lab.origin.x > l.plot.left + l.plot.width) right.push_back(lab.text);
  EXPECT_EQ(right, (std::vector<std::string>{"0", "20", "40", "60"}));
  EXPECT_FLOAT_EQ(l.plot.left + l.plot.width, 300 - 8 - 12);
  // Without zero the line's 50 gets 20 … 80 on the same three intervals.
  in.exclude_zero = true;
  const PlotLayout z = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 125}});
  ASSERT_TRUE(z.right_frame);
  EXPECT_EQ(z.right_frame->lo, 20);
  EXPECT_EQ(z.right_frame->hi, 80);
  // The line is drawn against the right domain: 50 of (0, 60).
  ASSERT_EQ(l.series.size(), 2u);
  ASSERT_FALSE(l.series[1].points.empty());
  EXPECT_FLOAT_EQ(l.series[1].points[0].y, l.plot.top + l.plot.height * (1 - 50.0f / 60));
}

TEST(PlotZoom, WheelZoomsAndPans) {
  ChartData d;
  d.set_column("v", std::vector<double>(101, 1));
  PlotInput in = input_over(d, {"v"});
  in.kind = ChartKind::Line;
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;
  const fw::Bounds box{{0, 0}, {400, 100}};
  const PlotLayout full = build_plot_layout(in, box);
  // Ctrl up about x = 25 (a quarter across), then down by as much, gives the whole range back.
  const auto in_zoom = zoom_after_wheel({0, 200}, true, false, 100, false, full, 101, {});
  ASSERT_TRUE(in_zoom && *in_zoom);
  EXPECT_NEAR((*in_zoom)->first, 25 - 25 * std::exp(-0.5), 1e-9);
  in.zoom = *in_zoom;
  const PlotLayout zoomed = build_plot_layout(in, box);
  const auto back = zoom_after_wheel({0, -200}, true, false, 100, false, zoomed, 101, in.zoom);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, ChartZoom{});  // the whole range again
  // Shift pans by the turn's share of the plot width, keeping the span; sideways turns pan too.
  const double span = in.zoom->second - in.zoom->first;
  const auto panned = zoom_after_wheel({0, -40}, false, true, 0, false, zoomed, 101, in.zoom);
  ASSERT_TRUE(panned && *panned);
  EXPECT_NEAR((*panned)->first, in.zoom->first + 0.1 * span, 1e-6);
  EXPECT_NEAR((*panned)->second - (*panned)->first, span, 1e-9);
  const auto far = zoom_after_wheel({-1e6, 0}, false, false, 0, false, zoomed, 101, in.zoom);
  EXPECT_NEAR((*far)->second, 100, 1e-9);  // clamped at the end
  EXPECT_NEAR((*far)->second - (*far)->first, span, 1e-9);
  // A plain turn is the page's unless `wheel_zoom`; Shift over an unzoomed chart too.
  EXPECT_FALSE(zoom_after_wheel({0, 40}, false, false, 100, false, full, 101, {}));
  EXPECT_TRUE(zoom_after_wheel({0, 40}, false, false, 100, true, full, 101, {}));
  EXPECT_FALSE(zoom_after_wheel({0, 40}, false, true, 100, false, full, 101, {}));
}

TEST(PlotHorizontal, BarsRunAcrossCategoriesDownTheSide) {
  ChartData d = ChartData::with_categories({"a", "bb"});
  d.set_column("v", {30, -10});
  PlotInput in = input_over(d, {"v"});
  in.horizontal = true;
  in.x_label = [&](std::size_t r) { return d.categories[r]; };
  const PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 200}});
  // Left margin 8 + the widest category (12 px); values (−10, 30) along the bottom.
  EXPECT_FLOAT_EQ(l.plot.left, 20);
  EXPECT_FLOAT_EQ(l.plot.top, 0);
  EXPECT_FLOAT_EQ(l.plot.height, 200 - 16 - 8);
  EXPECT_FLOAT_EQ(l.plot.width, 300 - 8 - 20);
  ASSERT_EQ(l.bars[0].size(), 2u);
  const BarMark& pos = l.bars[0][0];
  const BarMark& neg = l.bars[0][1];
  const float zero = frame_value_position(l.frame, 0);
  EXPECT_FLOAT_EQ(pos.rect.origin.x, zero);
  EXPECT_EQ(pos.radii, (fw::Corners<float>{0, 4, 4, 0}));
  EXPECT_FLOAT_EQ(neg.rect.origin.x + neg.rect.size.width, zero);
  EXPECT_EQ(neg.radii, (fw::Corners<float>{4, 0, 0, 4}));
  // Bands of 88 down the plot: bars 56 thick (the cap), centred on 44 and 132.
  EXPECT_FLOAT_EQ(pos.rect.size.height, 56);
  EXPECT_FLOAT_EQ(pos.rect.origin.y, 44 - 28);
  EXPECT_FLOAT_EQ(neg.rect.origin.y, 132 - 28);
  EXPECT_FALSE(l.grid_x.empty());
  EXPECT_TRUE(l.grid_y.empty());
  EXPECT_EQ(l.labels[0].text, "a");
  EXPECT_FLOAT_EQ(l.labels[0].origin.x, 20 - 8 - 6);
  EXPECT_EQ(horizontal_band_at({100, 100}, l.plot, 2), 1u);
  EXPECT_EQ(horizontal_band_at({100, 10}, l.plot, 2), 0u);
  EXPECT_EQ(horizontal_band_at({10, 10}, l.plot, 2), std::nullopt);
}

TEST(PlotPointAnchor, BarEndsLinesStackedAreasAndMarks) {
  ChartData d = ChartData::with_categories({"a", "b"});
  d.set_column("v", {30, -10});
  d.set_column("w", {kPlotNan, 20});
  PlotInput in = input_over(d, {"v", "w", "missing"});
  in.show_x_axis = in.show_y_axis = false;
  in.line_width = 0;

  // Vertical bars: the top centre of a positive bar, the bottom centre of a negative one.
  PlotLayout l = build_plot_layout(in, fw::Bounds{{0, 0}, {200, 100}});
  const fw::Bounds up = l.bars[0][0].rect, down = l.bars[0][1].rect;
  EXPECT_EQ(chart_point_anchor(in, l, 0, 0),
            (fw::Point{up.origin.x + up.size.width / 2, up.origin.y}));
  EXPECT_EQ(chart_point_anchor(in, l, 1, 0),
            (fw::Point{down.origin.x + down.size.width / 2, down.origin.y + down.size.height}));
  // No value, no column, no such series: no anchor.
  EXPECT_EQ(chart_point_anchor(in, l, 0, 1), std::nullopt);
  EXPECT_EQ(chart_point_anchor(in, l, 0, 2), std::nullopt);
  EXPECT_EQ(chart_point_anchor(in, l, 0, 3), std::nullopt);
  EXPECT_EQ(chart_point_anchor(in, l, 5, 0), std::nullopt);

  // Horizontal bars: the outer end, across the middle of the bar.
  in.horizontal = true;
  l = build_plot_layout(in, fw::Bounds{{0, 0}, {300, 200}});
  const fw::Bounds right = l.bars[0][0].rect, left = l.bars[0][1].rect;
  EXPECT_EQ(chart_point_anchor(in, l, 0, 0),
            (fw::Point{right.origin.x + right.size.width, right.origin.y + right.size.height / 2}));
  EXPECT_EQ(chart_point_anchor(in, l, 1, 0),
            (fw::Point{left.origin.x, left.origin.y + left.size.height / 2}));

  // A combo line anchors at its value over the band's centre, the bars at their bars.
  in.horizontal = false;
  in.line_keys = {"w"};
  l = build_plot_layout(in, fw::Bounds{{0, 0}, {200, 100}});
  EXPECT_EQ(chart_point_anchor(in, l, 1, 1),
            (fw::Point{frame_x_position(l.frame, 1), frame_value_position(l.frame, 20)}));
  EXPECT_EQ(chart_point_anchor(in, l, 0, 0)->y, l.bars[0][0].rect.origin.y);
  // Over x numbers the bars still stand in their rows' bands, and so do the line's anchor and
  // the hovered row's dot, on the line where it is drawn.
  ChartData years = ChartData::with_numbers({2023, 2024});
  years.set_column("v", {30, -10});
  years.set_column("w", {5, 20});
  PlotInput combo = input_over(years, {"v", "w"});
  combo.show_x_axis = combo.show_y_axis = false;
  combo.line_width = 0;
  combo.line_keys = {"w"};
  l = build_plot_layout(combo, fw::Bounds{{0, 0}, {200, 100}});
  ASSERT_EQ(l.series.size(), 2u);
  ASSERT_EQ(l.series[1].points.size(), 2u);
  const fw::Point drawn = l.series[1].points[1];
  EXPECT_EQ(chart_point_anchor(combo, l, 1, 1), drawn);
  const std::vector<std::optional<fw::Point>> dots = series_points_at(combo, l.frame, 1, l.right_frame);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[1], drawn);
  const fw::Bounds bar = l.bars[0][1].rect;
  EXPECT_FLOAT_EQ(drawn.x, bar.origin.x + bar.size.width / 2);

  // A stacked area anchors on the top of its band; a missing value adds nothing.
  PlotInput area = input_over(d, {"v", "w"});
  area.kind = ChartKind::Area;
  area.stacked = true;
  l = build_plot_layout(area, fw::Bounds{{0, 0}, {200, 100}});
  EXPECT_EQ(chart_point_anchor(area, l, 1, 1),
            (fw::Point{frame_x_position(l.frame, 1), frame_value_position(l.frame, 10)}));
  EXPECT_EQ(chart_point_anchor(area, l, 1, 0),
            (fw::Point{frame_x_position(l.frame, 1), frame_value_position(l.frame, -10)}));

  // On a logarithmic axis a value not above zero has no anchor, for bars and lines alike.
  PlotInput logged = input_over(d, {"v"});
  logged.log_scale = true;
  l = build_plot_layout(logged, fw::Bounds{{0, 0}, {200, 100}});
  EXPECT_TRUE(chart_point_anchor(logged, l, 0, 0).has_value());
  EXPECT_EQ(chart_point_anchor(logged, l, 1, 0), std::nullopt);
  logged.kind = ChartKind::Line;
  l = build_plot_layout(logged, fw::Bounds{{0, 0}, {200, 100}});
  EXPECT_EQ(chart_point_anchor(logged, l, 1, 0), std::nullopt);

  // A scatter point anchors at the centre of its mark.
  ChartData xy = ChartData::with_numbers({1, 2, 3});
  xy.set_column("y", {5, 7, 6});
  PlotInput scatter = input_over(xy, {"y"});
  scatter.kind = ChartKind::Scatter;
  l = build_plot_layout(scatter, fw::Bounds{{0, 0}, {200, 100}});
  ASSERT_EQ(l.series.size(), 1u);
  const auto mark = std::find(l.series[0].indices.begin(), l.series[0].indices.end(), 1u);
  ASSERT_NE(mark, l.series[0].indices.end());
  EXPECT_EQ(chart_point_anchor(scatter, l, 1, 0),
            l.series[0].points[static_cast<std::size_t>(mark - l.series[0].indices.begin())]);
}

// The kept scan and geometry give what a layout without them gives, through every change of the
// data, the zoom, the series and the size, and are kept while nothing changes.
TEST(PlotCaches, KeptScansAndGeometryFollowEveryChange) {
  ChartData d = ChartData::with_numbers({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  d.set_column("v", {3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
  d.set_column("w", {-2, 7, 1, 8, 2, 8, 1, 8, 2, 8});
  PlotInput in = input_over(d, {"v"});
  in.kind = ChartKind::Line;
  DomainCache extents;
  SeriesGeometryCache geometry;
  fw::Bounds bounds{{0, 0}, {400, 200}};
  const auto check = [&](const char* step) {
    PlotInput kept = in;
    kept.extents = &extents;
    kept.geometry = &geometry;
    const PlotLayout a = build_plot_layout(kept, bounds);
    const PlotLayout b = build_plot_layout(in, bounds);
    EXPECT_EQ(a.lo, b.lo) << step;
    EXPECT_EQ(a.hi, b.hi) << step;
    EXPECT_EQ(a.frame, b.frame) << step;
    ASSERT_EQ(a.series.size(), b.series.size()) << step;
    for (std::size_t s = 0; s < a.series.size(); ++s) {
      EXPECT_EQ(a.series[s].strokes, b.series[s].strokes) << step;
    }
    EXPECT_TRUE(extents.entry && geometry.entry) << step;
  };
  check("first");
  const std::uint64_t revision = d.revision();
  check("again");
  EXPECT_EQ(geometry.entry->first.revision, revision);
  d.set_column("v", {30, 10, 40, 10, 50, 90, 20, 60, 50, 30});  // same data, a new revision
  check("new values");
  in.zoom = std::pair{2.0, 6.0};
  check("zoomed");
  in.keys = {"v", "w"};
  check("another series");
  in.right_keys = {"w"};
  check("on the right axis");
  bounds.size.width = 250;
  check("narrower");
  in.curve = ChartCurve::Linear;
  check("another curve");
  in.exclude_zero = true;
  check("from the data alone");
  in.marks.push_back(PlotMark{200, 0, false, {}, {}});
  check("a mark across the values");
  in.y_domain = std::pair{-5.0, 120.0};
  check("a fixed domain");
}

}  // namespace
}  // namespace vorl::components

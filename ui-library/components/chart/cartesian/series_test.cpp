#include "ui-library/components/chart/cartesian/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vorl::components {
namespace {

constexpr double kSeriesNan = std::numeric_limits<double>::quiet_NaN();

ChartData numbers_data(std::vector<double> xs, std::vector<double> values) {
  ChartData d = ChartData::with_numbers(std::move(xs));
  d.set_column("v", std::move(values));
  return d;
}

PlotFrame linear_frame(double x_min, double x_max, double lo, double hi) {
  PlotFrame f;
  f.band = false;
  f.x_min = x_min;
  f.x_max = x_max;
  f.lo = lo;
  f.hi = hi;
  f.plot = {0, 0, 100, 100};
  return f;
}

TEST(SeriesRange, VisibleIndexRange) {
  ChartData rows;
  rows.set_column("v", std::vector<double>(10, 1));
  const ChartData tens = numbers_data({0, 10, 20, 30, 40}, {1, 2, 3, 4, 5});
  struct Case {
    const ChartData* data;
    ChartKind kind;
    ChartZoom zoom;
    std::pair<std::size_t, std::size_t> want;
  };
  const Case cases[] = {
      {&rows, ChartKind::Line, std::pair{2.5, 5.5}, {2, 7}},
      {&tens, ChartKind::Line, std::pair{15.0, 25.0}, {1, 4}},
      {&tens, ChartKind::Line, std::pair{-30.0, -20.0}, {0, 1}},
      {&rows, ChartKind::Line, std::pair{-10.0, -5.0}, {0, 2}},
      {&rows, ChartKind::Line, std::nullopt, {0, 10}},
      {&rows, ChartKind::Scatter, std::pair{2.5, 5.5}, {0, 10}},
      {&rows, ChartKind::Line, std::pair{8.0, 1e30}, {7, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_index_range(*c.data, c.kind, c.zoom), c.want);
}

TEST(SeriesRange, ValueMapping) {
  PlotFrame f = linear_frame(0, 10, 0, 100);
  EXPECT_FLOAT_EQ(frame_value_position(f, 25), 75);
  EXPECT_FLOAT_EQ(frame_value_position(f, 1e9), 100 - 1000 * 100);  // clamped to ±1000
  f.lo = f.hi = 5;
  EXPECT_FLOAT_EQ(frame_value_position(f, 123), 50);  // an empty domain: the middle
  f = linear_frame(0, 10, 1, 100);
  f.log_scale = true;
  EXPECT_FLOAT_EQ(frame_value_position(f, 10), 50);
  EXPECT_FLOAT_EQ(frame_value_position(f, 0), 100 + 1000 * 100);
  EXPECT_FLOAT_EQ(frame_x_position(f, 2.5), 25);
  f.reversed = true;
  EXPECT_FLOAT_EQ(frame_x_position(f, 2.5), 75);
  f.x_max = f.x_min;
  EXPECT_FLOAT_EQ(frame_x_position(f, 7), 50);
  PlotFrame band;
  band.band_count = 4;
  band.plot = {0, 0, 400, 100};
  EXPECT_FLOAT_EQ(frame_x_position(band, 1), 150);
  // Across a horizontal frame x runs down the plot, on its band or linear scale, and the mirror
  // stays the one about the vertical centre line.
  PlotFrame across = band;
  across.horizontal = true;
  across.plot = {10, 20, 400, 100};
  EXPECT_FLOAT_EQ(frame_x_position(across, 1), 20 + 1.5f * 25);
  across.band = false;
  across.x_min = 0;
  across.x_max = 10;
  EXPECT_FLOAT_EQ(frame_x_position(across, 2.5), 20 + 25);
  across.reversed = true;
  EXPECT_FLOAT_EQ(frame_x_position(across, 2.5), 2 * 10 + 400 - 45);
}

std::vector<SeriesPoint> decimated(const ChartData& d, const PlotFrame& f, std::size_t columns,
                                   const BlockSummary* summary = nullptr) {
  const auto values = column_from_start(d, "v");
  return series_point_list(f, d, values, 0, d.rows(), summary, true, columns);
}

TEST(SeriesDecimation, KeepsEachColumnsExtremesInOrder) {
  // One pixel column of 3, 9, 1: the highest comes first because it comes first in x.
  const ChartData d = numbers_data({0, 0.1, 0.2, 5}, {3, 9, 1, 4});
  const PlotFrame f = linear_frame(0, 10, 0, 10);
  const auto pts = decimated(d, f, 2);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_FLOAT_EQ(pts[0]->y, 10);  // 9
  EXPECT_FLOAT_EQ(pts[1]->y, 90);  // 1
  EXPECT_FLOAT_EQ(pts[2]->y, 60);  // 4, a column of its own
  // Equal values give one point; a run of NaN one gap, leading NaNs none; a NaN x is a gap too.
  const ChartData e = numbers_data({0, 1, 2, 3, 4, 5, 6, 7, kSeriesNan, 9},
                                   {kSeriesNan, kSeriesNan, 2, 2, kSeriesNan, kSeriesNan, 5, 5, 5, 5});
  const auto q = decimated(e, f, 2);
  ASSERT_EQ(q.size(), 5u);
  const bool present[] = {true, false, true, false, true};  // the NaN x breaks the last run
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].has_value(), present[i]) << i;
}

TEST(SeriesDecimation, BlockSummariesGiveThePlainPath) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> step(0, 1);
  std::uniform_int_distribution<int> gap(0, 5000);
  const std::size_t n = 200000;
  std::vector<double> values(n);
  double v = 0;
  std::size_t gaps = 0;
  for (std::size_t i = 0; i < n; ++i) {
    v += step(rng);
    values[i] = gap(rng) == 0 ? kSeriesNan : v;
    gaps += std::isnan(values[i]);
  }
  ChartData d;
  d.set_column("v", values);
  const PlotFrame f = linear_frame(0, static_cast<double>(n - 1), -1000, 1000);
  BlockSummaryCache cache;
  const auto summary = block_summary_for(&cache, d, ChartKind::Line, false, "v");
  ASSERT_TRUE(summary);
  for (std::size_t w : {37u, 640u, 1000u}) {
    const auto plain = decimated(d, f, w);
    const auto fast = decimated(d, f, w, summary.get());
    EXPECT_EQ(plain, fast) << w;
    std::size_t points = 0;
    for (const SeriesPoint& p : fast) points += p.has_value();
    EXPECT_LE(points, 2 * w + 2 * gaps);  // a gap can split a column in two
  }
}

TEST(SeriesDecimation, SummaryCacheFollowsTheData) {
  ChartData small;
  small.set_column("v", std::vector<double>(kSummaryMinPoints - 1, 1));
  BlockSummaryCache cache;
  EXPECT_FALSE(block_summary_for(&cache, small, ChartKind::Line, false, "v"));
  ChartData big;
  big.set_column("v", std::vector<double>(kSummaryMinPoints, 1));
  // Scatter marks and a log axis read every value.
  EXPECT_FALSE(block_summary_for(&cache, big, ChartKind::Scatter, false, "v"));
  EXPECT_FALSE(block_summary_for(&cache, big, ChartKind::Line, true, "v"));
  const auto first = block_summary_for(&cache, big, ChartKind::Line, false, "v");
  ASSERT_TRUE(first);
  EXPECT_EQ(block_summary_for(&cache, big, ChartKind::Area, false, "v"), first);
  EXPECT_EQ(first->mins.size(), kSummaryMinPoints / kSummaryBlock);
  big.set_column("v", std::vector<double>(kSummaryMinPoints, 2));
  const auto rebuilt = block_summary_for(&cache, big, ChartKind::Line, false, "v");
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(rebuilt->maxs[0].value, 2);
  EXPECT_EQ(cache.size(), 1u);  // the stale entry went
}

TEST(SeriesGeometryBuild, LinesAreasAndMarkers) {
  const ChartData d = numbers_data({0, 5, 10}, {10, -10, 10});
  SeriesGeometryInput in;
  in.data = &d;
  in.keys = {"v", "missing"};
  in.kind = ChartKind::Area;
  in.curve = ChartCurve::Linear;
  in.show_points = true;
  PlotFrame f = linear_frame(0, 10, -10, 10);
  f.plot = {0, 0, 100, 100};
  const auto g = build_series_geometry(in, f);
  ASSERT_EQ(g.size(), 1u);  // the key without a column draws nothing
  ASSERT_EQ(g[0].strokes.size(), 1u);
  ASSERT_EQ(g[0].fills.size(), 1u);
  EXPECT_EQ(g[0].points.size(), 3u);
  // The fill is one mesh of triangles between the line and the baseline (y 50), cut where the
  // line crosses it (x 25 and 75): no triangle reaches across, all are wound one way (so the
  // painter's winding fill shows no seam where two meet), and together they cover the two
  // triangles above and the one below, 2,500 px².
  const fw::Path& fill = g[0].fills[0];
  EXPECT_TRUE(fill.mesh);
  ASSERT_EQ(fill.points.size() % 3, 0u);
  float area = 0;
  for (std::size_t i = 0; i + 2 < fill.points.size(); i += 3) {
    const fw::Point a = fill.points[i], b = fill.points[i + 1], c = fill.points[i + 2];
    const float turn = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    EXPECT_GE(turn, 0) << i;
    area += std::abs(turn) / 2;
    const bool above = a.y <= 50 && b.y <= 50 && c.y <= 50;
    const bool below = a.y >= 50 && b.y >= 50 && c.y >= 50;
    EXPECT_TRUE(above || below) << i;
  }
  EXPECT_FLOAT_EQ(area, 2500);
  // Reversed frames mirror every point.
  f.reversed = true;
  const auto m = build_series_geometry(in, f);
  EXPECT_FLOAT_EQ(m[0].points[0].x, 100);
  // Too many points for the width: straight, without markers.
  std::vector<double> xs(800), vs(800);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<double>(i), vs[i] = std::sin(i * 0.1);
  const ChartData many = numbers_data(xs, vs);
  in.data = &many;
  in.kind = ChartKind::Line;
  in.curve = ChartCurve::Monotone;
  const auto dense = build_series_geometry(in, linear_frame(0, 799, -1, 1));
  EXPECT_TRUE(dense[0].decimated);
  EXPECT_TRUE(dense[0].points.empty());
  EXPECT_TRUE(dense[0].fills.empty());
  for (const fw::Path& p : dense[0].strokes)
    for (fw::Path::Verb v : p.verbs) EXPECT_NE(v, fw::Path::Verb::CubicTo);
}

TEST(SeriesGeometryBuild, StackedAreasCutToTheShortestSeries) {
  ChartData d;
  d.set_column("a", {1, 2, 3, 4});
  d.set_column("b", {1, 1});
  d.set_column("c", {1, 1, 1, 1});
  SeriesGeometryInput in;
  in.data = &d;
  in.keys = {"a", "b", "c"};
  in.kind = ChartKind::Area;
  in.stacked = true;
  in.curve = ChartCurve::Linear;
  const auto g = build_series_geometry(in, linear_frame(0, 3, 0, 10));
  ASSERT_EQ(g.size(), 3u);
  // c stacks on b's two points only: its top edge has two points.
  ASSERT_EQ(g[2].strokes.size(), 1u);
  EXPECT_EQ(g[2].strokes[0].verbs.size(), 2u);
  ASSERT_EQ(g[0].fills.size(), 1u);
}

TEST(SeriesGeometryBuild, BubblesAndScatterHits) {
  ChartData d = ChartData::with_numbers({0, 5, 10});
  d.set_column("a", {1, 5, 9});
  d.set_column("b", {9, 5, 1});
  d.set_column("size", {4, 0, -1});
  SeriesGeometryInput in;
  in.data = &d;
  in.keys = {"a", "b"};
  in.kind = ChartKind::Scatter;
  in.size_key = "size";
  const auto g = build_series_geometry(in, linear_frame(0, 10, 0, 10));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].point_radii, (std::vector<float>{18, 3, 3 + 15 * 0.5f}));
  // B's mark at row 0 (0, 10) with radius 18 wins a click near it, reporting B.
  const auto hit = nearest_scatter_mark(g, {0, 12});
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, (std::pair<std::size_t, std::size_t>{1, 0}));
  // Radius 10: 25 px from the centre hits, 26 px misses.
  std::vector<SeriesGeometry> one(1);
  one[0].points = {{0, 0}};
  one[0].point_radii = {10};
  one[0].indices = {0};
  EXPECT_TRUE(nearest_scatter_mark(one, {25, 0}));
  EXPECT_FALSE(nearest_scatter_mark(one, {26, 0}));
}

TEST(SeriesHit, NearestXIndex) {
  const ChartData d = numbers_data({0, 10, 20}, {1, 2, 3});
  ChartData rows;
  rows.set_column("v", {1, 2, 3, 4, 5});
  struct Case {
    const ChartData* data;
    double x;
    std::size_t want;
  };
  const Case cases[] = {
      {&d, 5, 0},  {&d, 5.1, 1}, {&d, -100, 0}, {&d, 1e6, 2}, {&d, kSeriesNan, 0},
      {&rows, 2.5, 3}, {&rows, -1, 0}, {&rows, 1e30, 4}, {&rows, kSeriesNan, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_x_index(*c.data, c.x), c.want) << c.x;
  EXPECT_FALSE(nearest_x_index(ChartData(), 0));
}

}  // namespace
}  // namespace vorl::components

#include "ui-library/components/chart/cartesian/curves.h"
#include "ui-library/components/chart/cartesian/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vorl::components {
namespace {

using P = fw::Point;
using Tri = std::array<fw::Point, 3>;

TEST(ChartCurves, RunsAndStrokePieces) {
  const std::vector<SeriesPoint> points = {std::nullopt, P{0, 0}, P{1, 1}, std::nullopt,
                                           std::nullopt, P{2, 2}, std::nullopt};
  const auto runs = split_point_runs(points);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), 2u);
  EXPECT_EQ(runs[1], (std::vector<P>{{2, 2}}));
  using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(stroke_pieces(4000), (Pieces{{0, 3999}}));
  EXPECT_EQ(stroke_pieces(4001), (Pieces{{0, 3999}, {3999, 4000}}));
  EXPECT_EQ(stroke_pieces(8000), (Pieces{{0, 3999}, {3999, 7998}, {7998, 7999}}));
  EXPECT_TRUE(stroke_pieces(1).empty());
}

// A line's strokes: one per piece of each run of two or more points, a monotone piece curving
// on tangents of its own, so the second of 4,001 points leaves its first point on the secant.
TEST(ChartCurves, LinePiecesTakeTheirOwnTangents) {
  const std::vector<SeriesPoint> gaps = {std::nullopt, P{0, 0}, P{1, 1}, std::nullopt,
                                         std::nullopt, P{2, 2}, std::nullopt};
  const auto short_run = series_line_paths(gaps, ChartCurve::Linear, 2);
  ASSERT_EQ(short_run.size(), 1u);
  EXPECT_EQ(short_run[0].verbs, (std::vector<fw::Path::Verb>{fw::Path::Verb::MoveTo, fw::Path::Verb::LineTo}));
  EXPECT_EQ(short_run[0].points, (std::vector<P>{{0, 0}, {1, 1}}));
  EXPECT_EQ(short_run[0].stroke_width, 2.0f);

  std::vector<SeriesPoint> zigzag;
  for (int i = 0; i < 4001; ++i) zigzag.push_back(P{static_cast<float>(i), i % 2 == 0 ? 0.0f : 6.0f});
  const auto pieces = series_line_paths(zigzag, ChartCurve::Monotone, 2);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].verbs.size(), 1u + 3999u);
  ASSERT_EQ(pieces[1].points.size(), 4u);  // the start and one cubic
  EXPECT_EQ(pieces[1].points[0], (P{3999, 6}));
  // Point 3999 is a peak of the whole run (tangent 0) but the start of its piece: the secant, −6.
  EXPECT_FLOAT_EQ(pieces[1].points[1].y, 6 - 6.0f / 3);
  EXPECT_FLOAT_EQ(pieces[1].points[2].y, 0 + 6.0f / 3);
  EXPECT_EQ(pieces[1].points[3], (P{4000, 0}));
  // A line too thin to stroke gives no path at all.
  EXPECT_TRUE(series_line_paths(zigzag, ChartCurve::Linear, 0).empty());
}

// A run's curve goes onto a path that stands at its first point, or back from its last.
TEST(ChartCurves, AppendedCurvesWalkEitherWay) {
  const std::vector<P> run = {{0, 10}, {5, 20}, {10, 15}};
  fw::PathBuilder forwards;
  forwards.move_to(run.front());
  append_series_curve(forwards, run, ChartCurve::Step, false);
  EXPECT_EQ(forwards.stroke(1)->points, (std::vector<P>{{0, 10}, {5, 10}, {5, 20}, {10, 20}, {10, 15}}));
  fw::PathBuilder backwards;
  backwards.move_to(run.back());
  append_series_curve(backwards, run, ChartCurve::Linear, true);
  EXPECT_EQ(backwards.stroke(1)->points, (std::vector<P>{{10, 15}, {5, 20}, {0, 10}}));
  fw::PathBuilder single;
  single.move_to({1, 1});
  append_series_curve(single, {{1, 1}}, ChartCurve::Monotone, false);
  EXPECT_EQ(single.stroke(1)->points.size(), 1u);
}

TEST(ChartCurves, MonotoneTangents) {
  struct Case {
    std::vector<P> run;
    std::vector<float> want;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 1}, {2, 0}}, {1, 0, -1}},
      {{{0, 0}, {1, 1}, {2, 2}}, {1, 1, 1}},
      {{{0, 0}, {1, 1}, {3, 5}}, {1, 4.0f / 3, 2}},
      {{{0, 0}, {100, 100}, {101, 110}}, {1, 2, 10}},
      {{{3, 0}, {3, 5}}, {0, 0}},
  };
  for (const Case& c : cases) {
    const auto t = monotone_slopes(c.run);
    ASSERT_EQ(t.size(), c.want.size());
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_FLOAT_EQ(t[i], c.want[i]) << i;
  }
}

std::vector<P> visited(const std::vector<CurveSegment>& segs) {
  std::vector<P> out;
  for (const auto& s : segs) out.push_back(s.end);
  return out;
}

TEST(ChartCurves, StepsAndMonotoneRetraceBackwards) {
  const std::vector<P> run = {{0, 10}, {5, 20}, {10, 15}};
  EXPECT_EQ(visited(series_curve_segments(run, ChartCurve::Step, true)),
            (std::vector<P>{{5, 10}, {5, 20}, {10, 20}, {10, 15}}));
  // Backwards walks the forward outline in reverse, so stacked step bands share their edges.
  EXPECT_EQ(visited(series_curve_segments(run, ChartCurve::Step, false)),
            (std::vector<P>{{10, 20}, {5, 20}, {5, 10}, {0, 10}}));
  // A kind that is neither linear nor monotone draws as steps.
  EXPECT_EQ(series_curve_segments(run, static_cast<ChartCurve>(7), true),
            series_curve_segments(run, ChartCurve::Step, true));
  EXPECT_EQ(visited(series_curve_segments(run, ChartCurve::Linear, false)),
            (std::vector<P>{{5, 20}, {0, 10}}));
  const auto fwd = series_curve_segments(run, ChartCurve::Monotone, true);
  const auto back = series_curve_segments(run, ChartCurve::Monotone, false);
  ASSERT_EQ(fwd.size(), 2u);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].c1, fwd[1].c2);
  EXPECT_EQ(back[0].c2, fwd[1].c1);
  EXPECT_EQ(back[1].end, run[0]);
  EXPECT_TRUE(series_curve_segments({{1, 1}}, ChartCurve::Monotone, true).empty());
}

// The triangles `push_area_triangles` adds to an empty path.
std::vector<Tri> area_triangles(const std::vector<P>& heights, float baseline) {
  std::vector<Tri> path;
  push_area_triangles(path, heights, baseline);
  return path;
}

TEST(ChartCurves, AreaTriangles) {
  EXPECT_EQ(area_triangles({{0, 5}, {10, 10}, {20, 2}, {30, 8}}, 100),
            (std::vector<Tri>{{P{10, 90}, P{0, 95}, P{0, 100}},
                              {P{20, 98}, P{10, 90}, P{0, 100}},
                              {P{0, 100}, P{20, 98}, P{30, 100}},
                              {P{20, 98}, P{30, 92}, P{30, 100}}}));
  EXPECT_EQ(area_triangles({{0, 0}, {10, 10}, {20, 0}}, 100),
            (std::vector<Tri>{{P{10, 90}, P{0, 100}, P{0, 100}},
                              {P{20, 100}, P{10, 90}, P{0, 100}},
                              {P{0, 100}, P{20, 100}, P{20, 100}}}));
  const auto neg = area_triangles({{0, 0}, {10, -10}, {20, 0}}, 100);
  EXPECT_NE(std::find(neg.begin(), neg.end(), Tri{P{20, 100}, P{10, 110}, P{0, 100}}), neg.end());
  // On random runs the triangles add up to the area under the polyline.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> h(0, 50);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<P> pts;
    double polygon = 0;
    for (int i = 0; i < 20; ++i) pts.push_back({static_cast<float>(i * 5), h(rng)});
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) polygon += 5.0 * (pts[i].y + pts[i + 1].y) / 2;
    double sum = 0;
    for (const Tri& t : area_triangles(pts, 0)) {
      sum += std::abs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2.0;
    }
    EXPECT_NEAR(sum, polygon, 1e-2 * polygon);
  }
  // Triangles are added after those the path holds; a lone point adds none.
  std::vector<Tri> path = area_triangles({{0, 5}, {10, 10}}, 100);
  const std::size_t before = path.size();
  push_area_triangles(path, {{20, 5}}, 100);
  EXPECT_EQ(path.size(), before);
  push_area_triangles(path, {{20, 5}, {30, 5}}, 100);
  EXPECT_GT(path.size(), before);
  EXPECT_EQ(path.front(), area_triangles({{0, 5}, {10, 10}}, 100).front());
}

// Only the present points, in their order.
TEST(ChartCurves, CollectedValuesSkipTheGaps) {
  EXPECT_EQ(collect_series_values({std::nullopt, P{1, 2}, std::nullopt, P{3, 4}}), (std::vector<P>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(collect_series_values({std::nullopt}).empty());
}

}  // namespace
}  // namespace vorl::components

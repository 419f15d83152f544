/*
 * Turns series points into drawable geometry: runs between gaps, line or cubic segments for each
 * curve kind, index ranges for long strokes, and triangles for filled areas. split_point_runs
 * yields the gap-free runs that the slope and segment functions work on, and series_curve_segments
 * calls monotone_slopes for the monotone curve. The functions keep no state between calls.
 */
#include "ui-library/components/chart/cartesian/curves.h"

#include <algorithm>
#include <cmath>

namespace vorl::components {

// Points a, b, gap, c give {a, b} and {c}. Repeated, leading or trailing gaps add no empty runs,
// but a run may hold a single point.
std::vector<std::vector<fw::Point>> split_point_runs(const std::vector<SeriesPoint>& points) {
  std::vector<std::vector<fw::Point>> runs;
  std::vector<fw::Point> open;
  for (const SeriesPoint& p : points) {
    if (p) {
      open.push_back(*p);
    } else if (!open.empty()) {
      runs.push_back(std::move(open));
      open.clear();
    }
  }
  if (!open.empty()) runs.push_back(std::move(open));
  return runs;
}

std::vector<float> monotone_slopes(const std::vector<fw::Point>& run) {
  const std::size_t n = run.size();
  if (n < 2) return std::vector<float>(n, 0.0f);
  std::vector<float> s(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float dx = run[i + 1].x - run[i].x;
    // Two points with the same x get slope 0 instead of a division by zero; the test below then
    // flattens the tangent there.
    s[i] = dx == 0 ? 0.0f : (run[i + 1].y - run[i].y) / dx;
  }
  std::vector<float> t(n);
  t[0] = s[0];
  t[n - 1] = s[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const float a = s[i - 1], b = s[i];
    // At a peak, valley or flat stretch the tangent is zero, so the curve does not overshoot the
    // data.
    if (a * b <= 0) {
      t[i] = 0;
      continue;
    }
    const float h0 = run[i].x - run[i - 1].x, h1 = run[i + 1].x - run[i].x;
    const float p = (a * h1 + b * h0) / (h0 + h1);
    // The cap is twice the gentler neighbouring slope: (0,0), (1,1), (2,5) have slopes 1 and 4,
    // the weighted value 2.5, and the tangent becomes 2.
    t[i] = std::copysign(std::min(std::abs(p), 2 * std::min(std::abs(a), std::abs(b))), p);
  }
  return t;
}

// The starting point is not emitted, so the pen must already be at run.front(), or at run.back()
// when walking backwards.
std::vector<CurveSegment> series_curve_segments(const std::vector<fw::Point>& run, ChartCurve curve,
                                                bool forwards) {
  std::vector<CurveSegment> out;
  const std::size_t n = run.size();
  if (n < 2) return out;
  const auto line = [&](fw::Point p) { out.push_back({false, {}, {}, p}); };
  switch (curve) {
    case ChartCurve::Linear:
      if (forwards) {
        for (std::size_t i = 1; i < n; ++i) line(run[i]);
      } else {
        for (std::size_t i = n - 1; i-- > 0;) line(run[i]);
      }
      break;
    case ChartCurve::Monotone: {
      const std::vector<float> t = monotone_slopes(run);
      if (forwards) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
          // Control points sit a third of the way along x: from (0,0) to (3,6) with both tangents
          // 2 they are (1,2) and (2,4). The backward branch swaps them to retrace the same curve.
          const float g = (run[i + 1].x - run[i].x) / 3;
          out.push_back({true, {run[i].x + g, run[i].y + t[i] * g},
                         {run[i + 1].x - g, run[i + 1].y - t[i + 1] * g}, run[i + 1]});
        }
      } else {
        for (std::size_t i = n - 1; i >= 1; --i) {
          const float g = (run[i].x - run[i - 1].x) / 3;
          out.push_back({true, {run[i].x - g, run[i].y - t[i] * g},
                         {run[i - 1].x + g, run[i - 1].y + t[i - 1] * g}, run[i - 1]});
        }
      }
      break;
    }
    case ChartCurve::Step:
    default:  // any other kind draws as steps
      if (forwards) {
        for (std::size_t i = 1; i < n; ++i) {
          // Holds the old y up to the new x, then jumps: (0,1) to (4,3) turns at (4,1).
          line({run[i].x, run[i - 1].y});
          line(run[i]);
        }
      } else {
        // The forward corners in reverse order: the same outline, walked back.
        for (std::size_t i = n - 1; i >= 1; --i) {
          line({run[i].x, run[i - 1].y});
          line(run[i - 1]);
        }
      }
      break;
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> stroke_pieces(std::size_t n) {
  constexpr std::size_t kPiece = 4000;
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (n < 2) return out;
  std::size_t first = 0;
  while (true) {
    const std::size_t last = std::min(n - 1, first + kPiece - 1);
    out.emplace_back(first, last);
    if (last == n - 1) break;
    // Neighbouring pieces share a point so the stroke has no break: 10000 points give 0-3999,
    // 3999-7998 and 7998-9999.
    first = last;
  }
  return out;
}

std::vector<fw::Point> collect_series_values(const std::vector<SeriesPoint>& points) {
  std::vector<fw::Point> out;
  for (const SeriesPoint& p : points)
    if (p) out.push_back(*p);
  return out;
}

// Appends to out without clearing it. Heights are measured from the baseline and should lie on one
// side of it, in x order; a negative one flips the working frame so the same scan serves areas
// below.
void push_area_triangles(std::vector<std::array<fw::Point, 3>>& out,
                         const std::vector<fw::Point>& heights, float baseline) {
  if (heights.size() < 2) return;
  const float sign =
      std::any_of(heights.begin(), heights.end(), [](fw::Point p) { return p.y < 0; }) ? -1.0f : 1.0f;
  const auto screen = [&](fw::Point p) { return fw::Point{p.x, baseline - sign * p.y}; };
  std::vector<fw::Point> stack = {{heights[0].x, 0}, {heights[0].x, sign * heights[0].y}};
  for (std::size_t k = 1; k < heights.size(); ++k) {
    const fw::Point nk{heights[k].x, sign * heights[k].y};
    while (stack.size() >= 2) {
      const fw::Point p = stack.back();
      const fw::Point o = stack[stack.size() - 2];
      // Stops when p dips below the line from o to nk, since that triangle would leave the area.
      // Otherwise the triangle is cut off and p is finished.
      if ((p.x - o.x) * (nk.y - o.y) > (p.y - o.y) * (nk.x - o.x)) break;
      out.push_back({screen(nk), screen(p), screen(o)});
      stack.pop_back();
    }
    stack.push_back(nk);
  }
  // What remains on the stack only bends upward, so a fan from the last baseline point fills the
  // rest. Heights 2, 1, 3 give one triangle in the scan and two here.
  const fw::Point last{heights.back().x, 0};
  for (std::size_t j = 0; j + 1 < stack.size(); ++j) {
    out.push_back({screen(stack[j]), screen(stack[j + 1]), screen(last)});
  }
}

}  // namespace vorl::components

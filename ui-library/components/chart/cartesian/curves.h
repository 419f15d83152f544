#pragma once
// Series curves, pure: runs of present points, monotone tangents, the segments of a linear,
// monotone or step curve in either direction, the pieces a long stroke is cut into and the
// triangles of an area between a curve and its baseline.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "framework/geometry/geometry.h"

namespace vorl::components {

enum class ChartCurve : std::uint8_t { Linear = 0, Monotone = 1, Step = 2 };

using SeriesPoint = std::optional<fw::Point>;  // none: a gap

// One segment from the current position: a line (c1 and c2 unused) or a cubic.
struct CurveSegment {
  bool cubic = false;
  fw::Point c1, c2, end;
  friend bool operator==(const CurveSegment&, const CurveSegment&) = default;
};

// The runs of present points between gaps; never empty.
std::vector<std::vector<fw::Point>> split_point_runs(const std::vector<SeriesPoint>& points);
// Steffen's tangents with the end secants as end tangents (f32).
std::vector<float> monotone_slopes(const std::vector<fw::Point>& run);
// The segments through the run from its first point (forwards) or back from its last. Backwards
// retraces the forward curve exactly, so a band's lower edge meets the band below's top edge.
std::vector<CurveSegment> series_curve_segments(const std::vector<fw::Point>& run, ChartCurve curve,
                                                bool forwards);
// The pieces of a run of n points for strokes of at most 4,000 points sharing their ends, as
// (first, last) indices.
std::vector<std::pair<std::size_t, std::size_t>> stroke_pieces(std::size_t n);
// The present points, in order.
std::vector<fw::Point> collect_series_values(const std::vector<SeriesPoint>& points);
// Adds to `path` the triangles covering the region between the baseline and points (x, height
// above it) of one sign, x increasing, in screen coordinates.
void push_area_triangles(std::vector<std::array<fw::Point, 3>>& path,
                         const std::vector<fw::Point>& heights, float baseline);

}  // namespace vorl::components

/*
 * Turns columns of chart data into stroke paths, fill paths and marks in pixels for line, area and
 * scatter series, and finds the row or mark nearest a position. A layout enters through the
 * geometry cache, which on a miss builds every series: rows are narrowed to the zoom, mapped to
 * pixel points through the plot frame, thinned when there are too many for the width, then split
 * into runs at gaps and stroked or filled. Stacked areas depend on series order, because each one
 * rests on the running sums left by those before it. Indices throughout count from the data's
 * `start`, not from the beginning of the stored column.
 */
#include "ui-library/components/chart/cartesian/series.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui-library/components/chart/scale/nice.h"

namespace vorl::components {

namespace {

// Zero and negative values have no logarithm, so they get a finite exponent far below any real one
// and the arithmetic after it stays finite. NaN fails the comparison and takes the same floor.
double log_or_floor(double v) { return v > 0 ? std::log10(v) : -1000000.0; }

// The x numbers from `start` on (empty without numbers).
std::span<const double> x_numbers_from_start(const ChartData& d) {
  if (d.x_kind != ChartXKind::Numbers || d.start >= d.x_numbers.size()) return {};
  return std::span<const double>(d.x_numbers).subspan(d.start);
}

// Converting a double that does not fit an integer is undefined behaviour, so the ends are handled
// first: NaN and anything not above 0 give 0, and values from 1.8e19, just under 2^64, give the
// largest index.
std::size_t saturate_index(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8e19) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

// Reflects x about the plot's vertical centre line: with left 10 and width 100, x = 30 becomes 20
// + 100 - 30 = 90. Applying it twice gives the first point back.
fw::Point mirror_point(fw::Point p, const PlotRect& r) { return {2 * r.left + r.width - p.x, p.y}; }

// Changes the built points in place. Radii and row indices stay as they are, since they run
// parallel to `points` and the order of the points does not change.
void mirror_geometry(SeriesGeometry& g, const PlotRect& r) {
  for (fw::Path& p : g.strokes)
    for (fw::Point& q : p.points) q = mirror_point(q, r);
  for (fw::Path& p : g.fills)
    for (fw::Point& q : p.points) q = mirror_point(q, r);
  for (fw::Point& q : g.points) q = mirror_point(q, r);
}

}  // namespace

// Adds segments only and never moves the pen, so the caller must already have placed it on the
// run's first point, or on its last when going backwards.
void append_series_curve(fw::PathBuilder& b, const std::vector<fw::Point>& run, ChartCurve curve,
                         bool backwards) {
  for (const CurveSegment& seg : series_curve_segments(run, curve, !backwards)) {
    if (seg.cubic) {
      b.cubic_to(seg.c1, seg.c2, seg.end);
    } else {
      b.line_to(seg.end);
    }
  }
}

std::vector<fw::Path> series_line_paths(const std::vector<SeriesPoint>& points, ChartCurve curve,
                                        float width) {
  std::vector<fw::Path> out;
  for (const std::vector<fw::Point>& run : split_point_runs(points)) {
    // `last` is inclusive, hence the + 1 when the piece is copied. Neighbouring pieces repeat
    // their shared end point, so the line shows no break between them.
    for (const auto& [first, last] : stroke_pieces(run.size())) {
      const std::vector<fw::Point> piece(run.begin() + static_cast<std::ptrdiff_t>(first),
                                         run.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      fw::PathBuilder b;
      b.move_to(piece.front());
      append_series_curve(b, piece, curve, false);
      if (auto p = b.stroke(width)) out.push_back(std::move(*p));
    }
  }
  return out;
}

namespace {

// The run as the points its curve passes through: steps get their corners, monotone cubics are
// flattened to ceil(dx / 4) points a segment (1 to 64).
std::vector<fw::Point> flatten_run(const std::vector<fw::Point>& run, ChartCurve curve) {
  if (run.size() < 2 || curve == ChartCurve::Linear) return run;
  std::vector<fw::Point> out{run.front()};
  if (curve != ChartCurve::Monotone) {  // steps, whatever the other kind's value
    for (std::size_t i = 1; i < run.size(); ++i) {
      out.push_back({run[i].x, run[i - 1].y});
      out.push_back(run[i]);
    }
    return out;
  }
  // From here x must not decrease along the run. The control points sit at thirds of dx, which
  // makes x advance evenly with t, and the slopes set how far y moves over each third.
  const std::vector<float> m = monotone_slopes(run);
  for (std::size_t i = 0; i + 1 < run.size(); ++i) {
    const fw::Point p0 = run[i], p3 = run[i + 1];
    const float dx = p3.x - p0.x;
    const fw::Point p1{p0.x + dx / 3, p0.y + m[i] * dx / 3};
    const fw::Point p2{p3.x - dx / 3, p3.y - m[i + 1] * dx / 3};
    // A segment 10 px wide gives ceil(2.5) = 3 points. The lower bound of 1 keeps the end point
    // even when dx is 0, and the upper bound limits the work for a very wide segment.
    const int n = std::clamp(static_cast<int>(std::ceil(dx * 0.25f)), 1, 64);
    // k starts at 1 because the segment's first point is already in `out`. At k = n, t is 1 and
    // the weights leave p3 alone, so the curve passes exactly through each data point.
    for (int k = 1; k <= n; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(n);
      const float u = 1 - t;
      const float a = u * u * u, bb = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      out.push_back({a * p0.x + bb * p1.x + c * p2.x + d * p3.x,
                     a * p0.y + bb * p1.y + c * p2.y + d * p3.y});
    }
  }
  return out;
}

// The region between a run's curve and the baseline at pixel `base`, as one mesh of triangles:
// the run is cut where it crosses the baseline, and each piece, all on one side, is covered from
// the baseline up.
std::optional<fw::Path> baseline_region(const std::vector<fw::Point>& pts, float base) {
  std::vector<fw::Point> vertices;
  // Every triangle wound the same way, so that where two meet their edges' coverage adds up.
  const auto emit = [&](const std::vector<fw::Point>& heights) {
    std::vector<std::array<fw::Point, 3>> triangles;
    push_area_triangles(triangles, heights, base);
    for (const auto& t : triangles) {
      // Twice the signed area of the triangle. When it is negative the last two vertices are
      // swapped, which reverses the winding without changing the area covered.
      const float turn = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
      vertices.push_back(t[0]);
      vertices.push_back(turn < 0 ? t[2] : t[1]);
      vertices.push_back(turn < 0 ? t[1] : t[2]);
    }
  };
  std::vector<fw::Point> piece{{pts.front().x, base - pts.front().y}};
  for (std::size_t k = 1; k < pts.size(); ++k) {
    const float d_prev = piece.back().y;
    const float d = base - pts[k].y;
    // Opposite signs mean the line passes through the baseline between the two points. With base
    // 100 and points (0, 80) and (10, 110) the heights are 20 and -10, so the crossing lies at 10
    // * 20 / 30, about x = 6.67. It ends one piece and begins the next, so the two meet without a
    // hole.
    if (d_prev * d < 0) {
      const float x_prev = pts[k - 1].x;
      const fw::Point crossing{x_prev + (pts[k].x - x_prev) * d_prev / (d_prev - d), 0};
      piece.push_back(crossing);
      emit(piece);
      piece.assign(1, crossing);
    }
    piece.push_back({pts[k].x, d});
  }
  emit(piece);
  if (vertices.empty()) return std::nullopt;
  return fw::triangle_path(vertices);
}

// The band between a stacked series and the one below: up the top edge, back along the bottom.
std::optional<fw::Path> band_fill(const std::vector<SeriesPoint>& upper,
                                  const std::vector<SeriesPoint>& lower, ChartCurve curve) {
  const std::vector<fw::Point> up = collect_series_values(upper), down = collect_series_values(lower);
  if (up.size() < 2 || down.size() < 2) return std::nullopt;
  fw::PathBuilder b;
  b.move_to(up.front());
  append_series_curve(b, up, curve, false);
  // Joins the right ends of the two edges. The bottom edge is then appended backwards, which needs
  // the pen on its last point, and closing the path draws the left side.
  b.line_to(down.back());
  append_series_curve(b, down, curve, true);
  b.close();
  return b.fill();
}

// The value that areas are filled from. A linear domain uses 0 or the end nearest to it: 20 to 50
// gives 20, and -50 to -20 gives -20. A log domain cannot contain 0, so its lower end serves.
// Taking min and max first keeps the clamp's bounds in order if the domain is given upside down.
double baseline_value(const PlotFrame& f) {
  if (f.log_scale) return std::min(f.lo, f.hi);
  return std::clamp(0.0, std::min(f.lo, f.hi), std::max(f.lo, f.hi));
}

}  // namespace

float frame_x_position(const PlotFrame& f, double x) {
  const PlotRect& r = f.plot;
  // Horizontal bars run the x axis down the plot.
  const float extent = f.horizontal ? r.height : r.width;
  const float origin = f.horizontal ? r.top : r.left;
  float px = 0;
  if (f.band) {
    // The half puts x at the middle of its band: with 4 bands over 200 px from origin 10, row 1
    // lands at 1.5 * 200 / 4 + 10 = 85. A band count of 0 is treated as 1 to avoid dividing by
    // zero.
    px = static_cast<float>((x + 0.5) * extent /
                            static_cast<double>(std::max<std::size_t>(f.band_count, 1))) +
         origin;
  } else if (f.x_max > f.x_min) {
    // The fraction is worked out in double and narrowed afterwards, so large x values lying close
    // together keep their distance. An empty or NaN range fails the test above and falls to the
    // middle.
    px = static_cast<float>((x - f.x_min) / (f.x_max - f.x_min)) * extent + origin;
  } else {
    px = extent * 0.5f + origin;
  }
  // The mirror is about the plot's vertical centre line, whichever way the x axis runs.
  return f.reversed ? 2 * r.left + r.width - px : px;
}

double row_x_value(const PlotFrame& f, const ChartData& data, std::size_t row) {
  return f.band ? static_cast<double>(row) : data.x_value(row);
}

float frame_value_position(const PlotFrame& f, double v) {
  double lo = f.lo, hi = f.hi;
  if (f.log_scale) v = log_or_floor(v), lo = log_or_floor(lo), hi = log_or_floor(hi);
  double t = 0.5;
  // The clamp keeps points far outside the domain at finite pixels while leaving them well off the
  // plot, so lines still leave it at a steep angle. NaN passes through the clamp and is put in the
  // middle by the next test, so callers that want a gap must filter NaN before calling.
  if (hi > lo) t = std::clamp((v - lo) / (hi - lo), -1000.0, 1000.0);
  if (std::isnan(t)) t = 0.5;
  if (f.horizontal) return f.plot.left + static_cast<float>(t) * f.plot.width;
  return f.plot.top + f.plot.height - static_cast<float>(t) * f.plot.height;
}

std::pair<std::size_t, std::size_t> visible_index_range(const ChartData& data, ChartKind kind,
                                                        const ChartZoom& zoom) {
  const std::size_t count = data.rows();
  if (kind == ChartKind::Scatter || !zoom) return {0, count};
  const auto [lo, hi] = *zoom;
  std::size_t first = 0, end = 0;
  if (data.x_kind == ChartXKind::Numbers) {
    const std::span<const double> xs = x_numbers_from_start(data);
    // Bisection needs the x numbers in ascending order. For x of 0, 10, 20, 30, 40 and a zoom of
    // 12 to 28, `below` is 2 and `at_or_below` is 3, giving the range [1, 4): row 2 and a
    // neighbour on each side, so that the line runs on to the plot's edges.
    const auto below = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), lo) - xs.begin());
    const auto at_or_below =
        static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), hi) - xs.begin());
    first = below == 0 ? 0 : below - 1;
    end = at_or_below + 1;
  } else {
    // Without x numbers the row index is the x. A zoom of 2.3 to 5.7 holds rows 3 to 5 and gives
    // [2, 7). The test on `f` keeps the + 2 from wrapping round to a small index.
    const std::size_t c = saturate_index(std::ceil(lo));
    first = c == 0 ? 0 : c - 1;
    const std::size_t f = saturate_index(std::floor(hi));
    end = f > std::numeric_limits<std::size_t>::max() - 2 ? f : f + 2;
  }
  // `end` is limited before `first`, so `first` never exceeds `end` and callers can subtract the
  // two unsigned numbers.
  end = std::min(end, count);
  first = std::min(first, end);
  return {first, end};
}

std::shared_ptr<const BlockSummary> build_block_summary(const ChartData& data,
                                                        std::span<const double> values) {
  auto s = std::make_shared<BlockSummary>();
  // Rounds up so that a short last block is counted: 100 values make 2 blocks, the second holding
  // 36.
  const std::size_t blocks = (values.size() + kSummaryBlock - 1) / kSummaryBlock;
  s->mins.reserve(blocks);
  s->maxs.reserve(blocks);
  s->gaps.reserve(blocks);
  const std::span<const double> xs = x_numbers_from_start(data);
  const bool numbers = data.x_kind == ChartXKind::Numbers;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t from = b * kSummaryBlock;
    const std::size_t to = std::min(from + kSummaryBlock, values.size());
    // A block without finite values keeps these infinities. Its gap flag is then set, so the
    // extremes of a block must not be read before its flag is checked.
    BlockSummary::Extreme lo{std::numeric_limits<double>::infinity(), from};
    BlockSummary::Extreme hi{-std::numeric_limits<double>::infinity(), from};
    bool gap = false;
    for (std::size_t i = from; i < to; ++i) {
      const double v = values[i];
      if (numbers && (i >= xs.size() || !std::isfinite(xs[i]))) gap = true;
      if (!std::isfinite(v)) {
        gap = true;
        continue;
      }
      // Strict comparisons keep the first occurrence of equal extremes, the same choice made when
      // points are merged one by one, so both ways give the same result.
      if (v < lo.value) lo = {v, i};
      if (v > hi.value) hi = {v, i};
    }
    s->mins.push_back(lo);
    s->maxs.push_back(hi);
    s->gaps.push_back(gap);
  }
  return s;
}

std::shared_ptr<const BlockSummary> block_summary_for(BlockSummaryCache* cache, const ChartData& data,
                                                      ChartKind kind, bool log_scale,
                                                      const std::string& key) {
  // On a log axis values at or below 0 count as missing, but a block's minimum may be one of them,
  // so the summaries cannot be used there.
  if (!cache || data.rows() < kSummaryMinPoints || kind == ChartKind::Scatter || log_scale)
    return nullptr;
  using Entry = BlockSummaryCache::Entry;
  // Drops every entry of other data or an older revision before the search, which is why the
  // search can compare the key alone. A summary already handed out stays alive through its shared
  // pointer.
  std::erase_if(cache->entries, [&](const Entry& e) {
    return e.id != data.id() || e.revision != data.revision();
  });
  for (const Entry& e : cache->entries)
    if (e.key == key) return e.summary;
  if (!data.column(key)) return nullptr;
  auto summary = build_block_summary(data, column_from_start(data, key));
  cache->entries.push_back({key, data.id(), data.revision(), summary});
  return summary;
}

// The span borrows the column's storage, so it must not outlive the column or be kept while the
// column is resized.
std::span<const double> column_from_start(const ChartData& data, const std::string& key) {
  const ChartColumn* c = data.column(key);
  if (!c || data.start >= c->values.size()) return {};
  return std::span<const double>(c->values).subspan(data.start);
}

// Drawing order follows x, not value: a lowest of 2 at x = 5 and a highest of 9 at x = 3 are
// appended as 9, then 2.
void push_path_segment(std::vector<DataEntry>& list, DataPoint lowest, DataPoint highest,
                       bool lowest_first) {
  if (lowest.v == highest.v) {
    list.push_back(lowest);
  } else if (lowest_first) {
    list.push_back(lowest);
    list.push_back(highest);
  } else {
    list.push_back(highest);
    list.push_back(lowest);
  }
}

// Without decimation the result has one entry per row, gaps included. With it, rows are gathered
// by pixel column and a column is written out once a row of another column, a gap or the end is
// reached, so x must ascend for each column to be written once.
std::vector<SeriesPoint> series_point_list(const PlotFrame& frame, const ChartData& data,
                                           std::span<const double> values, std::size_t first,
                                           std::size_t end, const BlockSummary* summary,
                                           bool decimate, std::size_t columns, bool log_chart) {
  std::vector<SeriesPoint> out;
  const std::size_t m = std::min(data.rows(), values.size());
  end = std::min(end, m);
  first = std::min(first, end);
  const auto map = [&](double x, double v) -> SeriesPoint {
    const float px = frame_x_position(frame, x);
    const float py = frame_value_position(frame, v);
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    return fw::Point{px, py};
  };
  const auto usable = [&](double v) {
    return std::isfinite(v) && !((frame.log_scale || log_chart) && v <= 0);
  };
  if (!decimate) {
    out.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
      const double v = values[i];
      out.push_back(usable(v) ? map(row_x_value(frame, data, i), v) : std::nullopt);
    }
    return out;
  }
  if (frame.band || columns == 0) return out;

  const double span = std::max(frame.x_max - frame.x_min, std::numeric_limits<double>::min());
  const auto w = static_cast<double>(columns);
  // Column of an x, counted from x_min. With x from 0 to 1000 and 500 columns, x = 1000 computes
  // to 500 and is pulled back to 499, the last one. An x left of x_min gets a negative column,
  // which keeps the neighbour beyond a zoom apart from column 0. The smallest positive span avoids
  // a division by zero.
  const auto column_of = [&](double x) {
    return std::min<std::int64_t>(saturate_to_i64(std::floor((x - frame.x_min) * w / span)),
                                  static_cast<std::int64_t>(columns) - 1);
  };
  struct Pending {
    std::int64_t column = 0;
    double lo = 0, lo_x = 0, hi = 0, hi_x = 0;
  };
  std::optional<Pending> pending;
  // Built in data space, mapped to pixels at the end.
  std::vector<DataEntry> list;
  const auto flush = [&] {
    if (!pending) return;
    const Pending& p = *pending;
    push_path_segment(list, {p.lo_x, p.lo}, {p.hi_x, p.hi}, p.lo_x <= p.hi_x);
    pending.reset();
  };
  // Merges one row, or a whole block, into the open column. Values 5, 2, 9, 4 at x = 0 to 3 in one
  // column leave 2 at x = 1 and 9 at x = 2, so four rows become two points and the peaks survive.
  const auto take = [&](std::int64_t col, double lo, double lo_x, double hi, double hi_x) {
    if (pending && pending->column == col) {
      if (lo < pending->lo) pending->lo = lo, pending->lo_x = lo_x;
      if (hi > pending->hi) pending->hi = hi, pending->hi_x = hi_x;
      return;
    }
    flush();
    pending = Pending{col, lo, lo_x, hi, hi_x};
  };
  for (std::size_t i = first; i < end;) {
    // A summary can stand in only for a whole aligned block inside the range. Starting at row 100,
    // rows 100 to 127 are read singly and block 2 is tried at row 128.
    if (summary && i % kSummaryBlock == 0 && i + kSummaryBlock <= end) {
      const std::size_t b = i / kSummaryBlock;
      if (b < summary->gaps.size() && !summary->gaps[b]) {
        const std::int64_t c0 = column_of(data.x_value(i));
        // With ascending x, the first and last row sharing a column means that all 64 do, so the
        // block's two extremes are enough. Otherwise its rows are read singly.
        if (c0 == column_of(data.x_value(i + kSummaryBlock - 1))) {
          const auto& lo = summary->mins[b];
          const auto& hi = summary->maxs[b];
          take(c0, lo.value, data.x_value(lo.index), hi.value, data.x_value(hi.index));
          i += kSummaryBlock;
          continue;
        }
      }
    }
    const double v = values[i];
    const double x = data.x_value(i);
    if (!usable(v) || !std::isfinite(x)) {
      // The open column is written before the gap, or its points would land on the wrong side of
      // it. Neighbouring missing rows make a single gap, and none is added at the start of the
      // list.
      flush();
      if (!list.empty() && list.back()) list.push_back(std::nullopt);
      ++i;
      continue;
    }
    take(column_of(x), v, x, v, x);
    ++i;
  }
  flush();
  out.reserve(list.size());
  for (const DataEntry& e : list) out.push_back(e ? map(e->x, e->v) : std::nullopt);
  return out;
}

// Returns a reference into one of its arguments, so the result must not outlive them.
const PlotFrame& frame_for_key(const SeriesGeometryInput& in, const PlotFrame& frame,
                               const std::string& key) {
  if (in.right_frame && std::find(in.right_keys.begin(), in.right_keys.end(), key) != in.right_keys.end())
    return *in.right_frame;
  return frame;
}

std::vector<SeriesGeometry> build_series_geometry(const SeriesGeometryInput& in,
                                                  const PlotFrame& frame_in) {
  std::vector<SeriesGeometry> out;
  if (!in.data) return out;
  const ChartData& data = *in.data;
  PlotFrame frame = frame_in;
  // Everything is built unmirrored and mirrored once at the end. Leaving the flag set would mirror
  // each point twice and so undo it.
  frame.reversed = false;
  const PlotRect& r = frame.plot;
  std::vector<std::span<const double>> cols;
  // Keys without a column are skipped, so the results line up with the keys that have one, not
  // with `in.keys` itself.
  for (const std::string& k : in.keys)
    if (data.column(k)) cols.push_back(column_from_start(data, k));
  out.resize(cols.size());
  const std::size_t count = data.rows();

  if (in.kind == ChartKind::Scatter) {
    std::span<const double> sizes;
    double smax = 0;
    if (in.size_key && data.column(*in.size_key)) {
      sizes = column_from_start(data, *in.size_key);
      for (double s : sizes)
        if (std::isfinite(s)) smax = std::max(smax, std::abs(s));
    }
    const bool bubbles = in.size_key && data.column(*in.size_key);
    for (std::size_t s = 0; s < cols.size(); ++s) {
      for (std::size_t i = 0; i < count && i < cols[s].size(); ++i) {
        const double v = cols[s][i];
        if (!std::isfinite(v) || (frame.log_scale && v <= 0)) continue;
        const double x = data.x_value(i);
        if (!std::isfinite(x)) continue;
        if (in.zoom && (x < in.zoom->first || x > in.zoom->second)) continue;
        // Points, indices and, for bubbles, radii are appended together. Rows are skipped above,
        // so a mark's place in the list is not its row, and `indices` is what leads back to it.
        out[s].points.push_back({frame_x_position(frame, x), frame_value_position(frame, v)});
        out[s].indices.push_back(i);
        if (bubbles) {
          const double size = i < sizes.size() && std::isfinite(sizes[i]) ? std::abs(sizes[i]) : 0;
          // The square root makes the radius beyond the 3 px minimum grow with the square root of
          // the size: a quarter of the largest gives 3 + 15 * 0.5 = 10.5, and the largest 18. If
          // all sizes are 0 or not finite, the minimum is used and nothing is divided by zero.
          out[s].point_radii.push_back(
              smax > 0 ? 3.0f + 15.0f * static_cast<float>(std::sqrt(size / smax)) : 3.0f);
        }
      }
    }
  } else if (in.kind == ChartKind::Line || in.kind == ChartKind::Area) {
    const auto w = static_cast<std::size_t>(std::ceil(std::max(r.width, 1.0f)));
    const auto [first, end] = visible_index_range(data, in.kind, in.zoom);
    const std::size_t visible = end - first;
    // Decimation leaves at most two points per column, so it starts only above that: a plot 600 px
    // wide keeps 1200 rows as they are and thins 1201. Thinned points are then joined by straight
    // lines.
    const bool decimate = visible > 2 * w && !frame.band;
    const ChartCurve curve = decimate ? ChartCurve::Linear : in.curve;
    // Markers need at least 8 px of width per visible row: a plot 800 px wide shows them for up to
    // 100 rows.
    const bool markers = in.show_points && !decimate &&
                         !(0.125f * r.width < static_cast<float>(visible));
    const bool stacked_area = in.kind == ChartKind::Area && in.stacked;
    // The stacked areas' running sums; other series never read them.
    std::vector<double> running(stacked_area ? count : 0, 0.0);
    std::size_t key_at = 0;
    for (std::size_t s = 0; s < cols.size(); ++s) {
      while (key_at < in.keys.size() && !data.column(in.keys[key_at])) ++key_at;
      // `s` counts columns found and `key_at` counts keys, so keys without a column must be
      // stepped over here too. Otherwise a series would get the frame and summary of another key.
      const std::string& key = in.keys[key_at++];
      PlotFrame own = frame_for_key(in, frame, key);
      own.reversed = false;
      const float base = frame_value_position(own, baseline_value(own));
      SeriesGeometry& g = out[s];
      g.decimated = decimate;
      std::vector<SeriesPoint> upper;
      if (stacked_area) {
        const std::size_t m = std::min(cols[s].size(), running.size());
        std::vector<double> cum(m);
        // A missing value adds nothing, so the band goes on at the height of the one below. For
        // series (3, NaN) and (2, 4) the sums are (3, 0), then (5, 4).
        for (std::size_t i = 0; i < m; ++i)
          cum[i] = running[i] + (std::isfinite(cols[s][i]) ? cols[s][i] : 0.0);
        // No summary is passed, because summaries describe a column's raw values and not the sums.
        upper = series_point_list(frame, data, cum, first, end, nullptr, decimate, w);
        const std::vector<SeriesPoint> lower =
            series_point_list(frame, data, running, first, end, nullptr, decimate, w);
        if (auto p = band_fill(upper, lower, curve)) g.fills.push_back(std::move(*p));
        // Must follow the lower edge above, which still needs the sums from before this series.
        running = std::move(cum);
      } else {
        const std::shared_ptr<const BlockSummary> summary =
            block_summary_for(in.summaries, data, in.kind, frame.log_scale, key);
        // Uses the series' own frame, but also passes on whether the main axis is logarithmic, so
        // that a right-axis series drops the same non-positive values.
        upper = series_point_list(own, data, cols[s], first, end, summary.get(), decimate, w,
                                  frame.log_scale);
        if (in.kind == ChartKind::Area) {
          for (const std::vector<fw::Point>& run : split_point_runs(upper)) {
            if (run.size() < 2) continue;
            if (auto p = baseline_region(flatten_run(run, curve), base)) g.fills.push_back(std::move(*p));
          }
        }
      }
      g.strokes = series_line_paths(upper, curve, in.line_width);
      if (markers) g.points = collect_series_values(upper);
    }
  }
  if (frame_in.reversed)
    for (SeriesGeometry& g : out) mirror_geometry(g, r);
  return out;
}

// Takes the full row range without decimation, so the summary and column count are left empty and
// a marker stands for each usable row.
SeriesGeometry combo_line_geometry(const PlotFrame& frame, const ChartData& data,
                                   std::span<const double> values, ChartCurve curve, float width,
                                   bool markers, bool log_chart) {
  SeriesGeometry g;
  const std::vector<SeriesPoint> pts =
      series_point_list(frame, data, values, 0, data.rows(), nullptr, false, 0, log_chart);
  g.strokes = series_line_paths(pts, curve, width);
  if (markers) g.points = collect_series_values(pts);
  return g;
}

std::optional<std::size_t> nearest_x_index(const ChartData& data, double v) {
  const std::size_t n = data.rows();
  if (n == 0) return std::nullopt;
  if (data.x_kind == ChartXKind::Numbers) {
    const std::span<const double> xs = x_numbers_from_start(data).first(
        std::min(n, x_numbers_from_start(data).size()));
    if (xs.empty()) return 0;
    std::size_t k = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), v) - xs.begin());
    // A `v` beyond the last x makes the search return the end, which is brought back to the last
    // row before it is read.
    k = std::min(k, xs.size() - 1);
    if (k == 0) return 0;
    // For x of 0, 10, 20 and v = 15 both distances are 5 and row 1 wins, while v = 16 gives row 2.
    return std::abs(xs[k] - v) >= std::abs(xs[k - 1] - v) ? k - 1 : k;
  }
  const double r = std::isnan(v) ? 0.0 : std::round(std::max(v, 0.0));
  return std::min(saturate_index(r), n - 1);
}

std::optional<std::pair<std::size_t, std::size_t>> nearest_scatter_mark(
    const std::vector<SeriesGeometry>& series, fw::Point pointer) {
  std::optional<std::pair<std::size_t, std::size_t>> best;
  // Only marks less than 16 px from their edge can win, since the comparison below is strict.
  float best_d = 16;
  for (std::size_t s = 0; s < series.size(); ++s) {
    const SeriesGeometry& g = series[s];
    for (std::size_t i = 0; i < g.points.size(); ++i) {
      const float r = i < g.point_radii.size() ? g.point_radii[i] : 4.0f;
      // The distance is to the mark's edge and is 0 anywhere inside it, so of overlapping marks
      // under the pointer the first is chosen. Points without a row index, such as the markers of
      // lines, are never returned.
      const float d = std::max(0.0f, std::hypot(pointer.x - g.points[i].x, pointer.y - g.points[i].y) - r);
      if (d < best_d && i < g.indices.size()) best_d = d, best = std::pair{s, g.indices[i]};
    }
  }
  return best;
}

std::vector<SeriesGeometry> cached_series_geometry(const SeriesGeometryInput& in,
                                                   const PlotFrame& frame,
                                                   SeriesGeometryCache* cache) {
  if (!cache || !in.data) return build_series_geometry(in, frame);
  // The values must follow the order of the fields in `Key`. The data is represented by its id and
  // revision alone, so a change in its contents is noticed only if the revision changes. The
  // summary cache is left out because it affects only how the work is done, and any new input that
  // alters the geometry has to be added here.
  SeriesGeometryCache::Key key{in.data->id(), in.data->revision(), in.keys,      in.right_keys,
                               in.kind,       in.stacked,          in.curve,     in.line_width,
                               in.show_points, in.zoom,            in.size_key,  in.right_frame,
                               frame};
  if (cache->entry && cache->entry->first == key) return cache->entry->second;
  std::vector<SeriesGeometry> built = build_series_geometry(in, frame);
  cache->entry.emplace(std::move(key), built);
  return built;
}

}  // namespace vorl::components

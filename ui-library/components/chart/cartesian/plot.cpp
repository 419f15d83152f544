/*
 * Turns a chart's data and settings into the geometry of one frame, and maps pointer, key and
 * wheel input back to rows, series and zoom windows. build_plot_layout runs in a fixed order:
 * extents of the visible rows, axis domains and ticks, the in-between state of a running
 * transition, margins from measured labels, then the marks placed through the finished PlotFrame.
 * Bars laid across the plot take a separate builder with the same order. The hover, anchor and
 * zoom functions work on the finished PlotLayout, so they have to repeat the slot, stacking and
 * series index rules used to draw it.
 */
#include "ui-library/components/chart/cartesian/plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

#include "ui-library/components/chart/scale/labels.h"
#include "ui-library/components/chart/scale/nice.h"
#include "ui-library/components/chart/scale/ticks.h"

namespace vorl::components {

namespace {

bool listed_index(const std::vector<std::size_t>& list, std::size_t i) {
  return std::find(list.begin(), list.end(), i) != list.end();
}

// Both pairs start inverted, at plus and minus infinity, so the first value taken sets both ends.
// An axis that no value reached keeps its infinities, and scan_domain_extents tests for exactly
// that.
struct ValueExtents {
  double min = std::numeric_limits<double>::infinity(), max = -std::numeric_limits<double>::infinity();
  double right_min = std::numeric_limits<double>::infinity(),
         right_max = -std::numeric_limits<double>::infinity();
};

// The value extents over rows [first, end): per-sign stack sums of the bar or area series, a
// waterfall's running totals, then every other drawn column on its own axis (the right one for
// a right-axis key), skipping values that are not finite, not positive on a log axis, or a
// scatter point outside the zoom. Long columns are read through their block summaries.
ValueExtents scan_value_extents(const PlotInput& in, std::size_t first, std::size_t end) {
  const ChartData& data = *in.data;
  ValueExtents e;
  // The end is cut to the row count first and the start to that end, so a range past the data
  // becomes an empty one instead of reading out of bounds.
  end = std::min(end, data.rows());
  first = std::min(first, end);
  const auto listed = [](const std::vector<std::string>& list, const std::string& k) {
    return std::find(list.begin(), list.end(), k) != list.end();
  };
  std::vector<const std::string*> columns;
  for (const std::string& k : in.keys)
    if (data.column(k)) columns.push_back(&k);
  const bool stacking = in.stacked && (in.kind == ChartKind::Bar || in.kind == ChartKind::Area);
  // Positive and negative values pile up apart: a row of 3, -2 and 5 gives a negative sum of -2
  // and a positive sum of 8. Both sums start at 0, so a stacked extent includes 0 as soon as one
  // row is scanned. Columns in line_keys stay out of the sums and are read by value further down.
  if (stacking) {
    for (std::size_t r = first; r < end; ++r) {
      double pos = 0, neg = 0;
      for (const std::string* k : columns) {
        if (listed(in.line_keys, *k)) continue;
        const auto v = data.value(*k, r);
        if (!v || !std::isfinite(*v)) continue;
        if (*v > 0) pos += *v;
        if (*v < 0) neg += *v;
      }
      e.min = std::min(e.min, neg);
      e.max = std::max(e.max, pos);
    }
  }
  const bool waterfall =
      in.kind == ChartKind::Bar && in.layout == SeriesLayout::Waterfall && !columns.empty();
  if (waterfall) {
    // The running totals of the first series, over all its values.
    double total = 0;
    // The range passed in is not used here, because the level of a bar depends on the values
    // before it.
    const std::span<const double> values = column_from_start(data, *columns.front());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double v = values[i];
      if (!std::isfinite(v)) continue;
      // A listed index replaces the running total by its own value. Values 10, -4 and 6 with index
      // 2 listed run through 10, 6 and 6, so the extent is 6 to 10; scan_domain_extents adds the
      // zero for bars.
      total = listed_index(in.totals, i) ? v : total + v;
      e.min = std::min(e.min, total);
      e.max = std::max(e.max, total);
    }
  }
  const bool zoomed_scatter = in.kind == ChartKind::Scatter && in.zoom.has_value();
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const std::string& k = *columns[j];
    if (waterfall && j == 0) continue;
    const bool right = listed(in.right_keys, k);
    if (stacking && !listed(in.line_keys, k) && !right) continue;
    // References into the result, so that take and the block loop below widen the pair of the axis
    // this column is measured on.
    double& lo = right ? e.right_min : e.min;
    double& hi = right ? e.right_max : e.max;
    const std::span<const double> values = column_from_start(data, k);
    // Columns can differ in length; a short one ends its scan early.
    const std::size_t stop = std::min(end, values.size());
    const auto take = [&](std::size_t from, std::size_t to) {
      for (std::size_t r = from; r < to; ++r) {
        const double v = values[r];
        if (!std::isfinite(v) || (in.log_scale && v <= 0)) continue;
        if (zoomed_scatter) {
          const double x = data.x_value(r);
          // Written as a negated test so that a row whose x is NaN is left out as well.
          if (!(x >= in.zoom->first && x <= in.zoom->second)) continue;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    };
    // Whole blocks give their stored extremes; a log axis or a scatter chart reads each value.
    const std::shared_ptr<const BlockSummary> summary =
        block_summary_for(in.summaries, data, in.kind, in.log_scale, k);
    // Without a summary, or when the column ends before the range starts, the values are read one
    // by one; in the second case that loop is empty.
    if (!summary || first >= stop) {
      take(first, stop);
      continue;
    }
    // The start is rounded up and the end down, so that only blocks lying wholly inside the range
    // use their summary. With blocks of 100 rows, a range from 150 to 420 takes blocks 2 and 3
    // whole and reads rows 150 to 199 and 400 to 419 singly.
    const std::size_t block_from = (first + kSummaryBlock - 1) / kSummaryBlock;
    const std::size_t block_to = stop / kSummaryBlock;
    // A range without a whole block, or a summary that covers fewer blocks than needed, falls back
    // to reading each value. The bound is checked on mins alone, so maxs has to be of the same
    // length.
    if (block_from >= block_to || block_to > summary->mins.size()) {
      take(first, stop);
      continue;
    }
    take(first, block_from * kSummaryBlock);
    for (std::size_t b = block_from; b < block_to; ++b) {
      lo = std::min(lo, summary->mins[b].value);
      hi = std::max(hi, summary->maxs[b].value);
    }
    take(block_to * kSummaryBlock, stop);
  }
  return e;
}

}  // namespace

// Gives the primary axis only. When no value counted, the result is the pair of plus and minus
// infinity, which a caller must test before using it as a range.
std::pair<double, double> chart_value_extent(const PlotInput& in, std::size_t first,
                                             std::size_t end) {
  const ValueExtents e = scan_value_extents(in, first, end);
  return {e.min, e.max};
}

// Runs the shared scan on a temporary input whose other settings keep their defaults. The data is
// held by pointer for the length of the call.
std::pair<double, double> bar_value_extent(const ChartData& data,
                                           const std::vector<std::string>& keys, bool stacked) {
  PlotInput in;
  in.data = &data;
  in.keys = keys;
  in.stacked = stacked;
  return chart_value_extent(in, 0, data.rows());
}

// Linear scale with y growing downward: lo stands at the plot's bottom and hi at its top. For 25
// in 0 to 100 on a plot with top 10 and height 200 the share is 0.25 and y is 160. An empty or
// inverted domain puts the value at mid height, which also avoids a division by zero. Values far
// outside are held at 1000 plot heights, so the conversion to float stays in range.
float value_to_y(double v, double lo, double hi, const PlotRect& plot) {
  double t = 0.5;
  if (hi > lo) t = std::clamp((v - lo) / (hi - lo), -1000.0, 1000.0);
  return plot.top + plot.height - static_cast<float>(t) * plot.height;
}

// The centre lies half a band past the band's start. With left 50, width 300 and 3 bands, index 0
// stands at 100, and at 300 when reversed, because the position is mirrored about the middle of
// the plot.
float band_center(std::size_t index, std::size_t band_count, const PlotRect& plot, bool reversed) {
  const float x = (static_cast<float>(index) + 0.5f) * plot.width /
                      static_cast<float>(std::max<std::size_t>(band_count, 1)) +
                  plot.left;
  return reversed ? 2 * plot.left + plot.width - x : x;
}

// Widths shared by drawing and hit testing: bar_marks and bar_hover_series both call this with the
// same band and bar counts, and a pointer finds the right bar only while they agree.
BarSlots bar_slot_layout(const PlotInput& in, const PlotRect& plot, std::size_t band_count,
                         std::size_t bar_series) {
  const auto nb = static_cast<float>(std::max<std::size_t>(bar_series, 1));
  const float extent = in.horizontal ? plot.height : plot.width;
  const float band = extent / static_cast<float>(std::max<std::size_t>(band_count, 1));
  const float max_w = std::max(in.max_bar_width, 1.0f);
  BarSlots slots;
  // From a ratio of 1 the bars fill the band but for one pixel and have no gap between series; the
  // maximum bar width is not applied in this case.
  if (in.bar_width_ratio >= 1) {
    slots.width = std::max(band - 1.0f, 1.0f) / nb;
  } else {
    const float group = band * in.bar_width_ratio;
    if (in.stacked) {
      slots.width = std::min(group, max_w);
    } else {
      // Two series in a band of 100 px at ratio 0.7 share a group of 70: the gap is the smaller of
      // 5.6 and 4, so 4, and each bar is 33 wide, provided the maximum allows it.
      slots.gap = std::min(group * 0.08f, 4.0f);
      slots.width = std::clamp((group - (nb - 1) * slots.gap) / nb, 1.0f, max_w);
    }
  }
  // Computed again from the final width, as the clamp may have changed it. If the maximum in the
  // example were 20, the group would shrink to 44, and centring on the old 70 would push the bars
  // off the middle of the band.
  slots.group = in.stacked ? slots.width : nb * slots.width + (nb - 1) * slots.gap;
  return slots;
}

namespace {

// A label holding the line it is painted with, and as wide as that line.
PlacedLabel placed_label(const PlotInput& in, std::string text, std::uint16_t weight = 400,
                         std::optional<fw::Hsla> color = std::nullopt) {
  PlacedLabel lab;
  if (in.shape) lab.line = in.shape(text, weight, color);
  // The shaped line's own width wins over measure, so that placement agrees with what is painted.
  // Without a shaped line, measure must be callable.
  lab.width = lab.line ? lab.line->width() : in.measure(text);
  // The text is moved last because the measuring above still reads it.
  lab.text = std::move(text);
  return lab;
}

}  // namespace

namespace {

// Bars of every row: grouped side by side, or stacked with only the outermost segment rounded.
std::vector<std::vector<BarMark>> bar_marks(const PlotInput& in, const PlotLayout& l) {
  const ChartData& data = *in.data;
  std::vector<const std::string*> found;
  for (const std::string& k : in.keys)
    if (data.column(k)) found.push_back(&k);
  // One list for each key that names a column. A line series keeps its place with an empty list,
  // so that an index here matches the one counted by add_bar_value_labels and chart_point_anchor.
  std::vector<std::vector<BarMark>> out(found.size());
  const std::size_t rows = data.rows();
  // Line series of a combo chart take no slot.
  std::vector<bool> is_bar(found.size());
  // Slots count bar series only: for the order bar, line, bar the two bars get slots 0 and 1, and
  // the line leaves no hole between them.
  std::vector<std::size_t> slot(found.size(), 0);
  std::size_t bar_count = 0;
  for (std::size_t s = 0; s < found.size(); ++s) {
    is_bar[s] = std::find(in.line_keys.begin(), in.line_keys.end(), *found[s]) == in.line_keys.end();
    if (is_bar[s]) slot[s] = bar_count++;
  }
  const auto [width, gap, group_width] = bar_slot_layout(in, l.plot, l.band_count, bar_count);
  const float band = (in.horizontal ? l.plot.height : l.plot.width) /
                     static_cast<float>(std::max<std::size_t>(l.band_count, 1));
  const float corner = std::min(in.bar_radius, width * 0.5f);
  // The value bars grow from: zero, moved to the nearest end when the domain leaves it out, so a
  // domain of 20 to 80 starts its bars at 20. A log axis has no zero, and its bars start at the
  // low end.
  const double base = in.log_scale ? std::min(l.lo, l.hi)
                                  : std::clamp(0.0, std::min(l.lo, l.hi), std::max(l.lo, l.hi));
  std::vector<double> pos(rows, 0), neg(rows, 0);
  // SIZE_MAX means that the row has no segment of that sign.
  std::vector<std::size_t> top_pos(rows, SIZE_MAX), bottom_neg(rows, SIZE_MAX);
  // A pass of its own, because a segment can be rounded only once it is known that no later series
  // adds to the same side of that row. The last series of each sign wins.
  if (in.stacked) {
    for (std::size_t s = 0; s < found.size(); ++s) {
      if (!is_bar[s]) continue;
      for (std::size_t r = 0; r < rows; ++r) {
        const auto v = data.value(*found[s], r);
        if (!v || !std::isfinite(*v)) continue;
        if (*v > 0) top_pos[r] = s;
        if (*v < 0) bottom_neg[r] = s;
      }
    }
  }
  for (std::size_t s = 0; s < found.size(); ++s) {
    if (!is_bar[s]) continue;
    for (std::size_t r = 0; r < rows; ++r) {
      const auto v = data.value(*found[s], r);
      // A value of zero gets no bar, so the lists can be shorter than the data. Code that needs
      // the row has to use the mark's index, not its position in the list.
      if (!v || !std::isfinite(*v) || *v == 0) continue;
      double from = base, to = *v;
      bool rounded = true;
      if (in.stacked) {
        // Each sign has its own running sum. Values 3, 4 and -2 give segments from 0 to 3, from 3
        // to 7 and from 0 to -2.
        double& sum = *v > 0 ? pos[r] : neg[r];
        from = sum;
        to = sum + *v;
        sum = to;
        rounded = (*v > 0 ? top_pos[r] : bottom_neg[r]) == s;
      }
      if (in.log_scale && *v <= 0) continue;
      const float offset = in.stacked ? 0.0f : static_cast<float>(slot[s]) * (width + gap);
      const float y0 = frame_value_position(l.frame, from);
      const float y1 = frame_value_position(l.frame, to);
      const float length = std::abs(y1 - y0);
      // The radius never exceeds the bar's length, so a very short bar is not given corners larger
      // than itself.
      const float radius = rounded ? std::min(corner, length) : 0.0f;
      BarMark m;
      if (in.horizontal) {
        const float y = frame_x_position(l.frame, static_cast<double>(r)) - group_width / 2 + offset;
        m.rect = fw::Bounds{{std::min(y0, y1), y}, {length, width}};
        // The rounded pair is at the end away from the base: the right for positive values, the
        // left for negative ones.
        m.radii = *v > 0 ? fw::Corners<float>{0, radius, radius, 0} : fw::Corners<float>{radius, 0, 0, radius};
      } else {
        // The band is laid out left to right, then mirrored whole when reversed.
        float x = (static_cast<float>(r) + 0.5f) * band + l.plot.left - group_width / 2 + offset;
        // Mirroring the left edge has to subtract the bar's own width as well. With left 0 and
        // plot width 300, a 20 px bar at 10 moves to 270.
        if (in.reversed) x = 2 * l.plot.left + l.plot.width - x - width;
        m.rect = fw::Bounds{{x, std::min(y0, y1)}, {width, length}};
        m.radii = *v > 0 ? fw::Corners<float>{radius, radius, 0, 0} : fw::Corners<float>{0, 0, radius, radius};
      }
      m.index = r;
      m.value = *v;
      out[s].push_back(m);
    }
  }
  return out;
}

}  // namespace

// Draws the first key that names a column as bars hanging from a running total, in bars[0].
// bar_tags gets one entry for each bar there, and connectors one for each pair of neighbouring
// bars. A value that is missing or not finite is skipped: the total stays as it was, and the next
// connector spans the gap.
void build_waterfall(const PlotInput& in, PlotLayout& l) {
  const ChartData& data = *in.data;
  const std::string* key = nullptr;
  for (const std::string& k : in.keys)
    if (data.column(k)) {
      key = &k;
      break;
    }
  if (!key) return;
  l.bars.assign(1, {});
  const PlotRect& r = l.plot;
  // Across the plot the value axis runs along x and the bars stand one above the other.
  const bool across = l.frame.horizontal;
  const float band = (across ? r.height : r.width) /
                     static_cast<float>(std::max<std::size_t>(l.band_count, 1));
  const float width = std::clamp(band * in.bar_width_ratio, 1.0f, std::max(in.max_bar_width, 1.0f));
  const float corner = std::min(in.bar_radius, width * 0.5f);
  // Only the bars listed in totals start here; the others start at the running total.
  const double base = std::clamp(0.0, std::min(l.lo, l.hi), std::max(l.lo, l.hi));
  double total = 0;
  std::optional<double> previous_level;
  std::optional<fw::Bounds> previous;
  for (std::size_t i = 0; i < data.rows(); ++i) {
    const auto v = data.value(*key, i);
    if (!v || !std::isfinite(*v)) continue;
    const bool is_total = std::find(in.totals.begin(), in.totals.end(), i) != in.totals.end();
    // Values 10, -4 and 6 with index 2 listed draw bars from 0 to 10, from 10 down to 6, and from
    // 0 to 6 when the domain includes zero.
    const double from = is_total ? base : total;
    const double to = is_total ? *v : total + *v;
    // Tag 2 marks a total, 1 a fall and 0 a rise or no change. Being a total outranks the sign.
    const std::uint8_t tag = is_total ? 2 : *v < 0 ? 1 : 0;
    const float y0 = frame_value_position(l.frame, from), y1 = frame_value_position(l.frame, to);
    // At least one pixel, so that a step of zero still shows as a thin bar.
    const float length = std::max(std::abs(y1 - y0), 1.0f);
    const float centre = frame_x_position(l.frame, static_cast<double>(i));
    BarMark m;
    m.rect = across ? fw::Bounds{{std::min(y0, y1), centre - width / 2}, {length, width}}
                    : fw::Bounds{{centre - width / 2, std::min(y0, y1)}, {width, length}};
    const float rad = std::min(corner, length * 0.5f);
    m.radii = {rad, rad, rad, rad};
    m.index = i;
    m.value = *v;
    // The first bar drawn has nothing before it and gets no connector.
    if (previous && previous_level) {
      // From the previous bar's far edge to this one's near edge, at the level they share.
      const float level = frame_value_position(l.frame, *previous_level);
      if (across) {
        const float from_y = previous->origin.y + previous->size.height;
        l.connectors.push_back(
            {fw::Bounds{{level - 0.5f, from_y}, {1, m.rect.origin.y - from_y}}, 3});
      } else {
        // On a reversed axis the previous bar stands to the right, so the two ends change roles to
        // keep the width positive. With this bar from 100 to 140 and the previous one starting at
        // 200, the connector runs from 140 to 200.
        const bool mirrored = previous->origin.x > m.rect.origin.x;
        const float from_x = mirrored ? m.rect.origin.x + m.rect.size.width
                                      : previous->origin.x + previous->size.width;
        const float to_x = mirrored ? previous->origin.x : m.rect.origin.x;
        l.connectors.push_back({fw::Bounds{{from_x, level - 0.5f}, {to_x - from_x, 1}}, 3});
      }
    }
    l.bars[0].push_back(m);
    l.bar_tags.push_back(tag);
    // For a total this equals its own value, so the bars after it continue from there and no
    // longer from the old sum.
    total = to;
    previous_level = total;
    previous = m.rect;
  }
}

// Reads the first four columns found as open, high, low and close, in that order. Each drawn row
// adds one body to bars[0], one wick to connectors and one tag to bar_tags, so the three lists run
// in step. Further columns are not drawn but still get an empty list.
void build_candles(const PlotInput& in, PlotLayout& l) {
  const ChartData& data = *in.data;
  std::vector<std::span<const double>> cols;
  for (const std::string& k : in.keys)
    if (data.column(k)) cols.push_back(column_from_start(data, k));
  l.bars.assign(cols.size(), {});
  // Fewer than four columns draw nothing, yet the lists above are already sized, so code that
  // indexes bars by series still finds one.
  if (cols.size() < 4) return;
  const auto [first, end] = visible_index_range(data, in.kind, in.zoom);
  // The width follows the rows in view and not all rows, so candles grow as the zoom narrows.
  const auto n = static_cast<float>(std::max<std::size_t>(end - first, 1));
  const float slot = l.plot.width / n;
  // With 600 px for 50 visible rows a slot is 12 px and the body 8.4 px. The limits keep dense
  // data at one pixel and a handful of rows at 28.
  const float body = std::clamp(0.7f * slot, 1.0f, 28.0f);
  const float corner = std::min(in.bar_radius, body * 0.25f);
  for (std::size_t i = first; i < end; ++i) {
    double v[4];
    bool usable = true;
    for (std::size_t c = 0; c < 4; ++c) {
      // A column shorter than the row index counts as missing, and one unusable value of the four
      // drops the whole candle.
      v[c] = i < cols[c].size() ? cols[c][i] : NAN;
      usable = usable && std::isfinite(v[c]) && !(l.frame.log_scale && v[c] <= 0);
    }
    if (!usable) continue;
    const double open = v[0], high = v[1], low = v[2], close = v[3];
    const bool falling = close < open;
    const float centre = frame_x_position(l.frame, row_x_value(l.frame, data, i));
    // A row without a usable x has no place on the axis.
    if (!std::isfinite(centre)) continue;
    const float yh = frame_value_position(l.frame, high), yl = frame_value_position(l.frame, low);
    l.connectors.push_back({fw::Bounds{{centre - 0.5f, std::min(yh, yl)}, {1, std::abs(yl - yh)}},
                            static_cast<std::uint8_t>(falling)});
    const float yo = frame_value_position(l.frame, open), yc = frame_value_position(l.frame, close);
    // Equal open and close would give no height; one pixel keeps the candle visible as a line.
    const float height = std::max(std::abs(yo - yc), 1.0f);
    const float rad = std::min(corner, height * 0.5f);
    BarMark m;
    m.rect = fw::Bounds{{centre - body / 2, std::min(yo, yc)}, {body, height}};
    m.radii = {rad, rad, rad, rad};
    m.index = i;
    // The mark carries the close, while add_bar_value_labels looks up the first column again for
    // its text.
    m.value = close;
    l.bars[0].push_back(m);
    l.bar_tags.push_back(static_cast<std::uint8_t>(falling));
  }
}

namespace {

// Room at the plot's edges for half a stroke and the marks that stick out past their points.
float chart_edge_allowance(const PlotInput& in) {
  // A line of width 3 with points shown needs 2 px for half the stroke, rounded up, and 3 px for
  // the marker: 5 in all. A scatter chart with a size key reserves 18 px for its marks.
  float m = 0;
  if (in.kind == ChartKind::Scatter) {
    m = in.size_key ? 18.0f : 4.0f;
  } else if (in.show_points) {
    m = 3;
  }
  return std::ceil(in.line_width * 0.5f) + m;
}

// The x extent: with numbers the first and last usable x (a scatter chart's smallest and
// largest), else the row indices.
std::pair<double, double> chart_x_extent(const ChartData& data, ChartKind kind) {
  const std::size_t n = data.rows();
  // The case of no rows is tested first because n - 1 would wrap around in an unsigned type.
  if (data.x_kind != ChartXKind::Numbers) return {0, n == 0 ? 0.0 : static_cast<double>(n - 1)};
  double lo = NAN, hi = NAN;
  if (kind == ChartKind::Scatter) {
    for (std::size_t i = 0; i < n; ++i) {
      const double x = data.x_value(i);
      if (!std::isfinite(x)) continue;
      // NaN stands for no value found so far, so the first usable x sets both ends.
      lo = std::isnan(lo) ? x : std::min(lo, x);
      hi = std::isnan(hi) ? x : std::max(hi, x);
    }
  } else {
    // Ascending x: the first and the last usable value, looked for from each end.
    for (std::size_t i = 0; i < n && std::isnan(lo); ++i) {
      if (const double x = data.x_value(i); std::isfinite(x)) lo = x;
    }
    for (std::size_t i = n; i > 0 && std::isnan(hi); --i) {
      if (const double x = data.x_value(i - 1); std::isfinite(x)) hi = x;
    }
  }
  // With no usable x at all the extent collapses to 0 and 0, which later code treats as a range
  // without a span.
  if (std::isnan(lo)) return {0, 0};
  return {lo, hi};
}

}  // namespace

namespace {

// Declared ahead because build_horizontal_bar_layout calls it before its definition further down.
void add_bar_value_labels(const PlotInput& in, PlotLayout& l);

// Bars laid across the plot: a bar chart with `horizontal` that is not candles.
bool lays_bars_across(const PlotInput& in) {
  return in.horizontal && in.kind == ChartKind::Bar && in.layout != SeriesLayout::Candlestick;
}

// A scatter chart's x range, widened to nice steps when it spans anything.
std::pair<double, double> scatter_x_domain(double lo, double hi, const fw::Bounds& bounds) {
  // The negated test also catches a NaN, which goes back unchanged.
  if (!(lo < hi)) return {lo, hi};
  // One step per 96 px and at least two: 500 px give 5. The quotient is held at 0 before the cast,
  // since a negative float has no size_t value.
  const std::size_t cx = std::max<std::size_t>(
      static_cast<std::size_t>(std::max(std::floor(bounds.size.width / 96), 0.0f)), 2);
  return nice_domain(lo, hi, cx);
}

// How many ticks a value axis may carry: one per 40 px of the canvas's height, or per 96 px of
// its width when the values run across; at least 2.
std::size_t value_tick_count(const PlotInput& in, const fw::Bounds& bounds) {
  const float per = lays_bars_across(in) ? bounds.size.width / 96 : bounds.size.height / 40;
  // A canvas 300 px high gives 7 ticks. The hold at 0 keeps a negative size from being cast to an
  // unsigned type.
  return std::max<std::size_t>(static_cast<std::size_t>(std::max(std::floor(per), 0.0f)), 2);
}

// Bars across the plot: categories down the left side, values along the bottom and the grid
// standing upright.
// The domains this frame shows: while a change glides, those in between (written into the layout
// and its frame); the glide's frame, empty without a transition cell.
ChartTransitionFrame glide_domains(const PlotInput& in, const ChartDomains& domains,
                                   const std::vector<double>& ticks, PlotLayout& l) {
  // All three are needed for a transition. Without them the layout keeps the target domain that
  // the caller has already written into it, and the empty result has no progress, old ticks or
  // morph table.
  if (!in.last_layout || !in.transition || !in.shared_data) return {};
  ChartTransitionFrame glide =
      update_domain_transition(*in.last_layout, *in.transition, domains, ticks, l.step,
                               in.shared_data, in.keys, in.animate, in.now);
  l.transitioning = glide.progress.has_value();
  // The target domain in the layout is overwritten by the one in between, so whatever is placed
  // after this call moves with the glide. Positions computed earlier would stand at the target
  // instead.
  std::tie(l.lo, l.hi) = glide.domains.primary;
  l.frame.lo = l.lo;
  l.frame.hi = l.hi;
  return glide;
}

// Builds the layout with categories down the side and values along the bottom. Category labels are
// shaped before the plot rectangle is known, because the widest of them sets the left margin. The
// frame must be complete before the first position is asked of it.
PlotLayout build_horizontal_bar_layout(const PlotInput& in, const fw::Bounds& bounds) {
  PlotLayout l;
  l.bounds = bounds;
  const float L = in.font_size * 4 / 3;
  l.line_height = L;
  const ChartData& data = *in.data;
  const std::size_t rows = data.rows();
  l.band_count = rows;
  // The scan covers all rows; this layout narrows no range by the zoom.
  ValueAxisTicks axis = value_axis_ticks(in, compute_domain_extents(in, 0, rows), bounds);
  std::tie(l.lo, l.hi) = axis.primary;
  l.step = axis.primary_ticks.step;
  const std::vector<double> ticks = std::move(axis.primary_ticks.values);

  const float p = in.show_x_axis || in.show_y_axis ? 0.0f : chart_edge_allowance(in);
  std::vector<PlacedLabel> categories;
  float widest = 0;
  if (in.show_x_axis) {
    // More than 400 rows label only some of them, since 1000 rows give a stride of 5. Below 400
    // every row has a label.
    const std::size_t stride = std::max<std::size_t>(rows / 200, 1);
    for (std::size_t i = 0; i < rows; i += stride) {
      PlacedLabel lab = placed_label(in, in.x_label(i));
      widest = std::max(widest, lab.width);
      categories.push_back(std::move(lab));
    }
  }
  // The 8 px are the space between the labels and the plot; the same 8 comes off again where the
  // labels are placed.
  const float left = in.show_x_axis ? 8 + widest : p;
  const float bottom = (in.show_y_axis ? L + 8 : p) + (in.x_title ? L + 4 : 0.0f);
  const float right = std::max(p, in.show_y_axis ? 8.0f : 0.0f);
  l.plot.left = bounds.origin.x + left;
  l.plot.top = bounds.origin.y + p;
  l.plot.height = bounds.origin.y + bounds.size.height - bottom - l.plot.top;
  l.plot.width = bounds.origin.x + bounds.size.width - right - l.plot.left;
  const PlotRect& pr = l.plot;
  PlotFrame& f = l.frame;
  f.plot = pr;
  f.lo = l.lo;
  f.hi = l.hi;
  f.band = true;
  f.band_count = rows;
  f.horizontal = true;
  f.log_scale = in.log_scale && !in.stacked;

  const float b = pr.height / static_cast<float>(std::max<std::size_t>(rows, 1));
  // Has to equal the stride the labels were collected with, because label k belongs to row k times
  // stride.
  const std::size_t stride = std::max<std::size_t>(rows / 200, 1);
  for (std::size_t k = 0; k < categories.size(); ++k) {
    PlacedLabel lab = std::move(categories[k]);
    lab.origin = {pr.left - 8 - lab.width, pr.top + b * (static_cast<float>(k * stride) + 0.5f) - L / 2};
    l.labels.push_back(std::move(lab));
  }
  // The value domain glides here too, and the bars morph while values do.
  ChartDomains domains;
  domains.x = ChartXScale{true, rows, 0, 0};
  domains.primary = {l.lo, l.hi};
  const ChartTransitionFrame glide = glide_domains(in, domains, ticks, l);
  const auto kept_tick = [&](double t) {
    return std::find(glide.old_ticks.begin(), glide.old_ticks.end(), t) != glide.old_ticks.end();
  };
  struct TickEntry {
    double value;
    double step;
    float opacity;
  };
  std::vector<TickEntry> entries;
  // At a progress of 0.25 a tick that the old layout had too stays fully opaque, a new one shows
  // at 0.25, and one that is leaving at 0.75.
  for (double t : ticks)
    entries.push_back({t, l.step, !glide.progress || kept_tick(t) ? 1.0f : static_cast<float>(*glide.progress)});
  if (glide.progress) {
    for (double t : glide.old_ticks)
      if (std::find(ticks.begin(), ticks.end(), t) == ticks.end())
        entries.push_back({t, glide.old_step, 1.0f - static_cast<float>(*glide.progress)});
  }
  const float hi_x = bounds.origin.x + bounds.size.width;
  for (const TickEntry& t : entries) {
    const float x = frame_value_position(f, t.value);
    // Half a pixel of tolerance keeps a tick exactly on the plot's edge from being lost to
    // rounding.
    if (in.show_y_axis && t.opacity > 0.01f && x >= pr.left - 0.5f && x <= pr.left + pr.width + 0.5f) {
      PlacedLabel lab = placed_label(in, format_y_tick_label(in, t.value, t.step));
      // The upper limit is raised to the lower one where needed, because clamp requires ordered
      // bounds. A label wider than the canvas then starts at the canvas's left edge.
      lab.origin = {std::clamp(x - lab.width / 2, bounds.origin.x, std::max(bounds.origin.x, hi_x - lab.width)),
                    pr.top + pr.height + 8};
      lab.opacity = t.opacity;
      l.labels.push_back(std::move(lab));
    }
    const float gx = std::round(x);
    if (in.show_grid && gx >= pr.left - 0.5f && gx <= pr.left + pr.width + 0.5f) {
      l.grid_x.push_back(gx);
      // Filled during a glide only, when it runs in step with grid_x. Otherwise it stays empty,
      // and a reader must not index it.
      if (glide.progress) l.grid_x_opacity.push_back(t.opacity);
    }
  }
  PlotInput morphed;
  if (glide.morph) {
    // The input is copied so that just its data pointer can be turned to the table in between.
    // glide holds that table and has to live as long as marks_in is used.
    morphed = in;
    morphed.data = glide.morph.get();
  }
  const PlotInput& marks_in = glide.morph ? morphed : in;
  if (in.layout == SeriesLayout::Waterfall) {
    build_waterfall(marks_in, l);
  } else {
    l.bars = bar_marks(marks_in, l);
  }
  // One empty geometry for each bar list, so that both can be indexed by the same series number.
  l.series.resize(l.bars.size());
  if (in.bar_value_labels) add_bar_value_labels(marks_in, l);
  place_reference_marks(in.marks, f, in, L, l.marks, l.mark_labels);
  if (in.x_title) {
    PlacedLabel t = placed_label(in, *in.x_title, 500);
    t.origin = {std::clamp(pr.left + pr.width / 2 - t.width / 2, bounds.origin.x,
                           std::max(bounds.origin.x, hi_x - t.width)),
                bounds.origin.y + bounds.size.height - L};
    l.x_title = std::move(t);
  }
  return l;
}

}  // namespace

namespace {

// The order of the steps decides the result: marks widen the data's extent, an empty extent gets a
// default, zero is drawn in, and a domain set in the input then replaces all of it.
DomainExtents scan_domain_extents(const PlotInput& in, std::size_t first, std::size_t end) {
  DomainExtents e;
  const ValueExtents v = scan_value_extents(in, first, end);
  const bool log = in.log_scale && !in.stacked;
  double min = v.min, max = v.max;
  // The marks across the values widen it; a line (to not past from) stands at from.
  for (const PlotMark& m : in.marks) {
    if (m.on_x) continue;
    if (std::isfinite(m.from)) min = std::min(min, m.from), max = std::max(max, m.from);
    if (m.to > m.from && std::isfinite(m.to)) max = std::max(max, m.to);
  }
  // Neither data nor marks gave a bound. The default is 1 to 10 on a log axis, where zero has no
  // place, and 0 to 1 otherwise.
  if (!std::isfinite(min)) {
    min = log ? 1 : 0;
    max = log ? 10 : 1;
  }
  // Bars keep zero in the domain even with exclude_zero, since their length is read from it. A log
  // axis never gets zero.
  if (!log && !(in.exclude_zero && in.kind != ChartKind::Bar)) {
    min = std::min(min, 0.0);
    max = std::max(max, 0.0);
  }
  // Tells value_axis_ticks to use the bounds as they are, without widening them to nice steps.
  e.fixed = in.y_domain.has_value();
  if (in.y_domain) std::tie(min, max) = *in.y_domain;
  e.primary_min = min, e.primary_max = max;
  e.secondary_min = v.right_min, e.secondary_max = v.right_max;
  // The finite test must come before zero is mixed in. The smaller of infinity and 0 is 0, and a
  // right axis without data would then look as if it had some.
  if (std::isfinite(e.secondary_min) && !in.exclude_zero) {
    e.secondary_min = std::min(e.secondary_min, 0.0);
    e.secondary_max = std::max(e.secondary_max, 0.0);
  }
  e.has_secondary = std::isfinite(e.secondary_min);
  std::tie(e.x_data_min, e.x_data_max) = chart_x_extent(*in.data, in.kind);
  // A zoom replaces the visible range only; the data's own extent is kept beside it as the range
  // the zoom moves within.
  std::tie(e.x_lo, e.x_hi) = in.zoom ? *in.zoom : std::pair{e.x_data_min, e.x_data_max};
  return e;
}

}  // namespace

// Hands out one label per call and keeps its place in the iterator. The position moves on before
// the visibility test, so a row outside the range is used up and not tried again. Text is built
// and shaped for visible rows only. The negated test also skips a row whose position is NaN.
std::optional<AxisLabelItem> next_visible_axis_label(AxisLabelIterator& it) {
  while (it.left > 0) {
    const std::size_t i = it.next;
    it.next += it.stride;
    --it.left;
    const float x = frame_x_position(it.frame, row_x_value(it.frame, it.data, i));
    if (!(x >= it.lo && x <= it.hi)) continue;
    return AxisLabelItem{x, it.build(it.text(i))};
  }
  return std::nullopt;
}

// Each input that the scan reads has to be compared here, or a change to it would return old
// extents. A NaN in a mark or in the zoom never equals itself, so such input is scanned again each
// time.
bool extent_cache_key_equals(const DomainCacheKey& a, const DomainCacheKey& b) {
  return a.kind == b.kind && a.stacked == b.stacked && a.exclude_zero == b.exclude_zero &&
         a.log_scale == b.log_scale && a.layout == b.layout && a.data_id == b.data_id &&
         a.revision == b.revision && a.zoom == b.zoom && a.y_domain == b.y_domain &&
         a.size_key == b.size_key && a.keys == b.keys && a.line_keys == b.line_keys &&
         a.right_keys == b.right_keys && a.marks == b.marks && a.totals == b.totals;
}

// Keeps the last result only, so two charts with different settings sharing one cache would
// replace each other's entry. The row range is not in the key: callers with the same key have to
// pass the same range.
DomainExtents compute_domain_extents(const PlotInput& in, std::size_t first, std::size_t end) {
  if (!in.extents) return scan_domain_extents(in, first, end);
  // The table is identified by id and revision rather than by its contents, so a change to the
  // values is noticed only through a new revision.
  DomainCacheKey key{in.data->id(), in.data->revision(), in.keys, in.line_keys, in.right_keys,
                     in.kind, in.stacked, in.exclude_zero, in.log_scale, in.y_domain, in.size_key,
                     in.zoom, {}, in.layout, in.totals};
  // Marks on the x axis are left out because they do not widen the value extent, and moving one
  // need not cause a new scan.
  for (const PlotMark& m : in.marks)
    if (!m.on_x) key.marks.emplace_back(m.from, m.to);
  auto& entry = in.extents->entry;
  if (entry && extent_cache_key_equals(entry->first, key)) return entry->second;
  const DomainExtents e = scan_domain_extents(in, first, end);
  entry.emplace(std::move(key), e);
  return e;
}

// Chooses the domain first and the ticks from it, then fits the right axis to the left one. The
// domains here are the targets of a glide, not what the frame shows midway.
ValueAxisTicks value_axis_ticks(const PlotInput& in, const DomainExtents& e,
                                const fw::Bounds& bounds) {
  const bool log = in.log_scale && !in.stacked;
  const std::size_t c = value_tick_count(in, bounds);
  ValueAxisTicks out;
  // References into the result, so assigning out.primary further down changes lo and hi too.
  double& lo = out.primary.first;
  double& hi = out.primary.second;
  if (e.fixed) {
    lo = e.primary_min, hi = e.primary_max;
  } else if (log) {
    // The bounds go out to whole powers of ten: an extent of 3 to 450 becomes 1 to 1000. A single
    // value of 10 gives 10 at both ends, and the next line stretches it to 100.
    if (e.primary_min > 0 && e.primary_max > 0 && std::isfinite(e.primary_max)) {
      lo = std::pow(10.0, std::floor(std::log10(e.primary_min)));
      hi = std::pow(10.0, std::ceil(std::log10(e.primary_max)));
      if (!(lo < hi)) hi = lo * 10;
    } else {
      // An extent that touches zero or below has no logarithm, so the axis shows 1 to 10.
      lo = 1, hi = 10;
    }
  } else {
    out.primary = nice_domain(e.primary_min, e.primary_max, c);
  }
  out.primary_ticks.step = nice_tick_step(std::abs(hi - lo), c);
  // Tick positions are made only when a grid or an axis shows them. The step is set in either
  // case, because the bars' value labels are formatted with it.
  if (in.show_grid || in.show_y_axis)
    out.primary_ticks.values = log ? log_ticks(lo, hi, c) : nice_ticks(lo, hi, c);

  // The right axis: its ticks line up with the left grid where they can.
  if (!e.has_secondary || lays_bars_across(in)) return out;
  // Computed anew, since the primary ticks may have been left empty above.
  const std::vector<double> left = nice_ticks(lo, hi, c);
  std::optional<AlignedTicks> aligned;
  // Alignment needs left ticks that start and end exactly on the domain. Ticks at 0, 20, 40, 60,
  // 80 and 100 offer five equal intervals for the right axis to fill. A fixed or log domain gives
  // no such promise, and the right axis then gets nice steps of its own.
  if (!e.fixed && !log && left.size() >= 2 && left.front() == lo && left.back() == hi)
    aligned = aligned_ticks(e.secondary_min, e.secondary_max, left.size() - 1);
  if (aligned) {
    out.secondary = aligned->domain;
    out.secondary_ticks = {aligned->ticks, aligned->step};
  } else {
    out.secondary = nice_domain(e.secondary_min, e.secondary_max, c);
    out.secondary_ticks.step =
        nice_tick_step(std::abs(out.secondary->second - out.secondary->first), c);
    out.secondary_ticks.values = nice_ticks(out.secondary->first, out.secondary->second, c);
  }
  return out;
}

// Bars use one band per row and no numeric range. A scatter chart is widened to nice steps only
// without a zoom, so that a chosen window is shown exactly.
ChartXScale x_axis_domain(const PlotInput& in, const DomainExtents& e, const fw::Bounds& bounds) {
  if (in.kind == ChartKind::Bar) return ChartXScale{true, in.data->rows(), 0, 0};
  ChartXScale x{false, 0, e.x_lo, e.x_hi};
  if (in.kind == ChartKind::Scatter && !in.zoom)
    std::tie(x.lo, x.hi) = scatter_x_domain(e.x_lo, e.x_hi, bounds);
  return x;
}

std::vector<std::pair<double, std::string>> x_axis_ticks(const PlotInput& in, double lo, double hi,
                                                         float axis_length) {
  std::vector<std::pair<double, std::string>> out;
  // A custom label function turns the time ticks off: the ticks below are then plain round
  // numbers, passed to that function.
  if (in.time_axis && !in.x_tick_label) {
    const std::size_t cx = std::max<std::size_t>(
        static_cast<std::size_t>(std::max(std::floor(axis_length / 80), 0.0f)), 2);
    for (TimeTick& t : time_ticks(lo, hi, cx)) out.emplace_back(t.seconds, std::move(t.label));
    return out;
  }
  const std::size_t cx = std::max<std::size_t>(
      static_cast<std::size_t>(std::max(std::floor(axis_length / 96), 0.0f)), 2);
  const double step = nice_tick_step(std::abs(hi - lo), cx);
  for (double t : nice_ticks(lo, hi, cx)) {
    // Keeps ticks out of the margins should the nice steps reach beyond the range.
    if (t < lo || t > hi) continue;
    out.emplace_back(t, format_x_tick_label(in, t, step));
  }
  return out;
}

namespace {

// The value at each bar's end (stacked: each row's sum at its outermost bar), where it fits.
void add_bar_value_labels(const PlotInput& in, PlotLayout& l) {
  const std::size_t rows = in.data->rows();
  const auto add = [&](double v, const BarMark& m) {
    std::string text = format_y_tick_label(in, v, l.step);
    std::optional<fw::ShapedLine> outside;
    // Shaped before its place is known, in the default colour. If the label ends up inside its
    // bar, this line is dropped and a new one made.
    if (in.shape) outside = in.shape(text, 400, std::nullopt);
    // Measured whether or not a shaper is set, so measure must be callable when bar labels are on.
    const float w = in.measure(text);
    if (auto lab = place_bar_value_label(std::move(text), w, v, m, l.plot, l.line_height, in.horizontal)) {
      // Inside its bar the label is shaped again in the contrasting colour.
      if (!lab->inside) {
        lab->label.line = std::move(outside);
      } else if (in.shape) {
        lab->label.line = in.shape(lab->label.text, 400, in.inside_text);
      }
      l.value_labels.push_back(std::move(*lab));
    }
  };
  // A bar's value is its own series' value at the bar's row: a candle, drawn in the first
  // series, is labelled with that series' value (the open). Line series take no label.
  std::vector<const std::string*> keys;
  std::vector<bool> line;
  for (const std::string& k : in.keys) {
    if (!in.data->column(k)) continue;
    keys.push_back(&k);
    line.push_back(std::find(in.line_keys.begin(), in.line_keys.end(), k) != in.line_keys.end());
  }
  const auto bar_value = [&](std::size_t j, const BarMark& m) {
    // Read from the table of the input passed in. While values morph that is the table in between,
    // so the number agrees with the bar's length.
    return in.data->value(*keys[j], m.index).value_or(NAN);
  };
  // A waterfall fills one list however many keys there are, so the loop stops at the shorter of
  // the two.
  const std::size_t drawn = std::min(l.bars.size(), keys.size());
  if (!in.stacked) {
    for (std::size_t j = 0; j < drawn; ++j)
      if (!line[j])
        for (const BarMark& m : l.bars[j]) add(bar_value(j, m), m);
    return;
  }
  // A stacked row gets one label with the net sum. Values 5, 3 and -2 show 6, placed at the
  // segment of the 3, which stands highest.
  std::vector<double> sums(rows, 0);
  std::vector<const BarMark*> outer(rows, nullptr);
  for (std::size_t j = 0; j < drawn; ++j) {
    if (line[j]) continue;
    for (const BarMark& m : l.bars[j]) {
      // Guards the two arrays, which are sized by this table's row count.
      if (m.index >= rows) continue;
      sums[m.index] += bar_value(j, m);
      // The outermost bar: the highest standing, or across the plot the one reaching furthest.
      const BarMark* o = outer[m.index];
      if (!o || (in.horizontal ? m.rect.right() > o->rect.right() : m.rect.origin.y < o->rect.origin.y))
        outer[m.index] = &m;
    }
  }
  for (std::size_t r = 0; r < rows; ++r)
    if (outer[r]) add(sums[r], *outer[r]);
}

}  // namespace

std::string format_x_tick_label(const PlotInput& in, double value, double step) {
  if (in.x_tick_label) return in.x_tick_label(value, step);
  if (in.time_axis && in.data) {
    // The unit comes from the whole table's time span and not from the step, so labels keep one
    // format at different zooms.
    const TimeSpan span = axis_time_span(*in.data);
    return format_time_tick_label(value, span.unit, span.step);
  }
  return format_compact_number(value, step);
}

std::string format_y_tick_label(const PlotInput& in, double value, double step) {
  if (in.value_label) return in.value_label(value, step);
  // Ticks on a log axis share no common step, so each value is passed as its own step and sets its
  // own precision.
  return format_compact_number(value, in.log_scale && !in.stacked ? value : step);
}

// The steps depend on each other: ticks are needed for the label widths, widths for the margins,
// margins for the plot, and the plot for each position after it. The glide has to be applied
// before the first position is computed.
PlotLayout build_plot_layout(const PlotInput& in, const fw::Bounds& bounds) {
  // Goes to the other builder before anything is measured. Candles are excluded and stay upright
  // even with horizontal set.
  if (in.horizontal && in.kind == ChartKind::Bar && in.layout != SeriesLayout::Candlestick)
    return build_horizontal_bar_layout(in, bounds);
  PlotLayout l;
  l.bounds = bounds;
  const float s = in.font_size;
  const float L = s * 4 / 3;
  l.line_height = L;
  const ChartData& data = *in.data;
  const std::size_t rows = data.rows();
  l.band_count = rows;
  const bool bar = in.kind == ChartKind::Bar;
  const bool log = in.log_scale && !in.stacked;
  const auto [first, end] = visible_index_range(data, in.kind, in.zoom);

  // Domain: the extent, with 0 inside unless the data alone decides, widened to nice steps.
  const DomainExtents extents = compute_domain_extents(in, first, end);
  ValueAxisTicks axis = value_axis_ticks(in, extents, bounds);
  std::tie(l.lo, l.hi) = axis.primary;
  l.step = axis.primary_ticks.step;
  std::vector<double> ticks = std::move(axis.primary_ticks.values);
  std::vector<double> right_ticks = std::move(axis.secondary_ticks.values);
  std::optional<std::pair<double, double>> right_domain = axis.secondary;
  if (right_domain) l.right_step = axis.secondary_ticks.step;

  // The frame: bands for bars, else a linear x scale over the zoom or the data's extent.
  PlotFrame& f = l.frame;
  f.lo = l.lo;
  f.hi = l.hi;
  f.log_scale = log;
  f.reversed = in.reversed;
  f.band = bar;
  f.band_count = rows;
  const ChartXScale x_scale = x_axis_domain(in, extents, bounds);
  if (!bar) {
    // The whole x range a zoom moves within: the scale without the zoom.
    std::tie(l.full_x_min, l.full_x_max) =
        in.kind == ChartKind::Scatter
            ? scatter_x_domain(extents.x_data_min, extents.x_data_max, bounds)
            : std::pair{extents.x_data_min, extents.x_data_max};
    f.x_min = x_scale.lo;
    f.x_max = x_scale.hi;
  }

  // A change on screen glides: this frame shows the domains in between, and the table in
  // between while values morph.
  ChartDomains domains;
  domains.x = x_scale;
  domains.primary = {l.lo, l.hi};
  domains.secondary = right_domain;
  const ChartTransitionFrame glide = glide_domains(in, domains, ticks, l);
  // The same condition that glide_domains starts with. Without it an empty glide would overwrite
  // the right domain and the x range with defaults.
  if (in.last_layout && in.transition && in.shared_data) {
    right_domain = glide.domains.secondary;
    if (!bar) {
      f.x_min = glide.domains.x.lo;
      f.x_max = glide.domains.x.hi;
    }
  }
  // Ticks that are new this glide fade in; those of the layout left fade out.
  const auto new_tick_opacity = [&](double t) {
    if (!glide.progress) return 1.0f;
    const bool kept = std::find(glide.old_ticks.begin(), glide.old_ticks.end(), t) != glide.old_ticks.end();
    return kept ? 1.0f : static_cast<float>(*glide.progress);
  };
  std::vector<double> leaving;
  // Old ticks that the new domain also has are not leaving: they stay at full opacity and must not
  // be drawn twice.
  if (glide.progress) {
    for (double t : glide.old_ticks)
      if (std::find(ticks.begin(), ticks.end(), t) == ticks.end()) leaving.push_back(t);
  }
  const float leaving_opacity = glide.progress ? 1.0f - static_cast<float>(*glide.progress) : 0.0f;

  // Only the labels of new ticks that show count for the margin: a tick fading in from nothing
  // leaves the plot where it stands.
  std::vector<PlacedLabel> value_labels;
  float widest = 0;
  if (in.show_y_axis) {
    for (double t : ticks) {
      PlacedLabel p = placed_label(in, format_y_tick_label(in, t, l.step));
      if (new_tick_opacity(t) > 0.01f) widest = std::max(widest, p.width);
      value_labels.push_back(std::move(p));
    }
  }
  std::vector<PlacedLabel> right_labels;
  float right_widest = 0;
  // The value axes' labels show together: without them the right axis keeps only its domain.
  for (double t : in.show_y_axis ? right_ticks : std::vector<double>{}) {
    PlacedLabel lab = placed_label(in, in.right_label ? in.right_label(t, l.right_step)
                                                      : format_compact_number(t, l.right_step));
    right_widest = std::max(right_widest, lab.width);
    right_labels.push_back(std::move(lab));
  }
  // Axis labels already leave room around the plot, so the extra edge is kept only when neither
  // axis is shown.
  const float p = in.show_x_axis || in.show_y_axis ? 0.0f : chart_edge_allowance(in);
  float left_margin = in.show_y_axis ? 8 + widest : p;
  // Half a line, because the top tick's label is centred on the plot's upper edge.
  const float top_margin = in.show_y_axis ? L / 2 : p;
  const float bottom_margin = plot_bottom_inset(in, L);
  float right_margin = !right_labels.empty() ? 8 + right_widest : in.show_x_axis ? 4.0f : p;
  // Reversing moves the value labels to the right side and the right axis to the left, and their
  // margins go with them.
  if (in.reversed) std::swap(left_margin, right_margin);
  l.plot.left = bounds.origin.x + left_margin;
  l.plot.top = bounds.origin.y + top_margin;
  // Derived from the left edge set above, so the order of these assignments matters.
  l.plot.width = bounds.origin.x + bounds.size.width - right_margin - l.plot.left;
  l.plot.height = bounds.origin.y + bounds.size.height - bottom_margin - l.plot.top;
  const PlotRect& pr = l.plot;
  f.plot = pr;

  // Copied only now, when plot, x range and direction of the main frame are final; an earlier copy
  // would place the right series wrongly. The right axis is linear even when the main one is
  // logarithmic.
  if (right_domain) {
    PlotFrame rf = f;
    rf.lo = right_domain->first;
    rf.hi = right_domain->second;
    rf.log_scale = false;
    l.right_frame = rf;
  }
  // A tick label all but faded out is left out; its grid line still fades.
  const auto place_value_label = [&](PlacedLabel lab, double t, float opacity) {
    if (!(opacity > 0.01f)) return;
    const float y = frame_value_position(f, t);
    if (y < pr.top - 0.5f || y > pr.top + pr.height + 0.5f) return;
    lab.origin = {in.reversed ? pr.left + pr.width + 8 : pr.left - 8 - lab.width, y - L / 2};
    lab.opacity = opacity;
    l.labels.push_back(std::move(lab));
  };
  for (std::size_t i = 0; i < value_labels.size(); ++i)
    place_value_label(std::move(value_labels[i]), ticks[i], new_tick_opacity(ticks[i]));
  if (in.show_y_axis) {
    for (double t : leaving) {
      // Formatted with the old step, so a label on its way out does not change its text.
      PlacedLabel lab = placed_label(in, format_y_tick_label(in, t, glide.old_step));
      place_value_label(std::move(lab), t, leaving_opacity);
    }
  }
  // The right axis' labels follow the primary ones.
  for (std::size_t i = 0; i < right_labels.size(); ++i) {
    const float y = frame_value_position(*l.right_frame, right_ticks[i]);
    if (y < pr.top - 0.5f || y > pr.top + pr.height + 0.5f) continue;
    PlacedLabel lab = std::move(right_labels[i]);
    lab.origin = {in.reversed ? pr.left - 8 - lab.width : pr.left + pr.width + 8, y - L / 2};
    l.labels.push_back(std::move(lab));
  }
  if (in.show_grid) {
    const auto add_grid = [&](double t, float opacity) {
      // Rounded to whole pixels so that lines stay crisp. The negated test also drops a position
      // that is NaN.
      const float y = std::round(frame_value_position(f, t));
      if (!(y >= pr.top - 0.5f && y <= pr.top + pr.height + 0.5f)) return;
      l.grid_y.push_back(y);
      if (glide.progress) l.grid_y_opacity.push_back(opacity);
    };
    for (double t : ticks) add_grid(t, new_tick_opacity(t));
    for (double t : leaving) add_grid(t, leaving_opacity);
  }

  const auto place_x_label_at = [&](PlacedLabel lab, float x) {
    // Holds the label inside the canvas. The upper limit never falls below the lower one, as clamp
    // requires, even for a label wider than the canvas.
    const float hi_x = std::max(bounds.origin.x, bounds.origin.x + bounds.size.width - lab.width);
    lab.origin = {std::clamp(x - lab.width / 2, bounds.origin.x, hi_x), pr.top + pr.height + 8};
    l.labels.push_back(std::move(lab));
  };
  const auto place_x_label = [&](std::string text, float x) {
    place_x_label_at(placed_label(in, std::move(text)), x);
  };
  if (in.show_x_axis && rows > 0 && (bar || data.x_kind == ChartXKind::Categories)) {
    // Category labels: the widest of at most 12 samples decides the stride.
    const std::size_t n = end - first;
    const std::size_t k = std::min<std::size_t>(n, 12);
    float sample = 0;
    for (std::size_t j = 0; j < k; ++j) {
      // Spreads the samples over the visible rows: 100 rows give 0, 8, 16 and so on up to 90. At
      // most 12 labels are measured, however long the data is.
      const std::size_t i = first + ((n == 1 ? 1 : n - 1) * j) / k;
      sample = std::max(sample, in.measure(in.x_label(i)));
    }
    const float needed = sample + 12;
    // The floor of 0.01 px keeps the division below finite when the plot has no width.
    const float per_point = std::max(pr.width / static_cast<float>(std::max<std::size_t>(n, 1)), 0.01f);
    // Labels 50 px wide need 62 with their spacing; at 10 px per row that makes every seventh row.
    const auto stride = static_cast<std::size_t>(std::max(std::ceil(needed / per_point), 1.0f));
    // Starts at a multiple of the stride and not at the first visible row, so the same rows keep
    // their labels while the window moves. With stride 7 and a first row of 10 the labels begin at
    // 14; an end of 40 then gives four rows: 14, 21, 28 and 35.
    const std::size_t from = (first + stride - 1) / stride * stride;
    AxisLabelIterator labels{f, data, in.x_label,
                             [&](std::string text) { return placed_label(in, std::move(text)); },
                             pr.left, pr.left + pr.width, from,
                             from < end ? (end - from + stride - 1) / stride : 0, stride};
    while (std::optional<AxisLabelItem> item = next_visible_axis_label(labels))
      place_x_label_at(std::move(item->label), item->position);
  } else if (in.show_x_axis && rows > 0) {
    const double xlo = f.x_min, xhi = f.x_max;
    const auto at = [&](double t) {
      // A range without a span has no scale, so its tick goes to the middle of the plot.
      const float x = xhi > xlo ? pr.left + static_cast<float>((t - xlo) / (xhi - xlo)) * pr.width
                                : pr.left + pr.width / 2;
      return in.reversed ? 2 * pr.left + pr.width - x : x;
    };
    for (auto& [t, label] : x_axis_ticks(in, xlo, xhi, pr.width))
      place_x_label(std::move(label), at(t));
  }

  // The marks are built from the table in between while values morph.
  PlotInput morphed;
  if (glide.morph) {
    morphed = in;
    morphed.data = glide.morph.get();
  }
  const PlotInput& marks_in = glide.morph ? morphed : in;
  // The layout takes hold of the table its marks were built from, and gets an empty pointer when
  // nothing morphs.
  l.data = glide.morph;
  const ChartData& marks_data = *marks_in.data;
  // Tested before the bar case, so that this layout decides even when the chart's kind is Bar.
  if (in.layout == SeriesLayout::Candlestick) {
    build_candles(marks_in, l);
  } else if (bar) {
    if (in.layout == SeriesLayout::Waterfall) {
      build_waterfall(marks_in, l);
    } else {
      l.bars = bar_marks(marks_in, l);
    }
    // Combo lines over the bars, with markers while there is room for them.
    std::size_t s = 0;
    for (const std::string& k : in.keys) {
      if (!marks_data.column(k)) continue;
      if (std::find(in.line_keys.begin(), in.line_keys.end(), k) != in.line_keys.end()) {
        // Markers need 12 px per row: a plot 600 px wide shows them for up to 50 rows.
        const bool markers = static_cast<float>(rows) <= pr.width / 12;
        const bool right = l.right_frame && std::find(in.right_keys.begin(), in.right_keys.end(),
                                                      k) != in.right_keys.end();
        if (l.series.size() <= s) l.series.resize(s + 1);
        l.series[s] = combo_line_geometry(right ? *l.right_frame : f, marks_data,
                                          column_from_start(marks_data, k), in.curve,
                                          in.line_width, markers, f.log_scale);
      }
      // Counts the bar columns as well, so that a line's place in l.series matches its place among
      // the found columns.
      ++s;
    }
    // Adds empty geometries for the bar series, so series is at least as long as bars.
    if (l.series.size() < l.bars.size()) l.series.resize(l.bars.size());
  } else {
    // Settings reach the series geometry through this struct alone, so a new one that affects
    // lines, areas or points has to be copied here too. The right frame is taken after the glide
    // has moved it.
    SeriesGeometryInput g;
    g.data = marks_in.data;
    g.keys = in.keys;
    g.kind = in.kind;
    g.stacked = in.stacked;
    g.curve = in.curve;
    g.line_width = in.line_width;
    g.show_points = in.show_points;
    g.zoom = in.zoom;
    g.size_key = in.size_key;
    g.summaries = in.summaries;
    g.right_keys = in.right_keys;
    g.right_frame = l.right_frame;
    // Every frame of a glide differs: its geometry is not kept.
    l.series = cached_series_geometry(g, f, l.transitioning ? nullptr : in.geometry);
  }
  place_reference_marks(in.marks, f, in, L, l.marks, l.mark_labels);
  if (in.x_title) {
    PlacedLabel t = placed_label(in, *in.x_title, 500);
    const float hi_x = std::max(bounds.origin.x, bounds.origin.x + bounds.size.width - t.width);
    t.origin = {std::clamp(pr.left + pr.width / 2 - t.width / 2, bounds.origin.x, hi_x),
                bounds.origin.y + bounds.size.height - L};
    l.x_title = std::move(t);
  }
  // Comes after the bars, since the labels are placed against their final rectangles.
  if (bar && in.bar_value_labels) add_bar_value_labels(marks_in, l);
  return l;
}

// With a line height of 16, an x axis takes 24 px and a title 20 more. A y axis without an x axis
// adds nothing below the plot, and with neither axis the marks' edge allowance applies.
float plot_bottom_inset(const PlotInput& in, float L) {
  float inset = 0;
  if (in.show_x_axis) {
    inset = L + 8;
  } else if (!in.show_y_axis) {
    inset = chart_edge_allowance(in);
  }
  if (in.x_title) inset += L + 4;
  return inset;
}

// Tries the place outside the bar's end first and the inside second, and gives nothing when
// neither fits. The sign of the value picks the end, so for a stacked row the net sum decides and
// not the segment.
std::optional<BarValueLabel> place_bar_value_label(std::string text, float w, double value,
                                                   const BarMark& bar, const PlotRect& plot, float h,
                                                   bool horizontal) {
  const fw::Bounds& b = bar.rect;
  BarValueLabel out;
  out.label.text = std::move(text);
  out.label.width = w;
  if (horizontal) {
    // Beside the bar's end, or inside it against the end.
    if (h > b.size.height + 6) return std::nullopt;
    const float y = b.origin.y + b.size.height / 2 - h / 2;
    float x = 0;
    if (value >= 0) {
      x = b.right() + 4;
      // With the bar's end at 290, the plot's at 300 and a label of 30, the text would reach 324.
      // It moves inside to 254, where the bar must be at least 42 px long: the label with 6 px on
      // either side.
      if (!(x + w <= plot.left + plot.width)) {
        x = b.right() - 6 - w;
        out.inside = true;
      }
    } else {
      x = b.origin.x - 4 - w;
      if (!(x >= plot.left)) {
        x = b.origin.x + 6;
        out.inside = true;
      }
    }
    if (out.inside && !(b.size.width >= w + 12)) return std::nullopt;
    out.label.origin = {x, y};
    return out;
  }
  // Upright bars may be narrower than their label by up to 10 px.
  if (w > b.size.width + 10) return std::nullopt;
  const float x = b.origin.x + b.size.width / 2 - w / 2;
  float y = 0;
  if (value >= 0) {
    y = b.origin.y - h - 2;
    if (!(y >= plot.top)) {
      y = b.origin.y + 4;
      out.inside = true;
    }
  } else {
    const float bottom = b.origin.y + b.size.height;
    y = bottom + 2;
    if (!(y + h <= plot.top + plot.height)) {
      y = bottom - 4 - h;
      out.inside = true;
    }
  }
  // Inside an upright bar the label needs 4 px above and below it.
  if (out.inside && !(b.size.height >= h + 8)) return std::nullopt;
  out.label.origin = {x, y};
  return out;
}

void place_reference_marks(const std::vector<PlotMark>& marks, const PlotFrame& f,
                           const PlotInput& in, float L, std::vector<MarkRect>& rects,
                           std::vector<PlacedLabel>& labels) {
  const PlotRect& r = f.plot;
  for (const PlotMark& m : marks) {
    // A mark whose to does not lie past from is a line; a NaN in to also fails the test and gives
    // one.
    const bool band = m.to > m.from;
    // Values run down the plot (across it for horizontal bars); x values the other way.
    const bool across_vertical = f.horizontal ? m.on_x : !m.on_x;
    float a = 0, b = 0;
    if (!m.on_x) {
      a = frame_value_position(f, m.from);
      b = frame_value_position(f, band ? m.to : m.from);
    } else if (f.band) {
      const float size = (f.horizontal ? r.height : r.width) /
                         static_cast<float>(std::max<std::size_t>(f.band_count, 1));
      a = frame_x_position(f, m.from);
      b = frame_x_position(f, band ? m.to : m.from);
      if (band) {
        // On a category axis the band covers its end rows whole. With bands of 50 px and left 0,
        // rows 2 to 4 have centres at 125 and 225, and the mark runs from 100 to 250.
        const float lo = std::min(a, b) - size / 2, hi = std::max(a, b) + size / 2;
        a = lo, b = hi;
      }
    } else {
      a = frame_x_position(f, m.from);
      b = frame_x_position(f, band ? m.to : m.from);
    }
    const float start = across_vertical ? r.top : r.left;
    const float end = across_vertical ? r.top + r.height : r.left + r.width;
    const float small = std::min(a, b), large = std::max(a, b);
    // Leaves out marks wholly beyond the plot. Being negated, the test also drops a mark whose
    // position is NaN.
    if (!(large >= start - 0.5f) || !(small <= end + 0.5f)) continue;
    float pos = 0, thickness = 1;
    if (band) {
      // A band that sticks out is cut to the plot, and its label then stands at the visible edge.
      pos = std::max(small, start);
      thickness = std::min(end, large) - pos;
    } else {
      // Held one pixel short of the far end, so that a line on the last value still lies inside
      // the plot.
      pos = std::min(std::round(std::max(small, start)), end - 1);
    }
    MarkRect mr;
    mr.rect = across_vertical ? fw::Bounds{{r.left, pos}, {r.width, thickness}}
                              : fw::Bounds{{pos, r.top}, {thickness, r.height}};
    mr.filled = band;
    if (m.color) {
      mr.color = *m.color;
      // A band in a mark's own colour is thinned to a tenth of its alpha, so that the data stays
      // readable; the line and the label keep the full colour.
      if (band) mr.color.a *= 0.1f;
    } else {
      mr.color = band ? in.mark_band : in.mark_line;
      if (band) mr.color.a *= 0.6f;
    }
    if (m.label && in.measure) {
      PlacedLabel lab = placed_label(in, *m.label, 400, m.color);
      lab.color = m.color;
      const float right = r.left + r.width;
      if (!across_vertical) {
        lab.origin = {std::min(mr.rect.origin.x + 4, right - lab.width), r.top + 2};
      } else if (band) {
        lab.origin = {right - lab.width - 4, mr.rect.origin.y + 2};
      } else {
        // The label stands above its line and goes below when it would otherwise leave the plot at
        // the top.
        const float above = pos - L - 1;
        lab.origin = {right - lab.width - 4, above < r.top ? pos + 2 : above};
      }
      labels.push_back(std::move(lab));
    }
    rects.push_back(std::move(mr));
  }
}

namespace {

// Where value `v` of the series `key` stands at `row`: its place on the category axis (a band
// scale's row band, whatever x number the row holds) and, across it, on the value axis (the right
// one for a series measured there); none off the category axis.
std::optional<fw::Point> value_point(const PlotInput& in, const PlotFrame& f,
                                     const std::optional<PlotFrame>& right, std::size_t row,
                                     const std::string& key, double v) {
  // Both the hover points and the point anchor get their position here, so they agree on which
  // axis a series uses.
  const float along = frame_x_position(f, row_x_value(f, *in.data, row));
  if (!std::isfinite(along)) return std::nullopt;
  const bool on_right =
      right && std::find(in.right_keys.begin(), in.right_keys.end(), key) != in.right_keys.end();
  const float across = frame_value_position(on_right ? *right : f, v);
  // Horizontal bars run their categories down the plot and their values across it.
  if (f.horizontal) return fw::Point{across, along};
  return fw::Point{along, across};
}

}  // namespace

// Gives one entry for each key that names a column, empty where the value cannot be drawn, so
// positions in the result still match the series. In a stacked area the sum runs on past a gap: 2,
// a missing value and 5 give a point at 2, none, and one at 7.
std::vector<std::optional<fw::Point>> series_points_at(const PlotInput& in, const PlotFrame& f,
                                                       std::size_t row,
                                                       const std::optional<PlotFrame>& right) {
  std::vector<std::optional<fw::Point>> out;
  const ChartData& data = *in.data;
  const bool stack = in.stacked && in.kind == ChartKind::Area;
  double sum = 0;
  for (const std::string& k : in.keys) {
    if (!data.column(k)) continue;
    const auto v = data.value(k, row);
    const bool usable = v && std::isfinite(*v) && !(f.log_scale && *v <= 0);
    if (stack && usable) sum += *v;
    if (!usable) {
      out.emplace_back();
      continue;
    }
    out.push_back(value_point(in, f, right, row, k, stack ? sum : *v));
  }
  return out;
}

std::optional<fw::Point> chart_point_anchor(const PlotInput& in, const PlotLayout& l,
                                            std::size_t row, std::size_t series) {
  // series counts all of in.keys, including keys without a column, while the layout's lists do
  // not. That is why it is converted to drawn below.
  if (in.data == nullptr || series >= in.keys.size()) return std::nullopt;
  const ChartData& data = *in.data;
  const std::string& key = in.keys[series];
  if (!data.column(key)) return std::nullopt;
  const auto v = data.value(key, row);
  if (!v || !std::isfinite(*v) || (in.log_scale && *v <= 0)) return std::nullopt;
  // The layout keeps one geometry for each key that names a column.
  std::size_t drawn = 0;
  for (std::size_t k = 0; k < series; ++k) drawn += data.column(in.keys[k]) ? 1 : 0;

  if (in.kind == ChartKind::Scatter) {
    if (drawn >= l.series.size()) return std::nullopt;
    const SeriesGeometry& g = l.series[drawn];
    // indices and points run in step. A row that the geometry did not keep is not found and gets
    // no anchor.
    const auto j = std::find(g.indices.begin(), g.indices.end(), row);
    const auto at = static_cast<std::size_t>(j - g.indices.begin());
    if (j == g.indices.end() || at >= g.points.size()) return std::nullopt;
    return g.points[at];
  }
  const bool line = std::find(in.line_keys.begin(), in.line_keys.end(), key) != in.line_keys.end();
  if (in.kind == ChartKind::Bar && !line) {
    if (drawn >= l.bars.size()) return std::nullopt;
    const auto& bars = l.bars[drawn];
    const auto m = std::find_if(bars.begin(), bars.end(),
                                [row](const BarMark& b) { return b.index == row; });
    if (m == bars.end()) return std::nullopt;
    // The outer end of the bar, across its middle.
    const fw::Bounds& r = m->rect;
    // The sign of the value picks the end: right or top for zero and above, left or bottom for
    // negative values.
    if (l.frame.horizontal) {
      return fw::Point{*v >= 0 ? r.origin.x + r.size.width : r.origin.x,
                       r.origin.y + r.size.height / 2};
    }
    return fw::Point{r.origin.x + r.size.width / 2,
                     *v >= 0 ? r.origin.y : r.origin.y + r.size.height};
  }
  double value = *v;
  if (in.kind == ChartKind::Area && in.stacked) {
    // The top of the band: this series and every one drawn below it.
    value = 0;
    // Summed from the table up to and including this series; missing values add nothing, as in
    // series_points_at.
    for (std::size_t k = 0; k <= series; ++k) {
      const auto w = data.value(in.keys[k], row);
      if (w && std::isfinite(*w)) value += *w;
    }
  }
  return value_point(in, l.frame, l.right_frame, row, key, value);
}

// The result is an index into in.keys, not a place in the layout's lists. Grouped bars are picked
// by slot, the other cases by distance along the value axis.
std::optional<std::size_t> bar_hover_series(const PlotInput& in, const PlotLayout& l,
                                            std::size_t row, fw::Point pointer) {
  const ChartData& data = *in.data;
  const PlotFrame& f = l.frame;
  const auto is_line = [&](const std::string& k) {
    return std::find(in.line_keys.begin(), in.line_keys.end(), k) != in.line_keys.end();
  };
  std::vector<std::size_t> bar_series;
  for (std::size_t s = 0; s < in.keys.size(); ++s) {
    if (data.column(in.keys[s]) && !is_line(in.keys[s])) bar_series.push_back(s);
  }
  const float along = f.horizontal ? pointer.y : pointer.x;
  const float across = f.horizontal ? pointer.x : pointer.y;
  if (!in.stacked && in.layout == SeriesLayout::Standard && bar_series.size() >= 2) {
    // The slot under the pointer within the row's group, whatever its height.
    const BarSlots slots = bar_slot_layout(in, f.plot, l.band_count, bar_series.size());
    const float centre = frame_x_position(f, row_x_value(f, data, row));
    // On a reversed axis the pointer is mirrored about the row's centre, because the group itself
    // was mirrored. With centre 100, group 70, bars of 33 and a gap of 4, a pointer at 110 falls
    // in slot 1, or reversed, at 90, in slot 0.
    const float p = f.reversed ? 2 * centre - along : along;
    const float at = std::floor((p - (centre - slots.group / 2)) / (slots.width + slots.gap));
    const auto last = static_cast<float>(bar_series.size() - 1);
    // A pointer beside the group is held to its first or last bar, so a row with a finite position
    // always yields a series.
    return bar_series[static_cast<std::size_t>(std::clamp(at, 0.0f, last))];
  }
  // The series nearest the pointer along the value axis: a bar counts as near from its base to
  // its top. A waterfall's bar is where it is drawn, from the running total; its other bar
  // series are not drawn.
  const bool waterfall = in.layout == SeriesLayout::Waterfall;
  const BarMark* waterfall_bar = nullptr;
  if (waterfall && !l.bars.empty()) {
    for (const BarMark& m : l.bars.front()) {
      if (m.index == row) waterfall_bar = &m;
    }
  }
  double pos = 0, neg = 0;
  std::optional<std::size_t> best;
  float best_d = std::numeric_limits<float>::infinity();
  bool first_column = true;
  for (std::size_t s = 0; s < in.keys.size(); ++s) {
    const std::string& key = in.keys[s];
    if (!data.column(key)) continue;
    // Cleared before the value is looked at, so a gap in the first column does not hand its role
    // to the second.
    const bool first = std::exchange(first_column, false);
    const bool bar = !is_line(key);
    const auto v = data.value(key, row);
    if (!v || !std::isfinite(*v) || (f.log_scale && *v <= 0)) continue;
    float lo_px = 0, hi_px = 0;
    if (waterfall && bar) {
      if (!first || waterfall_bar == nullptr) continue;
      const fw::Bounds& r = waterfall_bar->rect;
      lo_px = f.horizontal ? r.origin.x : r.origin.y;
      hi_px = lo_px + (f.horizontal ? r.size.width : r.size.height);
    } else {
      const bool on_right = l.right_frame && std::find(in.right_keys.begin(), in.right_keys.end(),
                                                       key) != in.right_keys.end();
      const PlotFrame& own = on_right ? *l.right_frame : f;
      double base = own.log_scale ? std::min(own.lo, own.hi)
                                  : std::clamp(0.0, std::min(own.lo, own.hi), std::max(own.lo, own.hi));
      double top = *v;
      if (in.stacked && bar) {
        // Repeats the stacking of bar_marks, with one sum for each sign in key order. A change to
        // one has to be made in the other, or the hover would pick a neighbouring segment.
        double& sum = *v > 0 ? pos : neg;
        base = sum;
        top = sum + *v;
        sum = top;
      }
      const float base_px = frame_value_position(own, base);
      const float top_px = frame_value_position(own, top);
      if (!bar) {
        // A line is near only at its point and not over the space below it.
        lo_px = hi_px = top_px;
      } else {
        lo_px = std::min(base_px, top_px);
        hi_px = std::max(base_px, top_px);
      }
    }
    const float d = across >= lo_px && across <= hi_px
                        ? 0.0f
                        : std::min(std::abs(across - lo_px), std::abs(across - hi_px));
    // The strict comparison gives a tie to the earlier key and never accepts a NaN distance. A bar
    // from 100 to 200 is 30 away from a pointer at 230 and 0 from one at 150.
    if (d < best_d) best_d = d, best = s;
  }
  return best;
}

std::optional<std::size_t> linear_row_at(fw::Point pointer, const PlotFrame& f, const ChartData& data) {
  const PlotRect& r = f.plot;
  if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
  // The left and top edges belong to the plot, the right and bottom ones do not, as in band_at.
  if (pointer.x < r.left || pointer.x >= r.left + r.width || pointer.y < r.top ||
      pointer.y >= r.top + r.height) {
    return std::nullopt;
  }
  // Mirrors the pointer, so the lookup below can assume x growing to the right.
  const float px = f.reversed ? 2 * r.left + r.width - pointer.x : pointer.x;
  const double frac = std::clamp((px - r.left) / std::max(r.width, 1.0f), 0.0f, 1.0f);
  return nearest_x_index(data, f.x_min + frac * (f.x_max - f.x_min));
}

std::optional<ChartZoom> zoom_after_key(std::string_view key, std::optional<std::size_t> row,
                                        const ChartData& data, const PlotLayout& l,
                                        const ChartZoom& zoom) {
  // An empty optional means that the key is not handled here; a result holding an empty zoom means
  // show everything. Escape clears the zoom only when no row is given and a zoom is set.
  if (key == "0" || (key == "escape" && !row && zoom)) return ChartZoom{};
  double factor = 0;
  if (key == "+" || key == "=") {
    factor = 0.5;
  } else if (key == "-") {
    factor = 2;
  } else {
    return std::nullopt;
  }
  // The window in force, which inputs since the last paint may have moved already.
  const double lo = zoom ? zoom->first : l.full_x_min, hi = zoom ? zoom->second : l.full_x_max;
  // Zooms around the given row if there is one, else around the middle of the window.
  const double anchor = row ? data.x_value(*row) : (lo + hi) / 2;
  // The narrowest window spans four average row steps: a range of 1000 with 200 rows stops at 20.
  // With four rows or fewer the limit is the whole range.
  const double min_span = 4 * (l.full_x_max - l.full_x_min) /
                          static_cast<double>(std::max<std::size_t>(data.rows(), 4));
  const auto next = zoom_window(lo, hi, l.full_x_min, l.full_x_max, std::isfinite(anchor) ? anchor : (lo + hi) / 2,
                                factor, min_span);
  return next ? ChartZoom(*next) : ChartZoom{};
}

// Moves the window just far enough for the row to stand at its nearer edge, and keeps the width.
// With a window of 20 to 40 and a row at 50 the result is 30 to 50. A row already in view changes
// nothing.
ChartZoom zoom_following_row(std::size_t row, const ChartData& data, const PlotLayout& l,
                             const ChartZoom& zoom) {
  if (!zoom) return zoom;
  const double m = data.x_value(row);
  if (!std::isfinite(m)) return zoom;
  const auto [lo, hi] = *zoom;
  if (m >= lo && m <= hi) return zoom;
  const double w = hi - lo, e = l.full_x_max - l.full_x_min;
  // A window that covers nearly everything has no room to move. The test also keeps the bounds of
  // the clamp below in order.
  if (w >= 0.999 * e || w <= 0 || e <= 0) return zoom;
  const double nearer = m < lo ? lo : hi;
  const double next = std::clamp(lo + m - nearer, l.full_x_min, l.full_x_max - w);
  return std::pair{next, next + w};
}

std::optional<ChartZoom> zoom_after_wheel(fw::Point delta, bool control, bool shift,
                                          float pointer_x, bool wheel_zoom, const PlotLayout& l,
                                          std::size_t rows, const ChartZoom& zoom) {
  const double full = l.full_x_max - l.full_x_min;
  const PlotFrame& f = l.frame;
  const auto pan = [&](float d) -> std::optional<ChartZoom> {
    // Without a zoom there is nothing to pan, and the wheel event is reported as not taken.
    if (!zoom) return std::nullopt;
    // The sign follows the axis direction: on a normal axis a positive delta moves the window
    // toward smaller x.
    if (!f.reversed) d = -d;
    const double span = zoom->second - zoom->first;
    if (span >= 0.999 * full || full <= 0 || span <= 0) return zoom;
    // On a plot 400 px wide a delta of 100 shifts a window of 20 to 40 by a quarter of its span,
    // to 15 to 35. The clamp stops it at the ends without changing its width.
    const double lo = std::clamp(zoom->first + (d / std::max(f.plot.width, 1.0f)) * span, l.full_x_min,
                                 l.full_x_max - span);
    return ChartZoom(std::pair{lo, lo + span});
  };
  const auto zoom_by = [&]() -> std::optional<ChartZoom> {
    // The exponential makes the factor positive for any delta, and equal steps up and down cancel
    // out. A delta of 100 gives about 0.78.
    const double factor = std::exp(-0.0025 * delta.y);
    float px = f.reversed ? 2 * f.plot.left + f.plot.width - pointer_x : pointer_x;
    const double frac = std::clamp((px - f.plot.left) / std::max(f.plot.width, 1.0f), 0.0f, 1.0f);
    // The window in force, which inputs since the last paint may have moved already.
    const double vs = zoom ? zoom->first : l.full_x_min;
    const double ve = zoom ? zoom->second : l.full_x_max;
    // The x value under the pointer, which serves as the anchor of the new window.
    const double anchor = vs + frac * (ve - vs);
    const double min_span = 4 * full / static_cast<double>(std::max<std::size_t>(rows, 4));
    const auto next = zoom_window(vs, ve, l.full_x_min, l.full_x_max, anchor, factor, min_span);
    if (next) return ChartZoom(*next);
    return ChartZoom{};  // everything (nothing changes when that is shown already)
  };
  // The larger component decides. A mostly sideways movement pans unless control is held; for the
  // rest control comes before shift, and a plain wheel zooms only where wheel_zoom allows it.
  if (std::abs(delta.x) > std::abs(delta.y)) return control ? zoom_by() : pan(delta.x);
  if (control) return zoom_by();
  if (shift) return pan(delta.y);
  if (wheel_zoom) return zoom_by();
  return std::nullopt;
}

// The two ends may come in either order. On a plot from 0 to 400 px showing 0 to 100, a drag from
// 300 to 100 selects 25 to 75. An end outside the plot counts as its edge.
ChartZoom zoom_from_brush(float a, float b, const PlotLayout& l) {
  const PlotFrame& f = l.frame;
  const auto value = [&](float e) {
    if (f.reversed) e = 2 * f.plot.left + f.plot.width - e;
    const double frac = std::clamp((e - f.plot.left) / std::max(f.plot.width, 1.0f), 0.0f, 1.0f);
    return f.band ? frac * static_cast<double>(f.band_count) : f.x_min + frac * (f.x_max - f.x_min);
  };
  const double va = value(a), vb = value(b);
  const double lo = std::min(va, vb), span = std::abs(vb - va);
  const double full = l.full_x_max - l.full_x_min;
  // A drag without width or one over nearly everything yields no zoom. The negated tests also
  // catch NaN, and they ensure that the span fits the full range, as the clamp below needs.
  if (!(span > 0) || !(full > 0) || !(span < 0.999 * full)) return std::nullopt;
  const double start = std::clamp(lo, l.full_x_min, l.full_x_max - span);
  return std::pair{start, start + span};
}

std::optional<std::size_t> horizontal_band_at(fw::Point pointer, const PlotRect& plot,
                                              std::size_t bands) {
  // The same test with the axes swapped.
  const PlotRect turned{plot.top, plot.left, plot.height, plot.width};
  return band_at({pointer.y, pointer.x}, turned, bands, false);
}

std::optional<std::size_t> band_at(fw::Point pointer, const PlotRect& plot, std::size_t bands,
                                   bool reversed) {
  if (bands == 0 || !(plot.width > 0) || !(plot.height > 0)) return std::nullopt;
  if (pointer.x < plot.left || pointer.x >= plot.left + plot.width || pointer.y < plot.top ||
      pointer.y >= plot.top + plot.height) {
    return std::nullopt;
  }
  // A share of the width from 0 to 1, so the same steps serve both directions once it is flipped.
  float f = std::clamp((pointer.x - plot.left) / plot.width, 0.0f, 1.0f);
  if (reversed) f = 1 - f;
  const auto i = static_cast<std::size_t>(std::floor(f * static_cast<float>(bands)));
  // Needed because a reversed axis turns the left edge into a share of exactly 1: with 3 bands the
  // index would be 3, one past the last.
  return std::min(i, bands - 1);
}

}  // namespace vorl::components

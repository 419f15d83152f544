#include "ui-library/components/chart/cartesian/plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui-library/components/chart/scale/labels.h"
#include "ui-library/components/chart/scale/nice.h"

namespace vorl::components {

std::pair<double, double> bar_value_extent(const ChartData& data,
                                           const std::vector<std::string>& keys, bool stacked) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  const std::size_t rows = data.rows();
  if (stacked) {
    for (std::size_t r = 0; r < rows; ++r) {
      double pos = 0, neg = 0;
      for (const std::string& k : keys) {
        const auto v = data.value(k, r);
        if (!v || !std::isfinite(*v)) continue;
        if (*v > 0) pos += *v;
        if (*v < 0) neg += *v;
      }
      lo = std::min(lo, neg);
      hi = std::max(hi, pos);
    }
    return {lo, hi};
  }
  for (const std::string& k : keys) {
    for (std::size_t r = 0; r < rows; ++r) {
      const auto v = data.value(k, r);
      if (!v || !std::isfinite(*v)) continue;
      lo = std::min(lo, *v);
      hi = std::max(hi, *v);
    }
  }
  return {lo, hi};
}

float value_to_y(double v, double lo, double hi, const PlotRect& plot) {
  double t = 0.5;
  if (hi > lo) t = std::clamp((v - lo) / (hi - lo), -1000.0, 1000.0);
  return plot.top + plot.height - static_cast<float>(t) * plot.height;
}

float band_center(std::size_t index, std::size_t band_count, const PlotRect& plot, bool reversed) {
  const float x = (static_cast<float>(index) + 0.5f) * plot.width /
                      static_cast<float>(std::max<std::size_t>(band_count, 1)) +
                  plot.left;
  return reversed ? 2 * plot.left + plot.width - x : x;
}

namespace {

// Bars of every row: grouped side by side, or stacked with only the outermost segment rounded.
std::vector<std::vector<BarMark>> bar_marks(const BarPlotInput& in, const BarPlotLayout& l) {
  const ChartData& data = *in.data;
  std::vector<const std::string*> found;
  for (const std::string& k : in.keys)
    if (data.column(k)) found.push_back(&k);
  std::vector<std::vector<BarMark>> out(found.size());
  const std::size_t rows = data.rows();
  const auto nb = static_cast<float>(std::max<std::size_t>(found.size(), 1));
  const float band = l.plot.width / static_cast<float>(std::max<std::size_t>(l.band_count, 1));
  const float max_w = std::max(in.max_bar_width, 1.0f);
  float width = 0, gap = 0;
  if (in.bar_width_ratio >= 1) {
    width = std::max(band - 1.0f, 1.0f) / nb;
  } else {
    const float group = band * in.bar_width_ratio;
    if (in.stacked) {
      width = std::min(group, max_w);
    } else {
      gap = std::min(group * 0.08f, 4.0f);
      width = std::clamp((group - (nb - 1) * gap) / nb, 1.0f, max_w);
    }
  }
  const float group_width = in.stacked ? width : nb * width + (nb - 1) * gap;
  const float corner = std::min(in.bar_radius, width * 0.5f);
  const double base = std::clamp(0.0, std::min(l.lo, l.hi), std::max(l.lo, l.hi));
  std::vector<double> pos(rows, 0), neg(rows, 0);
  std::vector<std::size_t> top_pos(rows, SIZE_MAX), bottom_neg(rows, SIZE_MAX);
  if (in.stacked) {
    for (std::size_t s = 0; s < found.size(); ++s) {
      for (std::size_t r = 0; r < rows; ++r) {
        const auto v = data.value(*found[s], r);
        if (!v || !std::isfinite(*v)) continue;
        if (*v > 0) top_pos[r] = s;
        if (*v < 0) bottom_neg[r] = s;
      }
    }
  }
  for (std::size_t s = 0; s < found.size(); ++s) {
    for (std::size_t r = 0; r < rows; ++r) {
      const auto v = data.value(*found[s], r);
      if (!v || !std::isfinite(*v) || *v == 0) continue;
      double from = base, to = *v;
      bool rounded = true;
      if (in.stacked) {
        double& sum = *v > 0 ? pos[r] : neg[r];
        from = sum;
        to = sum + *v;
        sum = to;
        rounded = (*v > 0 ? top_pos[r] : bottom_neg[r]) == s;
      }
      // The band is laid out left to right, then mirrored whole when reversed.
      float x = (static_cast<float>(r) + 0.5f) * band + l.plot.left - group_width / 2 +
                (in.stacked ? 0.0f : static_cast<float>(s) * (width + gap));
      if (in.reversed) x = 2 * l.plot.left + l.plot.width - x - width;
      const float y0 = value_to_y(from, l.lo, l.hi, l.plot);
      const float y1 = value_to_y(to, l.lo, l.hi, l.plot);
      const float length = std::abs(y1 - y0);
      const float radius = rounded ? std::min(corner, length) : 0.0f;
      BarMark m;
      m.rect = fw::Bounds{{x, std::min(y0, y1)}, {width, length}};
      m.radii = *v > 0 ? fw::Corners<float>{radius, radius, 0, 0} : fw::Corners<float>{0, 0, radius, radius};
      m.index = r;
      m.value = *v;
      out[s].push_back(m);
    }
  }
  return out;
}

}  // namespace

BarPlotLayout build_bar_plot_layout(const BarPlotInput& in, const fw::Bounds& bounds) {
  BarPlotLayout l;
  l.bounds = bounds;
  const float s = in.font_size;
  const float L = s * 4 / 3;
  l.line_height = L;
  const ChartData& data = *in.data;
  const std::size_t rows = data.rows();
  l.band_count = rows;

  // Domain: the extent with 0 inside, widened to nice steps.
  auto [min, max] = bar_value_extent(data, in.keys, in.stacked);
  if (!std::isfinite(min)) min = 0, max = 1;
  min = std::min(min, 0.0);
  max = std::max(max, 0.0);
  const std::size_t c = std::max<std::size_t>(
      static_cast<std::size_t>(std::max(std::floor(bounds.size.height / 40), 0.0f)), 2);
  std::tie(l.lo, l.hi) = nice_domain(min, max, c);
  l.step = nice_tick_step(std::abs(l.hi - l.lo), c);
  std::vector<double> ticks;
  if (in.show_grid || in.show_y_axis) ticks = nice_ticks(l.lo, l.hi, c);

  std::vector<PlacedLabel> value_labels;
  float widest = 0;
  if (in.show_y_axis) {
    for (double t : ticks) {
      PlacedLabel p;
      p.text = format_compact_number(t, l.step);
      p.width = in.measure(p.text);
      widest = std::max(widest, p.width);
      value_labels.push_back(std::move(p));
    }
  }
  const float p = in.show_x_axis || in.show_y_axis ? 0.0f : std::ceil(in.line_width * 0.5f);
  float left_margin = in.show_y_axis ? 8 + widest : p;
  const float top_margin = in.show_y_axis ? L / 2 : p;
  const float bottom_margin = in.show_x_axis ? L + 8 : in.show_y_axis ? 0.0f : p;
  float right_margin = in.show_x_axis ? 4.0f : p;
  if (in.reversed) std::swap(left_margin, right_margin);
  l.plot.left = bounds.origin.x + left_margin;
  l.plot.top = bounds.origin.y + top_margin;
  l.plot.width = bounds.origin.x + bounds.size.width - right_margin - l.plot.left;
  l.plot.height = bounds.origin.y + bounds.size.height - bottom_margin - l.plot.top;
  const PlotRect& pr = l.plot;

  for (std::size_t i = 0; i < value_labels.size(); ++i) {
    const float y = value_to_y(ticks[i], l.lo, l.hi, pr);
    if (y < pr.top - 0.5f || y > pr.top + pr.height + 0.5f) continue;
    PlacedLabel lab = std::move(value_labels[i]);
    lab.origin = {in.reversed ? pr.left + pr.width + 8 : pr.left - 8 - lab.width, y - L / 2};
    l.labels.push_back(std::move(lab));
  }
  if (in.show_grid) {
    for (double t : ticks) {
      const float y = std::round(value_to_y(t, l.lo, l.hi, pr));
      if (y >= pr.top - 0.5f && y <= pr.top + pr.height + 0.5f) l.grid_y.push_back(y);
    }
  }

  // Category labels: the widest of at most 12 samples decides the stride.
  if (in.show_x_axis && rows > 0) {
    const std::size_t n = rows;
    const std::size_t k = std::min<std::size_t>(n, 12);
    float sample = 0;
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t i = ((n == 1 ? 1 : n - 1) * j) / k;
      sample = std::max(sample, in.measure(in.x_label(i)));
    }
    const float needed = sample + 12;
    const float per_point = std::max(pr.width / static_cast<float>(n), 0.01f);
    const auto stride = static_cast<std::size_t>(std::max(std::ceil(needed / per_point), 1.0f));
    for (std::size_t i = 0; i < n; i += stride) {
      const float x = band_center(i, n, pr, in.reversed);
      if (!(x >= pr.left && x <= pr.left + pr.width)) continue;
      PlacedLabel lab;
      lab.text = in.x_label(i);
      lab.width = in.measure(lab.text);
      const float hi_x = std::max(bounds.origin.x, bounds.origin.x + bounds.size.width - lab.width);
      lab.origin = {std::clamp(x - lab.width / 2, bounds.origin.x, hi_x), pr.top + pr.height + 8};
      l.labels.push_back(std::move(lab));
    }
  }
  l.bars = bar_marks(in, l);
  return l;
}

std::optional<std::size_t> band_at(fw::Point pointer, const PlotRect& plot, std::size_t bands,
                                   bool reversed) {
  if (bands == 0 || !(plot.width > 0) || !(plot.height > 0)) return std::nullopt;
  if (pointer.x < plot.left || pointer.x >= plot.left + plot.width || pointer.y < plot.top ||
      pointer.y >= plot.top + plot.height) {
    return std::nullopt;
  }
  float f = std::clamp((pointer.x - plot.left) / plot.width, 0.0f, 1.0f);
  if (reversed) f = 1 - f;
  const auto i = static_cast<std::size_t>(std::floor(f * static_cast<float>(bands)));
  return std::min(i, bands - 1);
}

}  // namespace vorl::components

#pragma once
// Domain transitions: when a chart's domains or values change on screen, the value domains (and
// the x domain after a jump) glide from the old to the new ones, the old ticks fade out as new
// ones fade in, and a table of the same shape with new values morphs point by point. Pure: the
// layout hands in what it computed and the instant, and takes back what this frame shows.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/time/instant.h"
#include "ui-library/components/chart/data.h"

namespace vorl::components {

// A band scale with its count, or a linear one over (lo, hi).
struct ChartXScale {
  bool band = true;
  std::size_t band_count = 0;
  double lo = 0, hi = 0;
  friend bool operator==(const ChartXScale&, const ChartXScale&) = default;
};

using ChartDomain = std::pair<double, double>;

// The domains of one layout.
struct ChartDomains {
  ChartXScale x;
  ChartDomain primary{0, 1};
  std::optional<ChartDomain> secondary;
};

struct ChartLastLayout {
  ChartDomains domains;
  std::vector<std::string> keys;  // drawn
  std::vector<double> ticks;      // of the primary axis
  double step = 1;
  SharedChartData data;
};

struct ChartMorph {
  SharedChartData from;
  std::vector<std::string> keys;
};

struct ChartDomainTransition {
  ChartXScale from_x, to_x;
  std::optional<ChartDomain> from_secondary, to_secondary;
  ChartDomain from_primary, to_primary;
  std::vector<double> old_ticks;
  double old_step = 1;
  std::optional<ChartMorph> morph;
  double baseline = 0;
  fw::Instant start{};
  fw::Duration duration{};
  bool morphing_ease = false;  // ease-in-out cubic; else ease-out quart
};

// What a layout shows this frame.
struct ChartTransitionFrame {
  ChartDomains domains;
  std::optional<double> progress;  // eased, while a transition runs
  std::vector<double> old_ticks;   // of the layout being left, while one runs
  double old_step = 1;
  SharedChartData morph;           // the interpolated table, while a morph runs
};

// Same x values from each table's start: kind, then texts exactly or numbers bit for bit.
bool same_x_values(const ChartData& a, const ChartData& b);

// Runs on every layout with the domains, primary ticks and step just computed for `data` drawn
// with `keys`; `last_layout` and `transition` are kept by the chart across layouts. Without
// `allowed` (motion off, or the chart not yet revealed) nothing runs and the new values are shown.
ChartTransitionFrame update_domain_transition(std::optional<ChartLastLayout>& last_layout,
                                              std::optional<ChartDomainTransition>& transition,
                                              const ChartDomains& now,
                                              const std::vector<double>& ticks, double step,
                                              const SharedChartData& data,
                                              const std::vector<std::string>& keys, bool allowed,
                                              fw::Instant at);

// The new table with every finite value glided from the same column's value in the table being
// left (or from `baseline` where it has none) by `t`; a fresh id.
SharedChartData morph_chart_data(const ChartMorph& morph, const ChartData& to, double baseline,
                                 double t);

}  // namespace vorl::components

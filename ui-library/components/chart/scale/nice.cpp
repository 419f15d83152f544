/*
 * Finds round axis steps and derives domains, tick lists and zoom windows from plain doubles.
 * nice_tick_step is the base: nice_domain widens to its multiples and nice_ticks lists them, each
 * working out the step from its own span and count. saturate_to_i64 turns quotients into integers
 * before the ticks are counted.
 */
#include "ui-library/components/chart/scale/nice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorl::components {

std::int64_t saturate_to_i64(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The largest int64 has no exact double, so the test is against 2^63 itself; casting a double
  // from there on would be undefined.
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

double nice_tick_step(double span, std::size_t count) {
  if (span == 0 || !std::isfinite(span)) return 1;
  const double raw = std::abs(span) / static_cast<double>(std::max<std::size_t>(count, 1));
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  // The mantissa of the raw step, from 1 to 10, is compared with √2, √10 and √50, the geometric
  // middles of 1, 2, 5 and 10. A span of 94 with count 5 gives 18.8, so 1.88 and a step of 20.
  const double r = raw / p;
  double factor = 1;
  if (r >= 7.0710678118654755) {
    factor = 10;
  } else if (r >= 3.1622776601683795) {
    factor = 5;
  } else if (r >= 1.4142135623730951) {
    factor = 2;
  }
  return p * factor;
}

namespace {

// Widens (lo, hi) to whole steps of the step for their span.
void widen_to_nice_step(double& lo, double& hi, std::size_t count) {
  const double s = nice_tick_step(hi - lo, count);
  lo = std::floor(lo / s) * s;
  hi = std::ceil(hi / s) * s;
}

}  // namespace

std::pair<double, double> nice_domain(double lo, double hi, std::size_t count) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, 1};
  if (lo == hi) {
    if (lo == 0) return {0, 1};
    const double pad = 0.1 * std::abs(lo);
    lo -= pad;
    hi += pad;
  }
  // Widening can change the step, so it runs again: 0 to 31 with count 10 takes step 2 and ends at
  // 32, whose step is 5, and the result ends at 35.
  widen_to_nice_step(lo, hi, count);
  widen_to_nice_step(lo, hi, count);
  return {lo, hi};
}

std::vector<double> nice_ticks(double lo, double hi, std::size_t count) {
  const double s = nice_tick_step(hi - lo, count);
  // Ticks are whole multiples k of the step, so rounding does not add up along the axis. A
  // reversed range gives last < first and returns its ends.
  const std::int64_t first = saturate_to_i64(std::ceil(lo / s));
  const std::int64_t last = saturate_to_i64(std::floor(hi / s));
  // Compare without overflow: the difference of two saturated values can pass the i64 range.
  if (last < first || static_cast<unsigned __int128>(static_cast<__int128>(last) - first) > 1000) {
    return {lo, hi};
  }
  // Below a step of 1 a tick is k divided by the step's integer reciprocal, so 0.6 is exactly
  // 3 / 5 and not 3 × 0.2. The ends take no tolerance: a division landing just outside drops it.
  const bool fractional = s < 1;
  const double d = fractional ? std::round(1 / s) : 1;
  std::vector<double> ticks;
  ticks.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int64_t k = first; k <= last; ++k) {
    ticks.push_back(fractional ? static_cast<double>(k) / d : static_cast<double>(k) * s);
  }
  return ticks;
}

std::optional<std::pair<double, double>> zoom_window(double view_start, double view_end,
                                                     double full_start, double full_end,
                                                     double anchor, double factor,
                                                     double min_width) {
  const double full = full_end - full_start;
  // Written as a negation so that a NaN extent also gives no window.
  if (!(full > 0)) return std::nullopt;
  // Capped at full because std::clamp needs its lower bound no higher than its upper one.
  const double lower = std::isnan(min_width) ? full : std::min(min_width, full);
  double w = factor * (view_end - view_start);
  if (!std::isnan(w)) w = std::clamp(w, lower, full);
  // Where the anchor sits in the old window. For 20 to 60 with anchor 30 it is 0.25; at factor 0.5
  // the new width is 20, so the window is 25 to 45.
  const double t =
      view_end > view_start ? std::clamp((anchor - view_start) / (view_end - view_start), 0.0, 1.0)
                            : 0.5;
  if (!(w > 0) || w >= 0.999 * full) return std::nullopt;
  double start = anchor - t * w;
  // Moves the window back inside the extent at the same width; the anchor's fraction gives way at
  // an edge.
  start = std::clamp(start, full_start, full_end - w);
  return std::pair{start, start + w};
}

}  // namespace vorl::components

#pragma once
// Tick values beyond the linear axis: a logarithmic axis, a right axis whose ticks line up with
// the left one's, and calendar ticks of a time axis. Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-library/components/chart/scale/labels.h"

namespace vorl::components {

// Decades of (lo, hi) in steps of 1, 2 and 5 when 3 × decades ≤ count, else powers of ten;
// [lo, hi] unless 0 < lo < hi. Each tick is exactly its decimal ("2e3").
std::vector<double> log_ticks(double lo, double hi, std::size_t count);

struct AlignedTicks {
  std::vector<double> ticks;
  double step = 1;
  std::pair<double, double> domain;
};
// Ticks of the right axis over (min, max) with `intervals` steps, so they share the left
// axis's grid lines; none when no step of 1, 2, 2.5 or 5 × 10^k within 40 decades fits.
std::optional<AlignedTicks> aligned_ticks(double min, double max, std::size_t intervals);

struct TimeTick {
  double seconds = 0;
  std::string label;
};
// Calendar ticks over (lo, hi) seconds for about `count` of them: seconds, minutes and hours on
// whole multiples, days at midnight (weeks on Mondays), months and years on their first day.
// At most 1,000 ticks.
std::vector<TimeTick> time_ticks(double lo, double hi, std::size_t count);

}  // namespace vorl::components

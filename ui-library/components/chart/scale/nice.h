#pragma once
// Nice axis steps, domains and tick values, and the arithmetic of a zoom window. Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorl::components {

// f64 → i64 rounding toward the given value already applied: NaN gives 0, values at or beyond
// ±2^63 give the extreme.
std::int64_t saturate_to_i64(double v);

// A step of 1, 2 or 5 × 10^k giving about `count` intervals over `span`; 1 for a zero or
// non-finite span.
double nice_tick_step(double span, std::size_t count);

// The domain widened outwards to whole steps (two passes); (0, 1) for a non-finite end or
// (0, 0); a single value is padded by a tenth of itself on each side.
std::pair<double, double> nice_domain(double lo, double hi, std::size_t count);

// The multiples of the nice step inside [lo, hi]; steps below 1 are divided out of an integer
// reciprocal so decimal ticks are exact. More than 1,001 ticks, or none, gives [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, std::size_t count);

// The window `factor` × as wide around `anchor` (keeping its fraction of the window), at least
// `min_width`, inside the full extent; none when it covers 99.9 % of the extent or more.
std::optional<std::pair<double, double>> zoom_window(double view_start, double view_end,
                                                     double full_start, double full_end,
                                                     double anchor, double factor,
                                                     double min_width);

}  // namespace vorl::components

/*
 * Pins step, domain, tick and zoom results to worked values. Results are mostly compared with
 * exact equality, because landing on the precise double is part of what the tick code promises.
 * The tables mix ordinary ranges with zero, reversed, NaN and infinite ones, which must come back
 * as fixed fallbacks.
 */
#include "ui-library/components/chart/scale/nice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vorl::components {
namespace {

constexpr double kNiceNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kNiceInf = std::numeric_limits<double>::infinity();

TEST(ChartNiceDomain, WidensToWholeSteps) {
  struct Case {
    double lo, hi;
    std::size_t count;
    double want_lo, want_hi;
  };
  // The single value 50 is padded to 45 to 55, gets step 2 and widens to 44 to 56. For 0 to 7,
  // count 0 acts as 1: the raw step 7 is below √50, so the step is 5 and the top 10.
  const Case cases[] = {
      {3, 97, 5, 0, 100},   {50, 50, 5, 44, 56},  {-7, -7, 4, -8, -6}, {0, 0, 3, 0, 1},
      {0, 31, 10, 0, 35},   {kNiceNan, 4, 5, 0, 1},   {0, kNiceInf, 5, 0, 1},  {-kNiceInf, 0, 5, 0, 1},
      // Below a step of 1 the ends are plain multiples of the step: 0.3 / 0.1 lands above 3,
      // so the second pass widens (0, 0.3) to (0, 0.4).
      {0, 0.25, 3, 0, 0.4}, {0, 0.45, 3, 0, 0.8}, {0, 0.35, 3, 0, 0.4}, {0, 7, 0, 0, 10},
  };
  for (const Case& c : cases) {
    const auto [lo, hi] = nice_domain(c.lo, c.hi, c.count);
    EXPECT_EQ(lo, c.want_lo) << c.lo << ".." << c.hi << " / " << c.count;
    EXPECT_EQ(hi, c.want_hi) << c.lo << ".." << c.hi << " / " << c.count;
  }
}

TEST(ChartNiceTicks, ListsExactMultiplesInsideTheRange) {
  struct Case {
    double lo, hi;
    std::size_t count;
    std::vector<double> want;
  };
  // 5 to 5 has no span, so the step is 1 and the one multiple inside is 5 itself. 0 to 10000 with
  // count 2000 would need 2001 ticks, over the limit, so just the ends come back. For 1 to 9 the
  // ends are not multiples of 2 and are left out.
  const std::vector<Case> cases = {
      {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {0, 100, 5, {0, 20, 40, 60, 80, 100}},
      {-1, 1, 4, {-1, -0.5, 0, 0.5, 1}},
      {5, 5, 3, {5}},
      {0.5, 0.7, 1, {0.6}},
      {10, 0, 5, {10, 0}},
      {0, 10000, 2000, {0, 10000}},
      // 0.3 / 0.1 lands just below 3: no tolerance keeps the top tick.
      {0, 0.3, 3, {0, 0.1, 0.2}},
      {1, 9, 5, {2, 4, 6, 8}},
      {0, 10, 0, {0, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nice_ticks(c.lo, c.hi, c.count), c.want) << c.lo << ".." << c.hi << " / " << c.count;
  }
  EXPECT_EQ(nice_ticks(0, 1, 5)[3], 3.0 / 5.0);
  // The ticks of a nice domain reach both its ends, which are multiples of the same step.
  for (const auto& [lo, hi] :
       {nice_domain(0, 0.25, 3), nice_domain(0, 0.7, 5), nice_domain(0, 2.7, 5)}) {
    const std::vector<double> ticks = nice_ticks(lo, hi, 5);
    EXPECT_EQ(ticks.front(), lo);
    // The domain's end is a multiple times the step, while a tick below step 1 is an integer over
    // the reciprocal, so the two may differ in the last bits.
    EXPECT_NEAR(ticks.back(), hi, 1e-12) << lo << ".." << hi;
  }
  std::vector<double> halves;
  // A span of 8 over 20 is 0.4, which rounds to step 0.5 and gives k from 2 to 18. Halves are
  // exact in binary, so the lists can be compared directly.
  for (int k = 2; k <= 18; ++k) halves.push_back(k / 2.0);
  EXPECT_EQ(nice_ticks(1, 9, 20), halves);
  // Count 0 behaves as 1.
  EXPECT_EQ(nice_ticks(0, 7, 0), nice_ticks(0, 7, 1));
  EXPECT_EQ(nice_tick_step(kNiceNan, 5), 1);
  EXPECT_EQ(nice_tick_step(0, 5), 1);
}

TEST(ChartZoomWindow, KeepsTheAnchorAndLimits) {
  using W = std::optional<std::pair<double, double>>;
  struct Case {
    double vs, ve, fs, fe, anchor, factor, min_width;
    W want;
  };
  // 40 to 50 at factor 0.1 would be 1 wide and is raised to the minimum of 4, centred on 45. 0 to
  // 99.95 at factor 1 covers more than 99.9 % of the extent and gives none, as does an extent that
  // is empty or NaN.
  const Case cases[] = {
      {0, 100, 0, 100, 50, 0.5, 4, W{{25, 75}}},
      {40, 50, 0, 100, 45, 0.1, 4, W{{43, 47}}},
      {90, 100, 0, 100, 95, 0.5, 4, W{{92.5, 97.5}}},
      {20, 60, 0, 100, 30, 0.5, 4, W{{25, 45}}},
      {20, 60, 0, 100, 30, 2, 4, W{{10, 90}}},
      {0, 100, 0, 100, 50, 2, 4, std::nullopt},
      {0, 99.95, 0, 100, 50, 1, 4, std::nullopt},
      {0, 100, 5, 5, 5, 0.5, 4, std::nullopt},
      {0, 100, 0, kNiceNan, 5, 0.5, 4, std::nullopt},
      // A degenerate window anchors at its middle.
      {50, 50, 0, 100, 50, 1, 10, W{{45, 55}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zoom_window(c.vs, c.ve, c.fs, c.fe, c.anchor, c.factor, c.min_width), c.want)
        << c.vs << ".." << c.ve << " × " << c.factor;
  }
}

TEST(ChartSaturation, ConvertsEveryDouble) {
  EXPECT_EQ(saturate_to_i64(kNiceNan), 0);
  EXPECT_EQ(saturate_to_i64(1e300), std::numeric_limits<std::int64_t>::max());
  // Infinity needs no case of its own: it meets the range comparison before the cast.
  EXPECT_EQ(saturate_to_i64(-kNiceInf), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturate_to_i64(-3.0), -3);
}

}  // namespace
}  // namespace vorl::components

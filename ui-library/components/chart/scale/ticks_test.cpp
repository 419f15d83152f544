#include "ui-library/components/chart/scale/ticks.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorl::components {
namespace {

TEST(ChartLogTicks, DecadesAndMantissas) {
  EXPECT_EQ(log_ticks(1, 10, 3), (std::vector<double>{1, 2, 5, 10}));
  EXPECT_EQ(log_ticks(1, 10, 2), (std::vector<double>{1, 10}));
  EXPECT_EQ(log_ticks(0.01, 1000, 5), (std::vector<double>{0.01, 0.1, 1, 10, 100, 1000}));
  // Five decades over two ticks: every third decade.
  EXPECT_EQ(log_ticks(1, 100000, 2), (std::vector<double>{1, 1000}));
  EXPECT_EQ(log_ticks(0.02, 0.2, 6)[0], 0.02);  // the decimal itself, not 2 × 0.01
  EXPECT_EQ(log_ticks(-1, 10, 5), (std::vector<double>{-1, 10}));
}

TEST(ChartAlignedTicks, ShareTheLeftAxisGrid) {
  auto a = aligned_ticks(0, 50, 3);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ticks, (std::vector<double>{0, 20, 40, 60}));
  EXPECT_EQ(a->step, 20);
  // All 50 with zero left out: widened to (25, 75).
  a = aligned_ticks(50, 50, 3);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ticks, (std::vector<double>{20, 40, 60, 80}));
  a = aligned_ticks(-std::numeric_limits<double>::infinity(), 3, 2);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ticks, (std::vector<double>{0, 1, 2}));
  // An extent of ±1.7e308 makes every step infinite: no aligned ticks instead of a loop.
  EXPECT_FALSE(aligned_ticks(-1.7e308, 1.7e308, 4).has_value());
  EXPECT_FALSE(aligned_ticks(0, 1, 0).has_value());
}

TEST(ChartTimeTicks, CalendarSteps) {
  constexpr double kDay = 86400;
  // Three days on a 400 px axis (five ticks wanted): daily midnights.
  auto t = time_ticks(10 * kDay + 3600, 13 * kDay + 3600, 5);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].seconds, 11 * kDay);
  EXPECT_EQ(t[0].label, "Jan 12");
  // Weekly ticks fall on Mondays: day 4 is Monday 1970-01-05.
  t = time_ticks(0, 60 * kDay, 9);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0].seconds, 4 * kDay);
  for (const TimeTick& tick : t) EXPECT_EQ((static_cast<long long>(tick.seconds / kDay) - 4) % 7, 0);
  // Months across a year end: Nov, Dec, then the year on January.
  const double nov = static_cast<double>(days_from_civil(2023, 11, 1)) * kDay;
  t = time_ticks(nov - kDay, nov + 80 * kDay, 4);
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0].label, "Nov");
  EXPECT_EQ(t[1].label, "Dec");
  EXPECT_EQ(t[2].label, "2024");
  // A hundred years on a narrow axis: whole years of at least the nice step.
  const double start = static_cast<double>(days_from_civil(1900, 1, 1)) * kDay;
  t = time_ticks(start, start + 100 * 365.25 * kDay, 2);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].label, "1950");
  // Never more than 1,000; a bad span gives one tick.
  EXPECT_EQ(time_ticks(0, 1e7, 100000).size(), 1000u);
  EXPECT_EQ(time_ticks(5, 5, 3).size(), 1u);
  EXPECT_EQ(time_ticks(std::nan(""), 5, 3).size(), 1u);
}

}  // namespace
}  // namespace vorl::components

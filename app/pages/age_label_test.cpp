/*
 * Checks both sides of each boundary of age_label against a day start computed by utc_day_start,
 * along with the clamping of times before 1970.
 */
#include "app/pages/age_label.h"

#include <gtest/gtest.h>

#include <limits>

namespace velpra::ui::pages {
namespace {

TEST(AgeLabel, BoundariesAgainstStartOfUtcDay) {
  const std::int64_t day = 20'000 * kSecondsPerDay;  // 00:00:00 UTC of some day
  // 45,000 seconds is 12:30:00, so utc_day_start has a partial day to cut off.
  const std::int64_t now = day + 45'000;
  const std::int64_t start = utc_day_start(now);
  ASSERT_EQ(start, day);
  struct Case {
    std::int64_t time;
    std::string_view label;
  } cases[] = {
      {day, "Today"},
      {now + 10 * kSecondsPerDay, "Today"},  // a future time
      {day - 1, "Yesterday"},                // 23:59:59 the day before
      {day - kSecondsPerDay, "Yesterday"},
      {day - kSecondsPerDay - 1, "This week"},
      {day - 518'400, "This week"},
      {day - 518'400 - 1, "This month"},
      {day - 2'592'000, "This month"},
      {day - 2'592'000 - 1, "Earlier"},
      {std::numeric_limits<std::int64_t>::min(), "Earlier"},
  };
  // 518,400 is 6 days and 2,592,000 is 30 days in seconds; the exact distance still belongs to the
  // nearer group.
  for (const auto& c : cases) EXPECT_EQ(age_label(c.time, start), c.label) << c.time;
  EXPECT_EQ(utc_day_start(-5), 0);
  EXPECT_EQ(utc_day_start(kSecondsPerDay - 1), 0);
}

}  // namespace
}  // namespace velpra::ui::pages

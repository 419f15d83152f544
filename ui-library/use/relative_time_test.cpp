/*
 * Runs `format_relative_time` over a table of second counts and compares the phrases exactly.
 */
#include "ui-library/use/relative_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorl::use {
namespace {

TEST(RelativeTime, PhrasesAtEveryBoundaryPastAndFuture) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // Units switch on exact sizes and counts round down: 2'591'999 seconds is still 4 weeks, and
  // 31'535'999 is 12 months of 30 days because a year needs 365 days. The two extremes differ by
  // one in magnitude but give the same number of years; the minimum has no positive counterpart in
  // the signed type.
  const Case cases[] = {
      {0, "just now"},
      {59, "just now"},
      {-59, "just now"},
      {60, "1 minute ago"},
      {-60, "in 1 minute"},
      {119, "1 minute ago"},
      {120, "2 minutes ago"},
      {3'599, "59 minutes ago"},
      {3'600, "1 hour ago"},
      {-3'600, "in 1 hour"},
      {-7'200, "in 2 hours"},
      {86'399, "23 hours ago"},
      {86'400, "yesterday"},
      {-86'400, "tomorrow"},
      {172'800, "2 days ago"},
      {604'799, "6 days ago"},
      {604'800, "last week"},
      {-604'800, "next week"},
      {-1'209'600, "in 2 weeks"},
      {2'591'999, "4 weeks ago"},
      {2'592'000, "last month"},
      {-2'592'000, "next month"},
      {-5'184'000, "in 2 months"},
      {31'535'999, "12 months ago"},
      {31'536'000, "last year"},
      {-31'536'000, "next year"},
      {94'608'000, "3 years ago"},
      {std::numeric_limits<std::int64_t>::max(), "292471208677 years ago"},
      {std::numeric_limits<std::int64_t>::min(), "in 292471208677 years"},
  };
  for (const auto& c : cases) {
    // The seconds are added to the message so that a failure names its row.
    EXPECT_EQ(format_relative_time(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace vorl::use

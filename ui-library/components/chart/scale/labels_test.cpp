/*
 * Pins the exact texts of the number and time formatters, the calendar arithmetic under them and
 * the unit chosen for a data set. The text tests run tables of inputs and expected strings, mostly
 * at rounding ties, carries, sign changes and range ends. The calendar is also walked day by day
 * against a separately written leap year rule.
 */
#include "ui-library/components/chart/scale/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui-library/components/chart/data.h"

namespace vorl::components {
namespace {

constexpr double kLabelNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kLabelInf = std::numeric_limits<double>::infinity();

TEST(ChartNumberText, GroupedForm) {
  struct Case {
    double v;
    const char* want;
  };
  // 0.125 is exact in binary, so it is a true tie and goes to the even digit. 1e20 is beyond
  // 64-bit integers, so the digits can't come from an integer conversion.
  const Case cases[] = {
      {0, "0"},
      {1234567, "1,234,567"},
      {1234.5, "1,234.5"},
      {-1234.567, "-1,234.57"},
      {999.999, "1,000"},
      {0.125, "0.12"},
      {2.9999999999, "3"},
      {1e20, "100,000,000,000,000,000,000"},
      {-0.001, "-0"},
      {-0.0, "0"},
      {kLabelNan, "\u2013"},
      {kLabelInf, "\u2013"},
      {-kLabelInf, "\u2013"},
      {100, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_grouped_number(c.v), c.want) << c.v;
}

TEST(ChartNumberText, CompactForm) {
  struct Case {
    double v, step;
    const char* want;
  };
  // The step matters as much as the value: 12345 with step 1 needs three decimals under "k", while
  // 0.0004 needs four, hits the limit of three and trims down to "0".
  const Case cases[] = {
      {0, 5, "0"},          {-0.0, 1, "0"},          {1500, 500, "1500"},
      {25000, 5000, "25k"}, {5000, 6000, "5k"},      {12345, 1, "12.345k"},
      {1234567, 2e5, "1.2M"}, {2e6, 5e5, "2M"},      {-1.5e6, 5e5, "-1.5M"},
      {2.5e9, 5e8, "2.5B"}, {0.05, 0.01, "0.05"},    {0.0004, 0.0001, "0"},
      {-0.0004, 0.0001, "0"}, {-0.4, 1, "0"},        {0.3, 0.1, "0.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_compact_number(c.v, c.step), c.want) << c.v;
}

TEST(ChartTimeText, TicksAndFullTexts) {
  // Whole days times 86400 are midnights in UTC, the instants where the short label changes form.
  const double mar5 = static_cast<double>(days_from_civil(2024, 3, 5)) * 86400;
  const double jan1 = static_cast<double>(days_from_civil(2024, 1, 1)) * 86400;
  using U = TimeLabelUnit;
  struct Case {
    double t;
    U unit;
    std::int64_t step;
    const char* tick;
    const char* full;
  };
  // The short and full texts part at midnight: the tick drops the clock while the full text keeps
  // "00:00". Month labels ignore the day, so January 2 still reads "2024". NaN counts as second 0,
  // hence 1970.
  const Case cases[] = {
      {mar5 + 14 * 3600, U::Seconds, 3600, "14:00", "Mar 5, 2024, 14:00"},
      {mar5 + 14 * 3600 + 15, U::Seconds, 1, "14:00:15", "Mar 5, 2024, 14:00:15"},
      {mar5, U::Seconds, 60, "Mar 5", "Mar 5, 2024, 00:00"},
      {mar5, U::Months, 1, "Mar", "Mar 2024"},
      {jan1, U::Seconds, 60, "2024", "Jan 1, 2024, 00:00"},
      {jan1, U::Days, 1, "2024", "Jan 1, 2024"},
      {jan1, U::Years, 1, "2024", "2024"},
      {jan1 + 86400, U::Months, 1, "2024", "Jan 2024"},
      {-0.5, U::Seconds, 1, "23:59:59", "Dec 31, 1969, 23:59:59"},
      {kLabelNan, U::Seconds, 60, "1970", "Jan 1, 1970, 00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_time_tick_label_detailed(c.t, c.unit, c.step), c.tick) << c.t;
    // The two functions take the step with different signedness; the steps in the table are
    // positive, so the cast keeps their value.
    EXPECT_EQ(format_time_tick_label(c.t, c.unit, static_cast<std::uint64_t>(c.step)), c.full)
        << c.t;
  }
}

TEST(ChartTimeText, CalendarOverTheWholeRange) {
  struct Case {
    double t;
    const char* want;
  };
  // 2000 is a leap year and 2100 is not. -62167219201 is the last second before year 0. The
  // literal 9223372036854775807.0 rounds to 2^63 and saturates, so it gives the same text as
  // 1e300; the negative end behaves alike.
  const Case cases[] = {
      {951782400, "Feb 29, 2000, 00:00:00"},
      {4107542400, "Mar 1, 2100, 00:00:00"},
      {-62167219201, "Dec 31, -1, 23:59:59"},
      {9223372036854775807.0, "Dec 4, 292277026596, 15:30:07"},
      {1e300, "Dec 4, 292277026596, 15:30:07"},
      {-9223372036854775808.0, "Jan 27, -292277022657, 08:29:52"},
      {-1e300, "Jan 27, -292277022657, 08:29:52"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_time_tick_label(c.t, TimeLabelUnit::Seconds, 1), c.want);
  // Every day of 1900..2100 round-trips and steps through the calendar one day at a time.
  std::int64_t days = days_from_civil(1900, 1, 1);
  // days is set once and then only incremented, so a skipped or repeated date would put every
  // later comparison off.
  for (std::int64_t y = 1900; y <= 2100; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const unsigned lengths[] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (unsigned m = 1; m <= 12; ++m) {
      for (unsigned d = 1; d <= lengths[m - 1]; ++d, ++days) {
        const CivilTime c = civil_from_days(days);
        // ASSERT ends the test at the first mismatch; EXPECT could report tens of thousands of
        // days.
        ASSERT_EQ(c.year, y);
        ASSERT_EQ(c.month, m);
        ASSERT_EQ(c.day, d);
        ASSERT_EQ(days_from_civil(y, m, d), days);
      }
    }
  }
}

TEST(ChartTimeText, UnitFollowsTheSpacingOfTheData) {
  const auto span = [](std::vector<double> xs) {
    return axis_time_span(ChartData::with_numbers(std::move(xs)));
  };
  using U = TimeLabelUnit;
  // The gaps sit on either side of the limits: 3600 is at least a minute and 30 is not, 31 days
  // pass the 28-day limit for months, and 366 days pass the 365-day limit for years.
  EXPECT_EQ(span({0, 3600, 7200}), (TimeSpan{U::Seconds, 60}));
  EXPECT_EQ(span({0, 30}), (TimeSpan{U::Seconds, 1}));
  EXPECT_EQ(span({0, 86400, 172800}), (TimeSpan{U::Days, 1}));
  EXPECT_EQ(span({0, 31 * 86400.0}), (TimeSpan{U::Months, 1}));
  EXPECT_EQ(span({0, 366 * 86400.0}), (TimeSpan{U::Years, 1}));
  EXPECT_EQ(span({5}), (TimeSpan{U::Days, 1}));
  EXPECT_EQ(span({}), (TimeSpan{U::Days, 1}));
  // Duplicates and NaN differences are skipped.
  EXPECT_EQ(span({0, 0, kLabelNan, 90, 150}), (TimeSpan{U::Seconds, 60}));
  // Rows without x numbers count as 1 apart, which falls under a minute and gives single seconds.
  ChartData index;
  index.set_column("a", {1, 2, 3});
  EXPECT_EQ(axis_time_span(index), (TimeSpan{U::Seconds, 1}));
}

}  // namespace
}  // namespace vorl::components

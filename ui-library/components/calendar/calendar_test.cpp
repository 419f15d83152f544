/*
 * Checks conversions between dates and day counts, where 1 January 1970 is day 0. A date of either
 * calendar becomes a count, and a count becomes a Gregorian date again. The expected values come
 * from fixed tables, from std::chrono and from structural rules of the Hebrew year. The last test
 * compares rows printed by a generator script, or recorded rows when the script fails, with the
 * same conversions.
 */
#include "ui-library/components/calendar/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/testing/alloc_count.h"

namespace vorl::components {
namespace {

constexpr CalendarSystem kGregorianSystem = CalendarSystem::Gregorian;
constexpr CalendarSystem kHebrewSystem = CalendarSystem::Hebrew;

// Braces refuse an int for an 8-bit field without a cast. The cast keeps the low byte, so 255 is
// the largest bad field a test can pass; 256 would arrive as 0.
CalendarDate gdate(std::int32_t y, int m, int d) {
  return {y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d), kGregorianSystem};
}
CalendarDate hdate(std::int32_t y, int m, int d) {
  return {y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d), kHebrewSystem};
}

// Weekday of a day number, 0 = Monday (1 January 1970 was a Thursday).
std::int64_t calendar_weekday(std::int64_t days) { return ((days + 3) % 7 + 7) % 7; }

TEST(CalendarGregorian, DayNumbersReadBadFieldsAsNearestValid) {
  struct Case {
    CalendarDate date;
    std::int64_t days;
  };
  // A bad month goes to January or December first, then the day is limited to that month's length.
  // So 2024-13-40 becomes 31 December 2024: 1 January is day 19723, and the last day of a leap
  // year is 365 later, 20088.
  const Case cases[] = {
      {gdate(1970, 1, 1), 0},       {gdate(1969, 12, 31), -1},
      {gdate(2000, 1, 1), 10957},   {gdate(1, 1, 1), -719162},
      {gdate(0, 3, 1), -719468},    {gdate(0, 2, 29), -719469},  // year 0 is a leap year
      {gdate(2023, 2, 30), 19416},  {gdate(2024, 2, 30), 19782},
      {gdate(1900, 2, 29), -25509}, {gdate(2024, 0, 0), 19723},
      {gdate(2024, 13, 40), 20088}, {gdate(2024, 255, 255), 20088},
      {gdate(-44, 3, 15), -735525},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendar_date_to_days(c.date), c.days)
        << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day);
  }
}

TEST(CalendarGregorian, LeapRuleTakesTheMathematicalRemainderForNegativeYears) {
  struct Case {
    std::int32_t year;
    int february;
  };
  // A century year must divide by 400 to be leap: 0 and -400 do, -100 and 1900 don't. -401 isn't
  // even a multiple of 4, so it is common.
  const Case cases[] = {{2024, 29}, {2023, 28}, {2000, 29}, {1900, 28}, {0, 29},
                        {-1, 28},   {-4, 29},   {-100, 28}, {-400, 29}, {-401, 28}};
  for (const Case& c : cases) EXPECT_EQ(gregorian_month_length(c.year, 2), c.february) << c.year;
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(gregorian_month_length(2023, static_cast<std::uint8_t>(m)), lengths[m - 1]) << m;
  // Numbers outside 1 to 12 have 31 days, like every month not named by the rule.
  for (int m : {0, 13, 33, 255})
    EXPECT_EQ(gregorian_month_length(2023, static_cast<std::uint8_t>(m)), 31) << m;
}

// libstdc++'s civil calendar is an independent implementation of the same proleptic calendar.
TEST(CalendarGregorian, RoundTripAgreesWithStdChronoOverEightHundredThousandDays) {
  namespace chrono = std::chrono;
  int failures = 0;
  // The range spans about 2190 years on each side of 1970, so it crosses year 0, yet stays inside
  // the years std::chrono::year can hold. The loop ends after five failures because one wrong rule
  // could report a huge number of days.
  for (std::int64_t n = -800000; n <= 800000 && failures < 5; ++n) {
    const chrono::year_month_day theirs{chrono::sys_days{chrono::days{n}}};
    const CalendarDate ours = date_from_days(n);
    const bool same = ours.calendar == kGregorianSystem && ours.year == int(theirs.year()) &&
                      ours.month == unsigned(theirs.month()) && ours.day == unsigned(theirs.day());
    // An error made alike in both directions would survive this round trip; the comparison with
    // the library's own fields above catches it.
    const std::int64_t back = calendar_date_to_days(ours);
    const std::int64_t chrono_back =
        chrono::sys_days{chrono::year{ours.year} / chrono::month{ours.month} /
                         chrono::day{ours.day}}
            .time_since_epoch()
            .count();
    if (!same || back != n || chrono_back != n) {
      ++failures;
      ADD_FAILURE() << "day " << n << ": ours " << ours.year << "-" << int(ours.month) << "-"
                    << int(ours.day) << ", back " << back << ", std::chrono " << int(theirs.year())
                    << "-" << unsigned(theirs.month()) << "-" << unsigned(theirs.day());
    }
  }
}

TEST(CalendarGregorian, DaysBeyondTheThirtyTwoBitYearsGiveTheOuterDays) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Counts have 64 bits but years only 32. Up to these two border days the conversion must be
  // exact, and beyond them the result stays on the border day.
  const std::int64_t first = calendar_date_to_days(gdate(kMin, 1, 1));
  const std::int64_t last = calendar_date_to_days(gdate(kMax, 12, 31));
  EXPECT_EQ(date_from_days(first), gdate(kMin, 1, 1));
  EXPECT_EQ(date_from_days(last), gdate(kMax, 12, 31));
  EXPECT_EQ(date_from_days(last - 1), gdate(kMax, 12, 30));
  EXPECT_EQ(date_from_days(first - 1), gdate(kMin, 1, 1));
  EXPECT_EQ(date_from_days(last + 1), gdate(kMax, 12, 31));
  // These two counts leave no room for an offset towards their own limit, so the count has to be
  // limited before it is shifted.
  EXPECT_EQ(date_from_days(std::numeric_limits<std::int64_t>::min()), gdate(kMin, 1, 1));
  EXPECT_EQ(date_from_days(std::numeric_limits<std::int64_t>::max()), gdate(kMax, 12, 31));
}

TEST(CalendarHebrew, DatesAndBadFieldsMatchTheirGregorianDays) {
  struct Case {
    CalendarDate date;
    std::int64_t days;
    CalendarDate same_day;
  };
  // Months count from Tishri as 1. For 15 Nisan 5784, the year starts on day 19616, the seven
  // months before Nisan have 30 + 29 + 29 + 29 + 30 + 30 + 29 = 206 days, and 14 more give 19836.
  const Case cases[] = {
      {hdate(5785, 1, 1), 19999, gdate(2024, 10, 3)},
      {hdate(5784, 8, 15), 19836, gdate(2024, 4, 23)},  // Nisan of a leap year
      {hdate(5783, 7, 15), 19453, gdate(2023, 4, 6)},   // Nisan of a common year
      {hdate(1, 1, 1), -2092590, gdate(-3760, 9, 7)},
      {hdate(5785, 13, 29), 20353, gdate(2025, 9, 22)},  // no month 13: 29 Elul
      {hdate(5784, 13, 29), 19998, gdate(2024, 10, 2)},  // Elul of a leap year
      {hdate(5784, 2, 30), 19674, gdate(2023, 11, 13)},  // Heshvan 5784 has 29 days
      {hdate(5784, 0, 0), 19616, gdate(2023, 9, 16)},
      {hdate(5784, 200, 200), 19998, gdate(2024, 10, 2)},
  };
  for (const Case& c : cases) {
    const std::int64_t days = calendar_date_to_days(c.date);
    EXPECT_EQ(days, c.days) << c.date.year << "/" << int(c.date.month) << "/" << int(c.date.day);
    EXPECT_EQ(date_from_days(days), c.same_day) << days;
  }
}

TEST(CalendarHebrew, YearLengthsAndTheVariableMonths) {
  struct Case {
    std::int32_t year;
    std::int64_t length;
    int heshvan;
    int kislev;
  };
  // Heshvan and Kislev take up the variation: both have 29 days in a year of 383, both 30 in one
  // of 355 or 385, and 29 and 30 in one of 354 or 384.
  const Case cases[] = {{5783, 355, 30, 30}, {5784, 383, 29, 29}, {5785, 355, 30, 30},
                        {5786, 354, 29, 30}, {5787, 385, 30, 30}, {5806, 384, 29, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(hebrew_year_length(c.year), c.length) << c.year;
    EXPECT_EQ(hebrew_month_length(c.year, 2), c.heshvan) << c.year;
    EXPECT_EQ(hebrew_month_length(c.year, 3), c.kislev) << c.year;
  }
}

TEST(CalendarHebrew, MonthLengthsOfFixedMonthsIncludingOutOfRangeNumbers) {
  // 5784 is a leap year, 5785 a common one.
  struct Case {
    std::int32_t year;
    int month;
    int days;
  };
  // One number can name different months: 12 is Elul with 29 days in 5785, but Av with 30 in 5784,
  // where Elul is 13. A number that names no month, such as 0 or 14, gives 30.
  const Case cases[] = {
      {5785, 0, 30},
      {5785, 1, 30},
      {5785, 4, 29},
      {5785, 5, 30},
      {5785, 6, 29},
      {5785, 7, 30},
      {5785, 12, 29},
      {5785, 13, 30},
      {5785, 14, 30},
      {5785, 255, 30},
      {5784, 6, 30},  // Adar I: the 8-bit step gives 255, not a
                      // 29-day month
      {5784, 7, 29},
      {5784, 8, 30},
      {5784, 12, 30},
      {5784, 13, 29},
      {5784, 14, 30},
      {5784, 255, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hebrew_month_length(c.year, static_cast<std::uint8_t>(c.month)), c.days)
        << c.year << "/" << c.month;
}

TEST(CalendarHebrew, LeapYearsFollowTheCycleBeforeYearOneToo) {
  struct Case {
    std::int32_t year;
    bool leap;
  };
  // Years 3, 6, 8, 11, 14, 17 and 19 of each 19 are leap. 5784 = 304 * 19 + 8 is leap. Before year
  // 1 the place needs a remainder that isn't negative: -16 + 19 = 3 is leap, whereas % in C++
  // gives -16.
  const Case cases[] = {{5784, true}, {5785, false}, {5787, true}, {19, true},
                        {20, false},  {0, true},     {-1, false},  {-2, true},
                        {-19, true},  {-16, true},   {-18, false}};
  for (const Case& c : cases) EXPECT_EQ(hebrew_is_leap_year(c.year), c.leap) << c.year;
}

// The published rules allow the new year on four weekdays and six year lengths only; the months
// must add up to the year and end the day before the next new year.
TEST(CalendarHebrew, StructureHoldsFromMinusThreeThousandToNineThousandNineHundredNinetyNine) {
  int failures = 0;
  std::int64_t tishri = calendar_date_to_days(hdate(-3000, 1, 1));
  for (std::int32_t y = -3000; y <= 9999 && failures < 5; ++y) {
    const std::int64_t next = calendar_date_to_days(hdate(y + 1, 1, 1));
    const std::int64_t length = hebrew_year_length(y);
    const bool leap = hebrew_is_leap_year(y);
    const int months = leap ? 13 : 12;
    std::int64_t sum = 0;
    for (int m = 1; m <= months; ++m) sum += hebrew_month_length(y, static_cast<std::uint8_t>(m));
    const std::int64_t weekday = calendar_weekday(tishri);
    const bool length_ok =
        leap ? (length >= 383 && length <= 385) : (length >= 353 && length <= 355);
    // Weekdays 0, 1, 3 and 5 are Monday, Tuesday, Thursday and Saturday. The length must come out
    // the same by three routes: the distance between new years, the year function and the sum of
    // months. Elul has 29 days whether it is month 12 or 13, so its day 29 is the eve of the next
    // year.
    const bool ok = (weekday == 0 || weekday == 1 || weekday == 3 || weekday == 5) && length_ok &&
                    next - tishri == length && sum == length &&
                    calendar_date_to_days(hdate(y, months, 29)) == next - 1;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "year " << y << ": 1 Tishri " << tishri << " weekday " << weekday
                    << ", length " << length << ", next " << next << ", months " << sum;
    }
    tishri = next;
  }
}

TEST(CalendarConversions, AllocateNothing) {
  // The results are summed and read afterwards so that the compiler can't drop the conversions
  // being measured.
  std::int64_t sum = 0;
  const std::size_t allocations = ::vorl::testing::allocations_during([&] {
    for (std::int64_t n = -50000; n < 50000; n += 7) {
      const CalendarDate date = date_from_days(n);
      sum += calendar_date_to_days(date) + calendar_date_to_days(hdate(date.year + 3760, 5, 9));
    }
  });
  EXPECT_EQ(allocations, 0U);
  EXPECT_NE(sum, 0);
}

TEST(CalendarFormat, ShortTexts) {
  struct Case {
    CalendarDate date;
    const char* text;
  };
  // The text limits a bad month but writes a Gregorian day as it stands, so 2024-13-40 reads Dec
  // 40 although its day count is that of 31 December. A Hebrew date is converted first and shows a
  // real day.
  const Case cases[] = {
      {gdate(2024, 10, 3), "Oct 3, 2024"},
      {hdate(5785, 1, 1), "Oct 3, 2024"},
      {hdate(1, 1, 1), "Sep 7, -3760"},
      {gdate(-44, 3, 15), "Mar 15, -44"},
      {gdate(2024, 0, 5), "Jan 5, 2024"},
      {gdate(2024, 13, 40), "Dec 40, 2024"},
      {gdate(2023, 2, 30), "Feb 30, 2023"},
      {gdate(0, 5, 0), "May 0, 0"},
      {gdate(std::numeric_limits<std::int32_t>::min(), 12, 255), "Dec 255, -2147483648"},
      {hdate(5785, 13, 29), "Sep 22, 2025"},
      // The Gregorian year of the smallest Hebrew years lies below the 32-bit range.
      {hdate(std::numeric_limits<std::int32_t>::min(), 1, 1), nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = format_date_short(c.date);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    } else {
      // In "Sep 7, -3760" the comma is at index 5 and the year starts at 7. A 32-bit parse would
      // fail on the years expected here.
      const std::int64_t year = std::stoll(text.substr(text.find(", ") + 2));
      EXPECT_LT(year, std::numeric_limits<std::int32_t>::min()) << text;
    }
  }
}

// The reference table: written at test time by scripts/gen-calendar-table from Debian's
// python3-convertdate and hebcal when they are installed, else the small recorded copy.
struct CalendarTable {
  std::string source;
  std::vector<std::string> lines;
};

std::optional<std::string> calendar_run_command(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 8192> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
    out.append(buffer.data(), n);
  // The status is known only once the stream is closed. Releasing the pointer first keeps the
  // deleter from closing it again. A non-zero status discards the output, which may be only part
  // of a table.
  if (::pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

// A file that can't be opened gives an empty string, not an error; without other rows the
// reference test then stops at its first check.
std::string calendar_read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The table's source (its first line) and its rows; `only_kind` keeps the rows of one kind.
void calendar_add_lines(CalendarTable& table, const std::string& text, const std::string& source,
                        std::string_view only_kind = {}) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // A heading never becomes a row, and it sets the source only in an unfiltered call, so adding
    // rows of one kind later keeps the main table's description.
    if (line.starts_with("# ")) {
      if (only_kind.empty()) table.source = source + ": " + line.substr(2);
    } else if (!line.empty() && line.starts_with(only_kind)) {
      table.lines.push_back(line);
    }
  }
}

const CalendarTable& calendar_reference_table() {
  // The static local is built on first use and kept, so the generator runs at most once per
  // process.
  static const CalendarTable table = [] {
    const std::string root = VELPRA_SOURCE_DIR;
    const std::string recorded_path = root + "/tests/data/calendar/reference.txt";
    CalendarTable t;
    if (auto generated = calendar_run_command(root + "/scripts/gen-calendar-table 2>/dev/null")) {
      calendar_add_lines(t, *generated, "generated now");
      // convertdate without hebcal: the Rosh Hashana rows come from the recorded table.
      if (generated->find("\nhebcal ") == std::string::npos) {
        // The filter adds only the kind the generator left out, so its fresh rows aren't doubled
        // by recorded ones. The source argument goes unused here.
        calendar_add_lines(t, calendar_read_file(recorded_path), {}, "hebcal ");
        t.source += " (hebcal is not installed: its rows are the recorded ones)";
      }
    } else {
      calendar_add_lines(t, calendar_read_file(recorded_path),
                         "recorded in tests/data/calendar/reference.txt (the generator could not "
                         "run: is python3-convertdate installed?)");
    }
    return t;
  }();
  return table;
}

TEST(CalendarReference, AgreesWithConvertdateAndHebcal) {
  const CalendarTable& table = calendar_reference_table();
  ASSERT_FALSE(table.lines.empty()) << "no calendar reference table";
  std::cout << "calendar reference table " << table.source << "\n";
  std::size_t hebcal_lines = 0;
  std::size_t new_years = 0;
  int failures = 0;
  for (const std::string& line : table.lines) {
    // Leaving early also cuts the two row counts short, so their checks after the loop may fail as
    // a consequence.
    if (failures >= 10) break;
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    bool ok = true;
    if (kind == "newyear") {
      std::int32_t year = 0;
      std::int64_t day = 0;
      std::int64_t length = 0;
      in >> year >> day >> length;
      ok = calendar_date_to_days(hdate(year, 1, 1)) == day && hebrew_year_length(year) == length;
      ++new_years;
    } else if (kind == "month") {
      std::int32_t year = 0;
      int month = 0;
      std::int64_t first = 0;
      std::int64_t last = 0;
      in >> year >> month >> first >> last;
      // Day 30 of a 29-day month reads as day 29, so this finds the last day of either kind of
      // month. Heshvan 5784 runs from 19646 to 19674, and 19674 - 19646 + 1 = 29.
      ok = calendar_date_to_days(hdate(year, month, 1)) == first &&
           calendar_date_to_days(hdate(year, month, 30)) == last &&
           hebrew_month_length(year, static_cast<std::uint8_t>(month)) == last - first + 1;
    } else if (kind == "hdate") {
      std::int32_t year = 0;
      int month = 0;
      int day = 0;
      std::int64_t days = 0;
      in >> year >> month >> day >> days;
      ok = calendar_date_to_days(hdate(year, month, day)) == days;
    } else if (kind == "gregorian") {
      std::int64_t days = 0;
      std::int32_t y = 0;
      int m = 0;
      int d = 0;
      in >> days >> y >> m >> d;
      ok = date_from_days(days) == gdate(y, m, d) && calendar_date_to_days(gdate(y, m, d)) == days;
    } else if (kind == "hebcal") {
      std::int32_t year = 0;
      std::int32_t y = 0;
      int m = 0;
      int d = 0;
      in >> year >> y >> m >> d;
      ok = calendar_date_to_days(hdate(year, 1, 1)) == calendar_date_to_days(gdate(y, m, d));
      ++hebcal_lines;
    } else {
      ok = false;
    }
    // A missing or unreadable number sets the stream's fail state; such a row must not pass on the
    // zeros in its variables.
    ok = ok && !in.fail();
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "disagrees: " << line;
    }
  }
  EXPECT_GE(new_years, 401U) << "the table lacks the new years of 5600-6000";
  // hebcal's Rosh Hashana lines for 5783-5787, 5806 and 5807.
  EXPECT_EQ(hebcal_lines, 7U) << "hebcal is missing from the table";
}

}  // namespace
}  // namespace vorl::components

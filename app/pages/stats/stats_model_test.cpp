/*
 * Checks the statistics model without any UI, by building overviews by hand and comparing the
 * resulting parts, tiles, calendar cells and texts. Most cases start from one shared overview
 * whose window ends on a fixed Friday, so expected weekdays, months and column counts can be
 * worked out on paper. Tables of cases cover both sides of a limit, and their messages print the
 * input that failed.
 */
#include "app/pages/stats/stats_model.h"

#include "app/pages/series/series_texts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velpra::ui::pages::stats {
namespace {

// 2026-12-18, a Friday; the window starts on Saturday 2026-06-20.
constexpr std::int64_t kStatsToday = 20805;

// A window of 182 days whose last entry is kStatsToday: the first day is 181 days earlier, as both
// ends count. Time and chapters are above zero so that it counts as read, while the daily values
// stay 0 for each test to fill in.
records::ReadingOverview read_overview() {
  records::ReadingOverview o;
  o.seconds = 4000;
  o.chapters = 3;
  o.first_day = kStatsToday - 181;
  o.daily.assign(182, 0);
  o.weekly_chapters.assign(12, 0);
  return o;
}

TEST(StatsPartCount, NothingReadIsOnePartElseTheWidthSplitsAtNineSixty) {
  records::ReadingOverview nothing;
  // Sets fields that must not influence the count and leaves time and chapters at 0; even a wide
  // page then has just the one part.
  nothing.pages = 40;
  nothing.streak = 2;
  nothing.best_streak = 5;
  nothing.devices = {{"Laptop", true, 0}};
  EXPECT_EQ(stats_part_count(nothing, 1200.0f), 1u) << "pages and streaks alone show nothing";

  // 959 and 960 px stand on either side of the wide layout's limit. Time alone and chapters alone
  // are each enough to leave the empty state, and a missing width takes the narrow layout.
  struct Case {
    std::uint64_t seconds;
    std::uint32_t chapters;
    std::optional<float> width;
    std::size_t parts;
  } cases[] = {
      {60, 0, 959.0f, 4}, {60, 0, 960.0f, 3}, {0, 1, 1400.0f, 3},
      {0, 1, std::nullopt, 4}, {0, 0, 300.0f, 1},
  };
  for (const auto& c : cases) {
    records::ReadingOverview o;
    o.seconds = c.seconds;
    o.chapters = c.chapters;
    EXPECT_EQ(stats_part_count(o, c.width), c.parts)
        << c.seconds << " s, " << c.chapters << " chapters, width " << c.width.value_or(-1);
  }
}

TEST(StatsTiles, ValuesAndDetailsFollowTheCounts) {
  auto o = read_overview();
  // 37800 s are ten and a half hours. The formatter shows whole hours at this size, and the half
  // rounds up to "11 h".
  o.seconds = 37800;
  o.pages = 1;
  o.series = 1;
  o.streak = 0;
  o.best_streak = 1;
  auto tiles = stats_tiles(o);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].label, "Time reading");
  EXPECT_EQ(tiles[0].value, "11 h");
  EXPECT_EQ(tiles[0].detail, "1 pages") << "the pages pattern has no singular";
  EXPECT_EQ(tiles[1].value, "3");
  EXPECT_EQ(tiles[1].detail, "In 1 series");
  EXPECT_EQ(tiles[2].value, "0 days");
  EXPECT_EQ(tiles[2].detail, "Read today to start one");
  EXPECT_EQ(tiles[3].value, "1 day");
  EXPECT_EQ(tiles[3].detail, "Your best run");

  // The second round flips each choice of wording: less than a minute, several series and a
  // running streak. The tiles are built anew because they hold finished strings, not references to
  // the overview.
  o.seconds = 59;
  o.series = 4;
  o.streak = 1;
  tiles = stats_tiles(o);
  EXPECT_EQ(tiles[0].value, "0 min");
  EXPECT_EQ(tiles[1].detail, "In 4 series");
  EXPECT_EQ(tiles[2].value, "1 day");
  EXPECT_EQ(tiles[2].detail, "In a row, up to today");
  EXPECT_EQ(tiles[3].icon, "i-lucide-trophy");
}

TEST(StatsWeeklyChart, CountsHaveNoDecimalsAndTicksBetweenThemKeepTheirFraction) {
  // 0.6000000000000001 stands for a tick that has picked up floating-point noise; it must not be
  // written out in full.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"}, {3, "3"}, {1200, "1200"}, {0.5, "0.5"}, {0.2, "0.2"}, {1.5, "1.5"},
               {0.6000000000000001, "0.6"}};
  for (const auto& c : cases) EXPECT_EQ(weekly_count_text(c.value), c.text) << c.value;
}

TEST(StatsWeekday, DayZeroWasAThursday) {
  EXPECT_EQ(stats_weekday(0), 3);
  // Day 4 is Monday 5 January 1970, the first day with weekday 0 after the epoch.
  EXPECT_EQ(stats_weekday(4), 0);
  EXPECT_EQ(stats_weekday(kStatsToday), 4);
  EXPECT_EQ(stats_weekday(-1), 2) << "days before 1970 wrap the right way";
}

TEST(ReadingCalendar, WeeksLabelsCellsAndTitleFollowTheWidth) {
  const auto o = read_overview();
  // `first_labels` lists only the leading columns to compare, so a row need not spell out all 27.
  // A missing width appears as -1 in the messages.
  struct Case {
    std::optional<float> width;
    std::size_t columns;
    std::vector<std::string> first_labels;
    float cell;
    float gap;
    std::string heading;
  } cases[] = {
      // 15 weeks from Monday 7 September.
      {300.0f, 15, {"Sep", "", "", "", "Oct"}, (300 - 74) / 15.0f - 3, 3, "The last 15 weeks"},
      // 3 fit, 4 shown from 23 November: "Dec" in the third column drops "Nov".
      {120.0f, 4, {"", "", "Dec", ""}, 12, 3, "The last 4 weeks"},
      // Not measured: the whole window, from the Monday before 20 June.
      {std::nullopt, 27, {"Jun", "", "", "Jul"}, 12, 3, "The last six months"},
      // Wider than the window: the columns stop at its start and the cells grow to 22 px.
      {1000.0f, 27, {"Jun", "", "", "Jul"}, 22, 4, "The last six months"},
  };
  // The 27 columns follow from the dates: the window's first day 20624 belongs to Monday 20619,
  // today to Monday 20801, and 182 / 7 + 1 = 27. At 1000 px 61 weeks would fit, but the start is
  // held at the window's first day.
  for (const auto& c : cases) {
    const auto cal = reading_calendar(o, c.width);
    const auto at = c.width.value_or(-1);
    EXPECT_EQ(cal.columns, c.columns) << at;
    ASSERT_EQ(cal.column_labels.size(), cal.columns) << at;
    // Copies as many labels as the case names; the size check above has to come first, since it
    // keeps the end iterator within the vector.
    EXPECT_EQ(std::vector<std::string>(cal.column_labels.begin(),
                                       cal.column_labels.begin() + c.first_labels.size()),
              c.first_labels)
        << at;
    EXPECT_FLOAT_EQ(cal.cell_size, c.cell) << at;
    EXPECT_EQ(cal.gap, c.gap) << at;
    EXPECT_EQ(cal.heading, c.heading) << at;
    EXPECT_EQ(cal.minutes.size(), 7 * cal.columns) << at;
    EXPECT_EQ(stats_weekday(cal.first_monday), 0) << at;
  }
  EXPECT_EQ(reading_calendar(o, 300.0f).label, "Minutes read each day of the last 15 weeks");
  EXPECT_EQ(reading_calendar(o, std::nullopt).label,
            "Minutes read each day of the last six months");
  EXPECT_EQ(reading_calendar(o, std::nullopt).row_labels,
            (std::vector<std::string>{"Mon", "", "Wed", "", "Fri", "", "Sun"}));
}

TEST(ReadingCalendar, CellsCarryWholeMinutesFromTheStartToToday) {
  auto o = read_overview();
  // The first entry belongs in row 5 of column 0, the last in row 4 of the last column, and the
  // one before it in row 3. The values probe rounding: 600 s are 10 minutes, 59 s none and 119 s
  // one.
  o.daily.front() = 600;  // Saturday 20 June
  o.daily[o.daily.size() - 2] = 59;
  o.daily.back() = 119;  // today, Friday
  const auto cal = reading_calendar(o, std::nullopt);
  const std::size_t last = cal.columns - 1;
  // Mirrors the row-by-row layout of `minutes`; the stride is the number of columns, not 7.
  auto cell = [&](std::size_t row, std::size_t column) {
    return cal.minutes[row * cal.columns + column];
  };
  EXPECT_TRUE(std::isnan(cell(0, 0))) << "Monday 15 June lies before the window";
  EXPECT_TRUE(std::isnan(cell(4, 0)));
  EXPECT_EQ(cell(5, 0), 10);
  EXPECT_EQ(cell(6, 0), 0);
  EXPECT_EQ(cell(3, last), 0) << "59 s is no whole minute";
  EXPECT_EQ(cell(4, last), 1);
  EXPECT_TRUE(std::isnan(cell(5, last))) << "tomorrow has no value";

  // A narrow calendar starts at its own first column, not the window's.
  const auto narrow = reading_calendar(o, 120.0f);
  // Four weeks start on Monday 23 November, well inside the window, so the first column has no
  // blank days before the start.
  EXPECT_EQ(narrow.start, narrow.first_monday);
  EXPECT_EQ(narrow.minutes[4 * narrow.columns + narrow.columns - 1], 1);
  // With four columns, `r * 4` is the first cell of row r.
  for (std::size_t r = 0; r < 7; ++r) EXPECT_FALSE(std::isnan(narrow.minutes[r * 4]));
}

TEST(StatsLists, DevicesShowOnlyFromTwoAndDurationsNeverGoNegative) {
  auto o = read_overview();
  // A single device gives no rows, even with time on it; adding the second makes both appear, in
  // the order given.
  o.devices = {{"Desk", true, 500}};
  EXPECT_TRUE(device_rows(o).empty());
  o.devices.push_back({"Another device", false, 100});
  const auto rows = device_rows(o);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "Desk (this device)");
  EXPECT_EQ(rows[0].seconds, 500u);
  EXPECT_EQ(rows[1].label, "Another device");

  // 35999 s and 36000 s show where the minutes disappear: below ten hours they are kept, from
  // there on only whole hours are shown. A negative count and NaN both read as zero.
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{59, "0 min"},   {3600, "1 h"},   {3660, "1 h 1 min"}, {35999, "9 h 59 min"},
               {36000, "10 h"}, {37800, "11 h"}, {-60, "0 min"},      {NAN, "0 min"}};
  for (const auto& c : cases) EXPECT_EQ(format_reading_time_value(c.seconds), c.text) << c.seconds;
  // Saturation starts only where the seconds no longer fit in 64 bits.
  EXPECT_EQ(format_reading_time_value(1.81e19),
            series::format_reading_duration(18100000000000000000u));
  EXPECT_EQ(format_reading_time_value(INFINITY), series::format_reading_duration(UINT64_MAX));

  const auto weeks = weekly_chart_categories();
  // Twelve labels, oldest first, is the order the weekly counts are matched to by index.
  ASSERT_EQ(weeks.size(), 12u);
  EXPECT_EQ(weeks.front(), "11 weeks ago");
  EXPECT_EQ(weeks[9], "2 weeks ago");
  EXPECT_EQ(weeks[10], "Last week");
  EXPECT_EQ(weeks[11], "This week");
}

}  // namespace
}  // namespace velpra::ui::pages::stats

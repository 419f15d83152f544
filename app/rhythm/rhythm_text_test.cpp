/*
 * Tests the rhythm texts at three levels: the estimate made from dated chapters, the full line
 * built from a rhythm, and the duration, interval and date helpers by themselves. Most cases are
 * set against one fixed time at noon, so shifts by whole days stay at noon and shifts by hours
 * show where a day ends. The last test compares many dates with the system's date command and is
 * skipped where that command can't be used.
 */
#include "app/rhythm/rhythm_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "src/records/rhythm.h"

namespace velpra::ui::rhythm {
namespace {

using records::Cadence;
using records::ChapterTime;
using records::Rhythm;

constexpr std::int64_t kDay = 86'400;
// 2026-03-10 12:00 UTC, a Tuesday.
constexpr std::int64_t kNow = 1'773'144'000;

// The estimate and the line the series page shows, from dated chapters.
std::optional<std::string> line_for(std::span<const ChapterTime> chapters, std::int64_t now) {
  // Runs the estimator and the text together, and passes on its empty result when the chapters
  // allow no estimate.
  const auto rhythm = records::estimate_rhythm("mangadex", chapters, {}, now);
  if (!rhythm) return std::nullopt;
  return describe_release_rhythm(*rhythm, now);
}

TEST(ReleaseRhythmEstimate, KeysAndGapsAsTheSeriesPageSeesThem) {
  // Gaps of 7, 7, 7 and 30 days: the median is a week and the long gap does not spread it.
  std::vector<ChapterTime> gaps{{"1", kNow - 51 * kDay},
                                {"2", kNow - 44 * kDay},
                                {"3", kNow - 37 * kDay},
                                {"4", kNow - 30 * kDay},
                                {"5", kNow}};
  // The gaps sort to 7, 7, 7, 30, so the median is 7, where a mean would give 12.75 days.
  auto rhythm = records::estimate_rhythm("mangadex", gaps, {}, kNow);
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->cadence, Cadence::weekly());
  EXPECT_EQ(rhythm->interval, 7 * kDay);

  // "Extra" and "Extra 2" are two chapters; "1" and "1.0" one, at the earlier time.
  const std::vector<ChapterTime> keys{{"1.0", kNow - 20 * kDay},
                                      {"1", kNow - 14 * kDay},
                                      {"Extra", kNow - 7 * kDay},
                                      {"Extra 2", kNow}};
  // Chapter "1" counts from 20 days ago, the earlier of its two times. The gaps are then 13 and 7
  // days, and their median is 10.
  rhythm = records::estimate_rhythm("mangadex", keys, {}, kNow);
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->last_release, kNow);
  EXPECT_EQ(rhythm->interval, 10 * kDay);  // the median of 13 and 7 days
  EXPECT_EQ(rhythm->cadence, Cadence::every(10));
}

TEST(DescribeReleaseRhythm, ReadsTheRhythmAgainstToday) {
  // Sets the last release a week before `next`, so a stalled case is given by its missed date: a
  // `next` 54 days ago means a last release 61 days ago, which reads "2 months".
  const auto weekly = [](std::int64_t next, bool stalled = false) {
    return Rhythm{Cadence::weekly(), 7 * kDay, next - 7 * kDay, next, stalled};
  };
  struct Case {
    Rhythm rhythm;
    std::string line;
  };
  // The "today" case lies 11 hours after noon, at 23:00 of the same UTC day. The case 300 days
  // ahead falls in 2027 and so must name the year.
  const Case cases[] = {
      {weekly(kNow + kDay), "Usually weekly \u00b7 next expected tomorrow"},
      {weekly(kNow - kDay), "Usually weekly \u00b7 next was due Mon, 9 Mar"},
      {weekly(kNow + 11 * 3600), "Usually weekly \u00b7 next expected today"},
      {weekly(kNow + 3 * kDay), "Usually weekly \u00b7 next around Fri, 13 Mar"},
      {weekly(kNow + 300 * kDay), "Usually weekly \u00b7 next around Mon, 4 Jan 2027"},
      {{Cadence::biweekly(), 14 * kDay, kNow, kNow + 14 * kDay, false},
       "Usually every two weeks \u00b7 next around Tue, 24 Mar"},
      {{Cadence::monthly(), 30 * kDay, kNow, kNow + 30 * kDay, false},
       "Usually monthly \u00b7 next around Thu, 9 Apr"},
      {{Cadence::every(3), 3 * kDay, kNow - kDay, kNow + 2 * kDay, false},
       "Usually every 3 days \u00b7 next around Thu, 12 Mar"},
      {{Cadence::every(1), kDay, kNow, kNow + kDay, false},
       "Usually every day \u00b7 next expected tomorrow"},
      {{Cadence::irregular(), 42 * kDay, kNow - kDay, kNow + 41 * kDay, false},
       "Irregular, about every 6 weeks"},
      {{Cadence::irregular(), 3600, kNow, kNow + 3600, false}, "Irregular, about every day"},
      // Stalled wins over every cadence.
      {{Cadence::irregular(), 7 * kDay, kNow - 21 * kDay, kNow - 14 * kDay, true},
       "No new chapter in 3 weeks"},
      {weekly(kNow - 54 * kDay, true), "No new chapter in 2 months"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_release_rhythm(c.rhythm, kNow), c.line);
  }
}

TEST(DescribeReleaseRhythm, WeeklySeriesFromItsChapters) {
  // Released at noon every 7 days; now is the evening before the next one.
  const std::int64_t evening = kNow + 6 * kDay + 8 * 3600;
  const std::vector<ChapterTime> chapters{
      {"1", kNow - 14 * kDay}, {"2", kNow - 7 * kDay}, {"3", kNow}};
  EXPECT_EQ(line_for(chapters, evening), "Usually weekly \u00b7 next expected tomorrow");
  EXPECT_EQ(line_for(chapters, kNow + 8 * kDay), "Usually weekly \u00b7 next was due Tue, 17 Mar");
  // Two chapters give a single gap, which is too little for an estimate.
  EXPECT_EQ(line_for(std::span(chapters).first(2), kNow), std::nullopt);
}

TEST(DurationText, PicksTheLargestUnitAndRoundsDown) {
  // Pairs such as 1'209'599 and 1'209'600 sit on both sides of a unit limit. The smallest 64-bit
  // value checks that negative lengths are raised to 0 before any division.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {86'400, "1 day"},       {0, "0 days"},         {-5, "0 days"},
      {1'209'599, "13 days"},  {1'209'600, "2 weeks"}, {5'183'999, "8 weeks"},
      {5'184'000, "2 months"}, {2'592'000 * 11, "11 months"}, {31'535'999, "12 months"},
      {31'536'000, "a year"},  {63'072'000, "2 years"},
      {std::numeric_limits<std::int64_t>::min(), "0 days"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(duration_text(seconds), text) << seconds;
}

TEST(EveryDaysText, CountsDaysWeeksOrMonths) {
  // 20 and 21 lie on both sides of the change from days to weeks, 59 and 60 on that from weeks to
  // months. 75 days is exactly 2.5 months and shows halves rounding up to 3.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {-3, "every day"},          {0, "every day"},           {1, "every day"},
      {2, "every 2 days"},        {20, "every 20 days"},      {21, "every 3 weeks"},
      {45, "every 6 weeks"},      {24, "every 3 weeks"},      {25, "every 4 weeks"},
      {59, "every 8 weeks"},      {60, "every 2 months"},     {75, "every 3 months"},
      {365, "every 12 months"},
  };
  for (const auto& [days, text] : cases) EXPECT_EQ(every_days_text(days), text) << days;
}

TEST(ReleaseDateText, NamesTheYearOnlyWhenItIsNotNows) {
  EXPECT_EQ(release_date_text(0, 100 * kDay), "Thu, 1 Jan");
  EXPECT_EQ(release_date_text(0, kNow), "Thu, 1 Jan 1970");
  // The last second of day 0 still belongs to 1 January, and the second before the epoch to the
  // day before. That needs day numbers rounded down, as cutting toward zero would put -1 in day 0.
  EXPECT_EQ(release_date_text(kDay - 1, 0), "Thu, 1 Jan");
  EXPECT_EQ(release_date_text(-1, 0), "Wed, 31 Dec 1969");
}

// Dates across leap days, century years and year ends, compared with the system's `date`.
TEST(ReleaseDateText, AgreesWithTheSystemCalendar) {
  std::vector<std::int64_t> times;
  // The fixed seed gives the same times on every run, so a failing date can be reproduced.
  std::mt19937_64 random(47);
  for (const std::int64_t year_day : {59, 60, 364, 365}) {       // 28 Feb, 29 Feb/1 Mar, year end
    for (std::int64_t year = 1970; year < 2400; year += 7) {
      // Counts the days from 1970 to 1 January of `year`, leap days included; for 2001 that is 31
      // * 365 + 8 - 1 + 1 = 11323. `year_day` is added from zero, so 59 is 29 February in a leap
      // year and 1 March in others.
      const std::int64_t days_to_year = (year - 1970) * 365 + ((year - 1969) / 4) -
                                        ((year - 1901) / 100) + ((year - 1601) / 400);
      times.push_back((days_to_year + year_day) * kDay + 3600);
    }
  }
  while (times.size() < 2'000) {
    times.push_back(static_cast<std::int64_t>(random() % (13'000'000'000ULL)));
  }
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("rhythm-dates-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the file, and so writes it out in full, before the command reads it.
    std::ofstream list(dir / "times");
    for (const auto t : times) list << '@' << t << '\n';
  }
  // The C locale gives English day and month names, -u keeps to UTC, and %-d prints the day
  // without padding, all to match the text under test. A leading @ marks a line as seconds since
  // the epoch.
  const std::string command = "LC_ALL=C date -u -f '" + (dir / "times").string() +
                              "' '+%a, %-d %b %Y' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  char buffer[128];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    // fgets keeps the line end, which the expected text doesn't have.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    expected.push_back(line);
  }
  const int status = ::pclose(pipe);
  // Removed before the check below, because a skip leaves the test at once.
  std::filesystem::remove_all(dir);
  if (status != 0 || expected.size() != times.size()) GTEST_SKIP() << "GNU date is not usable here";
  for (std::size_t i = 0; i < times.size(); ++i) {
    // A `now` in another year makes the year part of the text.
    EXPECT_EQ(release_date_text(times[i], times[i] - 400 * kDay), expected[i]) << times[i];
  }
}

}  // namespace
}  // namespace velpra::ui::rhythm

/*
 * Checks the reading statistics on hand-made rows in in-memory databases, with a fixed current
 * time so that each day offset has an exact result. read_on writes reading time a given number of
 * days back, and overview asks for the library figures with fixed window sizes. Many rows sit
 * right on a window edge, one inside and one just outside, so an off-by-one in the day arithmetic
 * shows. The last test follows single series, including chapters read on linked copies and the
 * device that saved a position.
 */
#include "src/storage/stats/reading_stats.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/storage/devices.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using records::DeviceReading;
using records::ReadingOverview;
using testing::exec;
using testing::key;
using Rows = std::vector<std::string>;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kToday = 20000;
// One hour into day 20000, so a mark at the very start of today already lies in the past.
constexpr std::int64_t kNow = kToday * kDay + 3600;

// Reading time on a day relative to today.
void read_on(LibraryDatabase& db, std::string_view manga, std::int64_t days_ago,
             std::int64_t seconds, std::int64_t chapters = 0, std::string_view device = "") {
  // Each row has source 's' and 1 page, so the page total equals the number of calls. The default
  // empty device stands for this installation.
  exec(db, fmt::format("INSERT INTO reading_time VALUES ('s', '{}', {}, {}, 1, {}, '{}')", manga,
                       kToday - days_ago, seconds, chapters, device));
}

ReadingOverview overview(LibraryDatabase& db) {
  auto stats = reading_time_stats(db, kNow, 182, 12, 8);
  // The streamed error is evaluated only if the check fails, so error() is not called on a
  // success.
  EXPECT_TRUE(stats) << display(stats.error());
  return stats.value_or(ReadingOverview{});
}

TEST(ReadingOverview, AnEmptyDatabaseGivesZeroWindows) {
  auto db = testing::memory_database();
  ReadingOverview expected;
  // Idle days and weeks must appear as zeros, not be missing: 182 days including today begin at
  // today - 181.
  expected.first_day = kToday - 181;
  expected.daily.assign(182, 0);
  expected.weekly_chapters.assign(12, 0);
  EXPECT_EQ(overview(db), expected);
}

TEST(ReadingOverview, StreaksRunOverDaysWithTimeOrReadMarks) {
  // In the second case the run ends two days ago, so it counts as the best but not as the current
  // one. In the last, the read mark 14 days back lengthens the run of days 10 to 13 to five.
  struct Case {
    const char* what;
    std::vector<std::int64_t> timed;   // days ago with reading time
    std::vector<std::int64_t> marked;  // days ago with a chapter marked read
    std::uint32_t streak;
    std::uint32_t best;
  } cases[] = {
      {"today and yesterday", {0, 1}, {}, 2, 2},
      {"ending the day before yesterday", {2, 3, 4}, {}, 0, 3},
      {"ending yesterday, one day by a read mark", {1}, {2}, 2, 2},
      {"runs of 3 and 5", {0, 1, 2, 10, 11, 12, 13}, {14}, 3, 5},
  };
  for (const auto& c : cases) {
    auto db = testing::memory_database();
    for (const std::int64_t ago : c.timed) read_on(db, "m", ago, 60);
    for (const std::int64_t ago : c.marked) {
      // The 5 extra seconds put the mark inside its day rather than on the boundary, so it has to
      // be rounded down to the day.
      exec(db, fmt::format("INSERT INTO read_chapters VALUES ('s', 'm', 'c{}', {})", ago,
                           (kToday - ago) * kDay + 5));
    }
    const ReadingOverview o = overview(db);
    EXPECT_EQ(o.streak, c.streak) << c.what;
    EXPECT_EQ(o.best_streak, c.best) << c.what;
  }
}

TEST(ReadingOverview, WindowsTotalsTopAndDevices) {
  auto db = testing::memory_database();
  ASSERT_TRUE(set_device_name(db, "Desk"));
  ASSERT_TRUE(save_device(db, "phone-id", "Phone", "android"));
  // Offsets 83 and 84 lie on either side of the twelve-week edge, 181 and 182 on either side of
  // the daily one. "gone-id" is not saved as a device.
  read_on(db, "a", 0, 100, 1);
  read_on(db, "a", 83, 50, 2);
  read_on(db, "a", 84, 40, 4);
  read_on(db, "a", 181, 7);
  read_on(db, "a", 182, 9);
  read_on(db, "b", 1, 300, 0, "phone-id");
  read_on(db, "c", 1, 20, 8, "gone-id");
  // A read mark alone makes day 5 active with 0 seconds.
  exec(db,
       fmt::format("INSERT INTO read_chapters VALUES ('s', 'a', 'x', {})", (kToday - 5) * kDay));

  const ReadingOverview o = overview(db);
  // 100 + 50 + 40 + 7 + 9 + 300 + 20: totals include the row 182 days back, which is outside both
  // windows.
  EXPECT_EQ(o.seconds, 526u);
  EXPECT_EQ(o.pages, 7u);
  EXPECT_EQ(o.chapters, 15u);
  EXPECT_EQ(o.series, 3u);
  EXPECT_EQ(o.first_day, kToday - 181);
  ASSERT_EQ(o.daily.size(), 182u);
  EXPECT_EQ(o.daily.front(), 7u);
  // The index is 181 minus the days ago. Yesterday has 300 seconds of b and 20 of c.
  EXPECT_EQ(o.daily[181 - 1], 320u);
  EXPECT_EQ(o.daily[181 - 5], 0u);
  EXPECT_EQ(o.daily.back(), 100u);
  // Day today−84 falls outside twelve weeks; today−83 opens the first one.
  std::vector<std::uint32_t> weekly(12, 0);
  weekly.front() = 2;
  // The last week covers today and the six days before it: 1 chapter of a today and 8 of c
  // yesterday.
  weekly.back() = 1 + 8;
  EXPECT_EQ(o.weekly_chapters, weekly);
  EXPECT_EQ(o.top, (std::vector<std::pair<records::SeriesRef, std::uint64_t>>{
                       {key("s", "b"), 300}, {key("s", "a"), 206}, {key("s", "c"), 20}}));
  // Only the rows of a carry the empty device, so Desk gets their 206 seconds. An unsaved device
  // keeps its time under a general name.
  EXPECT_EQ(o.devices,
            (std::vector<DeviceReading>{
                {"Phone", false, 300}, {"Desk", true, 206}, {"Another device", false, 20}}));

  const auto top_one = reading_time_stats(db, kNow, 182, 12, 1);
  ASSERT_TRUE(top_one);
  EXPECT_EQ(top_one->top.size(), 1u);
}

TEST(SeriesStats, FiguresOfOneSeries) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  // Day 1 has rows from two devices but counts as one day, and the row of the other series must
  // not leak into the sums.
  exec(db,
       "INSERT INTO reading_time VALUES ('mangadex', 'md', 1, 100, 10, 0, ''),"
       " ('mangadex', 'md', 1, 50, 5, 0, 'phone-id'), ('mangadex', 'md', 2, 10, 1, 0, ''),"
       " ('other', 'o', 2, 999, 9, 0, '');");
  // Ten chapters marked at one moment inside the last 28 days count once; one exactly 28 days
  // back counts, one older does not. c-12 on the cubari copy counts for md's 12.
  for (int i = 0; i < 10; ++i) {
    exec(db, fmt::format("INSERT INTO read_chapters VALUES ('mangadex', 'md', 'x{}', {})", i,
                         kNow - 100));
  }
  exec(db, fmt::format("INSERT INTO read_chapters VALUES ('mangadex', 'md', 'ch-1', {}),"
                       " ('mangadex', 'md', 'ch-2', {}), ('cubari-proxy:imgur', 'cb', '12', 1)",
                       kNow - 28 * kDay, kNow - 28 * kDay - 1));
  auto stats = series_stats(db, key("mangadex", "md"), kNow);
  ASSERT_TRUE(stats) << display(stats.error());
  records::SeriesStats expected;
  expected.seconds = 160;
  expected.pages = 16;
  expected.days = 2;
  // Two distinct times count, the shared one and the one exactly 28 days back: 2 * 0.25.
  expected.chapters_per_week = 0.5F;
  expected.unread = 0;  // numbers 1, 2 and 12: all read here or on the linked copy
  EXPECT_EQ(*stats, expected);

  // The weebcentral copy lists 1, 2, 5, 12; its reads come through the links: 1, 2, 12.
  stats = series_stats(db, key("weebcentral", "wc"), kNow);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->unread, 1u);
  // Unlike unread, the weekly pace uses only this copy's own marks, so those on linked copies add
  // nothing.
  EXPECT_EQ(stats->chapters_per_week, 0.0F);
  stats = series_stats(db, key("other", "o"), kNow);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->unread, std::nullopt);

  struct Case {
    const char* device;
    std::optional<std::string> last_device;
  } cases[] = {{"", std::nullopt}, {"phone-id", "Phone"}, {"gone-id", "another device"}};
  ASSERT_TRUE(save_device(db, "phone-id", "Phone", "android"));
  for (const auto& c : cases) {
    // REPLACE lets each case overwrite the position saved by the case before, so one position
    // decides the result.
    exec(db, fmt::format("INSERT OR REPLACE INTO reading_progress VALUES"
                         " ('mangadex', 'md', 'ch-2', 0, 1, 5, '{}')",
                         c.device));
    stats = series_stats(db, key("mangadex", "md"), kNow);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->last_device, c.last_device) << c.device;
  }
}

}  // namespace
}  // namespace velpra::storage

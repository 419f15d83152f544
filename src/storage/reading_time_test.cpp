/*
 * Checks the reading-time functions on an in-memory database by calling them and reading the table
 * back with plain SQL. Rows come back as text joined by '|', so this installation's empty device
 * shows as nothing after the last bar. The tests go from adding counts, through listing own rows,
 * to replacing another device's days and undoing that when an insert fails.
 */
#include "src/storage/reading_time.h"

#include <gtest/gtest.h>

#include <limits>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using sync::StatRow;
using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

constexpr std::string_view kTimeRows =
    "SELECT manga_id, day, seconds, pages, chapters, device FROM reading_time "
    "ORDER BY device, day, manga_id";

TEST(ReadingTime, CountsAddUpPerSeriesAndUtcDay) {
  constexpr std::int64_t kDay = 86400;
  auto db = testing::memory_database();
  const auto m = key("s", "m");
  ASSERT_TRUE(add_reading_time(db, m, 10 * kDay, 0, 0));
  EXPECT_EQ(rows(db, kTimeRows), Rows{});
  ASSERT_TRUE(add_reading_time(db, m, 10 * kDay, 30, 2));
  // One second before day 11 still belongs to day 10: 30 + 4294967295 = 4294967325 seconds, a sum
  // that no longer fits in 32 bits, and 2 + 1 = 3 pages.
  ASSERT_TRUE(add_reading_time(db, m, 11 * kDay - 1, 4294967295u, 1));
  ASSERT_TRUE(add_reading_time(db, m, 11 * kDay, 5, 0));
  // Times before 1970 round down: -1 falls on day -1, where division towards zero would give day
  // 0.
  ASSERT_TRUE(add_reading_time(db, m, -1, 0, 1));
  ASSERT_TRUE(count_chapter_read(db, m, 12 * kDay));
  ASSERT_TRUE(count_chapter_read(db, m, 12 * kDay + 5));
  ASSERT_TRUE(count_chapter_read(db, m, 11 * kDay));
  EXPECT_EQ(rows(db, kTimeRows),
            (Rows{"m|-1|0|1|0|", "m|10|4294967325|3|0|", "m|11|5|0|1|", "m|12|0|0|2|"}));
}

TEST(ReadingTime, OwnRowsListedByDayWithNegativeCountersAsZero) {
  auto db = testing::memory_database();
  // The check constraints are off for these inserts so that -3 can be stored at all.
  exec(db,
       "PRAGMA ignore_check_constraints = 1;"
       "INSERT INTO reading_time VALUES ('s', 'b', 5, 10, -3, 1, ''), ('s', 'a', 5, 20, 1, 0, ''),"
       " ('s', 'a', 4, 1, 1, 1, ''), ('s', 'a', 1, 99, 9, 9, 'phone');"
       "PRAGMA ignore_check_constraints = 0;");
  EXPECT_EQ(list_own_reading_time(db),
            (std::vector<StatRow>{
                {"s", "a", 4, 1, 1, 1}, {"s", "a", 5, 20, 1, 0}, {"s", "b", 5, 10, 0, 1}}));
}

TEST(ReadingTime, AnotherDevicesWindowIsReplacedWhole) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO reading_time VALUES ('s', 'm', 5, 1, 1, 1, ''),"
       " ('s', 'm', 5, 2, 2, 2, 'phone'), ('s', 'x', 6, 2, 2, 2, 'phone'),"
       " ('s', 'm', 20, 3, 3, 3, 'phone'), ('s', 'm', 5, 4, 4, 4, 'tablet');");
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  // Against days 4 to 10: the second m row of day 5 wins, days 3 and 11 are passed over, and kHuge
  // is capped. The phone's old x row of day 6 has no successor here and must vanish, while its day
  // 20 lies outside and stays.
  const std::vector<StatRow> window = {
      {"s", "m", 5, 10, 1, 0}, {"s", "m", 5, 11, 2, 1},  {"s", "n", 9, kHuge, 0, 0},
      {"s", "m", 3, 99, 9, 9}, {"s", "m", 11, 99, 9, 9},
  };
  ASSERT_TRUE(replace_device_reading_time(db, "phone", 4, 10, window));
  EXPECT_EQ(rows(db, kTimeRows),
            (Rows{"m|5|1|1|1|", "m|5|11|2|1|phone", "n|9|9223372036854775807|0|0|phone",
                  "m|20|3|3|3|phone", "m|5|4|4|4|tablet"}));

  // The empty device is this installation's: nothing changes.
  ASSERT_TRUE(replace_device_reading_time(db, "", 0, 100, window));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM reading_time WHERE device = ''"), Rows{"1"});

  // A failure rolls the device's window back as it was.
  exec(db,
       "CREATE TEMP TRIGGER fail_row BEFORE INSERT ON reading_time WHEN NEW.manga_id = 'boom'"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  // The row q goes in before boom fails, so its absence afterwards shows a real rollback.
  const std::vector<StatRow> failing = {{"s", "q", 5, 1, 1, 1}, {"s", "boom", 6, 1, 1, 1}};
  EXPECT_FALSE(replace_device_reading_time(db, "phone", 4, 10, failing));
  EXPECT_EQ(rows(db, "SELECT manga_id, day FROM reading_time WHERE device = 'phone' ORDER BY day"),
            (Rows{"m|5", "n|9", "m|20"}));
}

}  // namespace
}  // namespace velpra::storage

/*
 * Checks the single-series reads against an in-memory database filled with raw SQL. One test
 * covers the row readers: stored values, missing rows and a number too large for its field. The
 * other runs the aggregates first on empty tables and then on rows chosen so that a missing filter
 * would change the result.
 */
#include "src/storage/series_state.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

// Runs one read on the database's connection and hands back its result, so each check borrows the
// connection for that call only.
template <class F>
auto on(LibraryDatabase& db, F&& read) {
  return db.with_connection(std::forward<F>(read));
}

TEST(SeriesState, ReadsOneSeriesRowsAndAbsentWhenMissing) {
  auto db = testing::memory_database();
  // The history row stores 3 for pinned, which must read back as true, while the library row
  // stores 0 and 1 for favorite and pinned, so swapping those two columns would show.
  testing::exec(db,
                "INSERT INTO history VALUES ('s', 'm', '{}', 'c2', 'Ch. 2', 3, 500);"
                "INSERT INTO library VALUES ('s', 'm', 'T', NULL, '{}', 'Paused', 0, 1, 100, "
                "NULL);"
                "INSERT INTO reading_progress VALUES ('s', 'm', 'c2', 4, 20, 600, 'dev');");
  EXPECT_EQ(on(db, [](Connection& c) { return read_history_row(c, testing::key("s", "m")); }),
            (HistoryRow{records::ChapterId{"c2"}, "Ch. 2", true, 500}));
  // The status comes back as stored, whatever its text.
  EXPECT_EQ(on(db, [](Connection& c) { return read_library_state(c, testing::key("s", "m")); }),
            (LibraryStateRow{"Paused", false, true, 100, std::nullopt}));
  EXPECT_EQ(on(db, [](Connection& c) { return read_progress_position(c, testing::key("s", "m")); }),
            (records::LibraryProgress{records::ChapterId{"c2"}, 4, 20}));
  EXPECT_EQ(on(db, [](Connection& c) { return read_progress_row(c, testing::key("s", "m")); }),
            (ProgressRow{{records::ChapterId{"c2"}, 4, 20}, 600}));

  // The misses differ from the stored key in one half only, the manga id here and the source id in
  // the next check, so both conditions of the WHERE clause matter.
  EXPECT_EQ(on(db, [](Connection& c) { return read_history_row(c, testing::key("s", "other")); }),
            std::nullopt);
  EXPECT_EQ(on(db, [](Connection& c) { return read_library_state(c, testing::key("other", "m")); }),
            std::nullopt);
  EXPECT_EQ(on(db, [](Connection& c) { return read_progress_row(c, testing::key("s", "other")); }),
            std::nullopt);

  // 5000000000 is above 4294967295, the largest 32-bit unsigned value. The read must fail instead
  // of wrapping; index 2 in the message is page_count, counting the selected columns from zero.
  testing::exec(db, "UPDATE reading_progress SET page_count = 5000000000");
  auto too_large =
      on(db, [](Connection& c) { return read_progress_position(c, testing::key("s", "m")); });
  ASSERT_FALSE(too_large);
  EXPECT_EQ(display(too_large.error()),
            "database operation failed: Integer 5000000000 out of range at index 2");
}

TEST(SeriesState, CountsAndSumsAlwaysGiveOneValue) {
  auto db = testing::memory_database();
  EXPECT_EQ(on(db, [](Connection& c) { return read_next_title_id(c); }), 1);
  EXPECT_EQ(on(db, [](Connection& c) { return count_series_shelves(c, testing::key("s", "m")); }),
            0);
  EXPECT_EQ(
      on(db,
         [](Connection& c) { return sum_series_reading_seconds(c, testing::key("s", "m"), ""); }),
      0);

  // Each table gets rows that tell right from wrong: title ids 3 and 7 leave a gap, shelf 2 also
  // holds another series, and the reading time is split over two devices.
  testing::exec(db,
                "INSERT INTO series_links VALUES ('a', '1', 3, 1, NULL), ('b', '2', 7, 1, NULL);"
                "INSERT INTO shelves (id, name) VALUES (1, 'A'), (2, 'B');"
                "INSERT INTO shelf_series VALUES (1, 's', 'm'), (2, 's', 'm'), (2, 's', 'x');"
                "INSERT INTO downloads (source_id, manga_id, chapter_id, manga_title, "
                "chapter_title, status, page_count, updated_at) VALUES "
                "('s', 'm', 'c1', 'T', 'C', 'queued', 1, 1);"
                "INSERT INTO reading_time VALUES ('s', 'm', 1, 100, 0, 0, ''),"
                " ('s', 'm', 2, 50, 0, 0, ''), ('s', 'm', 2, 70, 0, 0, 'other');");
  // One more than 7, not the free 4 or the row count plus one.
  EXPECT_EQ(on(db, [](Connection& c) { return read_next_title_id(c); }), 8);
  EXPECT_EQ(on(db, [](Connection& c) { return count_series_shelves(c, testing::key("s", "m")); }),
            2);
  EXPECT_EQ(on(db, [](Connection& c) { return count_series_downloads(c, testing::key("s", "m")); }),
            1);
  // 100 + 50 for the device asked for; the 70 seconds of the other device stay out.
  EXPECT_EQ(
      on(db,
         [](Connection& c) { return sum_series_reading_seconds(c, testing::key("s", "m"), ""); }),
      150);
  EXPECT_EQ(on(db,
               [](Connection& c) {
                 return sum_series_reading_seconds(c, testing::key("s", "m"), "other");
               }),
            70);
}

}  // namespace
}  // namespace velpra::storage

/*
 * Runs the snapshot read and write against a memory database filled by raw SQL, then checks the
 * tables and the records read back. seeded() gives the tests on an existing series their starting
 * state, and those tests take the stored record from snapshot() first, since apply writes only
 * what differs from it. Expected table rows are strings with the columns joined by a bar.
 */
#include "src/storage/sync_snapshot.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using sync::SeriesRecord;
using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// Stands for this installation: a row with the device '' must read back with this id, and a
// position with this id must be stored under ''.
constexpr std::string_view kDevice = "0123456789abcdef0123456789abcdef";

// The source is fixed to "s", so the rows that hold this JSON use that source_id too.
std::string json_of(std::string_view manga, std::string_view title) {
  return records::manga_to_json(testing::manga("s", manga, title));
}

// A failed read is reported here and gives an empty snapshot, so a following at() throws. The
// message is built only when the check fails, so error() is not called on a good result.
SyncSnapshot snapshot(LibraryDatabase& db) {
  auto read = read_sync_snapshot(db, kDevice);
  EXPECT_TRUE(read) << display(read.error());
  return read ? std::move(*read) : SyncSnapshot{};
}

// The running count of rows changed on the connection, or -1 if it cannot be had. The difference
// between two calls shows whether anything was written.
std::int64_t total_changes(LibraryDatabase& db) {
  return db
      .with_connection([](Connection& c) -> std::expected<std::int64_t, StorageError> {
        return c.total_changes();
      })
      .value_or(-1);
}

TEST(SyncSnapshot, ReadsEveryTableOnceIntoOneRecordPerSeries) {
  // The rows are awkward on purpose: the library JSON is damaged, favorite is 5, the bookmarks go
  // in out of order, and the series p and only-read appear in one table each.
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, favorite, pinned,"
       " added_at) VALUES ('s', 'm', 'M', 'damaged', 'Completed', 5, 0, 10);"
       "INSERT INTO reading_progress VALUES ('s', 'm', 'c2', 3, 9, 40, ''),"
       " ('s', 'p', 'c1', 1, 2, 50, 'phone');"
       "INSERT INTO read_chapters VALUES ('s', 'm', 'c2', 7), ('s', 'm', 'c1', 6),"
       " ('s', 'only-read', 'x', 1);"
       "INSERT INTO page_bookmarks VALUES ('s', 'm', 'c2', 5, 1), ('s', 'm', 'c1', 9, 2),"
       " ('s', 'm', 'c1', 2, 3);"
       "INSERT INTO shelves (id, name, position) VALUES (1, 'b', 1), (2, 'a', 2);"
       "INSERT INTO shelf_series VALUES (1, 's', 'm'), (2, 's', 'm');"
       // Rows of the source "local" are skipped before anything else of them is read.
       "PRAGMA ignore_check_constraints = 1;"
       "INSERT INTO reading_progress VALUES ('local', 'l', 'c', -1, -1, 1, '');"
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)"
       " VALUES ('local', 'l', 'L', 'x', 'reading', 1);"
       "INSERT INTO page_bookmarks VALUES ('local', 'l', 'c', -5, 1);"
       "PRAGMA ignore_check_constraints = 0;");
  // Holds the only readable JSON for m, bound as a parameter because it is built at run time.
  const auto history = db.with_connection([](Connection& c) {
    return c.execute("INSERT INTO history VALUES ('s', 'm', ?1, 'c2', 'Ch. 2', 1, 30)",
                     json_of("m", "From history"));
  });
  ASSERT_TRUE(history);

  const SyncSnapshot read = snapshot(db);
  // These are m, p and only-read; the local series has rows in three tables and must not appear.
  ASSERT_EQ(read.size(), 3u);
  SeriesRecord m;
  m.source = "s";
  m.manga = "m";
  // Comes from the history row, as the library row's JSON cannot be read.
  m.series = testing::manga("s", "m", "From history");
  // The stored 5 reads as true, and the status keeps its capital, since reading does not normalise
  // it.
  m.library = sync::LibraryRecord{"Completed", true, false, 10};
  m.history = sync::HistoryRecord{"c2", "Ch. 2", true, 30};
  m.progress = sync::ProgressRecord{"c2", 3, 9, 40, std::string(kDevice)};
  m.read = {{"c1", 6}, {"c2", 7}};
  // Sorted by chapter, then page, though the rows went in as c2/5, c1/9, c1/2.
  m.bookmarks = {{"c1", 2, 3}, {"c1", 9, 2}, {"c2", 5, 1}};
  m.shelves = {"a", "b"};
  EXPECT_EQ(read.at(key("s", "m")), m);

  // A position from another device keeps that device's name, and without a library or history row
  // there is no series record.
  SeriesRecord p{"s", "p"};
  p.progress = sync::ProgressRecord{"c1", 1, 2, 50, "phone"};
  EXPECT_EQ(read.at(key("s", "p")), p);
  SeriesRecord only_read{"s", "only-read"};
  only_read.read = {{"x", 1}};
  EXPECT_EQ(read.at(key("s", "only-read")), only_read);

  // Outside "local", a position out of range fails the whole read.
  exec(db,
       "PRAGMA ignore_check_constraints = 1;"
       "UPDATE reading_progress SET page_index = -1 WHERE manga_id = 'p';"
       "PRAGMA ignore_check_constraints = 0;");
  // The bad row belongs to p alone, yet no partial snapshot with m may come back.
  const auto failed = read_sync_snapshot(db, kDevice);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<StorageError::Sql>());
}

// The state every apply test starts from: a library series with history, an own position, read
// marks, bookmarks and a shelf.
LibraryDatabase seeded() {
  // last_read_at is 40, like the position's time, so a test can go to either side of it. The shelf
  // Old sits at position 4, so one added at the end must get 5.
  auto db = testing::memory_database();
  const std::string json = json_of("m", "Stored");
  for (std::string_view sql :
       {"INSERT INTO library (source_id, manga_id, title, manga_json, status, favorite, pinned, "
        "added_at, last_read_at) VALUES ('s', 'm', 'Stored', ?1, 'reading', 0, 0, 100, 40)",
        "INSERT INTO history VALUES ('s', 'm', ?1, 'c2', 'Ch. 2', 0, 30)"}) {
    const auto added = db.with_connection([&](Connection& c) { return c.execute(sql, json); });
    EXPECT_TRUE(added) << display(added.error());
  }
  exec(db,
       "INSERT INTO reading_progress VALUES ('s', 'm', 'c2', 3, 9, 40, '');"
       "INSERT INTO read_chapters VALUES ('s', 'm', 'c1', 6), ('s', 'm', 'c2', 7);"
       "INSERT INTO page_bookmarks VALUES ('s', 'm', 'c1', 2, 3), ('s', 'm', 'c2', 5, 1);"
       "INSERT INTO shelves (id, name, position) VALUES (1, 'Old', 4);"
       "INSERT INTO shelf_series VALUES (1, 's', 'm');");
  return db;
}

TEST(SyncSnapshot, ApplyingTheStoredRecordWritesNothing) {
  auto db = seeded();
  const SeriesRecord stored = snapshot(db).at(key("s", "m"));
  // Counting changes catches a row rewritten with equal values, which comparing the records
  // afterwards would miss.
  const std::int64_t before = total_changes(db);
  ASSERT_TRUE(apply_sync_snapshot(db, stored, stored, kDevice));
  EXPECT_EQ(total_changes(db), before);
  EXPECT_EQ(snapshot(db).at(key("s", "m")), stored);
}

TEST(SyncSnapshot, ApplyWritesTheDifferencesUnderItsOwnRules) {
  auto db = seeded();
  const SeriesRecord stored = snapshot(db).at(key("s", "m"));
  SeriesRecord merged = stored;
  // The new title would show up in the rows if apply overwrote the series of an existing one.
  merged.series = testing::manga("s", "m", "Renamed elsewhere");
  merged.library = sync::LibraryRecord{"Completed", true, true, 500};  // later added_at
  merged.history = sync::HistoryRecord{"c3", "Ch. 3", true, 60};
  merged.progress = sync::ProgressRecord{"c3", 1, 12, 35, "phone"};  // older than last_read
  // c1 is dropped, c2 gets another time and c3 is new.
  merged.read = {{"c2", 8}, {"c3", 9}};
  // c1/2 stays with the new time 99, c2/5 goes, and c3/0 is new.
  merged.bookmarks = {{"c1", 2, 99}, {"c3", 0, 5}};
  merged.shelves = {"New"};
  ASSERT_TRUE(apply_sync_snapshot(db, stored, merged, kDevice));

  // Title and JSON stay as stored. Completed is not one of the stored words and becomes reading,
  // added_at stays 100 against the merged 500, and last_read_at stays 40 against the position's
  // 35.
  EXPECT_EQ(rows(db,
                 "SELECT title, json_extract(manga_json, '$.title'), status, favorite, pinned, "
                 "added_at, last_read_at FROM library"),
            Rows{"Stored|Stored|reading|1|1|100|40"});
  EXPECT_EQ(rows(db,
                 "SELECT json_extract(manga_json, '$.title'), chapter_id, chapter_label, pinned, "
                 "updated_at FROM history"),
            Rows{"Stored|c3|Ch. 3|1|60"});
  EXPECT_EQ(rows(db,
                 "SELECT chapter_id, page_index, page_count, updated_at, device "
                 "FROM reading_progress"),
            Rows{"c3|1|12|35|phone"});
  EXPECT_EQ(rows(db, "SELECT chapter_id, read_at FROM read_chapters ORDER BY chapter_id"),
            (Rows{"c2|8", "c3|9"}));
  EXPECT_EQ(rows(db, "SELECT chapter_id, page, created_at FROM page_bookmarks ORDER BY chapter_id"),
            (Rows{"c1|2|99", "c3|0|5"}));
  // Old has lost its only member but remains, and New follows it at position 5.
  EXPECT_EQ(rows(db, "SELECT id, name, position FROM shelves ORDER BY id"),
            (Rows{"1|Old|4", "2|New|5"}));
  EXPECT_EQ(rows(db, "SELECT shelf_id, manga_id FROM shelf_series"), Rows{"2|m"});

  // Our own device id is stored as ''; a later position raises last_read_at.
  const SeriesRecord now_stored = snapshot(db).at(key("s", "m"));
  // Built on a fresh read, as the first apply changed what is stored; only the position differs.
  SeriesRecord own = now_stored;
  own.progress = sync::ProgressRecord{"c4", 0, 10, 70, std::string(kDevice)};
  const auto applied = apply_sync_snapshot(db, now_stored, own, kDevice);
  ASSERT_TRUE(applied) << display(applied.error());
  // Nothing stands between the two bars because the device is stored empty.
  EXPECT_EQ(rows(db,
                 "SELECT chapter_id, device, (SELECT last_read_at FROM library) "
                 "FROM reading_progress"),
            Rows{"c4||70"});
}

TEST(SyncSnapshot, StatusWordsAreNormalisedAndRowsNeedASeries) {
  auto db = testing::memory_database();
  // Each pair is a merged status and the word expected in the table. The match is by exact text,
  // so completed stays while Completed becomes reading.
  struct Case {
    const char* merged;
    const char* stored;
  } cases[] = {
      {"completed", "completed"}, {"on_hold", "on_hold"}, {"Completed", "reading"},
      {"paused", "reading"},      {"", "reading"},
  };
  for (const auto& c : cases) {
    // Has a key and no parts: as the stored record it makes each part of merged new, and as the
    // merged one it has them all removed.
    const SeriesRecord empty{"s", "m"};
    SeriesRecord merged = empty;
    merged.series = testing::manga("s", "m", "Title");
    merged.library = sync::LibraryRecord{c.merged, false, false, 5};
    merged.progress = sync::ProgressRecord{"c1", 0, 1, 9, "phone"};
    ASSERT_TRUE(apply_sync_snapshot(db, empty, merged, kDevice)) << c.merged;
    // No library row existed, so this one was inserted, and its last_read_at of 9 comes from the
    // merged position.
    EXPECT_EQ(rows(db, "SELECT title, status, added_at, last_read_at FROM library"),
              Rows{std::string("Title|") + c.stored + "|5|9"})
        << c.merged;
    // Removing what merged lacks.
    ASSERT_TRUE(apply_sync_snapshot(db, snapshot(db).at(key("s", "m")), empty, kDevice));
    // With both tables empty again, the next status starts from an insert too.
    EXPECT_EQ(rows(db,
                   "SELECT (SELECT COUNT(*) FROM library), "
                   "(SELECT COUNT(*) FROM reading_progress)"),
              Rows{"0|0"});
  }

  // Without a series record, no library or history row is made, and that is no error.
  SeriesRecord bare{"s", "x"};
  bare.library = sync::LibraryRecord{"reading", false, false, 1};
  bare.history = sync::HistoryRecord{"c", "l", false, 1};
  ASSERT_TRUE(apply_sync_snapshot(db, SeriesRecord{"s", "x"}, bare, kDevice));
  EXPECT_EQ(rows(db, "SELECT (SELECT COUNT(*) FROM library), (SELECT COUNT(*) FROM history)"),
            Rows{"0|0"});
}

TEST(SyncSnapshot, AFailedApplyLeavesTheSeriesAsItWas) {
  auto db = seeded();
  const SeriesRecord stored = snapshot(db).at(key("s", "m"));
  SeriesRecord merged = stored;
  // Three parts change, so some writes are already done when the last step, the shelves, fails.
  merged.library->favorite = true;
  merged.read["c9"] = 1;
  merged.shelves = {"New"};
  // Fires on the membership insert, by which time the favorite flag, the read mark and the shelf
  // New have been written.
  exec(db,
       "CREATE TEMP TRIGGER fail_member BEFORE INSERT ON shelf_series"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  const auto failed = apply_sync_snapshot(db, stored, merged, kDevice);
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "database operation failed: injected failure");
  EXPECT_EQ(snapshot(db).at(key("s", "m")), stored);
  // The shelf created just before the failing insert must be gone as well.
  EXPECT_EQ(rows(db, "SELECT name FROM shelves"), Rows{"Old"});
}

}  // namespace
}  // namespace velpra::storage

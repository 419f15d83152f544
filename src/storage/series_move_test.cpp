/*
 * Runs moves, previews and undos on in-memory databases and compares the resulting rows, rendered
 * as text with "|" between columns. Most tests start from seed_source, which fills the old copy,
 * and move it to target_manifest, whose chapters are chosen so that some rows match and some
 * cannot. target_rows and source_rows show the two sides of a move, while all_rows serves the
 * tests that expect nothing, or nothing else, to change.
 */
#include "src/storage/series_move.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// The SQL in these tests spells out the same ids, so a change here has to be made there too.
const records::SeriesRef kSource = key("weebcentral", "wc");
const records::SeriesRef kTarget = key("mangadex", "md");

// With pages at 0 the chapter gets no groups and so lists no pages, which is the case where a move
// cannot check page numbers.
records::Chapter chapter(std::string id, std::string number, std::size_t pages = 0) {
  records::Chapter c;
  c.id = records::ChapterId{std::move(id)};
  c.number = std::move(number);
  if (pages > 0) c.groups["g"] = records::GroupPages::Direct(pages, records::Page{});
  return c;
}

// The new copy: chapter 1 without page list, chapter 2 with 20 pages; no chapter 3.
records::ParsedManifest target_manifest() {
  records::ParsedManifest m;
  m.manga = testing::manga("mangadex", "md", "Blue Tower");
  // The ids share nothing with the old copy's w-1 to w-3; only the numbers "1" and "2" connect
  // them. Twenty pages allow indexes 0 to 19, which decides what happens to the seeded position
  // and bookmarks.
  m.chapters = {chapter("m-1", "1"), chapter("m-2", "2", 20)};
  return m;
}

// The old copy reads chapter 2 on page 30 and has read 1, 2 and 3, with a little of everything.
void seed_source(LibraryDatabase& db) {
  // The inserts name no columns, so each must give a value for every column in table order. The
  // series_chapters rows give the old chapters the numbers to match by. The bookmarks on pages 5
  // and 20 lie on either side of the new copy's 20-page limit, and the second reading_time row
  // belongs to another device.
  exec(
      db,
      "INSERT INTO series_chapters VALUES ('weebcentral', 'wc', 'w-1', '1'),"
      " ('weebcentral', 'wc', 'w-2', '2'), ('weebcentral', 'wc', 'w-3', '3');"
      "INSERT INTO read_chapters VALUES ('weebcentral', 'wc', 'w-1', 10),"
      " ('weebcentral', 'wc', 'w-2', 20), ('weebcentral', 'wc', 'w-3', 30);"
      "INSERT INTO reading_progress VALUES ('weebcentral', 'wc', 'w-2', 30, 40, 50, '');"
      "INSERT INTO page_bookmarks VALUES ('weebcentral', 'wc', 'w-2', 5, 1),"
      " ('weebcentral', 'wc', 'w-2', 20, 2);"
      "INSERT INTO history VALUES ('weebcentral', 'wc', '{}', 'w-2', 'Ch. 2', 1, 60);"
      "INSERT INTO library VALUES ('weebcentral', 'wc', 'Old', NULL, '{}', 'reading', 1, 0, 5, 60);"
      "INSERT INTO shelves VALUES (1, 'Fav', 0);"
      "INSERT INTO shelf_series VALUES (1, 'weebcentral', 'wc');"
      "INSERT INTO reading_time VALUES ('weebcentral', 'wc', 1, 100, 3, 1, ''),"
      " ('weebcentral', 'wc', 1, 7, 1, 0, 'd2');"
      "INSERT INTO mal_matches VALUES ('weebcentral', 'wc', 42, 9);"
      "INSERT INTO downloads VALUES ('weebcentral', 'wc', 'w-1', 'Old', 'Ch. 1', 'complete', 1, "
      "  1, NULL, 1, NULL);");
}

// Puts the moved tables into one sorted list, each row led by a tag for its table. UNION ALL needs
// equal column counts, so short rows are padded with '' and end in "|", as in "mal|42|".
Rows target_rows(LibraryDatabase& db) {
  return rows(db,
              "SELECT 'read', chapter_id, read_at FROM read_chapters WHERE manga_id = 'md' "
              "UNION ALL SELECT 'pos', chapter_id || ' ' || page_index || '/' || page_count, "
              "  device FROM reading_progress WHERE manga_id = 'md' "
              "UNION ALL SELECT 'mark', chapter_id, page FROM page_bookmarks WHERE manga_id = 'md' "
              "UNION ALL SELECT 'hist', chapter_id, pinned FROM history WHERE manga_id = 'md' "
              "UNION ALL SELECT 'lib', title, status FROM library WHERE manga_id = 'md' "
              "UNION ALL SELECT 'shelf', shelf_id, '' FROM shelf_series WHERE manga_id = 'md' "
              "UNION ALL SELECT 'time', seconds, device FROM reading_time WHERE manga_id = 'md' "
              "UNION ALL SELECT 'mal', mal_id, '' FROM mal_matches WHERE manga_id = 'md' "
              "ORDER BY 1, 2");
}

// Adds downloads, which a move leaves alone. Sorting by the third column as well fixes the order
// of the two bookmarks, which share tag and chapter.
Rows source_rows(LibraryDatabase& db) {
  return rows(db,
              "SELECT 'read', chapter_id, '' FROM read_chapters WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'pos', chapter_id, '' FROM reading_progress WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'mark', chapter_id, page FROM page_bookmarks WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'hist', chapter_id, '' FROM history WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'lib', title, '' FROM library WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'shelf', shelf_id, '' FROM shelf_series WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'time', seconds, device FROM reading_time WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'mal', mal_id, '' FROM mal_matches WHERE manga_id = 'wc' "
              "UNION ALL SELECT 'dl', chapter_id, '' FROM downloads WHERE manga_id = 'wc' "
              "ORDER BY 1, 2, 3");
}

// What seed_source should yield against target_manifest: chapters 1 and 2 of three match, and one
// of two bookmarks fits. The 100 seconds leave out the 7 recorded by device d2.
const CarryOver kFullCarry = {
    .read_chapters = 2,
    .read_chapters_total = 3,
    .bookmarks = 1,
    .bookmarks_total = 2,
    .shelves = 1,
    .seconds = 100,
    .downloads = 1,
    .position = true,
    .history = true,
    .library = true,
    .mal_match = true,
};

TEST(MoveSeries, CarriesReadingByChapterNumberAndLeavesTheRest) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  // Run before the move on the same database, so the row checks below also show that the preview
  // left the source ready to be moved.
  auto preview = preview_move(db, kSource, target_manifest());
  ASSERT_TRUE(preview) << display(preview.error());
  EXPECT_EQ(*preview, kFullCarry);

  ASSERT_TRUE(move_series(db, kSource, target_manifest(), false, 500));
  // Page 30 of a chapter the new copy lists with 20 pages starts it again; the bookmark on
  // page 20 does not fit and stays behind, as do chapter 3, downloads and other devices' time.
  EXPECT_EQ(target_rows(db),
            (Rows{"hist|m-2|1", "lib|Blue Tower|reading", "mal|42|", "mark|m-2|5", "pos|m-2 0/20|",
                  "read|m-1|10", "read|m-2|20", "shelf|1|", "time|100|"}));
  // The MyAnimeList match is copied and not moved, so "mal|42|" appears on both sides.
  EXPECT_EQ(source_rows(db), (Rows{"dl|w-1|", "mal|42|", "mark|w-2|20", "read|w-3|", "time|7|d2"}));
  // The new copy's manifest is stored with its chapter list, dated by the move.
  EXPECT_EQ(rows(db, "SELECT updated_at FROM series_manifests WHERE manga_id = 'md'"), Rows{"500"});
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM series_chapters WHERE manga_id = 'md' ORDER BY 1"),
            (Rows{"m-1", "m-2"}));
}

TEST(MoveSeries, KeepLeavesTheOldCopyButStillMovesHistoryAndOwnReadingTime) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  ASSERT_TRUE(move_series(db, kSource, target_manifest(), true, 500));
  // Compared with a move without keep, only the history row and the 100 seconds are gone from the
  // old copy; both bookmarks are still there.
  EXPECT_EQ(source_rows(db),
            (Rows{"dl|w-1|", "lib|Old|", "mal|42|", "mark|w-2|5", "mark|w-2|20", "pos|w-2|",
                  "read|w-1|", "read|w-2|", "read|w-3|", "shelf|1|", "time|7|d2"}));
  // The query has no series filter, so an old history row left behind would show up as a second
  // entry.
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM history"), Rows{"m-2"});
  EXPECT_EQ(rows(db, "SELECT manga_id, seconds FROM reading_time WHERE device = ''"),
            Rows{"md|100"});
}

TEST(MoveSeries, ANewerPositionOnTheTargetStaysAndTheMergedRowsKeepTheBest) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  // The target's position and history, both at 99, are newer than the source's 50 and 60, and its
  // chapter 1 was read earlier, at 3 against 10. Its library row differs in status, both flags and
  // both times, so each merge rule shows in the result.
  exec(db,
       "INSERT INTO reading_progress VALUES ('mangadex', 'md', 'm-1', 4, 9, 99, '');"
       "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'm-1', 3);"
       "INSERT INTO history VALUES ('mangadex', 'md', '{}', 'm-1', 'Ch. 1', 0, 99);"
       "INSERT INTO library VALUES ('mangadex', 'md', 'T', NULL, '{}', 'planned', 0, 1, 2, NULL);"
       "INSERT INTO mal_matches VALUES ('mangadex', 'md', 7, 1);");
  auto undo = move_series(db, kSource, target_manifest(), false, 500);
  ASSERT_TRUE(undo);
  // One row in the whole table: the newer target position stayed, and the source's older one was
  // removed and not left behind.
  EXPECT_EQ(rows(db, "SELECT chapter_id, page_index, updated_at FROM reading_progress"),
            Rows{"m-1|4|99"});
  EXPECT_EQ(rows(db,
                 "SELECT chapter_id, read_at FROM read_chapters WHERE manga_id = 'md' "
                 "ORDER BY 1"),
            (Rows{"m-1|3", "m-2|20"}));
  // Chapter and time come from the target's newer row, but the pin comes from the source: 0 OR 1
  // gives 1.
  EXPECT_EQ(rows(db, "SELECT chapter_id, pinned, updated_at FROM history"), Rows{"m-1|1|99"});
  // Status is the source's, each flag is set on one side only and ends as 1, added_at is the
  // smaller of 5 and 2, and last_read_at is 60 because the target's was NULL.
  EXPECT_EQ(rows(db, "SELECT status, favorite, pinned, added_at, last_read_at FROM library"),
            Rows{"reading|1|1|2|60"});
  EXPECT_EQ(rows(db, "SELECT mal_id FROM mal_matches WHERE manga_id = 'md'"), Rows{"7"});
}

TEST(MoveSeries, TheTargetBecomesThePreferredCopyOfTheirTitle) {
  LibraryDatabase db = testing::memory_database();
  // The third copy, in the same title, shows that the update leaves exactly one preferred row in
  // the group.
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES "
       "('weebcentral', 'wc', 4, 1), ('mangadex', 'md', 4, 0), ('other', 'o', 4, 0)");
  ASSERT_TRUE(move_series(db, kSource, target_manifest(), false, 1));
  EXPECT_EQ(rows(db, "SELECT manga_id, preferred FROM series_links ORDER BY 1"),
            (Rows{"md|1", "o|0", "wc|0"}));
}

TEST(MoveSeries, ASourceWithoutRowsCarriesNothing) {
  LibraryDatabase db = testing::memory_database();
  auto preview = preview_move(db, kSource, target_manifest());
  ASSERT_TRUE(preview);
  // A default CarryOver has position and history empty, not false: without a row there is nothing
  // that could fail to match.
  EXPECT_EQ(*preview, CarryOver{});
}

TEST(MoveSeries, APreviewChangesNothing) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  // all_rows also lists series_manifests and series_chapters, so a target manifest left behind by
  // the preview would show here.
  const Rows before = testing::all_rows(db);
  ASSERT_TRUE(preview_move(db, kSource, target_manifest()));
  EXPECT_EQ(testing::all_rows(db), before);
}

TEST(MoveSeries, AFailureRollsEveryStepBack) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  // The mal_matches insert comes late in carry_over, after reading rows have been written to the
  // target and deleted from the source, so the rollback has real changes to take back.
  exec(db,
       "CREATE TRIGGER refuse BEFORE INSERT ON mal_matches "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const Rows before = testing::all_rows(db);
  auto moved = move_series(db, kSource, target_manifest(), false, 1);
  ASSERT_FALSE(moved);
  // The error that stopped the move reaches the caller, not one from the rollback.
  EXPECT_TRUE(moved.error().is<StorageError::Sql>());
  EXPECT_EQ(testing::all_rows(db), before);
}

TEST(MoveSeries, UndoPutsBothSeriesBackUnlessEitherChanged) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  // Linking both copies makes the move switch the preferred flag, so the undo has link rows to
  // restore too.
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES "
       "('weebcentral', 'wc', 4, 1), ('mangadex', 'md', 4, 0)");
  const Rows before = testing::all_rows(db);
  auto undo = move_series(db, kSource, target_manifest(), false, 500);
  ASSERT_TRUE(undo);
  const Rows after = testing::all_rows(db);

  // One page read on the new copy since the move.
  exec(db, "UPDATE reading_progress SET page_index = 1 WHERE manga_id = 'md'");
  const Rows read_on = testing::all_rows(db);
  auto refused = undo_move(db, *undo);
  // A refusal is a successful result holding false, so both layers are checked.
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_EQ(testing::all_rows(db), read_on);

  // The move had set page_index to 0, since page 30 does not fit in 20 pages. Putting that value
  // back makes the database equal to the after snapshot, and the same undo is accepted.
  exec(db, "UPDATE reading_progress SET page_index = 0 WHERE manga_id = 'md'");
  ASSERT_EQ(testing::all_rows(db), after);
  auto undone = undo_move(db, *undo);
  ASSERT_TRUE(undone) << display(undone.error());
  EXPECT_TRUE(*undone);
  // The stored manifest and chapter list of the new copy are not part of what a move undoes.
  Rows restored = testing::all_rows(db);
  // The seed stores neither kind of row for mangadex, so these can only come from the move, and
  // before has none to lose.
  std::erase_if(restored, [](const std::string& row) {
    return row.starts_with("series_manifests: mangadex") ||
           row.starts_with("series_chapters: mangadex");
  });
  EXPECT_EQ(restored, before);
}

TEST(MoveSeries, OntoItselfNothingMovesAndUndoRestoresTheSame) {
  LibraryDatabase db = testing::memory_database();
  seed_source(db);
  records::ParsedManifest self = target_manifest();
  // The manifest keeps its m- chapters but now carries the source's own key; the key alone makes
  // it a move onto itself.
  self.manga = testing::manga("weebcentral", "wc");
  const Rows before = testing::all_rows(db);
  auto undo = move_series(db, kSource, self, false, 1);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->before, undo->after);
  EXPECT_EQ(testing::all_rows(db), before);
  // The undo still deletes and reinserts. With one key on both sides each table is restored twice,
  // and the second delete clears the first pass's rows.
  EXPECT_EQ(undo_move(db, *undo), true);
  EXPECT_EQ(testing::all_rows(db), before);
  EXPECT_EQ(preview_move(db, kSource, self), CarryOver{});
}

}  // namespace
}  // namespace velpra::storage

/*
 * Checks the history writes against an in-memory database, reading the tables back with plain SQL
 * instead of through the history functions. The first tests set the overwriting visit against the
 * merging entry, on one series. The later ones add linked copies, to show that pinning and
 * removing reach all of them or none, and that a pin on one copy protects the others from a clear.
 * Each test makes its own database, so no rows pass between them.
 */
#include "src/storage/history.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// The title is taken out of the stored JSON so that a test sees which series record the row holds.
// The ordering makes the result comparable as a list.
constexpr std::string_view kHistoryRows =
    "SELECT source_id, manga_id, json_extract(manga_json, '$.title'), chapter_id, chapter_label, "
    "pinned, updated_at FROM history ORDER BY source_id, manga_id";

records::ChapterId chapter(std::string_view id) { return records::ChapterId{std::string(id)}; }

TEST(History, AVisitReplacesTheRowWhateverItsTimeAndKeepsThePin) {
  auto db = testing::memory_database();
  ASSERT_TRUE(
      record_history_visit(db, testing::manga("s", "m", "First"), chapter("c1"), "Ch. 1", 100));
  EXPECT_EQ(rows(db, kHistoryRows), Rows{"s|m|First|c1|Ch. 1|0|100"});
  // Pinned with plain SQL, so this test does not depend on set_history_pinned.
  exec(db, "UPDATE history SET pinned = 1");
  // The time 50 is before the stored 100, and still replaces it along with the title and chapter.
  ASSERT_TRUE(
      record_history_visit(db, testing::manga("s", "m", "Renamed"), chapter("c0"), "Ch. 0", 50));
  EXPECT_EQ(rows(db, kHistoryRows), Rows{"s|m|Renamed|c0|Ch. 0|1|50"});
}

TEST(History, AnEntryFromAnotherDeviceMergesByTime) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_history_entry(db, testing::manga("s", "m", "Stored"), chapter("c5"), "Ch. 5",
                                 false, 100));
  EXPECT_EQ(rows(db, kHistoryRows), Rows{"s|m|Stored|c5|Ch. 5|0|100"});
  struct Step {
    const char* what;
    const char* chapter;
    bool pinned;
    std::int64_t at;
    std::string after;
  } steps[] = {
      // The series record of an existing row never changes through a merge.
      {"equal time keeps the chapter", "c9", false, 100, "s|m|Stored|c5|Ch. 5|0|100"},
      {"older time keeps chapter and time", "c1", false, 10, "s|m|Stored|c5|Ch. 5|0|100"},
      {"a pin is set by an older entry", "c1", true, 10, "s|m|Stored|c5|Ch. 5|1|100"},
      {"later time wins, the pin stays", "c9", false, 200, "s|m|Stored|c9|c9|1|200"},
  };
  // The steps work on one row in turn, so their order matters: the pin set by the third is the 1
  // expected after the fourth. The chapter id is passed as the label too, hence "c9|c9" at the
  // end.
  for (const auto& step : steps) {
    ASSERT_TRUE(save_history_entry(db, testing::manga("s", "m", "Incoming"), chapter(step.chapter),
                                   step.chapter, step.pinned, step.at));
    EXPECT_EQ(rows(db, kHistoryRows), Rows{step.after}) << step.what;
  }
}

TEST(History, AnImportedOlderEntryNeverMovesAVisitBack) {
  auto db = testing::memory_database();
  ASSERT_TRUE(
      record_history_visit(db, testing::manga("s", "m", "Read"), chapter("c7"), "Ch. 7", 200));
  // Time 100 loses to the visit's 200, so only a pin could have changed the row, and none is
  // given.
  ASSERT_TRUE(save_history_entry(db, testing::manga("s", "m", "Imported"), chapter("c2"), "Ch. 2",
                                 false, 100));
  EXPECT_EQ(rows(db, kHistoryRows), Rows{"s|m|Read|c7|Ch. 7|0|200"});
}

TEST(History, PinningAndRemovingReachEveryLinkedCopy) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  ASSERT_TRUE(record_history_visit(db, testing::manga("mangadex", "md"), chapter("ch-1"), "1", 1));
  ASSERT_TRUE(
      record_history_visit(db, testing::manga("weebcentral", "wc"), chapter("w-2"), "2", 2));
  // A series outside the title: its row must stay unpinned and must outlast the removal below.
  ASSERT_TRUE(record_history_visit(db, testing::manga("alone", "a"), chapter("x"), "x", 3));
  exec(db, "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'ch-1', 1)");

  // The cubari copy has no row and is passed over.
  ASSERT_TRUE(set_history_pinned(db, key("cubari-proxy:imgur", "cb"), true));
  EXPECT_EQ(rows(db, "SELECT manga_id, pinned FROM history ORDER BY manga_id"),
            (Rows{"a|0", "md|1", "wc|1"}));
  // Unpinned through a different copy than the one used for pinning: either key leads to the same
  // set of rows.
  ASSERT_TRUE(set_history_pinned(db, key("weebcentral", "wc"), false));
  EXPECT_EQ(rows(db, "SELECT manga_id, pinned FROM history ORDER BY manga_id"),
            (Rows{"a|0", "md|0", "wc|0"}));

  // A copy whose row cannot be written fails the write and leaves every copy as it was.
  for (const char* refused : {"md", "wc"}) {
    // Both copies take a turn at refusing. Whichever of the two is written first, one pass fails
    // after the other row has already been changed, which is the case that needs the rollback.
    SCOPED_TRACE(refused);
    // RAISE(ABORT) undoes just the statement that hit it and leaves the transaction open, so an
    // earlier copy's change goes away only if the surrounding transaction is rolled back.
    exec(db, std::string("CREATE TRIGGER refuse_pin BEFORE UPDATE ON history WHEN old.manga_id = '") +
                 refused + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;" +
                 "CREATE TRIGGER refuse_delete BEFORE DELETE ON history WHEN old.manga_id = '" +
                 refused + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // All rows are unpinned at this point, so a pin left behind by a half-done write would show as
    // 1.
    EXPECT_FALSE(set_history_pinned(db, key("weebcentral", "wc"), true));
    EXPECT_FALSE(remove_series_history(db, key("mangadex", "md")));
    EXPECT_EQ(rows(db, "SELECT manga_id, pinned FROM history ORDER BY manga_id"),
              (Rows{"a|0", "md|0", "wc|0"}));
    // Dropped so that the next pass can create triggers of the same names and the removal after
    // the loop can succeed.
    exec(db, "DROP TRIGGER refuse_pin; DROP TRIGGER refuse_delete;");
  }

  ASSERT_TRUE(remove_series_history(db, key("mangadex", "md")));
  EXPECT_EQ(rows(db, "SELECT manga_id FROM history"), Rows{"a"});
  // The read mark belongs to a copy whose history row has just gone, and must still be there.
  EXPECT_EQ(rows(db, "SELECT manga_id, chapter_id FROM read_chapters"), Rows{"md|ch-1"});
}

TEST(History, ClearingKeepsPinnedRowsAndTheirLinkedCopies) {
  auto db = testing::memory_database();
  // An empty history is a success with 0, not an error.
  EXPECT_EQ(prune_unpinned_history(db), 0);
  EXPECT_EQ(count_prunable_history(db), 0);
  // Two titles of two copies each; "a" gets no link and stands for itself.
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
       " ('s', 'b', 1, 1), ('s', 'c', 1, 0), ('s', 'd', 2, 1), ('s', 'e', 2, 0);");
  for (const char* manga : {"a", "b", "c", "d", "e"}) {
    ASSERT_TRUE(record_history_visit(db, testing::manga("s", manga), chapter("c1"), "1", 1));
  }
  // B is pinned and C shares its title; D and E form a title with no pin.
  exec(db, "UPDATE history SET pinned = 1 WHERE manga_id = 'b'");
  // The clear removes two entries of the list: A, and the title of D and E.
  EXPECT_EQ(count_prunable_history(db), 2);
  // Three rows go, A, D and E, where the count gave two entries: the clear counts rows, the other
  // counts titles.
  EXPECT_EQ(prune_unpinned_history(db), 3);
  EXPECT_EQ(count_prunable_history(db), 0);
  // C has no pin of its own and stays because it shares title 1 with B.
  EXPECT_EQ(rows(db, "SELECT manga_id FROM history ORDER BY manga_id"), (Rows{"b", "c"}));
}

}  // namespace
}  // namespace velpra::storage

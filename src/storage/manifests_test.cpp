/*
 * Saves manifests into an in-memory database and reads the results back both through
 * get_series_manifest and with plain SQL on the tables a save touches. Each test starts from its
 * own fresh database, so no rows carry over between them. The first test walks through two
 * successful saves in order, the second makes saves fail through temporary triggers, and the third
 * plants a bad row by hand.
 */
#include "src/storage/manifests.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// Rowid order follows the order in which the rows were inserted, so a comparison also checks the
// order of the chapter list.
constexpr std::string_view kChapters =
    "SELECT chapter_id, number FROM series_chapters WHERE manga_id = 'm' ORDER BY rowid";
constexpr std::string_view kUpdates =
    "SELECT manga_id, chapter_id, number, found_at, seen FROM chapter_updates "
    "ORDER BY manga_id, chapter_id";

TEST(SeriesManifest, SavesReplacesTheListAndRecordsNewChaptersOfALibrarySeries) {
  constexpr std::int64_t kDay = 86400;
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)"
       " VALUES ('src', 'm', 'M', '{}', 'reading', 1);"
       "INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, found_at) VALUES"
       " ('src', 'other', 'stale', '1', 1000), ('src', 'other', 'edge', '2', 1001);");
  EXPECT_EQ(get_series_manifest(db, key("src", "m")), std::nullopt);

  // A first save records nothing, even for a library series.
  const auto first = testing::manifest("src", "m", {{"c1", "1"}, {"c2", "2"}});
  ASSERT_TRUE(save_series_manifest(db, first, 500));
  EXPECT_EQ(rows(db, kChapters), (Rows{"c1|1", "c2|2"}));
  EXPECT_EQ(rows(db, kUpdates), (Rows{"other|edge|2|1001|0", "other|stale|1|1000|0"}));
  EXPECT_EQ(get_series_manifest(db, key("src", "m")), first);

  // The next save records its new chapter at the save time and prunes updates more than 60
  // days older (60 days and 1 second goes, exactly 60 days stays).
  const std::int64_t later = 1001 + 60 * kDay;
  // c2 now has the text "2.0": the list still stores it as 2 and c2 counts as known, yet the
  // manifest read back keeps "2.0". That leaves c3 as the one new chapter. At 5185001 the stale
  // row is 5184001 seconds old and goes, while edge is 5184000 seconds old and stays.
  const auto second = testing::manifest("src", "m", {{"c1", "1"}, {"c2", "2.0"}, {"c3", "3"}});
  ASSERT_TRUE(save_series_manifest(db, second, later));
  EXPECT_EQ(rows(db, kChapters), (Rows{"c1|1", "c2|2", "c3|3"}));
  EXPECT_EQ(rows(db, kUpdates), (Rows{"m|c3|3|5185001|0", "other|edge|2|1001|0"}));
  EXPECT_EQ(rows(db, "SELECT updated_at FROM series_manifests"), Rows{"5185001"});
  EXPECT_EQ(get_series_manifest(db, key("src", "m")), second);
}

TEST(SeriesManifest, AFailureAfterTheListWasClearedLeavesEverythingAsBefore) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)"
       " VALUES ('src', 'm', 'M', '{}', 'reading', 1);");
  const auto first = testing::manifest("src", "m", {{"c1", "1"}, {"c2", "2"}});
  ASSERT_TRUE(save_series_manifest(db, first, 100));
  // One failure while the new list is inserted (after the old one was deleted), one while
  // the updates are recorded.
  exec(db,
       "CREATE TEMP TRIGGER fail_on_boom BEFORE INSERT ON series_chapters"
       " WHEN NEW.chapter_id = 'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"
       "CREATE TEMP TRIGGER fail_on_update BEFORE INSERT ON chapter_updates"
       " BEGIN SELECT RAISE(ABORT, 'update failure'); END;");
  // In the first case c1 is already in the new list when boom fails. In the second the list goes
  // in whole, and c3, the one new chapter, sets off the update trigger.
  struct Case {
    std::vector<std::pair<std::string, std::string>> chapters;
    const char* error;
  } cases[] = {
      {{{"c1", "1"}, {"boom", "2"}, {"c3", "3"}}, "database operation failed: injected failure"},
      {{{"c1", "1"}, {"c2", "2"}, {"c3", "3"}}, "database operation failed: update failure"},
  };
  for (const auto& c : cases) {
    const auto failed = save_series_manifest(db, testing::manifest("src", "m", c.chapters), 200);
    ASSERT_FALSE(failed);
    EXPECT_EQ(display(failed.error()), c.error);
    // Both cases share this database, so the state left by the first failed save is also the start
    // of the second.
    EXPECT_EQ(rows(db, kChapters), (Rows{"c1|1", "c2|2"}));
    EXPECT_EQ(rows(db, "SELECT updated_at FROM series_manifests"), Rows{"100"});
    EXPECT_EQ(get_series_manifest(db, key("src", "m")), first);
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM chapter_updates"), Rows{"0"});
  }
}

TEST(SeriesManifest, AStoredTextThatDoesNotReadIsAJsonError) {
  auto db = testing::memory_database();
  // The text is valid JSON, but manga is a number, so it is the reading into a manifest that
  // fails.
  exec(db, "INSERT INTO series_manifests VALUES ('src', 'm', '{\"manga\": 1}', 1)");
  const auto read = get_series_manifest(db, key("src", "m"));
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is<StorageError::Json>()) << display(read.error());
}

}  // namespace
}  // namespace velpra::storage

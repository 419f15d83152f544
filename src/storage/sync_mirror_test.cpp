/*
 * Checks both mirror tables in one memory database: rows go in through the save functions and are
 * read back by raw SQL and by the list functions, so a mix-up of the two tables on either side
 * shows.
 */
#include "src/storage/sync_mirror.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::rows;
using Rows = std::vector<std::string>;

TEST(SyncMirror, EachTableKeepsOneRowPerDocumentOfItsOwn) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_sync_doc(db, "shelves", SyncDocState{"e1", "[1]"}));
  // The second save of the same name must replace e1 and [1], not add a row.
  ASSERT_TRUE(save_sync_doc(db, "shelves", SyncDocState{"e2", "[2]"}));
  ASSERT_TRUE(save_sync_doc(db, "stats/d-1", SyncDocState{"e3", ""}));
  // Deleting a row that was never there counts as success.
  ASSERT_TRUE(save_sync_doc(db, "never-saved", std::nullopt));
  ASSERT_TRUE(save_cubari_sync_doc(db, "shelves", SyncDocState{"c1", "{}"}));
  EXPECT_EQ(rows(db, "SELECT doc, etag, record FROM velpra_sync ORDER BY doc"),
            (Rows{"shelves|e2|[2]", "stats/d-1|e3|"}));

  auto own = list_sync_docs(db);
  ASSERT_TRUE(own);
  // The list comes in no set order, so it is sorted before it is compared.
  std::sort(own->begin(), own->end(), [](const auto& a, const auto& b) { return a.doc < b.doc; });
  EXPECT_EQ(*own, (std::vector<SyncDocRow>{{"shelves", "e2", "[2]"}, {"stats/d-1", "e3", ""}}));
  EXPECT_EQ(list_cubari_sync_docs(db), (std::vector<SyncDocRow>{{"shelves", "c1", "{}"}}));

  ASSERT_TRUE(save_sync_doc(db, "shelves", std::nullopt));
  EXPECT_EQ(rows(db, "SELECT doc FROM velpra_sync"), Rows{"stats/d-1"});
  // Clearing one table has to leave the other's single row alone, which is checked in both
  // directions.
  ASSERT_TRUE(clear_cubari_sync_state(db));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM cubari_sync"), Rows{"0"});
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM velpra_sync"), Rows{"1"});
  ASSERT_TRUE(save_cubari_sync_doc(db, "x", SyncDocState{"c", "r"}));
  ASSERT_TRUE(clear_sync_docs(db));
  EXPECT_EQ(
      rows(db, "SELECT (SELECT COUNT(*) FROM velpra_sync), (SELECT COUNT(*) FROM cubari_sync)"),
      Rows{"0|1"});
}

}  // namespace
}  // namespace velpra::storage

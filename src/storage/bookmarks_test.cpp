/*
 * Checks adding, removing and listing page bookmarks, with the stored rows read back through SQL
 * where the lists would not show enough. Each test opens its own in-memory database, so no row
 * passes from one to the other.
 */
#include "src/storage/bookmarks.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

records::ChapterId chapter(std::string_view id) { return records::ChapterId{std::string(id)}; }

TEST(Bookmarks, AddingTwiceKeepsTheFirstAndRemovingOnceRemoves) {
  auto db = testing::memory_database();
  const auto series = key("s", "m");
  ASSERT_TRUE(set_page_bookmark(db, series, chapter("c1"), 4, 100, true));
  // The second add succeeds without a new row, and the stored time stays 100 rather than 200.
  ASSERT_TRUE(set_page_bookmark(db, series, chapter("c1"), 4, 200, true));
  EXPECT_EQ(
      rows(db, "SELECT source_id, manga_id, chapter_id, page, created_at FROM page_bookmarks"),
      Rows{"s|m|c1|4|100"});
  ASSERT_TRUE(set_page_bookmark(db, series, chapter("c1"), 4, 0, false));
  // Removing a bookmark that is already gone also counts as success.
  ASSERT_TRUE(set_page_bookmark(db, series, chapter("c1"), 4, 0, false));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM page_bookmarks"), Rows{"0"});
}

TEST(Bookmarks, NewestFirstThenByKey) {
  auto db = testing::memory_database();
  const auto m = key("s", "m");
  const auto other = key("a", "o");
  // Four of the five bookmarks share the time 50 and go in out of key order, so the keys must
  // decide their places.
  ASSERT_TRUE(set_page_bookmark(db, m, chapter("c2"), 1, 50, true));
  ASSERT_TRUE(set_page_bookmark(db, m, chapter("c1"), 9, 50, true));
  ASSERT_TRUE(set_page_bookmark(db, m, chapter("c1"), 3, 50, true));
  ASSERT_TRUE(set_page_bookmark(db, m, chapter("c3"), 0, 70, true));
  ASSERT_TRUE(set_page_bookmark(db, other, chapter("x"), 0, 50, true));

  EXPECT_EQ(list_series_bookmarks(db, m),
            (std::vector<records::PageBookmark>{{chapter("c3"), 0, 70},
                                                {chapter("c1"), 3, 50},
                                                {chapter("c1"), 9, 50},
                                                {chapter("c2"), 1, 50}}));
  // The limit cuts five bookmarks to three. After the one made at 70, source "a" sorts before "s",
  // so x comes ahead of c1.
  EXPECT_EQ(list_recent_bookmarks(db, 3), (std::vector<RecentBookmark>{{m, chapter("c3"), 0, 70},
                                                                       {other, chapter("x"), 0, 50},
                                                                       {m, chapter("c1"), 3, 50}}));
}

}  // namespace
}  // namespace velpra::storage

#include "src/storage/links/series_links.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

constexpr std::string_view kLinkRows =
    "SELECT source_id, manga_id, title_id, preferred FROM series_links "
    "ORDER BY title_id, source_id, manga_id";

TEST(SeriesLinks, UnlinkingNamesANewPreferredOrDissolvesTheTitle) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
       " ('a', '1', 1, 1), ('c', '3', 1, 0), ('b', '2', 1, 0),"
       " ('x', '1', 2, 1), ('y', '1', 2, 0)");
  // The preferred member leaves: B sorts before C and takes over.
  ASSERT_TRUE(unlink_series(db, key("a", "1")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"b|2|1|1", "c|3|1|0", "x|1|2|1", "y|1|2|0"}));
  // A member of a two-member title leaves: the title is gone.
  ASSERT_TRUE(unlink_series(db, key("y", "1")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"b|2|1|1", "c|3|1|0"}));
  // A series that is not linked: nothing changes.
  ASSERT_TRUE(unlink_series(db, key("z", "9")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"b|2|1|1", "c|3|1|0"}));
}

TEST(SeriesLinks, PreferringACopyLeavesItTheOnlyPreferredOne) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
       " ('a', '1', 1, 1), ('b', '2', 1, 0), ('c', '3', 1, 1), ('x', '1', 2, 1)");
  ASSERT_TRUE(set_preferred_copy(db, key("b", "2")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"a|1|1|0", "b|2|1|1", "c|3|1|0", "x|1|2|1"}));
  ASSERT_TRUE(set_preferred_copy(db, key("z", "9")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"a|1|1|0", "b|2|1|1", "c|3|1|0", "x|1|2|1"}));

  auto copies = linked_keys(db, key("c", "3"));
  ASSERT_TRUE(copies);
  EXPECT_EQ(*copies, (std::vector{key("b", "2"), key("a", "1"), key("c", "3")}));
  EXPECT_EQ(linked_keys(db, key("z", "9")), std::vector{key("z", "9")});
}

}  // namespace
}  // namespace velpra::storage

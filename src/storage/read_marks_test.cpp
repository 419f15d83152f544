#include "src/storage/read_marks.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

constexpr std::string_view kMarks =
    "SELECT source_id, manga_id, chapter_id, read_at FROM read_chapters "
    "ORDER BY source_id, manga_id, chapter_id";

TEST(ReadMarks, MarkingReadKeepsTheFirstTimeAndTouchesNoLinkedCopy) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  ASSERT_TRUE(set_chapter_read(db, key("mangadex", "md"), testing::chapter_ids({"ch-1", "ch-2"}),
                               true, 100));
  ASSERT_TRUE(set_chapter_read(db, key("mangadex", "md"), testing::chapter_ids({"ch-2", "u-12a"}),
                               true, 200));
  ASSERT_TRUE(set_chapter_read(db, key("mangadex", "md"), {}, true, 300));
  EXPECT_EQ(rows(db, kMarks),
            (Rows{"mangadex|md|ch-1|100", "mangadex|md|ch-2|100", "mangadex|md|u-12a|200"}));
}

TEST(ReadMarks, AFailureOnTheThirdChapterLeavesNoneMarked) {
  auto db = testing::memory_database();
  exec(db,
       "CREATE TEMP TRIGGER fail_on_boom BEFORE INSERT ON read_chapters"
       " WHEN NEW.chapter_id = 'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  auto failed =
      set_chapter_read(db, key("s", "m"), testing::chapter_ids({"c1", "c2", "boom"}), true, 5);
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "database operation failed: injected failure");
  EXPECT_EQ(rows(db, kMarks), Rows{});
}

TEST(ReadMarks, MarkingUnreadRemovesTheSameNumbersOnEveryLinkedCopy) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  exec(db,
       "INSERT INTO read_chapters VALUES"
       " ('mangadex', 'md', 'ch-2', 1), ('mangadex', 'md', 'ch-5', 1),"
       " ('mangadex', 'md', 'u-12a', 1),"
       " ('cubari-proxy:imgur', 'cb', '2', 1), ('cubari-proxy:imgur', 'cb', '5', 1),"
       " ('weebcentral', 'wc', 'w-2', 1), ('weebcentral', 'wc', 'w-5', 1),"
       " ('weebcentral', 'wc', 'w-x', 1), ('other', 'o', 'w-x', 1);");
  // w-5 has number 5, which neither other copy lists: their ids are derived from it ("ch-5",
  // "5"). w-x has no number: only its own mark goes.
  ASSERT_TRUE(set_chapter_read(db, key("weebcentral", "wc"), testing::chapter_ids({"w-5", "w-x"}),
                               false, 0));
  EXPECT_EQ(rows(db, kMarks),
            (Rows{"cubari-proxy:imgur|cb|2|1", "mangadex|md|ch-2|1", "mangadex|md|u-12a|1",
                  "other|o|w-x|1", "weebcentral|wc|w-2|1"}));
  // Number 2 is stored on every copy under its own id.
  ASSERT_TRUE(
      set_chapter_read(db, key("cubari-proxy:imgur", "cb"), testing::chapter_ids({"2"}), false, 0));
  EXPECT_EQ(rows(db, kMarks), (Rows{"mangadex|md|u-12a|1", "other|o|w-x|1"}));
}

}  // namespace
}  // namespace velpra::storage

/*
 * Checks marking and unmarking by comparing the whole read_chapters table, including the times,
 * with the expected rows. The first tests cover marking read: repeated chapters, lists of many
 * lengths, the statements prepared and the rollback after a failure. The last covers marking
 * unread across three linked copies, in steps that build on each other's remaining marks.
 */
#include "src/storage/read_marks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// The sort makes the rows independent of the order in which the marks were written.
constexpr std::string_view kMarks =
    "SELECT source_id, manga_id, chapter_id, read_at FROM read_chapters "
    "ORDER BY source_id, manga_id, chapter_id";

TEST(ReadMarks, MarkingReadKeepsTheFirstTimeAndTouchesNoLinkedCopy) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  ASSERT_TRUE(set_chapter_read(db, key("mangadex", "md"), testing::chapter_ids({"ch-1", "ch-2"}),
                               true, 100));
  // ch-2 is in both calls and keeps time 100, while u-12a is new and gets 200. The empty list
  // after it succeeds and changes nothing.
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
  // c1 and c2 were inserted before boom failed, so an empty table shows that they were rolled
  // back.
  EXPECT_EQ(rows(db, kMarks), Rows{});
}

// Lists of many sizes, each ending in a repeat of its first chapter, over marks already there:
// every chapter is marked once and an earlier mark keeps its time.
TEST(ReadMarks, ListsOfEverySizeMarkEachChapterOnceAndKeepEarlierTimes) {
  for (const std::size_t count : {0u, 1u, 2u, 63u, 64u, 65u, 128u, 129u, 200u}) {
    SCOPED_TRACE(count);
    auto db = testing::memory_database();
    exec(db, "INSERT INTO read_chapters VALUES ('s', 'm', 'c000', 100), ('s', 'm', 'c063', 100)");
    std::vector<records::ChapterId> chapters;
    std::set<std::string> listed;
    for (std::size_t i = 0; i < count; ++i) {
      // The last entry repeats the first chapter: a count of 3 gives c000, c001, c000. With a
      // count of 1 the only entry is the first one, so nothing repeats.
      chapters.push_back({fmt::format("c{:03}", i + 1 == count && i > 0 ? 0 : i)});
      listed.insert(chapters.back().text);
    }
    ASSERT_TRUE(set_chapter_read(db, key("s", "m"), chapters, true, 200));
    // The two marks from the setup are expected even when the list is too short to name them. The
    // set drops repeats and sorts the ids, and the three-digit padding makes that order match the
    // query's.
    listed.insert({"c000", "c063"});
    Rows expected;
    for (const std::string& id : listed) {
      expected.push_back(fmt::format("s|m|{}|{}", id, id == "c000" || id == "c063" ? 100 : 200));
    }
    EXPECT_EQ(rows(db, kMarks), expected);
  }
}

// Marking prepares its two statements, the one-mark insert and the delete, whichever way the
// marks go and however long the list: no other statement lands in the connection's cache.
TEST(ReadMarks, MarkingPreparesTheInsertAndTheDeleteForAnyList) {
  for (const std::size_t count : {1u, 64u, 128u}) {
    SCOPED_TRACE(count);
    auto db = testing::memory_database();
    const auto cached = [&] {
      return db.with_connection([](Connection& c) -> std::expected<std::size_t, StorageError> {
        return c.cached_statements();
      });
    };
    // Opening the database may already have cached statements, so the check is on the growth, not
    // on the total.
    const auto before = cached();
    ASSERT_TRUE(before);
    std::vector<records::ChapterId> chapters;
    for (std::size_t i = 0; i < count; ++i) chapters.push_back({fmt::format("c{}", i)});
    ASSERT_TRUE(set_chapter_read(db, key("s", "m"), chapters, true, 5));
    // If reading the count failed, the 0 could not equal before plus 2, so the check would fail
    // too. It runs ahead of the row count query, which is a further statement.
    EXPECT_EQ(cached().value_or(0), *before + 2);
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM read_chapters"), Rows{std::to_string(count)});
  }
}

TEST(ReadMarks, AFailureInsideALongListLeavesNoneMarked) {
  auto db = testing::memory_database();
  exec(db,
       "CREATE TEMP TRIGGER fail_on_boom BEFORE INSERT ON read_chapters"
       " WHEN NEW.chapter_id = 'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  // Fails at the first, a middle and the last of 130 chapters. The rounds share one database, so
  // each relies on the one before having left no marks.
  for (const std::size_t at : {0u, 70u, 129u}) {
    std::vector<records::ChapterId> chapters;
    for (int i = 0; i < 130; ++i) chapters.push_back({fmt::format("c{}", i)});
    chapters[at].text = "boom";
    auto failed = set_chapter_read(db, key("s", "m"), chapters, true, 5);
    ASSERT_FALSE(failed) << at;
    EXPECT_EQ(display(failed.error()), "database operation failed: injected failure");
    EXPECT_EQ(rows(db, kMarks), Rows{}) << at;
  }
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
  // The marks w-5, w-x, ch-5 and 5 are gone, and those for number 2 stay. The series other also
  // has a chapter w-x, but it is not a linked copy, so its mark stays.
  EXPECT_EQ(rows(db, kMarks),
            (Rows{"cubari-proxy:imgur|cb|2|1", "mangadex|md|ch-2|1", "mangadex|md|u-12a|1",
                  "other|o|w-x|1", "weebcentral|wc|w-2|1"}));
  // Number 2 is stored on every copy under its own id.
  ASSERT_TRUE(
      set_chapter_read(db, key("cubari-proxy:imgur", "cb"), testing::chapter_ids({"2"}), false, 0));
  EXPECT_EQ(rows(db, kMarks), (Rows{"mangadex|md|u-12a|1", "other|o|w-x|1"}));
  // A chapter unread here still takes the linked copies' marks with it.
  exec(db, "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'ch-2', 1)");
  // The mark of w-2 went in the step before, so there is nothing to delete on this series. ch-2
  // still goes, because the numbers come from the chapters passed in and not from the marks found.
  ASSERT_TRUE(
      set_chapter_read(db, key("weebcentral", "wc"), testing::chapter_ids({"w-2"}), false, 0));
  EXPECT_EQ(rows(db, kMarks), (Rows{"mangadex|md|u-12a|1", "other|o|w-x|1"}));
}

}  // namespace
}  // namespace velpra::storage

/*
 * Checks, on in-memory databases seeded with a title of three linked copies, that read marks cross
 * between copies by chapter number and that counts go by distinct number. A series outside the
 * title serves as the contrast in both tests.
 */
#include "src/storage/links/linked_reads.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;

std::unordered_set<records::ChapterId> ids(std::initializer_list<const char*> texts) {
  std::unordered_set<records::ChapterId> out;
  for (const char* t : texts) out.insert(records::ChapterId{t});
  return out;
}

// The marks are spread over the three copies, and each copy must report all of them in its own
// ids. Number 1 is marked on two copies yet appears once in each set, while the loose series keeps
// just its own mark.
TEST(LinkedReads, ReadsOnLinkedCopiesCountByChapterNumber) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  exec(db,
       "INSERT INTO read_chapters VALUES ('cubari-proxy:imgur', 'cb', '12', 1),"
       " ('weebcentral', 'wc', 'w-5', 1), ('weebcentral', 'wc', 'w-1', 1),"
       " ('mangadex', 'md', 'ch-1', 1), ('loose', 'l', 'c1', 1);");
  struct Case {
    records::SeriesRef series;
    std::unordered_set<records::ChapterId> read;
  } cases[] = {
      // 12 becomes the first MangaDex chapter of that number; 5 is not listed there, so its id
      // is derived.
      {key("mangadex", "md"), ids({"ch-1", "u-12a", "ch-5"})},
      {key("cubari-proxy:imgur", "cb"), ids({"12", "5", "1"})},
      {key("weebcentral", "wc"), ids({"w-5", "w-1", "w-12"})},
      {key("loose", "l"), ids({"c1"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_read_chapters_with_links(db, c.series), c.read) << c.series.first.text;
  }
}

TEST(LinkedReads, ChapterCountsCountEachNumberOnce) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  exec(db,
       "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'u-12a', 1),"
       " ('mangadex', 'md', 'u-12b', 1), ('weebcentral', 'wc', 'w-2', 1);");
  // The counting function takes a Connection and expects the lock to be held, so the helper calls
  // it inside with_connection.
  const auto counts = [&](const records::SeriesRef& series) {
    return db.with_connection([&](Connection& c) { return linked_chapter_counts(c, series); });
  };
  // Two chapters numbered 12, both read, count once; 2 is read on a linked copy.
  EXPECT_EQ(counts(key("mangadex", "md")), (records::ChapterCounts{2, 3}));
  // Both MangaDex marks for 12 land on w-12, which together with w-2 makes 2 of the 4 listed
  // numbers.
  EXPECT_EQ(counts(key("weebcentral", "wc")), (records::ChapterCounts{2, 4}));
  EXPECT_EQ(counts(key("loose", "l")), std::nullopt);
}

}  // namespace
}  // namespace velpra::storage

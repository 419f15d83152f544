/*
 * Builds candidates from an in-memory database seeded with one series linked over three copies and
 * checks the merged result. The first test varies the read marks and checks the progress number,
 * the second fixes a status table and checks whose status is taken. Each case opens its own
 * database, so the marks of one can't count in the next.
 */
#include "src/storage/tamsel_candidate.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;

// In the first case 10.5 on the proxy copy is the highest and is cut to 10, though the call names
// the weebcentral copy. Chapters "-2" and "Extra" leave 0, a number too large for 32 bits stops at
// 4294967295 instead of wrapping, and a mark for a chapter not inserted here adds nothing.
TEST(TamselCandidate, ProgressIsTheHighestWholeNumberReadOverAllCopies) {
  struct Case {
    const char* read;  // rows of read_chapters
    std::uint32_t progress;
  } cases[] = {
      {"('mangadex', 'md', 'ch-3', 1), ('cubari-proxy:imgur', 'cb', '10.5', 1),"
       " ('weebcentral', 'wc', 'w-extra', 1)",
       10},
      {"('weebcentral', 'wc', 'w-neg', 1), ('weebcentral', 'wc', 'w-extra', 1)", 0},
      {"('mangadex', 'md', 'ch-99999999999', 1)", 4294967295u},
      {"('weebcentral', 'wc', 'w-unlisted', 1)", 0},
  };
  for (const auto& c : cases) {
    auto db = testing::memory_database();
    testing::seed_three_copy_title(db);
    exec(db,
         "INSERT INTO series_chapters VALUES ('weebcentral', 'wc', 'w-extra', 'Extra'),"
         " ('weebcentral', 'wc', 'w-neg', '-2');"
         "INSERT INTO read_chapters VALUES " +
             std::string(c.read));
    auto candidate = db.with_connection([](Connection& conn) {
      return build_tamsel_candidate(conn, {}, testing::manga("weebcentral", "wc"), 77);
    });
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->progress, c.progress) << c.read;
    EXPECT_EQ(candidate->at, 77);
    // The call names the weebcentral copy, yet it stays last: member order does not depend on
    // which copy was asked for.
    EXPECT_EQ(candidate->copies,
              (std::vector{key("mangadex", "md"), key("cubari-proxy:imgur", "cb"),
                           key("weebcentral", "wc")}));
  }
}

TEST(TamselCandidate, StatusIsThatOfTheFirstCopyTheTableKnows) {
  auto db = testing::memory_database();
  testing::seed_three_copy_title(db);
  const StatusTable statuses = {
      {key("cubari-proxy:imgur", "cb"), records::LibraryStatus::Completed},
      {key("weebcentral", "wc"), records::LibraryStatus::Dropped},
  };
  // The series asked for is the first copy but has no entry in the table, so the search goes on to
  // the proxy copy and stops there, before Dropped.
  auto linked = db.with_connection([&](Connection& conn) {
    return build_tamsel_candidate(conn, statuses, testing::manga("mangadex", "md"), 1);
  });
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, records::LibraryStatus::Completed);
  EXPECT_EQ(linked->progress, 0u);

  // An unlinked series still gives a candidate; with no entry in the table its status is empty,
  // not some default.
  auto alone = db.with_connection([&](Connection& conn) {
    return build_tamsel_candidate(conn, statuses, testing::manga("loose", "l"), 1);
  });
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->copies, std::vector{key("loose", "l")});
  EXPECT_EQ(alone->status, std::nullopt);
}

}  // namespace
}  // namespace velpra::storage

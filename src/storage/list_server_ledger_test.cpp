/*
 * Checks both ledger tables on a database in memory, comparing what the functions return with the
 * raw rows, and inserts by hand the values that the functions themselves would not write.
 */
#include "src/storage/list_server_ledger.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using records::LibraryStatus;
using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

TEST(ListServerLedger, ALookUpIsKeptUntilTheNextOne) {
  auto db = testing::memory_database();
  const auto series = key("s", "m");
  EXPECT_EQ(get_mal_match(db, series), std::nullopt);
  // A look-up that found nothing is a stored row, unlike the missing row checked just before.
  ASSERT_TRUE(upsert_mal_match(db, series, std::nullopt, 100));
  EXPECT_EQ(rows(db, "SELECT source_id, manga_id, mal_id, checked_at FROM mal_matches"),
            Rows{"s|m|NULL|100"});
  EXPECT_EQ(get_mal_match(db, series), (MalMatch{std::nullopt, 100}));
  ASSERT_TRUE(upsert_mal_match(db, series, 42, 200));
  EXPECT_EQ(get_mal_match(db, series), (MalMatch{42, 200}));
  // A later miss replaces the id 42 instead of keeping it.
  ASSERT_TRUE(upsert_mal_match(db, series, std::nullopt, 300));
  EXPECT_EQ(rows(db, "SELECT mal_id, checked_at FROM mal_matches"), Rows{"NULL|300"});
}

TEST(ListServerLedger, PushesAreKeptByIdWithTheirStatus) {
  auto db = testing::memory_database();
  ASSERT_TRUE(record_tamsel_push(db, 7, 3, LibraryStatus::OnHold));
  // The second push of id 7 carries no status, so the stored OnHold has to go and not linger
  // beside the new progress.
  ASSERT_TRUE(record_tamsel_push(db, 7, 5, std::nullopt));
  ASSERT_TRUE(record_tamsel_push(db, 8, 1, LibraryStatus::Completed));
  EXPECT_EQ(rows(db, "SELECT mal_id, progress, status FROM tamsel_pushed ORDER BY mal_id"),
            (Rows{"7|5|NULL", "8|1|completed"}));
  // "paused" is none of the known status texts, so it must read as Reading.
  exec(db, "INSERT INTO tamsel_pushed VALUES (9, 2, 'paused')");
  using Pushed = std::unordered_map<std::int64_t, TamselPush>;
  EXPECT_EQ(list_tamsel_pushed(db), (Pushed{{7, {5, std::nullopt}},
                                            {8, {1, LibraryStatus::Completed}},
                                            {9, {2, LibraryStatus::Reading}}}));
  ASSERT_TRUE(clear_tamsel_pushed(db));
  EXPECT_EQ(list_tamsel_pushed(db), Pushed{});

  // -1 does not fit the unsigned progress. The table was cleared just before, so this row alone
  // causes the failure.
  exec(db, "INSERT INTO tamsel_pushed VALUES (10, -1, NULL)");
  const auto failed = list_tamsel_pushed(db);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<StorageError::Sql>());
}

}  // namespace
}  // namespace velpra::storage

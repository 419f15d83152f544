/*
 * Tests loading the facts and dismissing groups on in-memory databases. Rows are put in with plain
 * SQL where dismiss_duplicates would not write them that way, and a trigger provides the failure
 * needed to see a rollback.
 */
#include "src/storage/duplicates/duplicates.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using records::duplicates::canonical_pair;
using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

TEST(Duplicates, FactsHoldMalIdsTitlesAndDismissedPairsInCanonicalOrder) {
  LibraryDatabase db = testing::memory_database();
  // Series b has a row but no id, so it must be absent from mal_ids. Series a and c come from
  // different sources and share title 3.
  exec(db,
       "INSERT INTO mal_matches VALUES ('s', 'a', 7, 1), ('s', 'b', NULL, 1);"
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
       " ('s', 'a', 3, 1), ('t', 'c', 3, 0);"
       // Stored the wrong way round; a source that is a prefix of the other comes first.
       "INSERT INTO not_duplicates VALUES ('weebcentral', 'w', 'mangadex', 'm', 1),"
       " ('mangadex2', 'x', 'mangadex', 'y', 1);");
  auto facts = load_duplicate_facts(db);
  ASSERT_TRUE(facts) << display(facts.error());
  EXPECT_EQ(facts->mal_ids,
            (std::unordered_map<records::SeriesRef, std::uint64_t>{{key("s", "a"), 7}}));
  EXPECT_EQ(facts->titles, (std::unordered_map<records::SeriesRef, std::int64_t>{
                               {key("s", "a"), 3}, {key("t", "c"), 3}}));
  // Both pairs come out swapped compared with their rows: "mangadex" sorts before "weebcentral",
  // and also before "mangadex2", of which it is a prefix.
  EXPECT_EQ(facts->dismissed, (std::set<std::pair<records::SeriesRef, records::SeriesRef>>{
                                  {key("mangadex", "m"), key("weebcentral", "w")},
                                  {key("mangadex", "y"), key("mangadex2", "x")}}));
}

TEST(Duplicates, ADismissedGroupStoresEveryPairOnceAndKeepsTheFirstTime) {
  LibraryDatabase db = testing::memory_database();
  // Three keys in descending order give three pairs, each of which has to be turned round before
  // it is stored.
  const std::vector<records::SeriesRef> group = {key("w", "1"), key("m", "2"), key("m", "1")};
  ASSERT_TRUE(dismiss_duplicates(db, group, 100));
  // Two of them again, the other way round and later.
  const std::vector<records::SeriesRef> again = {key("m", "1"), key("w", "1")};
  // The pair m/1 and w/1 is already there from the first call, so its time must stay 100 and not
  // become 200.
  ASSERT_TRUE(dismiss_duplicates(db, again, 200));
  const std::vector<records::SeriesRef> one = {key("x", "1")};
  ASSERT_TRUE(dismiss_duplicates(db, one, 300));
  EXPECT_EQ(rows(db, "SELECT * FROM not_duplicates ORDER BY 1, 2, 3, 4"),
            (Rows{"m|1|m|2|100", "m|1|w|1|100", "m|2|w|1|100"}));
  auto facts = load_duplicate_facts(db);
  ASSERT_TRUE(facts);
  // Looking a pair up works from either side as long as the caller puts it through canonical_pair
  // first.
  EXPECT_TRUE(facts->dismissed.contains(canonical_pair(key("w", "1"), key("m", "2"))));
  EXPECT_TRUE(facts->dismissed.contains(canonical_pair(key("m", "2"), key("w", "1"))));
}

TEST(Duplicates, AFailedDismissalStoresNoPairOfTheCall) {
  LibraryDatabase db = testing::memory_database();
  // The pairs are tried in the order a-b, a-z, b-z. The first insert succeeds and the trigger
  // refuses the second. RAISE(ABORT) undoes only its own statement, so the count of 0 shows that
  // the transaction took a-b back as well.
  exec(db,
       "CREATE TRIGGER refuse BEFORE INSERT ON not_duplicates WHEN NEW.source_b = 'z' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const std::vector<records::SeriesRef> group = {key("a", "1"), key("b", "1"), key("z", "1")};
  EXPECT_FALSE(dismiss_duplicates(db, group, 1));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM not_duplicates"), Rows{"0"});
}

}  // namespace
}  // namespace velpra::storage

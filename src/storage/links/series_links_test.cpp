/*
 * Runs the link functions on a database in memory and compares whole tables as text, one string
 * per row with columns joined by "|" and NULL spelled out. Where a test needs a state the link
 * functions do not produce, such as a title with one member or with two preferred ones, it inserts
 * the rows directly with exec. The last test covers where find_stored_manga takes a record from.
 */
#include "src/storage/links/series_links.h"

#include <gtest/gtest.h>

#include "src/records/manifest.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::manga;
using testing::rows;
using Rows = std::vector<std::string>;

// Sorted by title and then by key, so the expected lists do not depend on the order of insertion.
constexpr std::string_view kLinkRows =
    "SELECT source_id, manga_id, title_id, preferred FROM series_links "
    "ORDER BY title_id, source_id, manga_id";

// Shows which record each link row holds by its title; a row with no record yet reads as
// "mangadex|NULL".
constexpr std::string_view kLinkRecords =
    "SELECT source_id, json_extract(manga_json, '$.title') FROM series_links ORDER BY source_id";

// The steps build on one database, so the rows expected at each step include those left by the
// steps before it.
TEST(SeriesLinks, LinkingMakesJoinsAndMergesTitles) {
  auto db = testing::memory_database();
  const auto a = manga("mangadex", "md", "A");
  const auto b = manga("cubari-proxy:imgur", "cb", "B");
  const auto c = manga("weebcentral", "wc", "C");
  const auto d = manga("mangakatana", "mk", "D");
  const auto e = manga("guya", "g", "E");

  // The same key twice must not leave a title with one member behind.
  ASSERT_TRUE(link_series(db, a, a));
  EXPECT_EQ(rows(db, kLinkRows), Rows{});

  // Two unlinked series: a new title, the first preferred; then a third joins as not preferred.
  ASSERT_TRUE(link_series(db, a, b));
  // Here the first argument is the unlinked one: C takes title 1 from B and stays not preferred,
  // although it is named first.
  ASSERT_TRUE(link_series(db, c, b));
  EXPECT_EQ(rows(db, kLinkRows),
            (Rows{"cubari-proxy:imgur|cb|1|0", "mangadex|md|1|1", "weebcentral|wc|1|0"}));
  EXPECT_EQ(rows(db, kLinkRecords), (Rows{"cubari-proxy:imgur|B", "mangadex|A", "weebcentral|C"}));

  // Title 2 = {D preferred, E}; linking B (title 1) with E merges title 2 into title 1, which
  // keeps A as its only preferred copy.
  ASSERT_TRUE(link_series(db, d, e));
  // D and E were both unlinked and 1 was the largest id, so their title is 2.
  EXPECT_EQ(rows(db, "SELECT DISTINCT title_id FROM series_links ORDER BY 1"), (Rows{"1", "2"}));
  ASSERT_TRUE(link_series(db, b, e));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"cubari-proxy:imgur|cb|1|0", "guya|g|1|0", "mangadex|md|1|1",
                                       "mangakatana|mk|1|0", "weebcentral|wc|1|0"}));

  // Two members of one title: no link row changes, both records are stored again.
  const auto renamed = manga("weebcentral", "wc", "C renamed");
  ASSERT_TRUE(link_series(db, renamed, a));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"cubari-proxy:imgur|cb|1|0", "guya|g|1|0", "mangadex|md|1|1",
                                       "mangakatana|mk|1|0", "weebcentral|wc|1|0"}));
  EXPECT_EQ(rows(db,
                 "SELECT json_extract(manga_json, '$.title') FROM series_links "
                 "WHERE source_id = 'weebcentral'"),
            Rows{"C renamed"});
}

// A trigger makes SQLite refuse the record of one source. Links are inserted without touching
// manga_json in an UPDATE, so they commit before the trigger can fire. The first record refused
// means the second is never tried and both stay NULL; the second refused leaves the first, already
// written by its own statement, in place.
TEST(SeriesLinks, LinksStayWhenTheirRecordsCannotBeStored) {
  struct Case {
    const char* refused;  // the source whose record the database refuses
    Rows records;
  };
  for (const Case& test : {
           Case{"mangadex", {"mangadex|NULL", "weebcentral|NULL"}},
           Case{"weebcentral", {"mangadex|A", "weebcentral|NULL"}},
       }) {
    SCOPED_TRACE(test.refused);
    auto db = testing::memory_database();
    exec(db, std::string("CREATE TRIGGER refuse BEFORE UPDATE OF manga_json ON series_links "
                         "WHEN NEW.source_id = '") +
                 test.refused + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The argument order matters: mangadex is first, so its record is written before that of
    // weebcentral.
    const auto linked = link_series(db, manga("mangadex", "md", "A"), manga("weebcentral", "wc", "C"));
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().is<StorageError::Sql>());
    EXPECT_EQ(rows(db, kLinkRows), (Rows{"mangadex|md|1|1", "weebcentral|wc|1|0"}));
    EXPECT_EQ(rows(db, kLinkRecords), test.records);
  }
}

TEST(SeriesLinks, ANewTitleTakesOneMoreThanTheLargest) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id) VALUES ('a', '1', 5), ('b', '1', "
       "5)");
  // The largest id is 5, put in by hand with no titles 1 to 4, so the new title is 6: gaps are not
  // filled.
  ASSERT_TRUE(link_series(db, manga("c", "1"), manga("d", "1")));
  EXPECT_EQ(rows(db, "SELECT title_id FROM series_links WHERE source_id = 'c'"), Rows{"6"});
  // A dissolved title's id comes back when it was the largest.
  ASSERT_TRUE(unlink_series(db, key("d", "1")));
  // Unlinking d left c alone, so both rows of title 6 are gone and 5 is the largest id again.
  ASSERT_TRUE(link_series(db, manga("e", "1"), manga("f", "1")));
  EXPECT_EQ(rows(db, "SELECT title_id FROM series_links WHERE source_id = 'e'"), Rows{"6"});
}

// The row of c is inserted before that of b, so b can only take over through the sort by key, not
// by insertion order.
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
  // x was the preferred member of title 2, yet its row is removed as well, because it was the only
  // one left.
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"b|2|1|1", "c|3|1|0"}));
  // A series that is not linked: nothing changes.
  ASSERT_TRUE(unlink_series(db, key("z", "9")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"b|2|1|1", "c|3|1|0"}));
}

// Title 1 starts with two preferred rows, a and c, to show that every other flag is cleared and
// not just one. The x row belongs to title 2 and must keep its own.
TEST(SeriesLinks, PreferringACopyLeavesItTheOnlyPreferredOne) {
  auto db = testing::memory_database();
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
       " ('a', '1', 1, 1), ('b', '2', 1, 0), ('c', '3', 1, 1), ('x', '1', 2, 1)");
  ASSERT_TRUE(set_preferred_copy(db, key("b", "2")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"a|1|1|0", "b|2|1|1", "c|3|1|0", "x|1|2|1"}));
  ASSERT_TRUE(set_preferred_copy(db, key("z", "9")));
  EXPECT_EQ(rows(db, kLinkRows), (Rows{"a|1|1|0", "b|2|1|1", "c|3|1|0", "x|1|2|1"}));

  // Asked through c, the list still follows member order: b first as the new preferred copy, then
  // a and c by source id.
  auto copies = linked_keys(db, key("c", "3"));
  ASSERT_TRUE(copies);
  EXPECT_EQ(*copies, (std::vector{key("b", "2"), key("a", "1"), key("c", "3")}));
  EXPECT_EQ(linked_keys(db, key("z", "9")), std::vector{key("z", "9")});
}

TEST(SeriesLinks, ListsEveryCopyWithItsStoredRecord) {
  auto db = testing::memory_database();
  ASSERT_TRUE(link_series(db, manga("a", "1", "A"), manga("b", "2", "B")));
  // c is in title 1 without a record and must be listed with none; x is in title 9 and must not be
  // listed.
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id) VALUES ('c', '3', 1);"
       "INSERT INTO series_links (source_id, manga_id, title_id) VALUES ('x', '1', 9);");
  // Asks through b, which is not preferred, and still expects a at the front.
  auto listed = list_linked_series(db, key("b", "2"));
  ASSERT_TRUE(listed) << display(listed.error());
  EXPECT_EQ(*listed, (std::vector<records::LinkedSeries>{
                         {key("a", "1"), manga("a", "1", "A"), true},
                         {key("b", "2"), manga("b", "2", "B"), false},
                         {key("c", "3"), std::nullopt, false},
                     }));
  EXPECT_EQ(list_linked_series(db, key("z", "1")), std::vector<records::LinkedSeries>{});
}

// Fills the tables from the lowest precedence to the highest, all for the series s/m, so each new
// readable record has to win over those already there. The title of each record names the table it
// sits in, which tells from the result alone where it was found.
TEST(StoredManga, PrefersManifestThenHistoryLibraryAndLinkSkippingWhatDoesNotRead) {
  auto db = testing::memory_database();
  // Adds the single quotes of an SQL literal, since the text is pasted straight into the
  // statements below; a title with a quote of its own would break them.
  const auto json = [](const char* title) {
    return "'" + records::manga_to_json(manga("s", "m", title)) + "'";
  };
  const std::string manifest =
      "'" +
      records::write_stored_manifest(records::ParsedManifest{manga("s", "m", "manifest"), {}}) +
      "'";
  // Queries again on each call, so the same check can follow every change.
  const auto found = [&] { return find_stored_manga(db, key("s", "m")); };
  EXPECT_EQ(found(), std::nullopt);

  exec(
      db,
      "INSERT INTO series_links (source_id, manga_id, title_id, manga_json) VALUES ('s', 'm', 1, " +
          json("link") + ")");
  EXPECT_EQ(found(), manga("s", "m", "link"));
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at) VALUES "
       "('s', 'm', 'T', " +
           json("library") + ", 'reading', 1)");
  EXPECT_EQ(found(), manga("s", "m", "library"));
  // A history row whose JSON does not read passes on to the library row.
  exec(db, "INSERT INTO history VALUES ('s', 'm', '{\"id\": 1}', 'c', 'C', 0, 1)");
  EXPECT_EQ(found(), manga("s", "m", "library"));
  exec(db, "UPDATE history SET manga_json = " + json("history"));
  EXPECT_EQ(found(), manga("s", "m", "history"));
  // A damaged manifest counts as none.
  exec(db, "INSERT INTO series_manifests VALUES ('s', 'm', '{\"manga\": 0}', 1)");
  EXPECT_EQ(found(), manga("s", "m", "history"));
  // Calls the loader itself, because find_stored_manga falls back to the history row and so does
  // not show what the loader returned. The outer result must hold no error and the inner optional
  // must be empty.
  auto damaged =
      db.with_connection([](Connection& c) { return load_stored_manifest(c, key("s", "m")); });
  ASSERT_TRUE(damaged);
  EXPECT_EQ(*damaged, std::nullopt);
  exec(db, "UPDATE series_manifests SET manifest_json = " + manifest);
  EXPECT_EQ(found(), manga("s", "m", "manifest"));

  // A link row made before its record was stored holds NULL: no record, no failure.
  exec(db, "INSERT INTO series_links (source_id, manga_id, title_id) VALUES ('s', 'n', 1)");
  EXPECT_EQ(find_stored_manga(db, key("s", "n")), std::nullopt);
}

}  // namespace
}  // namespace velpra::storage

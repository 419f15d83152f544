/*
 * Checks that each query key gives the expected cache key, and that equality, hashing, the "db"
 * group and the diagnostic texts agree with it. Keys are built from literals and no state is
 * shared, so the tests can run in any order. The segment lists are compared through debug_text, so
 * a change to that format fails the table test even when the keys are right.
 */
#include "src/records/query_keys.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace velpra::records {
namespace {

TEST(QueryKeys, CacheKeysFollowTheTable) {
  struct Case {
    CacheKey key;
    const char* text;
  } cases[] = {
      {cache_key(HistoryKey{}), R"(["db", "history"])"},
      {cache_key(LibraryKey{}), R"(["db", "library"])"},
      {cache_key(RhythmsKey{}), R"(["db", "rhythms"])"},
      {cache_key(ShelvesKey{}), R"(["db", "shelves"])"},
      {cache_key(UpdatesKey{}), R"(["db", "updates"])"},
      {cache_key(UnseenUpdatesKey{}), R"(["db", "updates-unseen"])"},
      {cache_key(BookmarksKey{}), R"(["db", "bookmarks"])"},
      {cache_key(DownloadsKey{}), R"(["db", "downloads"])"},
      {cache_key(DuplicatesKey{}), R"(["db", "duplicates"])"},
      {cache_key(StatsKey{}), R"(["db", "stats"])"},
      {cache_key(SeriesStateKey{"md", "x"}), R"(["db", "series", "md", "x"])"},
      {cache_key(LinkedKey{"md", "x"}), R"(["db", "linked", "md", "x"])"},
      {cache_key(SeriesKey{"md", "x"}), R"(["series", "md", "x"])"},
      {cache_key(PagesKey{"md", "x", "c1", "g"}), R"(["pages", "md", "x", "c1", "g"])"},
      {cache_key(SearchKey{"weebcentral", "one \"piece\"", true}),
       R"(["search", "weebcentral", "one \"piece\"", 1])"},
      {cache_key(SearchKey{"weebcentral", "x", false}), R"(["search", "weebcentral", "x", 0])"},
  };
  // Comparing texts also checks the kind of a segment: the adult flag must appear as 1, since a
  // text segment would appear as "1".
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.key), c.text);
}

TEST(QueryKeys, OnlyKeysBeginningWithDbAreInTheDbGroup) {
  EXPECT_TRUE(is_db_key(cache_key(SeriesStateKey{"md", "x"})));
  EXPECT_TRUE(is_db_key(cache_key(StatsKey{})));
  EXPECT_FALSE(is_db_key(cache_key(SeriesKey{"md", "x"})));
  // The provider named "db" lands in the second segment, behind "search", so it must not pull the
  // search into the group.
  EXPECT_FALSE(is_db_key(cache_key(SearchKey{"db", "x", false})));
  EXPECT_FALSE(is_db_key({}));
  // A first segment that is a number has to be refused without being read as text.
  EXPECT_FALSE(is_db_key({std::int64_t{0}}));
}

// Texts that differ only in white space or letter case share one search.
TEST(QueryKeys, ASearchEntryKeepsKeyAndFlagAndNormalisesItsText) {
  // Blanks at both ends go, the three inside become one, and the provider and flag pass through
  // untouched.
  EXPECT_EQ(make_text_entry("weebcentral", "  One   PIECE\t", true),
            (SearchKey{"weebcentral", "one piece", true}));
  EXPECT_EQ(make_text_entry("md", " \t\n ", false), (SearchKey{"md", "", false}));
  // Unicode white space splits too, and lower-casing is the full mapping.
  EXPECT_EQ(make_text_entry("md", "\u3000\u00C9COLE\u00A0\u0130", false).query,
            "\u00E9cole i\u0307");
}

TEST(QueryKeys, EqualKeysAreOneQueryAndDifferentOnesHashApart) {
  const SearchKey adult{"mangadex", "x", true};
  const SearchKey safe{"mangadex", "x", false};
  EXPECT_NE(adult, safe);
  EXPECT_EQ(adult, (SearchKey{"mangadex", "x", true}));
  // Differing hashes are not a general promise of a 64-bit hash; this pins that the adult segment
  // takes part. The equality of hashes for equal keys, checked next, is what unordered containers
  // depend on.
  EXPECT_NE(QueryKeyHash{}(adult), QueryKeyHash{}(safe));
  EXPECT_EQ(QueryKeyHash{}(adult), QueryKeyHash{}(SearchKey{"mangadex", "x", true}));

  // A series' state and the series itself are two queries.
  EXPECT_NE(cache_key(SeriesStateKey{"md", "x"}), cache_key(SeriesKey{"md", "x"}));

  // The third element repeats the first, so the set keeps two. This exercises QueryKeyHash and
  // operator== together.
  std::unordered_set<SearchKey, QueryKeyHash> searches = {adult, safe, adult};
  EXPECT_EQ(searches.size(), 2U);
}

TEST(QueryKeys, HashKeepsSegmentsAndKindsApart) {
  // Taking a CacheKey by value lets the braced lists below convert to segment lists.
  const auto h = [](CacheKey key) { return cache_key_hash(key); };
  EXPECT_NE(h({std::string("ab"), std::string("c")}), h({std::string("a"), std::string("bc")}));
  EXPECT_NE(h({std::string("1")}), h({std::int64_t{1}}));
  // A text segment feeds its tag even when it has no characters, while a key without segments
  // feeds nothing.
  EXPECT_NE(h({std::string("")}), h({}));
  // The same four texts with the last two swapped: chapter and group must count by position.
  EXPECT_NE(cache_key_hash(cache_key(PagesKey{"a", "b", "c", ""})),
            cache_key_hash(cache_key(PagesKey{"a", "b", "", "c"})));
}

TEST(QueryKeys, DiagnosticTextsNameTheTypeAndFields) {
  EXPECT_EQ(debug_text(HistoryKey{}), "HistoryKey");
  EXPECT_EQ(debug_text(UnseenUpdatesKey{}), "UnseenUpdatesKey");
  EXPECT_EQ(debug_text(SeriesKey{"md", "x"}), R"(SeriesKey { source: "md", manga: "x" })");
  EXPECT_EQ(debug_text(PagesKey{"md", "x", "c", "g"}),
            R"(PagesKey { source: "md", manga: "x", chapter: "c", group: "g" })");
  // The query holds a real line break, while the raw string expects a backslash and an n, so the
  // text stays on one line.
  EXPECT_EQ(debug_text(SearchKey{"p", "a\nb", true}),
            R"(SearchKey { provider: "p", query: "a\nb", adult: true })");
}

}  // namespace
}  // namespace velpra::records

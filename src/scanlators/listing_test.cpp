/*
 * Checks the listing search without a network, from raw site entries to finished result pages.
 * Some tests feed payload entries to the record builders and the Ma matcher; others build small
 * records by hand and look at rank, order and paging. The hand-made records skip normalisation of
 * their search text, so those that are searched need lower-case, plain titles. Expected orders are
 * written out in full, so a change to any sort key shows up as a different list.
 */
#include "src/scanlators/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace velpra::scanlators {
namespace {

// The tests rely on the order of the known sites: index 0 is the Guya site used here, and index 2
// serves as the Ma site further down.
ScanlatorSite guya() { return known_scanlator_sites()[0]; }

ListingSearchRecord record(std::string title, std::int64_t updated = 0) {
  ListingSearchRecord r;
  r.manga.title = title;
  r.search_text = title;  // the tests give normalised titles
  r.last_updated = updated;
  return r;
}

// "Blue" is shorter than the key and "Harbor Blue" has its words the other way round; both end at
// 3. The mixed-case titles work because ranking normalises the title itself.
TEST(ScanlatorListing, RanksByHowTheTitleHoldsTheKey) {
  struct Case {
    std::string_view title;
    std::int32_t rank;
  };
  for (const Case& c : {Case{"Blue Harbor", 0}, Case{"Blue Harbor Extra", 1},
                        Case{"The Blue Harbor", 2}, Case{"Blue", 3}, Case{"Harbor Blue", 3}}) {
    EXPECT_EQ(rank_listing_entry("blue harbor", record(std::string(c.title))), c.rank) << c.title;
    // An empty key must give 0 whatever the title, or an empty search would not fall back to pure
    // update order.
    EXPECT_EQ(rank_listing_entry("", record(std::string(c.title))), 0) << c.title;
  }
}

// Of the five entries, "Up" and "Side" have unsafe slugs, which leaves three. The others cover a
// fractional time, one far beyond the integer range and one that is not a number.
TEST(ScanlatorListing, GuyaEntriesBecomeSearchRecords) {
  std::unordered_map<std::string, payloads::GuyaListing> listing{
      {"Blue Harbor",
       {.slug = "blue-harbor",
        .author = " K. Sato ",
        .artist = "  ",
        .description = "a &amp; b",
        .cover = "/media/c.png",
        .last_updated = 1700000000.9}},
      {"Up", {.slug = "..", .last_updated = 1}},
      {"Side", {.slug = "a/b"}},
      {"Far", {.slug = "far", .last_updated = 1e300}},
      {"Never", {.slug = "never", .last_updated = std::numeric_limits<double>::quiet_NaN()}},
  };
  auto records = guya_search_records(guya(), listing);
  ASSERT_EQ(records.size(), 3u);
  // The records come out of an unordered map, so they are sorted by id to give the indexes a
  // meaning: blue-harbor, far, never.
  std::ranges::sort(records, {}, [](const auto& r) { return r.manga.id.text; });
  const auto& blue = records[0];
  EXPECT_EQ(blue.manga.id.text, "blue-harbor");
  // The author's name joins the title in the search text, and normalising lowers its case and
  // takes out the full stop.
  EXPECT_EQ(blue.search_text, "blue harbor k sato");
  EXPECT_EQ(blue.last_updated, 1700000000);
  EXPECT_EQ(blue.manga.authors, std::vector<std::string>{"K. Sato"});
  // An artist of blanks only must give an empty list, not a list with an empty name.
  EXPECT_TRUE(blue.manga.artists.empty());
  EXPECT_EQ(blue.manga.description, "a & b");
  EXPECT_EQ(blue.manga.cover->href(), "https://guya.cubari.moe/media/c.png");
  EXPECT_EQ(blue.manga.attribution.original_url.href(),
            "https://guya.cubari.moe/read/manga/blue-harbor/");
  EXPECT_EQ(records[1].last_updated, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(records[2].last_updated, 0);
}

// "gla" is only part of a word and still matches. "Glass" fails for lack of "sea", and the third
// title holds both words but has an unsafe slug.
TEST(ScanlatorListing, MaMatchesNeedEveryWordAndASafeSlug) {
  const ScanlatorSite ma = known_scanlator_sites()[2];
  std::vector<payloads::MaListing> listing{{"sea-glass", "Sea Glass", std::nullopt},
                                           {"..", "Sea Glass Too", std::nullopt},
                                           {"glass", "Glass", std::nullopt}};
  const std::vector<std::string> wanted{"sea", "gla"};
  auto matches = ma_listing_matches(ma, wanted, listing);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].id.text, "sea-glass");
  EXPECT_EQ(matches[0].attribution.original_url.href(),
            "https://assortedscans.com/reader/sea-glass/");
  // With no wanted words only the slug check is left, so two of the three entries stay.
  EXPECT_EQ(ma_listing_matches(ma, {}, listing).size(), 2u);
}

// The 40 "sea" titles share rank 1 and have update times 0 to 39, so "sea 139" leads. "river" does
// not match "Sea", but it counts for the empty query: 41 records less an offset of 30 leave 11.
TEST(ScanlatorListing, SearchPagesThirtyAtATime) {
  std::vector<ListingSearchRecord> records;
  for (int i = 0; i < 40; ++i) records.push_back(record("sea " + std::to_string(100 + i), i));
  records.push_back(record("river"));
  auto first = search_scanlator_listing(records, "Sea", 0);
  EXPECT_EQ(first.items.size(), 30u);
  EXPECT_EQ(first.next_cursor, "30");
  EXPECT_EQ(first.items[0].title, "sea 139");  // same rank: newest first
  auto second = search_scanlator_listing(records, "Sea", 30);
  EXPECT_EQ(second.items.size(), 10u);
  EXPECT_FALSE(second.next_cursor);
  auto past = search_scanlator_listing(records, "Sea", 40);
  EXPECT_TRUE(past.items.empty());
  EXPECT_FALSE(past.next_cursor);
  EXPECT_EQ(search_scanlator_listing(records, "", 30).items.size(), 11u);
}

// Every entry ranks alike for an empty search: newest update first, entries without a time
// after those with one, equal times by title.
TEST(ScanlatorListing, AnEmptySearchListsTheNewestUpdatesFirst) {
  // The two records with time 5 are given with "z tie" before "c", so the title must decide
  // between them and not the input order.
  const std::vector<ListingSearchRecord> records{record("b old", 1), record("d none", 0),
                                                 record("z tie", 5), record("a new", 9),
                                                 record("c", 5)};
  std::vector<std::string> titles;
  // A query of blanks normalises to nothing and has to act like an empty one.
  for (const auto& manga : search_scanlator_listing(records, "  ", 0).items) {
    titles.push_back(manga.title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"a new", "c", "z tie", "b old", "d none"}));
}

// Rank outweighs time: "the blue harbor" is the newest at 9 but comes last with rank 2, while the
// exact title comes first with time 0. The two records at time 5 fall back to title order.
TEST(ScanlatorListing, SearchOrdersByRankThenUpdateThenTitle) {
  std::vector<ListingSearchRecord> records{record("the blue harbor", 9), record("blue harbor x", 1),
                                           record("blue harbor b", 5), record("blue harbor a", 5),
                                           record("blue harbor", 0)};
  // The doubled space, the capitals and the exclamation mark must all vanish, leaving the key
  // "blue harbor".
  auto page = search_scanlator_listing(records, "Blue  HARBOR!", 0);
  std::vector<std::string> titles;
  for (const auto& m : page.items) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"blue harbor", "blue harbor a", "blue harbor b",
                                              "blue harbor x", "the blue harbor"}));
}

// A token that is not a plain decimal number, a negative one included, starts again at the first
// page instead of failing.
TEST(ScanlatorListing, PageTokens) {
  EXPECT_EQ(listing_offset(std::nullopt), 0u);
  EXPECT_EQ(listing_offset("30"), 30u);
  EXPECT_EQ(listing_offset("x"), 0u);
  EXPECT_EQ(listing_offset("-30"), 0u);
}

}  // namespace
}  // namespace velpra::scanlators

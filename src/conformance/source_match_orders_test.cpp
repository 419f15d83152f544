// The orders of the sources' chapter lists, the scanlator listing search and pages, the duplicate
// finder's groups and the title keys' character pairs, checked against the functions that build
// those lists.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "src/mangadex/build.h"
#include "src/net/title_text.h"
#include "src/net/title_match.h"
#include "src/scanlators/listing.h"
#include "src/scanlators/series.h"

namespace velpra {
namespace {

// Takes the numbers as the text the chapters carry, so "-0" and "0" stay distinct in the
// comparison.
std::vector<std::string> numbers_of(const std::vector<records::Chapter>& chapters) {
  std::vector<std::string> out;
  for (const auto& c : chapters) out.push_back(c.number);
  return out;
}

TEST(SourceChapterOrders, ScanlatorChaptersByNumberThenIdBytes) {
  // The first case shows that "nan" and "inf" do read as numbers, with their sign: "-nan" comes
  // before "-inf" and "nan" after "inf". In the second, "-0" precedes "0" whatever their ids,
  // while "1" and "1.0" are one value and fall back to the ids, "c" before "y".
  struct Case {
    std::vector<std::pair<std::string, std::string>> chapters;  // (id, number)
    std::vector<std::string> expected_ids;
  } cases[] = {
      // Unreadable numbers count as the largest finite value: after numbers, before "inf",
      // among themselves by id bytes.
      {{{"x", "Extra"}, {"i", "inf"}, {"n", "nan"}, {"10", "10"}, {"9", "9"}, {"b", "Bonus"},
        {"m", "-inf"}, {"mn", "-nan"}},
       {"mn", "m", "9", "10", "b", "x", "i", "n"}},
      {{{"z", "0"}, {"a", "-0"}, {"y", "1"}, {"c", "1.0"}}, {"a", "z", "c", "y"}},
      {{{"20", "1"}, {"3", "1"}}, {"20", "3"}},  // ids as bytes: "20" before "3"
  };
  for (const auto& c : cases) {
    std::vector<records::Chapter> chapters;
    for (const auto& [id, number] : c.chapters) chapters.push_back({.id = {id}, .number = number});
    // The level for unreadable numbers is an argument, so the order of "Extra" and "Bonus" against
    // "inf" depends on the constant passed here.
    scanlators::sort_chapters_by_number(chapters, scanlators::kUnreadableChapterNumber);
    std::vector<std::string> ids;
    for (const auto& ch : chapters) ids.push_back(ch.id.text);
    EXPECT_EQ(ids, c.expected_ids);
  }
}

// All chapters get the same page count, so it cannot account for any difference in their order.
payloads::ChapterEntity feed_chapter(std::string id, std::optional<std::string> number) {
  payloads::ChapterEntity e;
  e.id = std::move(id);
  e.attributes.chapter = std::move(number);
  e.attributes.pages = 5;
  return e;
}

TEST(SourceChapterOrders, MangaDexUnreadableNumbersLevelWithInfinity) {
  // A blank around the number does not read either; the +inf level is ordered by id ("ch-7",
  // "id-i", "id-o").
  const std::vector<payloads::ChapterEntity> feed = {
      feed_chapter("id-n", "nan"),      feed_chapter("id-i", "inf"),
      feed_chapter("id-o", std::nullopt), feed_chapter("id-s", " 7"),
      feed_chapter("id-3", "3"),        feed_chapter("id-z", "0"),
      feed_chapter("id-mz", "-0"),      feed_chapter("id-mi", "-inf"),
      feed_chapter("id-mn", "-nan"),
  };
  // The feed is deliberately out of order, and the signed NaNs have to end up at its two ends,
  // beyond the infinities.
  const auto chapters = mangadex::chapters_from_feed(feed);
  // The numbers come back as the feed wrote them, with the blank in " 7" kept. The chapter without
  // a number appears as "Oneshot".
  EXPECT_EQ(numbers_of(chapters), (std::vector<std::string>{"-nan", "-inf", "-0", "0", "3",
                                                            " 7", "inf", "Oneshot", "nan"}));
}

// `extra_words` go into the search text but not into the title, which allows a record that matches
// the query without its title doing so. The words are normalised, so the query's case need not
// match.
scanlators::ListingSearchRecord listed(std::string title, std::int64_t updated,
                                       std::string extra_words = "") {
  scanlators::ListingSearchRecord out;
  out.manga.title = title;
  out.search_text = net::normalize_words(title + " " + extra_words);
  out.last_updated = updated;
  return out;
}

// Rank 0 is the whole title, 1 a title that begins with the query, 2 a title that holds it further
// on, and 3 a match outside the title. Rank outweighs the date: "Zed" is the newest match at 900
// and still comes last, while "one" at 0 comes first.
TEST(SourceListingOrder, RankThenNewestThenTitleBytes) {
  const std::vector<scanlators::ListingSearchRecord> records = {
      listed("Zed", 900, "one"),  // rank 3: only its other words hold the query
      listed("A One", 10),        // rank 2
      listed("One Day", 5),       // rank 1
      listed("One Piece", 50),    // rank 1, newer
      listed("one", 0),           // rank 0
      listed("Big One", 10),      // rank 2, as new as "A One": title bytes decide
      listed("Nothing", 1000),    // not a match
  };
  const auto page = scanlators::search_scanlator_listing(records, "One", 0);
  std::vector<std::string> titles;
  for (const auto& m : page.items) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"one", "One Piece", "One Day", "A One", "Big One",
                                              "Zed"}));
  // Six matches fit on one page, so there is no token for a next one.
  EXPECT_FALSE(page.next_cursor);
}

TEST(SourceListingOrder, PagesOfThirtyWithTheNextToken) {
  std::vector<scanlators::ListingSearchRecord> records;
  for (int i = 0; i < 40; ++i) records.push_back(listed("Title " + std::to_string(i), i));
  // The update time equals the title's number, so the newest, "Title 39", leads. The first page
  // covers 39 down to 10 and the second starts at "Title 9". The token is the next offset as text.
  // An offset at the end (40) or far past it (1000) gives an empty page without a token.
  struct Case {
    std::size_t offset;
    std::size_t count;
    std::optional<std::string> next;
    std::string first;
  } cases[] = {{0, 30, "30", "Title 39"}, {30, 10, std::nullopt, "Title 9"},
               {40, 0, std::nullopt, ""}, {1000, 0, std::nullopt, ""}};
  for (const auto& c : cases) {
    const auto page = scanlators::search_scanlator_listing(records, "title", c.offset);
    EXPECT_EQ(page.items.size(), c.count) << c.offset;
    EXPECT_EQ(page.next_cursor, c.next) << c.offset;
    // `front()` on an empty list is undefined, so the first title is compared just where there is
    // one.
    if (!page.items.empty()) { EXPECT_EQ(page.items.front().title, c.first); }
  }
}

TEST(SourcePageOrder, ScanlatorPagesByNumberStable) {
  const scanlators::ScanlatorSite site{"scans", "Scans", *url::parse("https://scans.example/"),
                                       scanlators::SiteApi::Ma};
  // "b1.png" and "b2.png" share number 2 and must keep the order they were given in. 4,294,967,295
  // is the largest 32-bit value; taken as a signed number it would be -1 and sort first instead of
  // last.
  const auto pages = scanlators::pages_from_ma(
      site, {{"c.png", 3}, {"a.png", 1}, {"b1.png", 2}, {"b2.png", 2}, {"z.png", 4'294'967'295u}});
  ASSERT_TRUE(pages);
  std::vector<std::string> paths;
  for (const auto& p : *pages) paths.push_back(std::string(p.url.pathname()));
  EXPECT_EQ(paths, (std::vector<std::string>{"/a.png", "/b1.png", "/b2.png", "/c.png", "/z.png"}));
}

TEST(DuplicateFinderOrder, GroupsByTheirLowestMember) {
  // Positions 1, 9, 12 are one title and 4, 7 another; the rest stand alone.
  std::vector<records::duplicates::Series> series;
  std::vector<records::SeriesRef> refs;
  for (std::size_t i = 0; i < 13; ++i) {
    // Unrelated words, so that no title here matches another by accident; the positions in the two
    // groups are overwritten below.
    static const char* kAlone[] = {"Alpha", "Bravo",   "Charlie", "Delta", "Echo",
                                   "Foxtrot", "Golf", "Hotel",   "India", "Juliett",
                                   "Kilo",   "Lima",  "Mike"};
    std::string title = kAlone[i];
    if (i == 1 || i == 9 || i == 12) title = "Kestrel Bay Lanterns";
    if (i == 4 || i == 7) title = "Harbour Of Quiet Tides";
    records::Manga manga;
    manga.title = title;
    series.push_back(net::series_match_key(manga));
    // `refs` runs parallel to `series`: entry i of both describes the same series, and the groups
    // refer to these positions.
    refs.emplace_back(records::SourceId{"source-" + std::to_string(i)},
                      records::MangaId{std::to_string(i)});
  }
  const auto groups = net::match_series(series, refs, {});
  // Positions compare as numbers, so 9 comes before 12, where their ids as text would put "12"
  // first. The group holding 1 leads the one holding 4, and series without a match form no group.
  EXPECT_EQ(groups, (std::vector<std::vector<std::size_t>>{{1, 9, 12}, {4, 7}}));
}

// Read left to right, "abab" gives ab, ba, ab; the key holds them sorted, with the second ab kept.
// A text of n characters has n - 1 pairs: three here, one for "ab" and none for "a".
TEST(TitleKeyOrder, CharacterPairsAscendingRepeatsKept) {
  const auto key = net::make_title("abab");
  ASSERT_TRUE(key);
  using Pairs = std::vector<std::pair<char32_t, char32_t>>;
  EXPECT_EQ(key->bigrams, (Pairs{{U'a', U'b'}, {U'a', U'b'}, {U'b', U'a'}}));
  // A single character still makes a key; it just has no pairs, so code using the pairs must cope
  // with an empty list.
  EXPECT_TRUE(net::make_title("a")->bigrams.empty());
  EXPECT_EQ(net::make_title("ab")->bigrams.size(), 1u);
}

}  // namespace
}  // namespace velpra

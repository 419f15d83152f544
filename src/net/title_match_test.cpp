#include "src/net/title_match.h"

#include <gtest/gtest.h>

namespace velpra::net {
namespace {

using Tokens = std::vector<std::string>;

records::Manga manga(std::string title, std::vector<std::string> authors = {},
                     std::vector<std::string> artists = {}) {
  records::Manga m;
  m.title = std::move(title);
  m.authors = std::move(authors);
  m.artists = std::move(artists);
  return m;
}

records::SeriesRef ref(std::string source, std::string id) {
  return {records::SourceId{std::move(source)}, records::MangaId{std::move(id)}};
}

TEST(TitleTokens, TrimsEditionsAndRewritesLongVowels) {
  struct Case {
    std::string_view title;
    Tokens tokens;
  };
  const Case cases[] = {
      {"The Blue Tower Vol. 3", {"blue", "tower"}},
      {"Blue Tower 2nd Season", {"blue", "tower"}},
      {"Season 2", {"season", "2"}},
      {"Blue Tower Colored", {"blue", "tower"}},
      {"Colored", {"colored"}},
      {"[Oneshot]", {"oneshot"}},
      {"Shoujo no Kyou", {"shojo", "no", "kyo"}},
      {"Koi wo Shiru", {"koi", "o", "shiru"}},
      {"Hana ha Saku (Official) 【Digital】 Part 2", {"hana", "wa", "saku"}},
      {"Kooo Uuu", {"koo", "uu"}},
      {"Ōkami & Co.", {"okami", "and", "co"}},
      {"!!", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(title_tokens(c.title), c.tokens) << c.title;
}

TEST(MakeTitle, JoinsTokensAndKeepsRepeatedPairs) {
  EXPECT_FALSE(make_title("?!"));
  auto two = make_title("Ab");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->bigrams.size(), 1u);
  auto key = make_title("Baba Ba");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->joined, "bababa");
  using P = std::pair<char32_t, char32_t>;
  EXPECT_EQ(key->bigrams,
            (std::vector<P>{{'a', 'b'}, {'a', 'b'}, {'b', 'a'}, {'b', 'a'}, {'b', 'a'}}));
}

TEST(ScoreTitleMatch, MalIdsDecideAloneAndStrangersLoseAFifth) {
  auto hero = build_title_matcher(manga("Blue Tower", {"Aoi Sato"}), std::nullopt);
  struct Case {
    const char* what;
    records::Manga other;
    std::optional<std::uint64_t> mal_a, mal_b;
    float score;
  };
  const Case cases[] = {
      {"same title, same author", manga("The Blue Tower", {"Sato Aoi"}), {}, {}, 1.0f},
      {"same title, no author", manga("Blue Tower"), {}, {}, 1.0f},
      {"same title, other author", manga("Blue Tower", {"Kenji Mori"}), {}, {}, 0.8f},
      {"other title, same MAL id", manga("Something Else"), 7, 7, 1.0f},
      {"same title, other MAL id", manga("Blue Tower", {"Aoi Sato"}), 7, 8, 0.0f},
      {"one MAL id only", manga("Blue Tower"), 7, {}, 1.0f},
      {"no letters", manga("!!!"), {}, {}, 0.0f},
  };
  for (const auto& c : cases) {
    auto a = build_title_matcher(manga("Blue Tower", {"Aoi Sato"}), c.mal_a);
    auto b = build_title_matcher(c.other, c.mal_b);
    EXPECT_FLOAT_EQ(score_title_match(a, b), c.score) << c.what;
  }
  float near = score_title_match(hero, build_title_matcher(manga("Blue Towers"), std::nullopt));
  EXPECT_GT(near, 0.6f);
  EXPECT_LT(near, 1.0f);
}

TEST(CreatorWords, NormalisedWordsOfTwoOrMoreCharacters) {
  EXPECT_EQ(creator_words(manga("x", {"Jōji K. Mori", "MORI"}, {"Æ Lee"})),
            (std::set<std::string>{"ae", "joji", "lee", "mori"}));
}

TEST(SeriesSimilarity, MalIdKindAndTitleBlend) {
  auto a = series_match_profile(manga("Blue Tower"), 5);
  auto b = series_match_profile(manga("Red Sea"), 5);
  auto s = series_similarity(a, b);
  EXPECT_EQ(s.kind, MatchKind::MalId);
  EXPECT_FLOAT_EQ(s.score, 1.0f);
  // "abcd" against "abce": pairs ab, bc shared of 3 each; words share none.
  auto t = series_similarity(series_match_profile(manga("abcd"), {}),
                             series_match_profile(manga("abce"), {}));
  EXPECT_EQ(t.kind, MatchKind::Title);
  EXPECT_FLOAT_EQ(t.score, 0.7f * (4.0f / 6.0f));
  // A repeated word counts once: "mon mon sun" and "mon star" share one of three words; of
  // their 8 and 6 pairs they share mo, on and ns.
  auto u = series_similarity(series_match_profile(manga("Mon Mon Sun"), {}),
                             series_match_profile(manga("Mon Star"), {}));
  EXPECT_FLOAT_EQ(u.score, 0.7f * (6.0f / 14.0f) + 0.3f * (1.0f / 3.0f));
}

TEST(MatchSeries, GroupsLookAlikesButRespectsSourcesLinksAndDismissals) {
  using records::SeriesRef;
  const std::vector<std::pair<SeriesRef, records::Manga>> library = {
      {ref("mangadex", "a"), manga("Blue Tower")},                // 0
      {ref("guya", "b"), manga("The Blue Tower")},                // 1
      {ref("mangadex", "c"), manga("Night Walk")},                // 2
      {ref("cubari-manifest", "d"), manga("Blue Tower Vol. 2")},  // 3: dismissed with 0
      {ref("mangadex", "e"), manga("Night Walk")},                // 4: same source as 2
      {ref("danke", "f"), manga("Night Walk Colored")},           // 5
      {ref("guya", "g"), manga("Green Field")},                   // 6: same MAL id as 7
      {ref("assortedscans", "h"), manga("Midori no Hara")},       // 7
      {ref("danke", "i"), manga("Red Moon")},                     // 8: linked with 9
      {ref("assortedscans", "j"), manga("Red Moon")},             // 9
  };
  std::vector<Series> series;
  std::vector<SeriesRef> refs;
  for (const auto& [ref, m] : library) {
    refs.push_back(ref);
    std::optional<std::uint64_t> mal;
    if (ref.second.text == "g" || ref.second.text == "h") mal = 99;
    series.push_back(series_match_profile(m, mal));
  }
  DuplicateFacts facts;
  facts.dismissed.insert({refs[3], refs[0]});
  facts.titles[refs[8]] = 4;
  facts.titles[refs[9]] = 4;
  using Groups = std::vector<std::vector<std::size_t>>;
  EXPECT_EQ(match_series(series, refs, facts), (Groups{{0, 1}, {2, 5}, {6, 7}}));
  facts.dismissed.clear();
  facts.titles.clear();
  EXPECT_EQ(match_series(series, refs, facts), (Groups{{0, 1, 3}, {2, 5}, {6, 7}, {8, 9}}));
}

}  // namespace
// A word shared by most of a large library still proposes its pairs: a copy that shares nothing
// but such words with the library meets every title, and the first one in position order that
// scores 0.85 or more takes it.
TEST(MatchSeries, WordsMostOfALargeLibrarySharesStillProposePairs) {
  using records::SeriesRef;
  std::vector<Series> series;
  std::vector<SeriesRef> refs;
  // A word of its own per title: "qzaa", "qzab", ...
  const auto own_word = [](int i) {
    return std::string("qz") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26);
  };
  for (int i = 0; i < 600; ++i) {
    refs.push_back(ref("mangadex", "m" + std::to_string(i)));
    series.push_back(series_match_profile(manga("The Chronicles of the Long Road " + own_word(i)),
                                          std::nullopt));
  }
  refs.push_back(ref("guya", "copy"));
  series.push_back(series_match_profile(manga("Chronicles of the Long Road"), std::nullopt));
  EXPECT_EQ(match_series(series, refs, DuplicateFacts{}),
            (std::vector<std::vector<std::size_t>>{{0, 600}}));
}

}  // namespace velpra::net

namespace velpra::net {
namespace {

// Hundreds of series with one title spread over three sources: each pair of a joined title is a
// candidate, and every source takes part in a group once. Positions 0, 1, 2 are the first
// copies on three sources, so they form the first group, and so on; a dismissed pair and a link
// each keep their two apart while the rest still group.
TEST(MatchSeries, ManyCopiesOfOneTitleGroupOncePerSourceInOrder) {
  using records::SeriesRef;
  constexpr const char* kSources[] = {"mangadex", "guya", "danke"};
  std::vector<Series> series;
  std::vector<SeriesRef> refs;
  for (int i = 0; i < 600; ++i) {
    refs.push_back(ref(kSources[i % 3], "m" + std::to_string(i)));
    series.push_back(series_match_profile(manga("Blue Tower, volume " + std::to_string(i)), {}));
  }
  std::vector<std::vector<std::size_t>> expected;
  for (std::size_t g = 0; g < 200; ++g) expected.push_back({3 * g, 3 * g + 1, 3 * g + 2});
  EXPECT_EQ(match_series(series, refs, DuplicateFacts{}), expected);

  DuplicateFacts facts;
  facts.dismissed.insert({refs[1], refs[0]});
  facts.titles[refs[3]] = 7;
  facts.titles[refs[5]] = 7;
  const auto groups = match_series(series, refs, facts);
  ASSERT_GE(groups.size(), 2u);
  // 0 meets 2 first, then 4 (1 is dismissed with it); 3 and 5 are linked, so 3 takes 7 and 8.
  EXPECT_EQ(groups[0], (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(groups[1], (std::vector<std::size_t>{1, 3, 8}));
}

}  // namespace
}  // namespace velpra::net

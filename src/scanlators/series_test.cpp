/*
 * Checks how series data from the two site APIs becomes a records::ParsedManifest, and how page
 * lists become ordered addresses. Each conversion takes its site from known_scanlator_sites() by
 * position, 0 for the Guya site and 2 for the Ma site, so that order matters here. The expected
 * values pin down the chapter order, the naming of groups and the building of page addresses.
 */
#include "src/scanlators/series.h"

#include <gtest/gtest.h>

namespace velpra::scanlators {
namespace {

// Flattens the chapters to one text each, in manifest order, so that a single comparison checks
// both order and content: ids when the flag is true, numbers otherwise.
std::vector<std::string> field(const records::ParsedManifest& m, bool ids) {
  std::vector<std::string> out;
  for (const auto& c : m.chapters) out.push_back(ids ? c.id.text : c.number);
  return out;
}

TEST(ScanlatorSeries, MaChaptersGetIdsAndNumbersInOrder) {
  const ScanlatorSite site = known_scanlator_sites()[2];
  // Chapters 7 and 10 share number 12, and 10 comes out first because ids compare as text ("1"
  // before "7"). Whole numbers lose their fraction ("12"), and a chapter without groups is filed
  // under the site's display name.
  payloads::MaSeries series{.slug = "sea", .title = "Sea", .authors = {"A"}};
  std::vector<payloads::MaChapter> chapters{
      {.id = 9, .number = 12.5, .groups = {"G"}},
      {.id = 7, .number = 12, .volume = json::Value(2)},
      {.id = 8, .number = 1e300},
      {.id = 10, .number = 12},
  };
  auto m = series_from_ma(site, series, chapters);
  EXPECT_EQ(field(m, true), (std::vector<std::string>{"10", "7", "9", "8"}));
  EXPECT_EQ(field(m, false)[1], "12");
  EXPECT_EQ(field(m, false)[2], "12.5");
  EXPECT_EQ(m.chapters[1].volume, "2");
  EXPECT_EQ(m.chapters[2].groups.at("G"),
            records::GroupPages(records::GroupPages::AdapterPath("9")));
  EXPECT_EQ(m.chapters[1].groups.at("Assorted Scans"),
            records::GroupPages(records::GroupPages::AdapterPath("7")));
  EXPECT_EQ(m.manga.authors, std::vector<std::string>{"A"});
}

TEST(ScanlatorSeries, UnreadableNumbersGoLastThenIdBreaksTies) {
  std::vector<records::Chapter> chapters;
  // As numbers -0 equals 0, so the ids place "e" before "f". Neither "x" nor "inf" counts as a
  // usable number, so those three follow "2", ordered by id.
  for (auto [id, number] : {std::pair{"b", "x"}, std::pair{"a", "x"}, std::pair{"c", "2"},
                            std::pair{"d", "inf"}, std::pair{"e", "-0"}, std::pair{"f", "0"}}) {
    chapters.push_back(records::Chapter{.id = {id}, .number = number});
  }
  sort_chapters_by_number(chapters, kUnreadableChapterNumber);
  std::vector<std::string> ids;
  for (const auto& c : chapters) ids.push_back(c.id.text);
  EXPECT_EQ(ids, (std::vector<std::string>{"e", "f", "c", "a", "b", "d"}));
}

TEST(ScanlatorSeries, GuyaChaptersCarryTheirPageAddresses) {
  const ScanlatorSite site = known_scanlator_sites()[0];
  payloads::GuyaSeries series{.title = "K", .groups = {{"1", "Group One"}}};
  // As text "10" would precede "9.5"; the expected order shows a numeric comparison. The fraction
  // of the release date is dropped, "../x.jpg" yields no page, and group "2", which has no entry
  // in the series' groups, keeps its key as name.
  series.chapters["10"] = {
      .folder = "f10",
      .groups = {{"1", {"01.png?token=1", "../x.jpg", "02.png"}}, {"2", {"a.png"}}},
      .release_date = {{"1", 1700000000.5}, {"2", 1600000000}}};
  series.chapters["9.5"] = {.title = "Extra", .folder = "f9"};
  auto m = series_from_guya(site, "kaguya", series);
  ASSERT_EQ(field(m, true), (std::vector<std::string>{"9.5", "10"}));
  EXPECT_EQ(field(m, false), (std::vector<std::string>{"9.5", "10"}));
  const auto& ten = m.chapters[1];
  EXPECT_EQ(ten.published_at_unix, 1700000000);
  const auto& pages = std::get<records::GroupPages::Direct>(ten.groups.at("Group One"));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].url.href(),
            "https://guya.cubari.moe/media/manga/kaguya/chapters/f10/1/01.png?token=1");
  EXPECT_EQ(pages[1].url.href(),
            "https://guya.cubari.moe/media/manga/kaguya/chapters/f10/1/02.png");
  EXPECT_TRUE(ten.groups.contains("2"));
}

TEST(ScanlatorSeries, MaPagesSortByNumber) {
  const ScanlatorSite site = known_scanlator_sites()[2];
  // Relative paths resolve against the site's root, while a full address on another host is kept.
  auto pages =
      pages_from_ma(site, {{"/m/3.png", 3}, {"https://cdn.example/1.png", 1}, {"2.png", 2}});
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ((*pages)[0].url.href(), "https://cdn.example/1.png");
  EXPECT_EQ((*pages)[1].url.href(), "https://assortedscans.com/2.png");
  EXPECT_EQ((*pages)[2].url.href(), "https://assortedscans.com/m/3.png");
  // One address that cannot be parsed fails the whole list instead of being skipped.
  EXPECT_FALSE(pages_from_ma(site, {{"https://[bad", 1}}));
}

}  // namespace
}  // namespace velpra::scanlators

/*
 * Checks slug validation, text trimming, the manga record and link reading against the real site
 * list. The record test and the link test use opposite directions of the same path layout, so a
 * layout change shows up in both.
 */
#include "src/scanlators/site.h"

#include <gtest/gtest.h>

namespace velpra::scanlators {
namespace {

TEST(ScanlatorSite, SafeSlugs) {
  // "..a" passes because only the exact texts "." and ".." are refused, not a leading dot.
  for (std::string_view ok : {"a", "Kaguya-Wants_To.Be", "..a"})
    EXPECT_TRUE(is_safe_slug(ok)) << ok;
  // 200 and 201 characters mark both sides of the length limit.
  EXPECT_TRUE(is_safe_slug(std::string(200, 'a')));
  for (std::string_view bad : {"", ".", "..", "a/b", "a b", "é", "a%2F"}) {
    EXPECT_FALSE(is_safe_slug(bad)) << bad;
  }
  EXPECT_FALSE(is_safe_slug(std::string(201, 'a')));
}

TEST(ScanlatorSite, TrimmedTextList) {
  EXPECT_EQ(trimmed_text_list(std::string(" K. Sato\t")), std::vector<std::string>{"K. Sato"});
  EXPECT_TRUE(trimmed_text_list(std::string(" \n")).empty());
  EXPECT_TRUE(trimmed_text_list(std::nullopt).empty());
}

TEST(ScanlatorSite, SeriesRecordDecodesTitleAndKeepsOnlyHttpsCovers) {
  const auto sites = known_scanlator_sites();
  // This is a reference into the local vector, which therefore has to stay alive through the test.
  const ScanlatorSite& danke = sites[1];
  auto m = scanlator_reader_url(danke, "yuri", "Tom &amp; Jerry&#39;s", "d", {"a"}, {"b"},
                                std::string(" /media/c.png "));
  EXPECT_EQ(m.id.text, "yuri");
  EXPECT_EQ(m.title, "Tom & Jerry's");
  EXPECT_EQ(m.cover->href(), "https://danke.moe/media/c.png");
  EXPECT_EQ(m.attribution.source.text, "danke");
  EXPECT_EQ(m.attribution.source_name, "Danke fürs Lesen");
  EXPECT_EQ(m.attribution.original_url.href(), "https://danke.moe/read/manga/yuri/");
  // A full http address survives resolution with its scheme unchanged, so the record ends up
  // without a cover.
  EXPECT_FALSE(scanlator_reader_url(danke, "y", "t", "", {}, {}, "http://x.example/c.png").cover);
  EXPECT_FALSE(scanlator_reader_url(danke, "y", "t", "", {}, {}, std::nullopt).cover);
}

TEST(ScanlatorSite, LinksOfTheKnownSites) {
  const auto sites = known_scanlator_sites();
  struct Case {
    std::string_view link;
    std::optional<ScanlatorLink> read;
  };
  for (const Case& c : {
           Case{"https://guya.cubari.moe/read/manga/Kaguya/", ScanlatorLink{"guya", "Kaguya", {}}},
           Case{"https://www.danke.moe/read/manga/yuri/12.5/3/",
                ScanlatorLink{"danke", "yuri", "12.5"}},
           Case{"https://assortedscans.com/reader/sea/1/7/",
                ScanlatorLink{"assortedscans", "sea", {}}},
           Case{"https://danke.moe/read/manga/../", std::nullopt},
           Case{"https://danke.moe/about/", std::nullopt},
           Case{"https://example.com/read/manga/yuri/", std::nullopt},
       }) {
    EXPECT_EQ(read_scanlator_link(*url::parse(c.link), sites), c.read) << c.link;
  }
}

}  // namespace
}  // namespace velpra::scanlators

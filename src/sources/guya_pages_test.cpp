/*
 * Checks the addresses built from page names, which names and groups are refused, and how far one
 * call moves the span. Most cases go through hrefs, which fixes the root, slug and folder so that
 * just the group and the files vary.
 */
#include "src/sources/guya_pages.h"

#include <gtest/gtest.h>

namespace velpra::sources {
namespace {

std::vector<std::string> hrefs(std::string_view group, std::vector<std::string> files) {
  const auto root = url::parse("https://guya.example/");
  std::vector<std::string> out;
  for (const auto& u : page_image_urls(*root, {"kaguya", "0001", group}, files)) {
    out.emplace_back(u.href());
  }
  return out;
}

TEST(GuyaPages, BuildsEachPageAddressWithItsQuery) {
  EXPECT_EQ(hrefs("grp1", {"001.jpg?token=1", "002.png"}),
            (std::vector<std::string>{
                "https://guya.example/media/manga/kaguya/chapters/0001/grp1/001.jpg?token=1",
                "https://guya.example/media/manga/kaguya/chapters/0001/grp1/002.png"}));
}

TEST(GuyaPages, SkipsFilesThatCouldLeaveTheChapterFolder) {
  // "ok.jpg" comes seventh of eight, so its address also shows that a refused name does not end
  // the run.
  EXPECT_EQ(hrefs("g", {"../x.jpg", "..", "", "?q=1", "a/b.jpg", "a\\b.jpg", "ok.jpg", "."}),
            (std::vector<std::string>{
                "https://guya.example/media/manga/kaguya/chapters/0001/g/ok.jpg"}));
}

TEST(GuyaPages, AnUnfitGroupIdSkipsEveryPage) {
  // The "-" alone refuses the group, although both file names are good.
  EXPECT_TRUE(hrefs("g-1", {"001.jpg", "002.jpg"}).empty());
  EXPECT_TRUE(hrefs("..", {"001.jpg"}).empty());
}

TEST(GuyaPages, NextStopsAfterTheFirstAddress) {
  const auto root = url::parse("https://guya.example/");
  const std::vector<std::string> files = {"..", "1.jpg", "2.jpg"};
  std::span<const std::string> rest = files;
  const auto first = next_page_image_url(*root, {"s", "c", "g"}, rest);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->href(), "https://guya.example/media/manga/s/chapters/c/g/1.jpg");
  // ".." is skipped and "1.jpg" taken, which leaves "2.jpg" for the next call.
  EXPECT_EQ(rest.size(), 1U);
}

}  // namespace
}  // namespace velpra::sources

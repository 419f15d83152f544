/*
 * Checks the page kinds' paths in both directions and the exchange of a link's own parameters.
 */
#include "app/routes/route_path.h"

#include <gtest/gtest.h>

namespace velpra::ui {
namespace {

TEST(RoutePath, WritesEachKindsPath) {
  // Starting with text shows that the path is appended: Home leaves "x" alone, and Bookmarks
  // continues it.
  std::string out = "x";
  write_route_path(PageRoute::Home, out);
  EXPECT_EQ(out, "x");
  write_route_path(PageRoute::Bookmarks, out);
  EXPECT_EQ(out, "x/bookmarks");
  out.clear();
  write_route_path(PageRoute::Series, out);
  EXPECT_EQ(out, "/series");
}

TEST(RoutePath, ReadsSegmentsBackIntoKinds) {
  // In the rows without a kind, two segments fail whatever the word, and "" and "home" do not
  // reach Home, which only a count of zero gives.
  struct Case {
    std::size_t count;
    std::optional<std::string_view> segment;
    std::optional<PageRoute> kind;
  } cases[] = {
      {0, std::nullopt, PageRoute::Home},
      {1, "library", PageRoute::Library},
      {1, "stats", PageRoute::Stats},
      {1, "series", PageRoute::Series},
      {2, "library", std::nullopt},
      {1, "Library", std::nullopt},
      {1, "", std::nullopt},
      {1, "home", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_route_segments(c.count, c.segment), c.kind);
}

TEST(RoutePath, OwnParamsReplaceTheLinksPairsOfTheSameKeys) {
  std::vector<QueryParam> link = {
      {"source", "old"}, {"tab", "chapters"}, {"manga", "m0"}, {"x", "1"}};
  const std::vector<QueryParam> own = {{"source", "mangadex"}, {"manga", "abc"}};
  // The old "source" and "manga" pairs go, "tab" and "x" keep their order in front, and the new
  // pairs come last.
  write_route_params(PageRoute::Series, own, link);
  EXPECT_EQ(link, (std::vector<QueryParam>{
                      {"tab", "chapters"}, {"x", "1"}, {"source", "mangadex"}, {"manga", "abc"}}));

  std::vector<QueryParam> untouched = {{"q", "a"}};
  // Library owns no names, so `own` is not appended either.
  write_route_params(PageRoute::Library, own, untouched);
  EXPECT_EQ(untouched, (std::vector<QueryParam>{{"q", "a"}}));
}

}  // namespace
}  // namespace velpra::ui

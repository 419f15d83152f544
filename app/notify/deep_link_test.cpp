/*
 * Pins which links yield a route, and that building a link and parsing it undo each other. The
 * expected routes come from the same route builders the parser calls, so the tests check which
 * values get through and not how a route is spelled.
 */
#include "app/notify/deep_link.h"

#include <gtest/gtest.h>

#include "app/routes/route_query.h"

namespace velpra::ui::notify {
namespace {

using vorl::router::Location;

TEST(DeepLink, ReadsOnlyTheAppHostsThreeExactPathsWithBoundedValues) {
  // The last accepted length and the first refused one, on either side of `kDeepLinkValueLimit`.
  const std::string longest(512, 'v');
  const std::string too_long(513, 'v');
  struct Case {
    std::string link;
    std::optional<Location> route;
  };
  // Near misses sit beside links that work: upper case is accepted in the scheme but not in the
  // host, and a trailing slash makes a different path. Of two `chapter` pairs the first, `c`,
  // counts, and `page=4` leaves the route without a page.
  const Case cases[] = {
      {"velpra://app/updates", Location{.path = "/updates"}},
      {"VELPRA://app/updates", Location{.path = "/updates"}},
      {"velpra://app/updates?x=1", Location{.path = "/updates"}},
      {"velpra://APP/updates", std::nullopt},
      {"velpra://app/updates/", std::nullopt},
      {"velpra://other/updates", std::nullopt},
      {"velpra:app/updates", std::nullopt},
      {"https://app/updates", std::nullopt},
      {"not a link", std::nullopt},
      {"velpra://app/series?source=s&manga=m", series_route_path("s", "m")},
      {"velpra://app/series?source=s", std::nullopt},
      {"velpra://app/series?source=s&manga=", std::nullopt},
      {"velpra://app/series?source=s&manga=" + longest, series_route_path("s", longest)},
      {"velpra://app/series?source=s&manga=" + too_long, std::nullopt},
      {"velpra://app/read?source=mangadex&manga=m&chapter=c&chapter=x",
       reader_route_path("mangadex", "m", "c", std::nullopt)},
      {"velpra://app/read?source=mangadex&manga=m", std::nullopt},
      {"velpra://app/read?source=mangadex&manga=m&chapter=c&page=4",
       reader_route_path("mangadex", "m", "c", std::nullopt)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_app_deep_link(c.link), c.route) << c.link;
}

TEST(DeepLink, ValuesComeBackAsTheyWentIn) {
  const std::pair<std::string, std::string> exact[] = {
      {"source", "mangadex"}, {"manga", "a1b2"}, {"chapter", "c3d4"}};
  // Comparing the whole text catches a change in pair order that parsing would still accept.
  EXPECT_EQ(app_link("/read", exact), "velpra://app/read?source=mangadex&manga=a1b2&chapter=c3d4");
  EXPECT_EQ(app_link("/updates"), "velpra://app/updates");

  // These values break if escaping is skipped: a bare `&` would end `manga` at `a b`, and a bare
  // `+` would come back as a space.
  const std::pair<std::string, std::string> odd[] = {
      {"source", "cubari-proxy:imgur"}, {"manga", "a b&c=d+e"}, {"chapter", "Ünïcode 第1話/%"}};
  const auto link = app_link("/read", odd);
  EXPECT_EQ(parse_app_deep_link(link),
            reader_route_path("cubari-proxy:imgur", "a b&c=d+e", "Ünïcode 第1話/%", std::nullopt))
      << link;
}

}  // namespace
}  // namespace velpra::ui::notify

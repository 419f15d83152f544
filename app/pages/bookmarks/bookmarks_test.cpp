#include "app/pages/bookmarks/bookmarks.h"

#include <gtest/gtest.h>

#include "app/pages/stats/stats.h"
#include "app/pages/testing/page_fixture.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"

namespace velpra::ui::pages::bookmarks {
namespace {

TEST(BookmarksRoute, ThePageObservesTheBookmarksEntryBesideTheStatisticsOne) {
  testing::PageFixture f;
  const RouteContext route{f.router_at("/bookmarks"), {}};
  const auto stats = f.build(stats::stats_route_handler, route);
  const auto page = f.show(bookmarks_route_handler, route);
  EXPECT_EQ(page.type_name(), "velpra::ui::pages::bookmarks::Bookmarks");
  EXPECT_EQ(f.heading(), "Bookmarks");
  f.t.run_until_parked();
  f.t.update([](fw::App& app) {
    auto& client = *vorl::query::query_client(app);
    auto bookmarks = vorl::query::find_entry<data::BookmarksKey, std::vector<records::BookmarkItem>,
                                             std::string>(client, data::BookmarksKey{});
    auto statistics =
        vorl::query::find_entry<data::StatsKey, records::Stats, std::string>(client, {});
    ASSERT_TRUE(bookmarks && statistics);
    EXPECT_EQ(bookmarks->enabled_observers(), 1u);
    EXPECT_EQ(statistics->enabled_observers(), 1u);
    ASSERT_TRUE(bookmarks->data_untracked(app));
    EXPECT_TRUE(bookmarks->data_untracked(app)->empty());
  });
}

}  // namespace
}  // namespace velpra::ui::pages::bookmarks

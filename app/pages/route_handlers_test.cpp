// Every page handler of this folder as the route table calls it: the page's view type, and the
// page drawn in a window under its title.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/data/queries.h"
#include "app/pages/downloads/downloads.h"
#include "app/pages/explore/explore.h"
#include "app/pages/history/history.h"
#include "app/pages/library/library.h"
#include "app/pages/series/series.h"
#include "app/pages/settings/settings.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/pages/updates/updates.h"
#include "app/start/services.h"
#include "framework/accessibility/accessibility.h"
#include "framework/window/testing/test_window.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::pages {
namespace {

using PageFixture = ui::testing::RoutedPageFixture;

// What is left to check once the page is gone. The strings are owned copies, because the view and
// the window they come from end with draw_page_handler.
struct DrawnPage {
  std::string type_name;
  std::vector<std::string> headings;
};

// Runs a handler the way a window would, then collects the level-1 headings in tree order.
DrawnPage draw_page_handler(PageFixture& f, const RouteHandler& handler,
                            const RouteContext& route) {
  // Declared ahead of the window, whose root callback refers to it: locals are destroyed in
  // reverse order, so the window goes first.
  std::optional<fw::AnyView> view;
  fw::testing::TestWindow window(f.t, {800, 600}, [&](fw::Window& w, fw::App& app) {
    // The handler runs on the first build and later frames reuse its view. Calling it again would
    // swap in a new page without the state the first had gathered.
    if (!view) view = handler(route, w, app);
    return fw::AnyView(*view).into_element();
  });
  // The order matters: work left pending by the first frame gets its chance to finish, and the
  // draw after it brings the tree read below up to date.
  f.settle();
  window.draw();
  DrawnPage drawn{std::string(view->type_name()), {}};
  for (const auto& node : window.window().accessibility_tree().nodes) {
    // The page's title is its one level-1 heading; its sections head their own parts.
    if (node.role == fw::accessibility::Role::Heading && node.properties.level == 1) {
      drawn.headings.push_back(node.name);
    }
  }
  return drawn;
}

TEST(PageRouteHandlers, EachPageIsItsOwnViewDrawnUnderItsTitle) {
  // The type name tells pages apart even if two handlers drew the same title; the title shows that
  // the view really draws.
  struct Case {
    RouteHandler handler;
    std::string_view type_name;
    std::string_view title;
  };
  const Case cases[] = {
      {explore::explore_route_handler, "velpra::ui::pages::explore::Explore", "Explore"},
      {history::history_route_handler, "velpra::ui::pages::history::History", "History"},
      {library::library_route_handler, "velpra::ui::pages::library::Library", "Library"},
      {updates::updates_route_handler, "velpra::ui::pages::updates::Updates", "Updates"},
      {downloads::downloads_route_handler, "velpra::ui::pages::downloads::Downloads", "Downloads"},
      {settings::settings_route_handler, "velpra::ui::pages::settings::Settings", "Settings"},
  };
  for (const auto& c : cases) {
    // A fixture per case keeps one page's app and database state from reaching the next.
    PageFixture f;
    const DrawnPage drawn = draw_page_handler(f, c.handler, f.route());
    EXPECT_EQ(drawn.type_name, c.type_name);
    // The title heads the page; the page's own sections may add headings below it.
    ASSERT_FALSE(drawn.headings.empty()) << c.title;
    EXPECT_EQ(drawn.headings.front(), c.title);
  }
}

// This handler depends on the route's loaded data, so the test stores a series, puts its query in
// the match and expects the stored title as the heading.
TEST(PageRouteHandlers, TheSeriesPageFollowsTheSeriesItsRouteLoaded) {
  PageFixture f;
  auto saved = storage::testing::manifest("mangadex", "m1", {{"c1", "1"}});
  saved.manga.title = "Blue Period";
  // Saved before the query is created, so that the load finds the series; an ASSERT, since the
  // rest means nothing if the write fails.
  ASSERT_TRUE(storage::save_series_manifest(*f.db, saved, 100));
  RouteContext route = f.route();
  route.match.data = f.t.update([&](fw::App& app) {
    return std::make_shared<series::LoadedSeries>(
        data::series_details_query("mangadex", "m1", start::app_services(app), false, app), app);
  });
  const DrawnPage drawn = draw_page_handler(f, series::series_route_handler, route);
  EXPECT_EQ(drawn.type_name, "velpra::ui::pages::series::SeriesPage");
  // Comparing the whole vector also requires that the page has exactly one level-1 heading.
  EXPECT_EQ(drawn.headings, (std::vector<std::string>{"Blue Period"}));
}

// The route's match carries no load here, and the handler must stop the process with a message
// naming the route and the expected types. The fixture is built inside the statement, so it lives
// in the child process that dies.
TEST(PageRouteHandlersDeathTest, ASeriesRouteWithoutItsLoadStopsNamingIt) {
  EXPECT_DEATH(
      {
        PageFixture f;
        draw_page_handler(f, series::series_route_handler, f.route());
      },
      "route series has no query of key velpra::ui::data::SeriesKey giving "
      "velpra::ui::data::Series");
}

}  // namespace
}  // namespace velpra::ui::pages

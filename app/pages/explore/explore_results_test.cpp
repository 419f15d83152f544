// The explore page with answers: the sources on a loopback HTTPS server, MangaDex answering nine
// series and the other sources nothing. The Tab order through the page, and the MangaDex
// row with its chunks against the committed pictures tests/data/render/explore-row-{light,dark}.png
// (VELPRA_UPDATE_RENDER_REFERENCES writes them instead; check them by eye then).

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include "app/assets/icons.h"
#include "app/pages/explore/explore.h"
#include "app/pages/testing/loopback_sources.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/pages/testing/themed_frame.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/window_host.h"
#include "src/net/testing/https_test_server.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/roving.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::explore {
namespace {

using net::testing::HttpsTestServer;
using net::testing::TestAnswer;

// Until MangaDex's cards show and no row searches any more: the server answers on its own
// threads, while retries and the clients' request spacing wait on the virtual clock. The answers
// come on real time, which a loaded machine (the whole suite in parallel) stretches well past the
// usual wait. The clock is moved in short slices of real time, not only when an answer is posted:
// a search waiting on a timer alone posts nothing.
::testing::AssertionResult rows_settled(fw::TestApp& t, fw::Window& window,
                                       const std::function<void()>& draw) {
  const auto settled = [&] {
    t.advance_clock(std::chrono::milliseconds(250));
    draw();
    const auto tree = window.accessibility_tree();
    const bool card =
        std::ranges::any_of(tree.nodes, [](const auto& n) { return n.name == "Harbour Lights 9"; });
    return card && std::ranges::find(tree.texts, "Searching\xE2\x80\xA6") == tree.texts.end();
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  while (std::chrono::steady_clock::now() < give_up) {
    if (t.run_until(settled, std::chrono::milliseconds(20))) return ::testing::AssertionSuccess();
  }
  // What the page still shows says which row hangs.
  return ::testing::AssertionFailure()
         << "the rows did not settle; the page shows: "
         << fmt::format("{}", fmt::join(window.accessibility_tree().texts, " | "));
}

class ExploreResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("/md/manga",
                 TestAnswer{.body = testing::mangadex_series_page("Harbour Lights", 9)});
    // The scanlator sites list nothing; the catalog sites make no request for an empty search.
    if (guya_lists) server.route("/guya/api/get_all_series/", TestAnswer{.body = "{}"});
    server.route("/danke/api/get_all_series/", TestAnswer{.body = "{}"});
    server.route("/assortedscans/api/v2/series", TestAnswer{.body = R"({"results":[]})"});
    auto built =
        testing::loopback_source_stack(server.base_url(), server.ca_pem(), f.folder.path(), f.db);
    ASSERT_TRUE(built) << built.error();
    stack = *built;
    f.t.update([&](fw::App& app) {
      testing::install_services_with_network(app, f.db, f.folder.path(), stack);
      static_cast<void>(
          vorl::components::register_icon_collection(app, assets::app_icon_collection()));
      fw::set_reduced_motion(app, true);
    });
    f.navigate("/explore");
  }

  const fw::accessibility::Node* focused() {
    tree = f.win.window().accessibility_tree();
    for (const auto& n : tree.nodes) {
      if (n.focused) return &n;
    }
    return nullptr;
  }

  // The page in the fixture's window, its rows answered and its chunks drawn cached.
  fw::Entity<Explore> show_settled_page() {
    f.win.resize({1'200, 1'400});
    auto page = f.t.update([&](fw::App& app) { return new_explore_page(f.route(), app); });
    f.shown = fw::AnyView(page);
    EXPECT_TRUE(rows_settled(f.t, f.win.window(), [&] { f.win.refresh(); }));
    for (int i = 0; i < 3; ++i) {
      f.settle();
      f.win.draw();
    }
    return page;
  }
  std::uint64_t card_renders(const fw::Entity<Explore>& page) {
    std::uint64_t sum = 0;
    for (const auto& chunk : page.read(f.t.app()).rows[0].chunks) {
      sum += chunk.read(f.t.app()).renders;
    }
    return sum;
  }

  bool guya_lists = true;  // Guya answers its listing; otherwise its server has no such page
  testing::RoutedPageFixture f;
  HttpsTestServer server{fw::io::io_context()};
  std::shared_ptr<const sources::NetworkStack> stack;
  fw::accessibility::Tree tree;
};

TEST_F(ExploreResultsTest, TabReachesTheBoxTheRankingTheChipsAndOneCardPerRow) {
  f.win.resize({1'200, 1'400});
  const auto page = f.t.update([&](fw::App& app) { return new_explore_page(f.route(), app); });
  f.shown = fw::AnyView(page);
  ASSERT_TRUE(rows_settled(f.t, f.win.window(), [&] { f.win.refresh(); }));
  // Where the focus is: the search box, a card of the first row, or a node's name.
  const auto where = [&]() -> std::string {
    const Explore& e = page.read(f.t.app());
    if (e.input.read(f.t.app()).focus_handle.is_focused(f.win.window())) return "search box";
    const auto& cards = *e.rows[0].focus.handles;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (cards[i].is_focused(f.win.window())) return fmt::format("card {}", i + 1);
    }
    const auto* at = focused();
    return at ? at->name : "";
  };
  const auto press = [&](std::string_view key) {
    f.win.keystroke(key);
    f.settle();
    f.win.refresh();
    f.win.refresh();
    return where();
  };

  // Tab from the box (it took the focus on the first show): each stop once, in page order.
  ASSERT_EQ(where(), "search box");
  std::vector<std::string> stops{"search box"};
  for (int i = 0; i < 60; ++i) {
    const std::string stop = press("tab");
    if (stop == stops.front()) break;
    stops.push_back(stop);
  }
  const auto position = [&](std::string_view name) {
    return std::find(stops.begin(), stops.end(), name) - stops.begin();
  };
  const auto end = static_cast<std::ptrdiff_t>(stops.size());
  const std::string all = fmt::format("{}", fmt::join(stops, " | "));
  EXPECT_LT(position("Rank the sources"), end) << all;
  EXPECT_LT(position("Search MangaDex"), position("Search MangaKatana")) << all;
  EXPECT_LT(position("Search MangaKatana"), position("card 1")) << all;
  EXPECT_LT(position("card 1"), end) << all;
  EXPECT_EQ(position("card 2"), end) << "a row is one stop";
}

TEST_F(ExploreResultsTest, ArrowKeysMoveAcrossCachedChunksAndEnterOpensTheCard) {
  const auto page = show_settled_page();
  const vorl::router::WindowId id{0};
  f.t.update([&](fw::App& app) {
    vorl::router::register_link_navigator(id, f.router->navigator(), std::span(&id, 1), app);
  });
  const auto& row = page.read(f.t.app()).rows[0];
  ASSERT_EQ(row.chunks.size(), 3u);
  f.t.update([&](fw::App& app) {
    vorl::components::focus_roving_item(row.focus, 0, f.win.window(), app);
  });
  f.win.draw();
  const auto focused_card = [&]() -> std::optional<std::size_t> {
    const auto& cards = *row.focus.handles;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (cards[i].is_focused(f.win.window())) return i;
    }
    return std::nullopt;
  };
  ASSERT_EQ(focused_card(), 0u);
  // Across the first chunk into the second, and back.
  for (std::size_t to : {1u, 2u, 3u, 4u}) {
    f.win.keystroke("right");
    f.settle();
    f.win.draw();
    EXPECT_EQ(focused_card(), to);
  }
  f.win.keystroke("left");
  f.settle();
  f.win.draw();
  EXPECT_EQ(focused_card(), 3u);
  f.win.keystroke("end");
  f.settle();
  f.win.draw();
  EXPECT_EQ(focused_card(), 8u);
  f.win.keystroke("enter");
  f.settle();
  const auto at = f.router->location();
  EXPECT_EQ(at.path, "/series");
  EXPECT_NE(at.query.find("000000000009"), std::string::npos) << at.query;
}

TEST_F(ExploreResultsTest, ScrollingARowRebuildsNoCard) {
  const auto page = show_settled_page();
  const auto built = card_renders(page);
  ASSERT_GT(built, 0u);
  for (const bool forward : {true, false, true}) {
    f.t.update([&](fw::App& app) {
      if (forward) {
        scroll_row_forward(page, 0, app);
      } else {
        scroll_row_back(page, 0, app);
      }
    });
    f.win.draw();
  }
  // Nine cards are wider than the strip: it scrolled to its end.
  EXPECT_LT(page.read(f.t.app()).rows[0].scroll.offset().x, 0.0f);
  EXPECT_EQ(card_renders(page), built);
}

class ExploreSiteMissingTest : public ExploreResultsTest {
 protected:
  void SetUp() override {
    guya_lists = false;
    ExploreResultsTest::SetUp();
  }
};

TEST_F(ExploreSiteMissingTest, AScanlatorSiteAnsweringNotFoundShowsItsRowAsUnavailable) {
  f.win.resize({1'200, 1'400});
  const auto page = f.t.update([&](fw::App& app) { return new_explore_page(f.route(), app); });
  f.shown = fw::AnyView(page);
  // Every row settles, Guya's with its failure: the test ends with no listing still being
  // fetched, as a fetch left running would outlast the app into the program's exit. A missing
  // listing is asked for once more, like any failure but the rate limit, and then no more.
  ASSERT_TRUE(rows_settled(f.t, f.win.window(), [&] { f.win.refresh(); }));
  const auto& texts = f.win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, "Guya could not be reached"), texts.end());
  EXPECT_NE(std::ranges::find(texts, "Unavailable"), texts.end());
  EXPECT_TRUE(f.win.find(fw::ElementId("explore-retry", 1)));
  EXPECT_EQ(std::ranges::count_if(server.requests(),
                                  [](const auto& r) { return r.target.starts_with("/guya/"); }),
            2);
}

TEST_F(ExploreResultsTest, TheMangaDexRowWithItsChunksMatchesTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    fw::Window w(f.t.app(),
                 fw::WindowOptions{{1'200, 560}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = f.t.update([&](fw::App& app) {
      vorl::theme::swap_resolved_theme(
          app, vorl::theme::resolve_theme(vorl::theme::default_theme(), dark));
      return testing::themed_frame(explore_route_handler(f.route(), w, app), app);
    });
    w.set_root(page);
    const auto draw = [&] { f.t.update([&](fw::App& app) { w.draw(app); }); };
    ASSERT_TRUE(rows_settled(f.t, w, draw));
    // Twice more: the chunks measure themselves, then draw as cached views.
    for (int i = 0; i < 3; ++i) {
      f.settle();
      draw();
    }
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "explore-row-dark" : "explore-row-light");
  }
}

}  // namespace
}  // namespace velpra::ui::pages::explore

/*
 * Drives the app's route table and page handlers through a router in a test window, with a fake
 * window host and series fetches that wait until a test answers them. A test calls open() first,
 * because it creates the router, view and window that the other helpers use. It then moves with
 * go_to() or back(), passes time with advance() and finishes a load with answer(); these end in
 * settle(), so checks read a freshly drawn tree. What happened is judged by the location, the
 * window title, element ids, the accessibility tree and the number of builds per route name.
 */
#include "app/routes/window_router.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "app/pages/testing/page_fixture.h"
#include "app/routes/app_handlers.h"
#include "app/routes/route_query.h"
#include "app/routes/testing/series_fetch_stand_in.h"
#include "app/start/services.h"
#include "framework/accessibility/accessibility.h"
#include "framework/window/testing/test_window.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/router/empty_view.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/storage.h"

namespace velpra::ui {
namespace {

using namespace std::chrono_literals;
using vorl::router::Location;
using vorl::router::WindowId;

// The test window is not one of the framework's windows, so its links name window 0.
constexpr WindowId kRoutedWindow{0};
// UTF-8 for U+2013, which the reader's titles put between series and chapter: the title "One",
// this dash, then "Ch. 1".
constexpr std::string_view kTitleEnDash = "\xE2\x80\x93";

using testing::series_titled;
using testing::SeriesFetchStandIn;

// Members are destroyed in reverse order of declaration, so the window, the view and the router go
// before the app `t` they live in. Keep `t` declared above them. The counting handlers hold
// `this`, so they must not outlive the fixture.
class AppRoutesTest : public ::testing::Test {
 protected:
  AppRoutesTest() {
    windows->open = {kRoutedWindow};
    // The fake host goes in before any open(), because the tests read the titles and close
    // handlers that a router leaves with it.
    t.update([&](fw::App& app) { vorl::router::set_router_windows(windows, app); });
    // The pages' handlers read the settings and the services hub.
    testing::install_services_without_network(t, database, folder.path());
    t.update([](fw::App& app) { testing::install_window_services_without_network(app); });
  }

  // The app's handlers, counting what each builds under its route name.
  RouteHandlers counted_handlers() {
    auto handlers = app_route_handlers();
    // Wraps one handler so that a call raises the count under `name` and then builds the real
    // view. The count is of builds, not draws: a view that is kept across a navigation does not
    // raise it.
    auto count = [this](std::string name, RouteHandler inner) -> RouteHandler {
      return [this, name, inner](const RouteContext& route, fw::Window& w, fw::App& a) {
        ++built[name];
        return inner(route, w, a);
      };
    };
    // The handler array is indexed by the PageRoute value, so the index gives back the route whose
    // name the count is kept under.
    for (std::size_t i = 0; i < handlers.pages.size(); ++i) {
      const Route page = Route::Page{static_cast<PageRoute>(i)};
      handlers.pages[i] = count(std::string(route_name(page)), handlers.pages[i]);
    }
    handlers.reader = count("read", handlers.reader);
    handlers.not_found = count("not_found", handlers.not_found);
    // The shell's handler also takes the outlet its page is drawn in, so it needs a wrapper of its
    // own. Its count tells whether a navigation kept the shell or built a new one.
    handlers.shell = [this, shell = handlers.shell](const RouteContext& route, fw::AnyView outlet,
                                                    fw::Window& w, fw::App& a) {
      ++built[std::string(kShellRouteName)];
      return shell(route, std::move(outlet), w, a);
    };
    return handlers;
  }

  // May be called again in one test. The router, view and window are then replaced, while the app,
  // the query cache, `fetches` and `built` carry over, so counts go on from their earlier values.
  void open(std::string_view start) {
    auto options = t.update([&](fw::App& app) {
      return window_router_options(counted_handlers(), kRoutedWindow, app, fetches.maker());
    });
    options.initial = vorl::router::parse_path_location(start);
    // The router is created with its start location already set, so the first route begins loading
    // without a go_to().
    router = *t.update(
        [&](fw::App& app) { return vorl::router::create_router_state(std::move(options), app); });
    auto view = t.update([&](fw::App& app) { return vorl::router::new_router_view(router, app); });
    root = view;
    win.emplace(t, fw::Size{800, 600},
                [view](fw::Window&, fw::App&) { return fw::AnyView(view).into_element(); });
    settle();
  }
  // The type of the view the window's outermost outlet shows.
  std::string outer_view_type() {
    // For a page inside the shell this is the shell's view, not the page's; the reader, its
    // pending and failed views, and the not-found page show up here themselves.
    const auto& shown = root->read(t.app()).outlet.read(t.app()).current();
    return shown ? std::string(shown->view.type_name()) : "";
  }
  // Two rounds, because drawing can queue work of its own: the second run handles what the first
  // draw queued, and the second draw shows the result.
  void settle() {
    t.run_until_parked();
    win->draw();
    t.run_until_parked();
    win->draw();
  }
  void go_to(const Location& at) {
    // Pushes a history entry, which is what back() later returns to.
    t.update([&](fw::App& app) { router->navigate(at, vorl::router::HistoryMode::push(), app); });
    settle();
  }
  void go_to(std::string_view href) { go_to(vorl::router::parse_path_location(href)); }
  void back() {
    t.update([&](fw::App& app) { router->go(-1, app); });
    settle();
  }
  void advance(fw::Duration d) {
    t.advance_clock(d);
    settle();
  }
  // The assertion leaves only this helper: with no fetch waiting the test is marked failed but
  // runs on. Failed loads do not fit the parameter, so tests pass those to `fetches` directly and
  // call settle() themselves.
  void answer(records::Series series) {
    ASSERT_GT(fetches.waiting(), 0u);
    fetches.answer(std::move(series));
    settle();
  }
  // The committed location. While a load holds a navigation back this is still the old address,
  // which is how the tests tell that nothing has been committed yet.
  std::string at() { return vorl::router::fmt_location(router->location()); }
  std::string title() { return windows->titles[kRoutedWindow]; }
  bool showing(const char* id) { return win->find(id).has_value(); }
  const fw::accessibility::Node* node(fw::accessibility::Role role) {
    // Gives the first match in the tree's order, or null when no node has the role, so callers
    // check the pointer before reading a name where the node may be absent.
    for (const auto& n : win->window().accessibility_tree().nodes) {
      if (n.role == role) return &n;
    }
    return nullptr;
  }
  std::string heading() {
    const auto* found = node(fw::accessibility::Role::Heading);
    return found != nullptr ? found->name : "";
  }
  // The page's empty state is its panel's body, at the body's top inside its padding (24 px in an
  // 800 px window), under the navbar; it is not centred in the rest of the panel.
  void expect_empty_state_in_panel_body(const char* panel, const std::string& empty_title) {
    // The ids come from the panel's name and the title: "not-found" gives "not-found-navbar", and
    // "Page not found" gives "empty-Page not found".
    const auto navbar = win->find(fmt::format("{}-navbar", panel).c_str());
    const auto body = win->find(fw::child_id(fw::ElementId(panel), "body"));
    const auto empty = win->find(("empty-" + empty_title).c_str());
    // Stops here if an element was not drawn, since the lines below dereference all three.
    ASSERT_TRUE(navbar && body && empty) << panel;
    EXPECT_EQ(body->top(), navbar->bottom()) << panel;
    EXPECT_EQ(empty->top(), body->top() + 24) << panel;
    EXPECT_EQ(empty->left(), body->left() + 24) << panel;
  }

  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> database =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  std::shared_ptr<vorl::router::testing::FakeRouterWindows> windows =
      std::make_shared<vorl::router::testing::FakeRouterWindows>();
  SeriesFetchStandIn fetches;
  std::shared_ptr<vorl::router::RouterState> router;
  std::optional<fw::testing::TestWindow> win;
  std::optional<fw::Entity<vorl::router::RouterView>> root;
  std::map<std::string, int> built;
};

// Walks both sides of the reader's pending delay. The first load is answered after 100 ms and
// never shows the view; the second is left until 119 + 1 = 120 ms, when the view comes up. So 120
// ms applies to this route, not the 1 s in window_router_options.
TEST_F(AppRoutesTest, ALoadWithinTheDelayShowsNoPendingViewAndASlowOneShowsOpeningForHalfASecond) {
  open("/");
  go_to(reader_route_path("md", "m1", "c1", std::nullopt));
  EXPECT_EQ(at(), "/") << "the old view stays while the series loads";
  advance(100ms);
  EXPECT_FALSE(showing("opening"));
  answer(series_titled("One", {{"c1", "1"}}));
  EXPECT_EQ(at(), "/read?source=md&manga=m1&chapter=c1");
  EXPECT_EQ(built["read"], 1);
  EXPECT_FALSE(showing("opening"));

  go_to(reader_route_path("md", "m2", "c1", std::nullopt));
  advance(119ms);
  EXPECT_FALSE(showing("opening"));
  advance(1ms);
  ASSERT_TRUE(showing("opening"));
  // The pending view fills the outermost outlet, as the reader is drawn outside the shell.
  EXPECT_EQ(outer_view_type(), "velpra::ui::pages::Opening");
  const auto* status = node(fw::accessibility::Role::Status);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->name, "Opening the reader");
  // The half second counts from when the view appeared, not from the answer: 10 ms before it and
  // 489 ms after make 499, and the last millisecond reaches 500. The series is loaded long before
  // that, yet the reader is not built until the view may go.
  advance(10ms);
  answer(series_titled("Two"));
  advance(489ms);
  EXPECT_TRUE(showing("opening")) << "a pending view stays at least 0.5 s";
  EXPECT_EQ(built["read"], 1);
  advance(1ms);
  EXPECT_FALSE(showing("opening"));
  EXPECT_EQ(built["read"], 2);
}

// Leaving does not drop the fetch: it is still waiting after the move to the library. Answering it
// then must change neither location nor title, and the second that follows is longer than both the
// 120 ms delay and the 500 ms minimum, so a late commit would show.
TEST_F(AppRoutesTest, ASupersededNavigationNeverCommits) {
  open("/");
  go_to(reader_route_path("md", "m1", "c1", std::nullopt));
  go_to("/library");
  ASSERT_EQ(fetches.waiting(), 1u);
  answer(series_titled("One"));
  advance(1s);
  EXPECT_EQ(at(), "/library");
  EXPECT_EQ(built["read"], 0);
  EXPECT_FALSE(showing("opening"));
  EXPECT_EQ(title(), "Library \xC2\xB7 Velpra");
}

// There is no old view to keep on screen, so the delay is skipped. The minimum still holds, hence
// the 500 ms before the reader is built.
TEST_F(AppRoutesTest, AWindowsFirstRouteShowsItsPendingViewAtOnce) {
  open("/read?source=md&manga=m1&chapter=c1");
  EXPECT_TRUE(showing("opening"));
  answer(series_titled("One"));
  advance(500ms);
  EXPECT_EQ(built["read"], 1);

  // A different series from the one just answered, because the cache is shared by both routers and
  // a cached series would open without a pending view.
  open("/series?source=md&manga=m2");
  EXPECT_TRUE(showing("series-pending-cover"));
  EXPECT_EQ(heading(), "Opening the series\xE2\x80\xA6");
  ASSERT_NE(node(fw::accessibility::Role::Status), nullptr);
  EXPECT_EQ(node(fw::accessibility::Role::Status)->name, "Loading chapters\xE2\x80\xA6");
}

// Covers a failure both outside the shell (reader) and inside it (series page). In both cases the
// page's own handler must not run, and the title must be replaced although no page was built.
TEST_F(AppRoutesTest, AFailedLoadShowsLoadFailedAndItsRetryLoadsAgain) {
  open("/");
  go_to(reader_route_path("md", "m1", "c1", std::nullopt));
  fetches.answer(std::unexpected(std::string("The source is offline")));
  settle();
  ASSERT_TRUE(showing("load-failed"));
  EXPECT_EQ(outer_view_type(), "velpra::ui::pages::LoadFailed");
  EXPECT_EQ(heading(), "Could not load");  // the navbar's title
  // The empty state is one group whose name joins its title and the source's error text with a
  // colon.
  EXPECT_EQ(node(fw::accessibility::Role::Group)->name,
            "This series could not be loaded: The source is offline");
  expect_empty_state_in_panel_body("load-failed", "This series could not be loaded");
  EXPECT_EQ(title(), "Could not load \xC2\xB7 Velpra") << "not the title of the page before";
  EXPECT_EQ(built["read"], 0);

  win->click(win->center_of("retry"));
  settle();
  // The failed load is the first fetch and the retry the second: a failure is not kept as an
  // answer.
  EXPECT_EQ(fetches.started(), 2);
  answer(series_titled("One", {{"c1", "1"}}));
  EXPECT_FALSE(showing("load-failed"));
  EXPECT_EQ(built["read"], 1);
  EXPECT_EQ(title(), fmt::format("One {} Ch. 1 \xC2\xB7 Velpra", kTitleEnDash));

  // The series page fails the same way, inside the shell, from another page.
  go_to("/explore");
  go_to(series_route_path("md", "m9"));
  fetches.answer(std::unexpected(std::string("Not here")));
  settle();
  EXPECT_TRUE(showing("load-failed"));
  EXPECT_TRUE(showing("load-failed-navbar"));
  // An 800 px desktop window is a wide one: the collapse toggle leads the navbar, no menu.
  EXPECT_TRUE(showing("collapse")) << "the collapse toggle leads the navbar";
  EXPECT_FALSE(showing("menu"));
  EXPECT_EQ(title(), "Could not load \xC2\xB7 Velpra");
  EXPECT_EQ(built["series"], 0);
  // The home page built the first shell, the reader dropped it, and the explore page built the
  // second. The failed series page adds none, so it was placed in the shell already there.
  EXPECT_EQ(built["app"], 2) << "the failed series page stands inside the shell";
  win->click(win->center_of("back-home"));
  settle();
  EXPECT_EQ(at(), "/");
}

// From another page the series page keeps the old view for its delay, then shows its own
// pending view, not the reader's.
TEST_F(AppRoutesTest, ASlowSeriesPageShowsItsPendingViewAfterTheDelay) {
  open("/library");
  go_to(series_route_path("md", "m1"));
  advance(119ms);
  EXPECT_FALSE(showing("series-pending-cover"));
  EXPECT_EQ(at(), "/library") << "the old view stays while the series loads";
  advance(1ms);
  EXPECT_TRUE(showing("series-pending-cover"));
  EXPECT_FALSE(showing("opening"));
  answer(series_titled("One"));
  // The pending view came up at 120 ms and must stay its 500 ms, although the answer arrived at
  // once.
  advance(500ms);
  EXPECT_FALSE(showing("series-pending-cover"));
  EXPECT_EQ(built["series"], 1);
  EXPECT_EQ(title(), "One \xC2\xB7 Velpra");
}

// The reader holds one series of one source for its life: the same series id under another
// source is another series, read by a reader of its own.
TEST_F(AppRoutesTest, AnotherSourceOfTheSameSeriesIdBuildsANewReader) {
  open("/library");
  go_to(reader_route_path("md", "m1", "c1", std::nullopt));
  answer(series_titled("One", {{"c1", "1"}}));
  ASSERT_EQ(built["read"], 1);
  go_to(reader_route_path("local", "m1", "c1", std::nullopt));
  answer(series_titled("One", {{"c1", "1"}}));
  EXPECT_EQ(built["read"], 2);
  // The source is part of the key the series is cached under, so "md" with "m1" does not serve
  // "local" with "m1".
  EXPECT_EQ(fetches.started(), 2) << "the other source's series is fetched on its own";
}

// Follows the build counts through a chain of navigations. A view is kept while what identifies it
// stays the same: the shell for its pages, source and series for the reader and the series page,
// and the path for the not-found page. Each expected count includes the builds from the steps
// before it.
TEST_F(AppRoutesTest, ViewsStayWhileTheirKeysDo) {
  open("/library");
  go_to("/history");
  EXPECT_EQ(built["app"], 1) << "the shell stays between pages";
  go_to("/explore?q=a");
  go_to("/explore?x=1&q=b");
  EXPECT_EQ(built["explore"], 1) << "a new search term keeps the page";
  EXPECT_EQ(at(), "/explore?x=1&q=b");

  go_to(reader_route_path("md", "m1", "c1", std::nullopt));
  answer(series_titled("One"));
  // Only the chapter and page differ, so the loaded series is reused and no second fetch starts.
  go_to(reader_route_path("md", "m1", "c2", 4));
  EXPECT_EQ(built["read"], 1) << "another chapter of the series keeps the reader";
  EXPECT_EQ(fetches.started(), 1);
  go_to(reader_route_path("md", "m2", "c1", std::nullopt));
  answer(series_titled("Two"));
  EXPECT_EQ(built["read"], 2) << "another series builds a new reader";
  EXPECT_EQ(fetches.started(), 2);

  go_to("/library");
  EXPECT_EQ(built["app"], 2) << "coming back from the reader builds a new shell";

  // A cached series opens at once; another series is a page of its own.
  go_to(series_route_path("md", "m1"));
  // The reader already fetched this series, and the series page reads the same cache entry, so the
  // number of fetches stays at 2.
  EXPECT_EQ(fetches.started(), 2);
  EXPECT_EQ(built["series"], 1);
  go_to(series_route_path("md", "m3"));
  // Under the 120 ms delay, so the answer arrives before a pending view is due; the next series
  // waits the full 120 ms and does show it.
  advance(100ms);
  answer(series_titled("Three"));
  EXPECT_FALSE(showing("series-pending-cover"));
  EXPECT_EQ(built["series"], 2);
  go_to(series_route_path("md", "m4"));
  advance(120ms);
  EXPECT_TRUE(showing("series-pending-cover"));
  answer(series_titled("Four"));
  advance(500ms);
  EXPECT_FALSE(showing("series-pending-cover"));
  EXPECT_EQ(built["series"], 3);

  go_to("/nowhere");
  go_to("/elsewhere");
  EXPECT_EQ(built["not_found"], 2) << "another unmatched path builds a new page";
}

// Titles have three sources here: a page's fixed name, the loaded series, and the series with the
// chapter found in it. The unmatched "/home" shows that the home page answers only to "/".
TEST_F(AppRoutesTest, TitlesFollowTheRouteAndTheLoadedSeries) {
  open("/");
  const std::pair<std::string_view, std::string_view> pages[] = {
      {"/", "Home"},
      {"/library", "Library"},
      {"/explore", "Explore"},
      {"/updates", "Updates"},
      {"/history", "History"},
      {"/bookmarks", "Bookmarks"},
      {"/stats", "Stats"},
      {"/downloads", "Downloads"},
      {"/settings", "Settings"},
      {"/home", "Page not found"},
  };
  for (const auto& [path, expected] : pages) {
    go_to(path);
    EXPECT_EQ(title(), fmt::format("{} \xC2\xB7 Velpra", expected)) << path;
  }

  go_to(series_route_path("md", "m1"));
  // The three chapters cover how a number becomes a label: "1" is plain, " 3 " is trimmed to give
  // "Ch. 3", and an empty number gives the bare word "Chapter".
  answer(series_titled("Blame!", {{"c1", "1"}, {"c3", " 3 "}, {"x", ""}}));
  EXPECT_EQ(title(), "Blame! \xC2\xB7 Velpra");
  // A chapter id that the series does not contain, as "gone" here, leaves the series title alone.
  // No answer is needed in the loop, since the series is already cached.
  const std::pair<std::string_view, std::string> chapters[] = {
      {"c3", fmt::format("Blame! {} Ch. 3", kTitleEnDash)},
      {"x", fmt::format("Blame! {} Chapter", kTitleEnDash)},
      {"gone", "Blame!"},
  };
  for (const auto& [chapter, expected] : chapters) {
    go_to(reader_route_path("md", "m1", chapter, std::nullopt));
    EXPECT_EQ(title(), fmt::format("{} \xC2\xB7 Velpra", expected)) << chapter;
  }

  go_to("/history");
  go_to("/nowhere");
  EXPECT_EQ(title(), "Page not found \xC2\xB7 Velpra");
  back();
  EXPECT_EQ(title(), "History \xC2\xB7 Velpra");
}

TEST_F(AppRoutesTest, EveryPageAndTheReaderDrawUnderTheirTitles) {
  open("/");
  // The bound is a plain number: a page whose enumerator is 9 or more is not visited until it is
  // raised.
  for (std::size_t i = 0; i < 9; ++i) {
    const auto kind = static_cast<PageRoute>(i);
    std::string path;
    write_route_path(kind, path);
    // The home page's route may write nothing, which stands for the root.
    go_to(path.empty() ? "/" : path);
    EXPECT_EQ(heading(), page_title(kind)) << path;
    EXPECT_EQ(title(), fmt::format("{} \xC2\xB7 Velpra", page_title(kind)));
  }
  go_to(series_route_path("md", "m1"));
  answer(series_titled("Blame!", {{"c1", "1"}}));
  EXPECT_EQ(heading(), "Blame!");
  EXPECT_EQ(title(), "Blame! \xC2\xB7 Velpra");
  // Page 0 is a given page, unlike std::nullopt, which leaves the page out of the address.
  go_to(reader_route_path("md", "m1", "c1", 0));
  EXPECT_TRUE(showing("reader")) << "the reader draws its own view";
  EXPECT_EQ(title(), fmt::format("Blame! {} Ch. 1 \xC2\xB7 Velpra", kTitleEnDash));
}

TEST_F(AppRoutesTest, TheNotFoundPageStandsOutsideTheShellAndLeadsHome) {
  open("/home");
  EXPECT_EQ(built["not_found"], 1);
  // Reading a missing name through the map's operator gives 0, so a handler that never ran
  // compares equal to 0.
  EXPECT_EQ(built["app"], 0);
  EXPECT_EQ(outer_view_type(), "velpra::ui::pages::NotFound");
  EXPECT_EQ(heading(), "Not found");  // the navbar's title
  EXPECT_EQ(node(fw::accessibility::Role::Group)->name,
            "Page not found: There is nothing at this address.");
  expect_empty_state_in_panel_body("not-found", "Page not found");
  // Outside the shell an 800 px desktop window is still a wide one: no drawer's menu toggle.
  EXPECT_FALSE(showing("menu"));
  EXPECT_FALSE(showing("back"));
  EXPECT_FALSE(showing("collapse")) << "this navbar has none";
  win->click(win->center_of("go-home"));
  settle();
  EXPECT_EQ(at(), "/");
  EXPECT_EQ(built["home"], 1);
}

TEST_F(AppRoutesTest, ClosingAskTheGuardsOfTheRoute) {
  open("/settings");
  // Asks the handler the router left with the window host. True lets the window close now; false
  // holds it open, either for good or until a prompt is answered. Running until parked lets the
  // prompt get under way.
  auto close = [&] {
    bool closes =
        t.update([&](fw::App& app) { return windows->close_handlers[kRoutedWindow](app); });
    t.run_until_parked();
    return closes;
  };
  ASSERT_TRUE(windows->close_handlers.contains(kRoutedWindow));
  EXPECT_TRUE(close()) << "no guard: the window closes at once";

  auto decision = std::make_shared<vorl::router::LeaveDecision>(
      vorl::router::LeaveDecision::confirm("The account form has unsaved changes."));
  router->guards()->add(vorl::router::LeaveGuard{
      .scope = std::nullopt,
      .window = std::nullopt,
      .check = std::make_shared<const vorl::router::LeaveCheck::element_type>(
          [decision](const vorl::router::LeaveContext& context, std::optional<vorl::router::WindowId>,
                     fw::App&) {
            // Closing a window leads to no other route, so the guard is given no destination; a
            // navigation has one.
            EXPECT_FALSE(context.to.has_value());
            return *decision;
          })});

  // Answers are the index of the prompt's button, 0 to leave and 1 to stay.
  windows->answers = {1};  // "Stay"
  EXPECT_FALSE(close());
  EXPECT_FALSE(close()) << "a second close while asking does nothing";
  EXPECT_EQ(windows->prompts.size(), 1u);
  // Gives the prompt's answer time to take effect; staying must leave the list of closed windows
  // empty.
  advance(1s);
  EXPECT_TRUE(windows->closed.empty());

  windows->answers = {0};  // "Leave"
  // Still false although the answer will be to leave: the handler returns before the answer is
  // known, and the window is closed through the host afterwards.
  EXPECT_FALSE(close());
  EXPECT_EQ(windows->prompts.size(), 2u) << "a later close asks again";
  EXPECT_EQ(windows->prompts.back(), "The account form has unsaved changes.");
  advance(1s);
  EXPECT_EQ(windows->closed, std::vector<WindowId>{kRoutedWindow});

  open("/settings");
  router->guards()->add(vorl::router::LeaveGuard{
      .scope = std::nullopt,
      .window = std::nullopt,
      .check = std::make_shared<const vorl::router::LeaveCheck::element_type>(
          [](const vorl::router::LeaveContext&, std::optional<vorl::router::WindowId>, fw::App&) {
            return vorl::router::LeaveDecision::block();
          })});
  // The host is shared by both halves of the test and still lists the two earlier prompts.
  windows->prompts.clear();
  EXPECT_FALSE(close()) << "a guard answering stay keeps the window";
  EXPECT_TRUE(windows->prompts.empty());
}

// Calls a view factory by hand with a handle cell that was never given a router. The factory must
// return the empty view without running a handler or starting a fetch.
TEST_F(AppRoutesTest, ViewsAskedForAfterTheRouterWentAreEmpty) {
  auto cell = std::make_shared<vorl::router::RouterHandleCell>();
  auto table = new_app_route_table(counted_handlers(), cell, fetches.maker());
  auto route = table->from_path(std::vector<std::string>{"read"});
  ASSERT_TRUE(route);
  const auto params = vorl::router::parse_search_params("source=md&manga=m1&chapter=c1");
  auto chain = table->match_chain(*route, {}, params);
  // One entry only: the reader has no shell above it.
  ASSERT_EQ(chain.size(), 1u);
  fw::Window window(t.app(), fw::WindowOptions{{400, 300}});
  auto view = t.update(
      [&](fw::App& app) { return (*chain.front().view_factory)({}, nullptr, window, app); });
  EXPECT_EQ(view.type_name(), "vorl_router::tree::Empty");
  // Holds only because nothing above read a count, which would itself have added an entry.
  EXPECT_TRUE(built.empty());
  auto client = t.update([](fw::App& app) { return vorl::query::query_client(app); });
  // No cache entry for the series means the factory did not even begin a query. The inner
  // parentheses keep the commas between the template arguments from splitting the macro's
  // argument.
  EXPECT_FALSE((vorl::query::find_entry<data::SeriesKey, records::Series, std::string>(
      *client, data::SeriesKey{"md", "m1"})));
}

TEST_F(AppRoutesTest, TheReaderAndSeriesHandlersGetTheirLoadedSeries) {
  std::shared_ptr<SeriesDataHandle> handed;
  auto handlers = app_route_handlers();
  // Takes the handle from the route the router passes in, then builds the real reader, so the load
  // and the view are the ordinary ones.
  handlers.reader = [&](const RouteContext& route, fw::Window& w, fw::App& a) {
    handed = loaded_series_handle(route, "read");
    return app_route_handlers().reader(route, w, a);
  };
  // Repeats the steps of open(), which would use the counting handlers in place of this one.
  // `root` stays unset here, so outer_view_type() cannot be used.
  auto options = t.update([&](fw::App& app) {
    return window_router_options(handlers, kRoutedWindow, app, fetches.maker());
  });
  options.initial = reader_route_path("md", "m1", "c1", std::nullopt);
  router = *t.update(
      [&](fw::App& app) { return vorl::router::create_router_state(std::move(options), app); });
  auto view = t.update([&](fw::App& app) { return vorl::router::new_router_view(router, app); });
  win.emplace(t, fw::Size{800, 600},
              [view](fw::Window&, fw::App&) { return fw::AnyView(view).into_element(); });
  answer(series_titled("One"));
  // As the first route it showed its pending view at once, and the handler runs only after that
  // view's 500 ms.
  advance(500ms);
  ASSERT_TRUE(handed);
  EXPECT_EQ(
      t.update([&](fw::App& app) { return handed->observer->data(app)->manifest.manga.title; }),
      "One");
  // A route context without queries must end the process, naming the route and the key and value
  // types it looked for. The text is matched as a regular expression against the child process's
  // error output.
  EXPECT_DEATH(
      loaded_series_handle(RouteContext{router, {}}, "read"),
      "route read has no query of key velpra::ui::data::SeriesKey giving velpra::ui::data::Series");
}

TEST_F(AppRoutesTest, TypedParametersChangeOnlyWithTheirRecord) {
  open("/read?source=md&manga=m1&chapter=c1");
  answer(series_titled("One"));
  advance(500ms);
  auto signal = t.update([&](fw::App& app) { return reader_query_signal(*router, app); });
  auto again = t.update([&](fw::App& app) { return reader_query_signal(*router, app); });
  EXPECT_EQ(signal, again) << "one signal per router";
  int runs = 0;
  ReaderQuery seen;
  auto effect = t.update([&](fw::App& app) {
    // Reading the signal inside the effect is what subscribes it, so the number of runs equals one
    // plus the number of changes it was told of.
    return vorl::use::tracked_effect(
        [&, signal](fw::App& a) {
          ++runs;
          seen = signal.get(a);
        },
        app);
  });
  t.run_until_parked();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen.chapter, "c1");
  // The address changes but the parsed record compares equal to the last one, so the effect must
  // stay quiet.
  go_to("/read?source=md&manga=m1&chapter=c1&x=2");
  EXPECT_EQ(runs, 1) << "a foreign parameter changes nothing";
  go_to(reader_route_path("md", "m1", "c2", 5));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen,
            (ReaderQuery{.source = "md", .manga = "m1", .chapter = "c2", .group = {}, .page = 5}));
  // The effect writes to `runs` and `seen` by reference, so it has to end before these locals do.
  effect.dispose();
}

}  // namespace
}  // namespace velpra::ui

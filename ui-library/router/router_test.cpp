/*
 * Drives the router through its public calls: a test installs a `customize` hook that edits the
 * matched chain, builds a router with `make`, then moves it with `nav`, `go` and `advance` and
 * reads back the location, the history and the view shown in place of an outlet. Loads take
 * simulated time, so a delayed one finishes only when the test moves the clock. The hook runs when
 * a chain is built, so a flag it captures can change what the same path does between navigations.
 * Context lookup and chain ids are checked on plain values, without a router.
 */
#include "ui-library/router/router.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "framework/app/test_app.h"
#include "ui-library/router/default_error.h"
#include "ui-library/router/hooks.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/router/windows.h"

namespace vorl::router {
namespace {

using namespace std::chrono_literals;
using testing::FakeRouterWindows;
using testing::RouterTest;
using testing::some_error_view;
using testing::some_pending_view;
using testing::TimedLoader;

TEST_F(RouterTest, HistoryKeepsTwoHundredEntriesAndPushDropsForwardEntries) {
  auto r = make();
  // The start location and 205 pushes make 206 entries, so the six oldest go: "/" and /p/0 to
  // /p/4. That leaves /p/5 at index 0 and /p/204 at index 199.
  for (int i = 0; i < 205; ++i) nav(*r, fmt::format("/p/{}", i));
  EXPECT_EQ(r->history().size(), 200u);
  EXPECT_EQ(r->cursor(), 199u);
  EXPECT_EQ(fmt_location(r->history().front()), "/p/5");

  EXPECT_TRUE(go(*r, -1));
  EXPECT_TRUE(go(*r, -1));
  EXPECT_EQ(at(*r), "/p/202");
  EXPECT_TRUE(r->can_go_forward.get_untracked(t.app()));
  nav(*r, "/new");
  // Two steps back left the cursor at 197. The push keeps indexes 0 to 197, drops the two entries
  // ahead and adds its own: 198 + 1 = 199.
  EXPECT_EQ(r->history().size(), 199u);
  EXPECT_EQ(r->cursor(), 198u);
  EXPECT_FALSE(r->can_go_forward.get_untracked(t.app()));
}

// A step of 0 is refused like one past either end. A path without a route is refused too: `nav`
// gives false and the old location stays.
TEST_F(RouterTest, GoOutsideHistoryChangesNothing) {
  auto r = make();
  EXPECT_FALSE(go(*r, 0));
  EXPECT_FALSE(go(*r, -1));
  EXPECT_FALSE(go(*r, 1));
  EXPECT_EQ(r->history().size(), 1u);
  EXPECT_FALSE(r->can_go_back.get_untracked(t.app()));
  EXPECT_FALSE(nav(*r, "/none/x"));
  EXPECT_EQ(at(*r), "/");
}

// A redirect met while stepping back rewrites the entry being returned to and pushes nothing, so
// /y stays ahead of the cursor.
TEST_F(RouterTest, TraverseRewritesItsEntryWithTheRedirectedLocation) {
  bool moved = false;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    // `moved` is read at each match: the first visit to /x loads plainly and gets its entry, and
    // only the later step back meets the redirect.
    if (path == "/x" && moved) {
      chain.back().loader = std::make_shared<TimedLoader>(
          "x", 0ms, std::unexpected(RouteError::redirect_to(parse_path_location("/moved"))));
    }
  };
  auto r = make();
  nav(*r, "/x");
  nav(*r, "/y");
  moved = true;
  EXPECT_TRUE(go(*r, -1));
  ASSERT_EQ(r->history().size(), 3u);
  EXPECT_EQ(fmt_location(r->history()[1]), "/moved");
  EXPECT_EQ(fmt_location(r->history()[2]), "/y");
  EXPECT_EQ(r->cursor(), 1u);
  EXPECT_EQ(at(*r), "/moved");
}

// Without a pending view a slow first load commits nothing while it runs, so the replace finds no
// entry to overwrite and becomes entry 0. The first load's late result must then change nothing.
TEST_F(RouterTest, ReplaceBeforeTheFirstCommitStartsTheHistory) {
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/slow") chain.back().loader = std::make_shared<TimedLoader>("slow", 1200ms);
  };
  RouterOptions options;
  options.initial = parse_path_location("/slow");
  auto r = make(options);
  ASSERT_TRUE(r->history().empty());
  nav(*r, "/b", HistoryMode::replace());
  ASSERT_EQ(r->history().size(), 1u);
  EXPECT_EQ(fmt_location(r->history()[0]), "/b");
  EXPECT_EQ(r->cursor(), 0u);
  EXPECT_FALSE(r->can_go_back.get_untracked(t.app()));
  advance(2s);
  EXPECT_EQ(at(*r), "/b");
  EXPECT_EQ(r->history().size(), 1u);
}

// The first flag also accepts locations below the path, the second wants the exact path. The root
// is an exception: at /a/b it is not active even by the first flag, though every path lies below
// it.
TEST_F(RouterTest, LinkFlagsFollowTheCurrentPath) {
  auto r = make();
  auto flags = [&](std::string_view path) {
    return std::pair{r->is_active(path, false, t.app()), r->is_active(path, true, t.app())};
  };
  EXPECT_EQ(flags("/"), std::pair(true, true));
  nav(*r, "/a/b");
  EXPECT_EQ(flags("/a"), std::pair(true, false));
  EXPECT_EQ(flags("/a/b"), std::pair(true, true));
  EXPECT_EQ(flags("/ab"), std::pair(false, false));
  EXPECT_EQ(flags("/"), std::pair(false, false));
  nav(*r, "/");
  EXPECT_EQ(flags("/"), std::pair(true, true));
  EXPECT_EQ(flags("/a"), std::pair(false, false));
}

// Parameters the route does not take are dropped before locations are compared, so a push that
// differs only by `other` is a push to the same place.
TEST_F(RouterTest, QueryIsCanonicalAndPushToTheSameLocationCommitsNothing) {
  auto r = make();
  nav(*r, "/a?z=1&q=x&page=2");
  EXPECT_EQ(at(*r), "/a?q=x&page=2");
  auto commits = r->commits();
  nav(*r, "/a?q=x&page=2&other=3");
  EXPECT_EQ(r->commits(), commits);
  // The order of the kept parameters counts, so this is a new location with its own entry. A
  // replace, unlike a push, commits even when the location is unchanged.
  nav(*r, "/a?page=2&q=x");
  EXPECT_EQ(r->commits(), commits + 1);
  EXPECT_EQ(r->history().size(), 3u);
  nav(*r, "/a?page=2&q=x", HistoryMode::replace());
  EXPECT_EQ(r->commits(), commits + 2);
  EXPECT_EQ(r->history().size(), 3u);
}

TEST_F(RouterTest, EightRedirectsLandAndTheNinthIsAnError) {
  int last = 0;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (!path.starts_with("/r/")) return;
    int n = std::stoi(path.substr(3));
    if (n < last) {
      chain.back().loader = std::make_shared<TimedLoader>(
          path, 0ms,
          std::unexpected(
              RouteError::redirect_to(parse_path_location(fmt::format("/r/{}", n + 1)))));
    }
  };
  auto r = make();
  last = 8;
  // Eight redirects lead from /r/0 to /r/8, where n < last fails. The whole run adds one entry,
  // not one per hop.
  nav(*r, "/r/0");
  EXPECT_EQ(at(*r), "/r/8");
  EXPECT_FALSE(r->shown_override());
  EXPECT_EQ(r->history().size(), 2u);

  last = 100;
  // The eighth redirect reaches /r/28. The load there asks for a ninth, which is refused, so the
  // location stays /r/28 and the error is shown in place.
  nav(*r, "/r/20");
  EXPECT_EQ(at(*r), "/r/28");
  ASSERT_TRUE(r->shown_override());
  ASSERT_TRUE(r->shown_override()->error);
  EXPECT_EQ(*route_error_message(*r->shown_override()->error), "Too many redirects");
}

// The pending view appears after 1000 ms of loading and then stays for at least 500 ms. The 500 ms
// load of /fast ends before that delay, so its page takes over directly.
TEST_F(RouterTest, PendingViewShowsAfterTheDelayForAtLeastTheMinimum) {
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/slow") chain.back().loader = std::make_shared<TimedLoader>("slow", 1200ms);
    if (path == "/fast") chain.back().loader = std::make_shared<TimedLoader>("fast", 500ms);
  };
  RouterOptions options;
  options.pending_view = some_pending_view();
  auto r = make(options);

  nav(*r, "/fast");
  EXPECT_TRUE(r->loading.get_untracked(t.app()));
  advance(500ms);
  EXPECT_EQ(at(*r), "/fast");
  EXPECT_FALSE(r->shown_override());
  EXPECT_FALSE(r->loading.get_untracked(t.app()));

  nav(*r, "/slow");
  advance(999ms);
  EXPECT_EQ(at(*r), "/fast");
  advance(1ms);
  EXPECT_EQ(at(*r), "/slow");
  ASSERT_TRUE(r->shown_override());
  EXPECT_FALSE(r->shown_override()->error);
  // The load ends at 1200 ms, but the view that appeared at 1000 ms stays until 1500 ms. It shares
  // its history entry with the page that follows.
  advance(499ms);
  EXPECT_TRUE(r->shown_override());
  advance(1ms);
  EXPECT_FALSE(r->shown_override());
  EXPECT_EQ(r->history().size(), 3u);
}

// With no earlier page to keep on screen, the delay is skipped. The load ends at 200 ms; moving to
// 500 ms covers the view's minimum time too.
TEST_F(RouterTest, FirstNavigationShowsThePendingViewAtOnce) {
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/slow") chain.back().loader = std::make_shared<TimedLoader>("slow", 200ms);
  };
  RouterOptions options;
  options.pending_view = some_pending_view();
  options.initial = parse_path_location("/slow");
  auto r = make(options);
  ASSERT_TRUE(r->shown_override());
  EXPECT_EQ(at(*r), "/slow");
  advance(500ms);
  EXPECT_FALSE(r->shown_override());
  EXPECT_EQ(r->history().size(), 1u);
}

// /slow would finish at 1200 ms. The clock runs on to 3100 ms to give it the chance, and it must
// leave neither a location nor an entry.
TEST_F(RouterTest, SupersededNavigationIsDropped) {
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/slow") chain.back().loader = std::make_shared<TimedLoader>("slow", 1200ms);
  };
  auto r = make();
  nav(*r, "/slow");
  advance(100ms);
  nav(*r, "/b");
  advance(3s);
  EXPECT_EQ(at(*r), "/b");
  ASSERT_EQ(r->history().size(), 2u);
  EXPECT_EQ(fmt_location(r->history()[1]), "/b");
}

// A load is avoided in two ways: a level with the same id in the old and new chains keeps its
// outlet and data, and a loader that reports cached data is not run.
TEST_F(RouterTest, KeptOutletsAndCachedDataAreNotLoadedAgain) {
  auto shared = std::make_shared<TimedLoader>("a", 10ms);
  auto cached = std::make_shared<TimedLoader>("c", 10ms);
  cached->is_cached = true;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path.starts_with("/a/")) chain.front().loader = shared;
    if (path == "/c") chain.front().loader = cached;
  };
  auto r = make();
  nav(*r, "/a/b");
  advance(10ms);
  EXPECT_EQ(shared->loads, 1);
  auto before = r->outlet_chain_ids();
  // No `advance` follows: level 0 is kept, so nothing waits for the loader's 10 ms and the page
  // lands at once.
  nav(*r, "/a/c");
  EXPECT_EQ(shared->loads, 1);
  EXPECT_EQ(at(*r), "/a/c");
  auto after = r->outlet_chain_ids();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);

  nav(*r, "/c");
  EXPECT_EQ(cached->loads, 0);
  EXPECT_EQ(at(*r), "/c");
}

TEST_F(RouterTest, ErrorViewStandsBelowTheLevelThatGivesIt) {
  bool level_view = true;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (!path.starts_with("/e/")) return;
    if (level_view) chain[0].error_view = some_error_view();
    chain[2].loader =
        std::make_shared<TimedLoader>("g", 0ms, std::unexpected(RouteError::text("boom")));
    // With four levels, three loads fail. The one on level 1 ends last, at 5 ms, yet its error is
    // the one shown because it is the outermost.
    if (chain.size() > 3) {
      chain[1].loader =
          std::make_shared<TimedLoader>("f", 5ms, std::unexpected(RouteError::text("first")));
      chain[3].loader =
          std::make_shared<TimedLoader>("h", 0ms, std::unexpected(RouteError::text("deep")));
    }
  };
  RouterOptions options;
  options.error_view = some_error_view();
  auto r = make(options);
  nav(*r, "/e/f/g");
  ASSERT_TRUE(r->shown_override());
  EXPECT_EQ(r->shown_override()->depth, 1u);
  EXPECT_EQ(*route_error_message(*r->shown_override()->error), "boom");

  level_view = false;
  // The query makes this another location, since a push to the one already shown would commit
  // nothing. Without a level's view, the router's own stands at the failing depth, 2.
  nav(*r, "/e/f/g?q=1");
  ASSERT_TRUE(r->shown_override());
  EXPECT_EQ(r->shown_override()->depth, 2u);

  nav(*r, "/e/f/g/h");
  advance(5ms);
  ASSERT_TRUE(r->shown_override());
  EXPECT_EQ(r->shown_override()->depth, 1u);
  EXPECT_EQ(*route_error_message(*r->shown_override()->error), "first");
}

// No level and no option gives an error view here, yet the override still has a factory, so the
// error can be drawn.
TEST_F(RouterTest, NotFoundFallsBackToTheDefaultErrorView) {
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/gone") {
      chain.back().loader =
          std::make_shared<TimedLoader>("gone", 0ms, std::unexpected(RouteError::not_found()));
    }
  };
  auto r = make();
  nav(*r, "/gone");
  ASSERT_TRUE(r->shown_override());
  EXPECT_EQ(*route_error_message(*r->shown_override()->error), "Not found");
  EXPECT_TRUE(r->shown_override()->factory);
  EXPECT_EQ(*route_error_message(RouteError::redirect_to(parse_path_location("/x?a=1"))),
            "Redirected to /x?a=1");
}

// The retry an error view is given loads the location shown again in place; once the router is
// gone it does nothing.
TEST_F(RouterTest, AnErrorViewsRetryLoadsTheSameLocationAgainInPlace) {
  bool down = true;
  int loads = 0;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path != "/flaky") return;
    // Counts the chains built for /flaky, one for the visit and one for the retry. Each gets a new
    // loader with the result `down` selects at that moment.
    ++loads;
    chain.back().loader = std::make_shared<TimedLoader>(
        "flaky", 0ms, down ? LoadResult(std::unexpected(RouteError::text("down"))) : LoadResult{});
  };
  std::function<void(fw::App&)> retry;
  RouterOptions options;
  options.error_view = std::make_shared<const ErrorViewFactory::element_type>(
      [&](const RouteError& e, std::function<void(fw::App&)> given, fw::Window&, fw::App& app) {
        retry = std::move(given);
        return default_error_view(e, app);
      });
  auto r = make(options);
  nav(*r, "/a");
  nav(*r, "/flaky");
  ASSERT_TRUE(r->shown_override());
  // The test calls the factory by hand with this window, because the error view receives its retry
  // only when it is built.
  fw::Window window(t.app(), fw::WindowOptions{{400, 300}});
  (void)t.update([&](fw::App& app) {
    return (*r->shown_override()->factory)(RouteViewContext{}, nullptr, window, app);
  });
  ASSERT_TRUE(retry);

  down = false;
  t.update([&](fw::App& app) { retry(app); });
  t.run_until_parked();
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(r->shown_override());
  EXPECT_EQ(at(*r), "/flaky");
  ASSERT_EQ(r->history().size(), 3u);
  EXPECT_EQ(fmt_location(r->history()[1]), "/a");

  // `retry` outlives the router here. Calling it must start no load, so the count stays 2.
  r.reset();
  t.update([&](fw::App& app) { retry(app); });
  t.run_until_parked();
  EXPECT_EQ(loads, 2);
}

// A view found on level b < a stands at b + 1, a router-wide one at the failing depth a, so the
// depth tells which view was chosen. The failing level is depth 2.
TEST_F(RouterTest, ErrorViewLookupPrefersNotFoundViewsOnlyForNotFound) {
  struct Case {
    const char* name;
    bool not_found;
    int level_not_found;  // depth of a not-found view on a level, -1 for none
    int level_error;      // depth of an error view on a level, -1 for none
    bool router_not_found;
    bool router_error;
    std::size_t depth;
  };
  // For a not-found error, not-found views come before error views, even nearer ones, and a
  // level's error view comes before the router's. In the fourth row the views on levels 0 and 1
  // would stand at 1 and 2, so depth 1 shows that the not-found view on level 0 was taken.
  const Case cases[] = {
      {"nearest not-found before the router's error view", true, 0, -1, false, true, 1},
      {"router's not-found before a level's error view", true, -1, 0, true, false, 2},
      {"a level's error view when no not-found view", true, -1, 0, false, true, 1},
      {"not-found above before an error view nearer", true, 0, 1, false, false, 1},
      {"other errors skip not-found views", false, 0, -1, true, true, 2},
      {"default view at the failing depth", true, -1, -1, false, false, 2},
  };
  for (const auto& c : cases) {
    routes->customize = [&](const std::string&, std::vector<RouteMatch>& chain) {
      if (chain.size() != 3) return;
      if (c.level_not_found >= 0) chain[c.level_not_found].not_found_view = some_error_view();
      if (c.level_error >= 0) chain[c.level_error].error_view = some_error_view();
      chain[2].loader = std::make_shared<TimedLoader>(
          "g", 0ms,
          std::unexpected(c.not_found ? RouteError::not_found() : RouteError::text("boom")));
    };
    RouterOptions options;
    if (c.router_not_found) options.not_found_view = some_error_view();
    if (c.router_error) options.error_view = some_error_view();
    auto r = make(options);
    nav(*r, "/e/f/g");
    ASSERT_TRUE(r->shown_override()) << c.name;
    EXPECT_EQ(r->shown_override()->depth, c.depth) << c.name;
    EXPECT_TRUE(r->shown_override()->factory) << c.name;
  }
}

TEST_F(RouterTest, StepsProvideContextRedirectAndStop) {
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/guarded") {
      chain.back().enter_steps.push_back(
          std::make_shared<const Step::element_type>([](const StepInput&, fw::App&) -> StepOutcome {
            return StepAnswer::go_elsewhere(parse_path_location("/login"));
          }));
    }
    if (path == "/closed") {
      chain.back().every_steps.push_back(std::make_shared<const Step::element_type>(
          [](const StepInput&, fw::App&) -> StepOutcome { return StepAnswer::stop(); }));
    }
    // Two pages whose steps send to each other.
    if (path == "/ping" || path == "/pong") {
      // The step copies `other`, a local that is gone when the step runs.
      std::string other = path == "/ping" ? "/pong" : "/ping";
      chain.back().every_steps.push_back(std::make_shared<const Step::element_type>(
          [other](const StepInput&, fw::App&) -> StepOutcome {
            return StepAnswer::go_elsewhere(parse_path_location(other));
          }));
    }
  };
  RouterOptions options;
  options.steps.push_back(
      std::make_shared<const Step::element_type>([](const StepInput& in, fw::App&) -> StepOutcome {
        in.provide.push_back(ContextValue::make(42));
        return StepAnswer::go_on();
      }));
  auto r = make(options);
  nav(*r, "/guarded");
  EXPECT_EQ(at(*r), "/login");
  nav(*r, "/closed");
  EXPECT_EQ(at(*r), "/login");
  ASSERT_TRUE(r->outlet_slots()->slots[0].get_untracked(t.app()));
  auto context = r->outlet_slots()->slots[0].get_untracked(t.app())->context;
  ASSERT_TRUE(context_get<int>(*context));
  EXPECT_EQ(*context_get<int>(*context), 42);

  // Steps that keep sending elsewhere count as redirects: the ninth ends in an error view.
  EXPECT_TRUE(nav(*r, "/ping"));
  // Eight hops lead from /ping back to /ping. The ninth answer names /pong, and the error stands
  // there. With loader redirects it stands on the page that asked for the ninth, as /r/28 does in
  // the redirect test.
  EXPECT_EQ(at(*r), "/pong");
  ASSERT_TRUE(r->shown_override());
  ASSERT_TRUE(r->shown_override()->error);
  EXPECT_EQ(*route_error_message(*r->shown_override()->error), "Too many redirects");
}

TEST_F(RouterTest, ContextLookupByDepth) {
  std::vector<ContextValue> values{ContextValue::make(1, 0), ContextValue::make(std::string("w")),
                                   ContextValue::make(2, 1), ContextValue::make(3, 1),
                                   ContextValue::make(9, 3)};
  // Depth 1 sees the values of depths 0 and 1 and the one without a depth. Of the ints 1, 2 and 3
  // the last wins; 9 belongs to depth 3 and is out of reach.
  auto at1 = collect_depth_context(values, 1);
  EXPECT_EQ(*context_get<int>(*at1), 3);
  EXPECT_EQ(*context_get<std::string>(*at1), "w");
  EXPECT_EQ(*context_get<int>(*collect_depth_context(values, 0)), 1);
  // This takes only values given exactly depth 1, so 1 and "w" are left out. Of the two ints at
  // that depth the later one, 3, remains.
  auto exact = context_at_depth(values, 1);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(*std::static_pointer_cast<const int>(exact[0].value), 3);
}

// Ids other code may have kept (outlets, keep-alive caches) depend on these exact values.
TEST(ChainIds, MixKeysAndParamsFromTheOutermostLevelDown) {
  std::vector<RouteMatch> chain(3);
  chain[0].key = 1;
  chain[1].key = 2;
  chain[1].param = 7;
  chain[2].key = 3;
  assign_chain_ids(chain);
  EXPECT_EQ(chain[0].chain_id, 0x90C036C595EC7789ULL);
  EXPECT_EQ(chain[1].chain_id, 0xB819E45C9C6293B7ULL);
  EXPECT_EQ(chain[2].chain_id, 0xB7701F5B86D257ABULL);
  EXPECT_EQ(override_view_id(std::nullopt, true, 5), 0x65CCB259812EA2A2ULL);
  EXPECT_EQ(override_view_id(chain[0].chain_id, false, 5), 0xFAF707EF08A82ACCULL);

  // Another parameter above changes every id below it.
  std::vector<RouteMatch> other = chain;
  other[1].param = 8;
  // The copy still holds the ids of the first run, and this call writes them anew. Level 2 kept
  // its key, so its id changes only through level 1.
  assign_chain_ids(other);
  EXPECT_EQ(other[0].chain_id, chain[0].chain_id);
  EXPECT_NE(other[1].chain_id, chain[1].chain_id);
  EXPECT_NE(other[2].chain_id, chain[2].chain_id);
}

TEST_F(RouterTest, TitleFollowsTheDeepestLevelAndTheWindowGetsItFormatted) {
  auto windows = std::make_shared<FakeRouterWindows>();
  windows->open = {WindowId{1}};
  // The fake must be in place before the router is made, because the first title is expected as
  // soon as `make` returns.
  t.update([&](fw::App& app) { set_router_windows(windows, app); });
  use::Signal<std::string>* name = nullptr;
  std::optional<use::Signal<std::string>> name_signal;
  t.update([&](fw::App& app) { name_signal.emplace(std::string("One"), app); });
  name = &*name_signal;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    chain.front().title = "Outer";
    if (path == "/s/t") {
      chain.back().compute_title = [name](fw::App& app) -> std::optional<std::string> {
        // `get` ties the title to the signal, so a later `set` retitles the window without a
        // navigation.
        return name->get(app);
      };
    }
  };
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  EXPECT_EQ(windows->titles[WindowId{1}], "Outer \xC2\xB7 Velpra");
  // The claim on going back follows the history: none at the first entry, held after a push, given
  // up on return. A router without a window makes none, even after a push.
  EXPECT_FALSE(r->holds_back_claim());
  nav(*r, "/s/t");
  EXPECT_EQ(windows->titles[WindowId{1}], "One \xC2\xB7 Velpra");
  EXPECT_TRUE(r->holds_back_claim());
  t.update([&](fw::App& app) { name->set("Two", app); });
  t.run_until_parked();
  EXPECT_EQ(windows->titles[WindowId{1}], "Two \xC2\xB7 Velpra");
  // With an announce hook, each new page title is read out; the same title again is not.
  std::vector<std::string> announced;
  t.update([&](fw::App& app) {
    app.set_global(AnnounceHook{
        [&](std::string_view text, fw::App&) { announced.emplace_back(text); }});
    name->set("Three", app);
  });
  t.run_until_parked();
  t.update([&](fw::App& app) { name->set("Three", app); });
  t.run_until_parked();
  EXPECT_EQ(announced, std::vector<std::string>{"Three"});
  go(*r, -1);
  EXPECT_FALSE(r->holds_back_claim());

  auto windowless = make();
  nav(*windowless, "/x");
  EXPECT_FALSE(windowless->holds_back_claim());
}

// `nav` merely refuses an unmatched path, but creating a router on one ends the process.
// EXPECT_DEATH runs its statement in a child process, so the app is built inside it and the test's
// own process keeps none of its effects.
TEST(RouterDeathTest, AnInitialLocationThatMatchesNoRouteStopsNamingIt) {
  EXPECT_DEATH(
      {
        fw::TestApp t;
        RouterOptions options;
        options.routes = std::make_shared<testing::TestRoutes>();
        options.initial = parse_path_location("/none/x");
        t.update([&](fw::App& app) { (void)create_router_state(options, app); });
      },
      "the router's initial location /none/x matches no route");
}

}  // namespace
}  // namespace vorl::router

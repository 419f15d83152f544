/*
 * Tests when a link's intent reaches the loader, which links get a state, and how the router
 * resolves a preload. Most tests move the test clock or focus and then read `loader->preloads`, a
 * count that adds up within a test, so each expectation builds on the ones before it. The fixture
 * gives the loader to "/s/1" only; the last two tests replace that hook with their own before
 * making the router.
 */
#include "ui-library/router/preload_intent.h"

#include <gtest/gtest.h>

#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using namespace std::chrono_literals;
using testing::RouterTest;
using testing::TimedLoader;

class PreloadIntentTest : public RouterTest {
 protected:
  void SetUp() override {
    routes->customize = [this](const std::string& path, std::vector<RouteMatch>& chain) {
      if (path == "/s/1") chain.back().loader = loader;
    };
  }
  // Running until parked lets the spawned task reach its timer before a test advances the clock.
  void hover(const std::shared_ptr<IntentState>& state, bool on) {
    t.update([&](fw::App& app) { set_intent(state, on, app); });
    t.run_until_parked();
  }
  // Uses the overload without a focus subscription. The returned copy keeps the state alive after
  // the local pointer is gone.
  std::shared_ptr<IntentState> intent(const LinkTarget& target, PreloadMode mode,
                                      std::shared_ptr<Navigator> navigator) {
    std::shared_ptr<IntentState> state;
    return t.update([&](fw::App& app) {
      return link_preload_intent(state, target, mode, navigator, std::nullopt, app);
    });
  }

  std::shared_ptr<TimedLoader> loader = std::make_shared<TimedLoader>("s", 10ms);
};

TEST_F(PreloadIntentTest, HoverMustLastTheDelayAndFocusPreloadsAtOnce) {
  auto r = make();
  auto state = intent(parse_path_location("/s/1"), PreloadMode::Intent, r->navigator());
  ASSERT_TRUE(state);
  hover(state, true);
  // 40 ms is short of the 50 ms delay, and the hover end drops the wait; the further 100 ms would
  // show a preload that had survived it.
  advance(40ms);
  hover(state, false);
  advance(100ms);
  EXPECT_EQ(loader->preloads, 0);

  hover(state, true);
  advance(60ms);
  EXPECT_EQ(loader->preloads, 1);
  hover(state, false);

  // No time passes here, so the count can rise only if focus skips the delay.
  intent_focus_gained(*state);
  EXPECT_EQ(loader->preloads, 2);
  hover(state, true);
  // Exactly the delay is enough.
  advance(50ms);
  EXPECT_EQ(loader->preloads, 3);
}

// A hover that outlasts its link's window preloads nothing.
TEST_F(PreloadIntentTest, AHoverWhoseWindowClosesPreloadsNothing) {
  auto windows = std::make_shared<testing::FakeRouterWindows>();
  windows->open = {WindowId{1}};
  t.update([&](fw::App& app) { set_router_windows(windows, app); });
  auto r = make();
  std::shared_ptr<IntentState> state;
  t.update([&](fw::App& app) {
    link_preload_intent(state, parse_path_location("/s/1"), PreloadMode::Intent, r->navigator(),
                        WindowId{1}, app);
  });
  ASSERT_TRUE(state);
  hover(state, true);
  advance(20ms);
  // The window closes 20 ms into the wait, and the clock then runs to 80 ms, past the end of the
  // delay, where the window is looked up.
  windows->open.clear();
  advance(60ms);
  EXPECT_EQ(loader->preloads, 0);
  // The same state preloads once its window is open again, so the zero above came from the window
  // check alone.
  windows->open = {WindowId{1}};
  hover(state, true);
  advance(60ms);
  EXPECT_EQ(loader->preloads, 1);
}

TEST_F(PreloadIntentTest, LinkStateLivesInTheWindowAndFocusPreloads) {
  auto r = make();
  std::shared_ptr<IntentState> seen;
  bool kept_under_preload = false;
  fw::testing::TestWindow w(t, {200, 100}, [&](fw::Window& window, fw::App& app) {
    // Asked before the state is made, so the first draw finds nothing and only a second draw can
    // set this to true.
    kept_under_preload = window.has_element_state<std::shared_ptr<IntentState>>(
        fw::child_id(fw::ElementId("link"), "preload"));
    seen = link_preload_intent(window, "link", parse_path_location("/s/1"), PreloadMode::Intent,
                               r->navigator(), std::nullopt, app);
    auto link = fw::div().id("link").size_full();
    if (!seen) return fw::AnyElement(std::move(link));
    return fw::AnyElement(std::move(link).track_focus(seen->focus_handle));
  });
  ASSERT_TRUE(seen);
  auto first = seen;
  // Draws again: an equal pointer afterwards means the state was kept, not rebuilt.
  w.refresh();
  EXPECT_EQ(seen, first);
  EXPECT_TRUE(kept_under_preload) << "the state is the link's child \"preload\"";
  // No hover takes part, so the one preload must come from the subscription made with the state.
  t.update([&](fw::App&) { w.window().focus(first->focus_handle); });
  t.run_until_parked();
  EXPECT_EQ(loader->preloads, 1);
}

TEST_F(PreloadIntentTest, OnlyInAppTargetsUnderAWillingRouterGetAState) {
  auto r = make();
  EXPECT_FALSE(intent(External("https://example.org"), PreloadMode::Intent, r->navigator()));
  EXPECT_FALSE(intent(History{-1}, PreloadMode::Intent, r->navigator()));
  EXPECT_FALSE(intent(Href("x"), PreloadMode::Off, r->navigator()));
  // There is no window to take a navigator from either, so the link gets no state.
  EXPECT_FALSE(intent(Href("x"), PreloadMode::Intent, nullptr));
  EXPECT_TRUE(intent(Href("x"), PreloadMode::RouterDefault, r->navigator()));

  RouterOptions quiet;
  quiet.intent_preload_off = true;
  auto q = make(quiet);
  EXPECT_FALSE(intent(Href("x"), PreloadMode::RouterDefault, q->navigator()));
  // An explicit Intent wins over the router's setting, which only RouterDefault follows.
  EXPECT_TRUE(intent(Href("x"), PreloadMode::Intent, q->navigator()));
  // A router that is gone says no.
  auto navigator = q->navigator();
  q.reset();
  EXPECT_FALSE(intent(Href("x"), PreloadMode::RouterDefault, navigator));
}

// A preload resolves as a navigation would: a level that stays shown runs no enter steps again
// and hands the loaders below it the context it was entered with.
TEST_F(PreloadIntentTest, PreloadUnderAKeptLevelCarriesItsContextAndSkipsItsEnterSteps) {
  int entered = 0;
  routes->customize = [&](const std::string& path, std::vector<RouteMatch>& chain) {
    if (!path.starts_with("/a/")) return;
    // The step sits on the first match of the chain, the level that stays shown between "/a/b" and
    // "/a/c"; the loader is on the last match of "/a/c" only.
    chain.front().enter_steps.push_back(std::make_shared<const Step::element_type>(
        [&entered](const StepInput& in, fw::App&) -> StepOutcome {
          ++entered;
          in.provide.push_back(ContextValue::make(42, in.depth));
          return StepAnswer::go_on();
        }));
    if (path == "/a/c") chain.back().loader = loader;
  };
  auto r = make();
  nav(*r, "/a/b");
  ASSERT_EQ(entered, 1);
  t.update([&](fw::App& app) { r->preload_location(parse_path_location("/a/c"), app); });
  // Still 1, so the 42 checked below can only come from the context provided when "/a/b" was
  // entered.
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(loader->preloads, 1);
  ASSERT_TRUE(loader->last_context);
  ASSERT_TRUE(context_get<int>(*loader->last_context));
  EXPECT_EQ(*context_get<int>(*loader->last_context), 42);
}

TEST_F(PreloadIntentTest, PreloadStopsAtStepsThatDoNotContinue) {
  routes->customize = [this](const std::string& path, std::vector<RouteMatch>& chain) {
    // Each path gets the loader, so the enter step is the only thing that sets "/login-first"
    // apart.
    chain.back().loader = loader;
    if (path == "/login-first") {
      chain.back().enter_steps.push_back(
          std::make_shared<const Step::element_type>([](const StepInput&, fw::App&) -> StepOutcome {
            return StepAnswer::go_elsewhere(parse_path_location("/login"));
          }));
    }
  };
  auto r = make();
  // Later counts are compared with this one, as the loader may have been used while the router was
  // made.
  int before = loader->preloads;
  t.update([&](fw::App& app) { r->preload_location(parse_path_location("/login-first"), app); });
  EXPECT_EQ(loader->preloads, before);
  // The counterpart: without the step, the same loader is preloaded once.
  t.update([&](fw::App& app) { r->preload_location(parse_path_location("/other"), app); });
  EXPECT_EQ(loader->preloads, before + 1);
}

}  // namespace
}  // namespace vorl::router

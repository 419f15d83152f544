/*
 * Checks when a router asks its leave guards, which window they are told, and how their answers
 * decide a navigation or a close. Guards made by `add_guard` count their calls and note their
 * window in `told`. Confirmations land in `windows->prompts` and take their answers from
 * `windows->answers`, or land in `asked` once `install_prompt_hook` has run. Window prompts are
 * answered as the fake clock advances, so the time between asking and answering can be tested too.
 */
#include "ui-library/router/guards.h"

#include <gtest/gtest.h>

#include "ui-library/router/framework_windows.h"
#include "ui-library/router/hooks.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using namespace std::chrono_literals;
using testing::FakeRouterWindows;
using testing::RouterTest;

class LeaveGuardTest : public RouterTest {
 protected:
  void SetUp() override {
    windows->open = {WindowId{1}};
    windows->active = WindowId{1};
    t.update([&](fw::App& app) { set_router_windows(windows, app); });
  }
  // Adds a guard answering `decision`, counting its calls and noting the window it is told.
  std::uint64_t add_guard(RouterState& r, std::optional<GuardScope> scope, LeaveDecision decision,
                          int* calls, std::optional<WindowId> window = std::nullopt) {
    LeaveGuard guard{.scope = scope,
                     .window = window,
                     .check = std::make_shared<const LeaveCheck::element_type>(
                         [this, decision, calls](const LeaveContext&, std::optional<WindowId> in,
                                                 fw::App&) {
                           // The counter is the caller's variable, so it has to outlive the guard.
                           ++*calls;
                           told.push_back(in);
                           return decision;
                         })};
    return r.guards()->add(std::move(guard));
  }
  // Answers every confirmation with `answer`, noting its message and window.
  void install_prompt_hook(bool answer) {
    t.update([&](fw::App& app) {
      app.set_global(LeavePromptHook{
          [this, answer](std::string message, std::optional<std::uint64_t> window, fw::App&) {
            asked.emplace_back(std::move(message), window);
            return fw::Task<bool>::ready(answer);
          }});
    });
  }
  // Gives the immediate answer of `close_request`. False also covers a close still waiting for
  // confirmation, which shows up later in `windows->closed`.
  bool close(RouterState& r) {
    bool done = t.update([&](fw::App& app) { return r.close_request(app); });
    t.run_until_parked();
    return done;
  }

  // Shared with the App, so a test can change the open windows and queued answers after routers
  // were made.
  std::shared_ptr<FakeRouterWindows> windows = std::make_shared<FakeRouterWindows>();
  std::vector<std::optional<WindowId>> told;
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> asked;
};

TEST_F(LeaveGuardTest, ScopedGuardIsAskedOnlyWhenItsPageIsLeft) {
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  nav(*r, "/a/b");
  // Compares pointers: a guard that a page adds through the navigator lands in the very list the
  // router asks.
  EXPECT_EQ(r->navigator()->shared_state(), r->guards());
  int calls = 0, router_wide = 0;
  // Pairing depth 1 with the chain id now shown there ties the guard to this page; a later page at
  // the same depth would have another id.
  add_guard(*r, GuardScope{1, r->outlet_chain_ids()[1]}, LeaveDecision::block(), &calls);
  // A query change leaves no page, so not even a guard of the whole router is asked.
  add_guard(*r, std::nullopt, LeaveDecision::allow(), &router_wide);
  nav(*r, "/a/b?q=1");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(router_wide, 0);
  EXPECT_EQ(fmt_location(r->location()), "/a/b?q=1");
  nav(*r, "/a/c");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fmt_location(r->location()), "/a/b?q=1");
  // A blocked navigation must also end the loading state, or the router would seem busy with a
  // page that never comes.
  EXPECT_FALSE(r->loading.get_untracked(t.app()));
}

// Until the first page is shown there is no page to leave.
TEST_F(LeaveGuardTest, NoGuardIsAskedBeforeTheFirstCommit) {
  // The loader takes a second of fake time, which holds back the first commit and leaves the
  // router uninitialized.
  routes->customize = [](const std::string& path, std::vector<RouteMatch>& chain) {
    if (path == "/slow") chain.back().loader = std::make_shared<testing::TimedLoader>("slow", 1s);
  };
  auto options = new_window_router_state(WindowId{1}, routes, t.app());
  options.initial = parse_path_location("/slow");
  auto r = make(std::move(options));
  ASSERT_FALSE(r->initialized());
  int calls = 0;
  add_guard(*r, std::nullopt, LeaveDecision::block(), &calls);
  // This replaces the unfinished `/slow` and becomes the first page shown, so the blocking guard
  // has nothing to protect until the next navigation.
  nav(*r, "/a");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(at(*r), "/a");
  nav(*r, "/b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(at(*r), "/a");
}

TEST_F(LeaveGuardTest, ConfirmationDecidesAndAStaleAnswerChangesNothing) {
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  nav(*r, "/a");
  int calls = 0;
  add_guard(*r, std::nullopt, LeaveDecision::confirm("Discard changes?"), &calls);
  // Answers are button indexes, used one per prompt: 1 is "Stay" for the first attempt, 0 is
  // "Leave" for the second.
  windows->answers = {1, 0};
  nav(*r, "/b");
  advance(1s);
  EXPECT_EQ(fmt_location(r->location()), "/a");
  ASSERT_EQ(windows->prompts.size(), 1u);
  EXPECT_EQ(windows->prompts[0], "Discard changes?");
  EXPECT_EQ(windows->prompt_buttons, (std::vector<std::string>{"Leave", "Stay"}));
  nav(*r, "/b");
  advance(1s);
  EXPECT_EQ(fmt_location(r->location()), "/b");

  // Superseded while the prompt is open: the answer is dropped.
  windows->answers = {0};
  nav(*r, "/c");
  // Without guards the move to `/d` goes through at once, while the prompt for `/c` is still open.
  // Its "Leave" answer then arrives too late to bring `/c` up.
  r->guards()->entries.clear();
  nav(*r, "/d");
  EXPECT_EQ(fmt_location(r->location()), "/d");
  advance(1s);
  EXPECT_EQ(fmt_location(r->location()), "/d");
}

// A prompt whose window closes gives no answer: the navigation ends where it was, without an
// error view.
TEST_F(LeaveGuardTest, AWindowClosedDuringThePromptEndsTheNavigationQuietly) {
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  nav(*r, "/a");
  int calls = 0;
  add_guard(*r, std::nullopt, LeaveDecision::confirm("Discard changes?"), &calls);
  // An empty answer stands for a prompt that ended without a button being chosen.
  windows->answers = {std::nullopt};
  nav(*r, "/b");
  ASSERT_EQ(windows->prompts.size(), 1u);
  // Closes the window directly at the windows object, not through the router's close request, so
  // the guard is not asked a second time.
  t.update([&](fw::App& app) { windows->close(WindowId{1}, app); });
  advance(1s);
  EXPECT_EQ(fmt_location(r->location()), "/a");
  // Staying at `/a` is not enough: the loading state must be over and no override view may cover
  // the page.
  EXPECT_FALSE(r->loading.get_untracked(t.app()));
  EXPECT_FALSE(r->shown_override());
}

TEST_F(LeaveGuardTest, AnInstalledPromptHookAsksInPlaceOfTheWindowPrompt) {
  install_prompt_hook(false);
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  nav(*r, "/a");
  int calls = 0;
  add_guard(*r, std::nullopt, LeaveDecision::confirm("Discard changes?"), &calls);
  nav(*r, "/b");
  advance(1s);
  EXPECT_EQ(fmt_location(r->location()), "/a");  // "Stay"
  // The hook is looked up at each confirmation, so the new one answers the next navigation of the
  // same router.
  install_prompt_hook(true);
  nav(*r, "/b");
  advance(1s);
  EXPECT_EQ(fmt_location(r->location()), "/b");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, "Discard changes?");
  // The hook is given the framework's window id, not the router's `WindowId`.
  EXPECT_EQ(asked[0].second, framework_window(WindowId{1}).id);
  // `confirm_leave` returns with the hook's task before it reaches the window prompt.
  EXPECT_TRUE(windows->prompts.empty());
}

// A guard runs in its own window, else the router's. A navigation confirms in the guard's window;
// a close confirms every message in the window being closed.
TEST_F(LeaveGuardTest, GuardsAreToldTheirWindowAndACloseConfirmsInTheClosingWindow) {
  install_prompt_hook(true);
  windows->open = {WindowId{1}, WindowId{2}};
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  nav(*r, "/a");
  int own = 0, other = 0;
  add_guard(*r, std::nullopt, LeaveDecision::confirm("own"), &own);
  // The guard belongs to window 2 although its router lives in window 1.
  add_guard(*r, std::nullopt, LeaveDecision::confirm("other"), &other, WindowId{2});
  nav(*r, "/b");
  EXPECT_EQ(at(*r), "/b");
  // The first guard names no window and is told the router's, 1; the second is told its own, 2.
  EXPECT_EQ(told, (std::vector<std::optional<WindowId>>{WindowId{1}, WindowId{2}}));
  using Asked = std::vector<std::pair<std::string, std::optional<std::uint64_t>>>;
  const auto one = framework_window(WindowId{1}).id;
  const auto two = framework_window(WindowId{2}).id;
  EXPECT_EQ(asked, (Asked{{"own", one}, {"other", two}}));

  asked.clear();
  // False even though the hook answers at once: the request itself is refused, and the router
  // closes the window once both messages are confirmed.
  EXPECT_FALSE(close(*r));
  // On close the second message moves from window 2 to window 1, the one being closed.
  EXPECT_EQ(asked, (Asked{{"own", one}, {"other", one}}));
  EXPECT_EQ(windows->closed, (std::vector<WindowId>{WindowId{1}}));
}

TEST_F(LeaveGuardTest, CloseAsksOnceAndStayKeepsTheWindow) {
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  // The router installed this handler when it was made; calling it stands for a close request from
  // the platform.
  auto& close_handler = windows->close_handlers.at(WindowId{1});
  int first = 0, second = 0;
  add_guard(*r, std::nullopt, LeaveDecision::confirm("one"), &first);
  add_guard(*r, std::nullopt, LeaveDecision::confirm("two"), &second);
  windows->answers = {1};
  EXPECT_FALSE(t.update([&](fw::App& app) { return close_handler(app); }));
  // The first prompt is still open, so this request neither asks the guards again nor opens
  // another prompt.
  EXPECT_FALSE(close(*r));  // asking: refused, nothing more asked
  EXPECT_EQ(first, 1);
  advance(1s);
  // "Stay" on the first message ends the round, so "two" is not shown to the user.
  EXPECT_EQ(windows->prompts, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(windows->closed.empty());

  // One "Leave" for each confirming guard. The prompts follow one another, so the clock is
  // advanced twice; with the earlier one that makes three prompts.
  windows->answers = {0, 0};
  EXPECT_FALSE(close(*r));
  advance(1s);
  advance(1s);
  EXPECT_EQ(windows->prompts.size(), 3u);
  EXPECT_EQ(windows->closed, (std::vector<WindowId>{WindowId{1}}));
  // After an agreed close a further request passes at once, without another prompt.
  EXPECT_TRUE(close(*r));

  // A blocking guard keeps the window without a prompt, even for a confirming guard before it;
  // the guards after it are not asked.
  auto other = make();
  int before = 0, blocks = 0, after = 0;
  add_guard(*other, std::nullopt, LeaveDecision::confirm("three"), &before);
  add_guard(*other, std::nullopt, LeaveDecision::block(), &blocks);
  add_guard(*other, std::nullopt, LeaveDecision::confirm("four"), &after);
  EXPECT_FALSE(close(*other));
  advance(1s);
  // The confirming guard was called, but its message waits until the remaining guards have been
  // asked. The block comes first, so the prompt count stays at three.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(windows->prompts.size(), 3u);
  // A block leaves no round open, so the next request asks the guards afresh.
  EXPECT_FALSE(close(*other));
  EXPECT_EQ(blocks, 2);
  // With no router there are no guards to ask, and the window may close.
  EXPECT_TRUE(t.update([&](fw::App& app) { return window_close_request(nullptr, app); }));
}

// A view of another window may guard this router; once that window is gone its guard is not
// asked, so it cannot hold this window open.
TEST_F(LeaveGuardTest, CloseSkipsTheGuardOfAWindowThatIsGone) {
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  windows->open = {WindowId{1}, WindowId{2}};
  int calls = 0;
  add_guard(*r, std::nullopt, LeaveDecision::block(), &calls, WindowId{2});
  // Window 2 is still open here, so its guard counts and blocks the close of window 1.
  EXPECT_FALSE(close(*r));
  EXPECT_EQ(calls, 1);
  windows->open = {WindowId{1}};
  // `call_leave_guard` now answers Allow without running the check, which is why the count stays
  // at one.
  EXPECT_TRUE(close(*r));
  EXPECT_EQ(calls, 1);
}

TEST_F(LeaveGuardTest, ChoosingSkipsGuardsOfPagesNoLongerShown) {
  LeaveGuards guards;
  auto check = std::make_shared<const LeaveCheck::element_type>(
      [](const LeaveContext&, std::optional<WindowId>, fw::App&) { return LeaveDecision::allow(); });
  guards.add({.scope = GuardScope{0, 10}, .window = {}, .check = check});
  // The outlet at depth 1 has id 20, so id 99 stands for a page that has been replaced.
  auto gone = guards.add({.scope = GuardScope{1, 99}, .window = {}, .check = check});
  guards.add({.scope = std::nullopt, .window = {}, .check = check});
  guards.add({.scope = GuardScope{2, 30}, .window = {}, .check = check});
  std::vector<std::uint64_t> committed{10, 20, 30};
  // From depth 0 the guards for ids 10 and 30 and the router-wide one apply, three in all; from
  // depth 1 the one at depth 0 drops out, leaving two.
  EXPECT_EQ(choose_leave_guards(guards, 0, committed).size(), 3u);
  EXPECT_EQ(choose_leave_guards(guards, 1, committed).size(), 2u);
  guards.remove(gone);
  EXPECT_EQ(guards.entries.size(), 3u);
  // A guard of another window that has closed lets the user go.
  int calls = 0;
  LeaveGuard elsewhere{
      .scope = {},
      .window = WindowId{7},
      .check = std::make_shared<const LeaveCheck::element_type>([&](const LeaveContext&, std::optional<WindowId>, fw::App&) {
        ++calls;
        return LeaveDecision::block();
      })};
  // Window 7 is neither the router's window nor in the open list, so the blocking check is not
  // run.
  auto decision = t.update([&](fw::App& app) {
    return call_leave_guard(elsewhere, {.from = Location{}, .to = std::nullopt}, WindowId{1}, app);
  });
  EXPECT_EQ(decision.kind, LeaveDecision::Kind::Allow);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vorl::router

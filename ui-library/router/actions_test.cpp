/*
 * Checks history steps at three levels: the app-wide function, the routed view's functions, and
 * key and mouse events sent through a test window. The fixture installs fake windows whose open
 * and active ones each test sets. Pending work is run after a step before the router's location is
 * compared, because the outcome alone does not show where the router ended up.
 */
#include "ui-library/router/actions.h"

#include <gtest/gtest.h>

#include "framework/window/testing/test_window.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using testing::FakeRouterWindows;
using testing::RouterTest;

class HistoryActionTest : public RouterTest {
 protected:
  // Window 1 is open and `active` is left alone, so the app-wide handler starts out relying on the
  // only-open-window rule.
  void SetUp() override {
    windows->open = {WindowId{1}};
    t.update([&](fw::App& app) { set_router_windows(windows, app); });
  }
  ActionOutcome app_wide(std::int32_t step) {
    auto outcome = t.update([&](fw::App& app) { return handle_history_action(step, app); });
    t.run_until_parked();
    return outcome;
  }
  std::shared_ptr<FakeRouterWindows> windows = std::make_shared<FakeRouterWindows>();
};

TEST_F(HistoryActionTest, AppWideHandlerActsOnTheActiveOrOnlyWindow) {
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  nav(*r, "/a");
  // At the first entry nothing happens and the action goes on.
  EXPECT_EQ(app_wide(1), ActionOutcome::Propagate);
  // The history is "/", "/a" with "/a" current, so one step back succeeds and a second has nowhere
  // to go.
  EXPECT_EQ(app_wide(-1), ActionOutcome::Handled);
  EXPECT_EQ(at(*r), "/");
  EXPECT_EQ(app_wide(-1), ActionOutcome::Propagate);

  auto other = make(new_window_router_state(WindowId{2}, routes, t.app()));
  windows->open = {WindowId{1}, WindowId{2}};
  // Router 1 could go forward to "/a" here; the step is refused because two windows are open and
  // none is active.
  EXPECT_EQ(app_wide(1), ActionOutcome::Propagate);
  windows->active = WindowId{1};
  EXPECT_EQ(app_wide(1), ActionOutcome::Handled);
  EXPECT_EQ(at(*r), "/a");
}

TEST_F(HistoryActionTest, RoutedViewHandlersAndMouseButtons) {
  auto r = make();
  nav(*r, "/a");
  auto view_action = [&](std::int32_t step) {
    auto outcome =
        t.update([&](fw::App& app) { return router_view_history_action(*r, step, app); });
    t.run_until_parked();
    return outcome;
  };
  // "/a" is the newest entry, so forward is refused; back then works once, down to "/".
  EXPECT_EQ(view_action(1), ActionOutcome::Propagate);
  EXPECT_EQ(view_action(-1), ActionOutcome::Handled);
  EXPECT_EQ(view_action(-1), ActionOutcome::Propagate);
  EXPECT_TRUE(t.update(
      [&](fw::App& app) { return router_view_mouse_down(*r, MouseButton::Forward, app); }));
  t.run_until_parked();
  EXPECT_EQ(at(*r), "/a");
  // The router is already at the newest entry: the button still counts as taken, but the location
  // stays.
  EXPECT_TRUE(t.update(
      [&](fw::App& app) { return router_view_mouse_down(*r, MouseButton::Forward, app); }));
  t.run_until_parked();
  EXPECT_EQ(at(*r), "/a");
  EXPECT_FALSE(
      t.update([&](fw::App& app) { return router_view_mouse_down(*r, MouseButton::Left, app); }));
}

TEST_F(HistoryActionTest, KeysAndMouseButtonsThroughTheWindow) {
  t.update([](fw::App& app) { register_router_keybindings(app); });
  // The browser keys work without focus through the app-wide handler, which needs this window to
  // find the router.
  windows->active = WindowId{1};
  auto r = make(new_window_router_state(WindowId{1}, routes, t.app()));
  auto view = new_router_view(r, t.app());
  fw::testing::TestWindow w(
      t, {400, 300}, [&](fw::Window&, fw::App&) { return fw::AnyView(view).into_element(); });
  // Work is run before the draw, so the next event meets a view drawn after the navigation.
  auto settle = [&] {
    t.run_until_parked();
    w.draw();
  };
  nav(*r, "/a");
  nav(*r, "/b");
  settle();

  // Nothing focused: only the browser key acts, on the active window.
  w.key_down("alt-left");
  settle();
  EXPECT_EQ(at(*r), "/b");
  w.key_down("back");
  settle();
  EXPECT_EQ(at(*r), "/a");

  // Focus inside the routed view: alt-left goes back; at the first entry nothing happens.
  auto handle = view.read(t.app()).outlet.read(t.app()).focus_handle();
  // Focus on the outlet brings the routed view's key context into play, which the alt bindings
  // require.
  t.update([&](fw::App&) { w.window().focus(handle); });
  settle();
  w.key_down("alt-left");
  settle();
  EXPECT_EQ(at(*r), "/");
  w.key_down("alt-left");
  settle();
  EXPECT_EQ(at(*r), "/");
  w.key_down("alt-right");
  settle();
  // One press must take one step: "/b" is still ahead, so a second handler acting on the same
  // press would land there.
  EXPECT_EQ(at(*r), "/a");

  w.press({10, 10}, fw::MouseButton::Forward);
  settle();
  EXPECT_EQ(at(*r), "/b");
  // At "/b" nothing lies ahead, so the second press leaves the location unchanged.
  w.press({10, 10}, fw::MouseButton::Forward);
  settle();
  EXPECT_EQ(at(*r), "/b");
  w.press({10, 10}, fw::MouseButton::Back);
  settle();
  EXPECT_EQ(at(*r), "/a");
}

}  // namespace
}  // namespace vorl::router

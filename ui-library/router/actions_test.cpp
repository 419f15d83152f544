#include "ui-library/router/actions.h"

#include <gtest/gtest.h>

#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using testing::FakeRouterWindows;
using testing::RouterTest;

class HistoryActionTest : public RouterTest {
 protected:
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
  EXPECT_EQ(app_wide(-1), ActionOutcome::Handled);
  EXPECT_EQ(at(*r), "/");
  EXPECT_EQ(app_wide(-1), ActionOutcome::Propagate);

  auto other = make(new_window_router_state(WindowId{2}, routes, t.app()));
  windows->open = {WindowId{1}, WindowId{2}};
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
  EXPECT_EQ(view_action(1), ActionOutcome::Propagate);
  EXPECT_EQ(view_action(-1), ActionOutcome::Handled);
  EXPECT_EQ(view_action(-1), ActionOutcome::Propagate);
  EXPECT_TRUE(t.update([&](fw::App& app) { return router_view_mouse_down(*r, MouseButton::Forward, app); }));
  t.run_until_parked();
  EXPECT_EQ(at(*r), "/a");
  EXPECT_TRUE(t.update([&](fw::App& app) { return router_view_mouse_down(*r, MouseButton::Forward, app); }));
  t.run_until_parked();
  EXPECT_EQ(at(*r), "/a");
  EXPECT_FALSE(t.update([&](fw::App& app) { return router_view_mouse_down(*r, MouseButton::Left, app); }));
}

}  // namespace
}  // namespace vorl::router

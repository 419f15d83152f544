/*
 * Runs routers on the framework's own window layer, with a fake platform beneath it that records
 * native titles and requests. A router call is followed down to the native window, and a native
 * close request is followed back up to a leave guard. The fake platform has to be installed before
 * a window is opened, and a window has to exist before a router is made for its id.
 */
#include "ui-library/router/framework_windows.h"

#include <gtest/gtest.h>

#include "framework/element/div.h"
#include "framework/testing/fake_platform_window.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using testing::RouterTest;

// Content for windows whose drawing does not matter; the tests only need them to be hosted.
struct Blank {
  fw::AnyElement render(fw::Window&, fw::Context<Blank>&) { return fw::AnyElement(fw::div()); }
};

class FrameworkWindowsTest : public RouterTest {
 protected:
  void SetUp() override {
    platform = fw::testing::install_fake_windows(t.app());
    t.update(
        [&](fw::App& app) { set_router_windows(std::make_shared<FrameworkRouterWindows>(), app); });
  }
  WindowId open() {
    auto handle = fw::open_window(t.app(), {}, [](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<Blank>(Blank{}));
    });
    EXPECT_TRUE(handle.has_value());
    return router_window_id(*handle);
  }
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform;
};

TEST_F(FrameworkWindowsTest, TitleAndCloseGoThroughTheFrameworksWindows) {
  // Each route takes its path as title, so the native title tells which location is shown.
  routes->customize = [](const std::string& path, std::vector<RouteMatch>& chain) {
    chain.back().title = path;
  };
  WindowId first = open();
  auto r = make(new_window_router_state(first, routes, t.app()));
  // The platform's newest window, which is `first` as no other has been opened.
  auto* native = platform->last();
  // The bytes C2 B7 are the UTF-8 form of the middle dot between the route's title and the fixed
  // suffix.
  EXPECT_EQ(native->title(), "/ \xC2\xB7 Velpra");
  nav(*r, "/a");
  EXPECT_EQ(native->title(), "/a \xC2\xB7 Velpra");
  auto windows = t.update([](fw::App& app) { return router_windows(app); });
  EXPECT_EQ(t.update([&](fw::App& app) { return windows->open_windows(app); }),
            std::vector<WindowId>{first});
  EXPECT_TRUE(t.update([&](fw::App& app) { return windows->activate(first, app); }));
  EXPECT_EQ(native->requests().back(), "activate");

  int asked = 0;
  r->guards()->add({.scope = std::nullopt,
                    .window = std::nullopt,
                    .check = std::make_shared<const LeaveCheck::element_type>(
                        [&](const LeaveContext& c, std::optional<WindowId>, fw::App&) {
                          ++asked;
                          // A closing window has no destination, so the context carries only the
                          // location being left.
                          EXPECT_FALSE(c.to);
                          // Blocks the first request and allows the second, so one guard shows
                          // both outcomes.
                          return asked == 1 ? LeaveDecision::block() : LeaveDecision::allow();
                        })});
  // The request travels from the native window through the close handler the router installed to
  // the guard, whose block keeps the window open.
  EXPECT_FALSE(native->report_close_request());
  EXPECT_EQ(fw::windows(t.app()).size(), 1u);
  EXPECT_TRUE(native->report_close_request());
  EXPECT_TRUE(fw::windows(t.app()).empty());
  EXPECT_EQ(asked, 2);
}

TEST_F(FrameworkWindowsTest, TheWindowBeingDrawnFindsOnlyItsOwnNavigator) {
  WindowId first = open();
  WindowId second = open();
  auto r = make(new_window_router_state(first, routes, t.app()));
  // The lookup needs a live `fw::Window`, which is reachable only inside an update, so the
  // navigator is copied out.
  auto found = [&](WindowId window) {
    std::shared_ptr<Navigator> navigator;
    (void)fw::update_window(t.app(), framework_window(window),
                            [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
                              navigator = global_link_navigator(w, app);
                            });
    return navigator;
  };
  EXPECT_EQ(found(first), r->navigator());
  // The second window is hosted and has its own id, but no router registered under it, so the
  // lookup gives null and not the other window's navigator.
  EXPECT_EQ(found(second), nullptr);
}

}  // namespace
}  // namespace vorl::router

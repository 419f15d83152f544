/*
 * Sends URLs to routers that registered as deep-link targets and checks which router moves, with
 * the window state set by hand. URLs arrive either straight through `deliver`, as events through
 * `use::deliver_opened_urls`, or by calling the listener callback itself. Targets and waiting URLs
 * live in one App global, so within a test the order in which routers are made decides the
 * outcome. Tasks are run until parked before locations are read.
 */
#include "ui-library/router/deep_links.h"

#include <gtest/gtest.h>

#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/use/links.h"

namespace vorl::router {
namespace {

using testing::FakeRouterWindows;
using testing::RouterTest;

class DeepLinkTest : public RouterTest {
 protected:
  // Both ids count as open, so a router made for either stays a live target until a test shortens
  // `open`.
  void SetUp() override {
    windows->open = {WindowId{1}, WindowId{2}};
    t.update([&](fw::App& app) { set_router_windows(windows, app); });
  }
  std::shared_ptr<RouterState> in_window(WindowId window) {
    auto options = new_window_router_state(window, routes, t.app());
    options.deep_link_scheme = "web";
    return make(options);
  }
  // The result says only whether a target took the URL; parking lets the navigation it started
  // settle before the caller reads a location.
  bool deliver(std::string_view url) {
    bool done = t.update([&](fw::App& app) { return deliver_deep_link(url, app); });
    t.run_until_parked();
    return done;
  }

  std::shared_ptr<FakeRouterWindows> windows = std::make_shared<FakeRouterWindows>();
};

TEST_F(DeepLinkTest, ActiveWindowThenStackThenNewestRegistration) {
  auto first = in_window(WindowId{1});
  auto second = in_window(WindowId{2});
  windows->active = WindowId{2};
  EXPECT_TRUE(deliver("web://app/read"));
  EXPECT_EQ(fmt_location(second->location()), "/app/read");
  EXPECT_EQ(windows->activated, (std::vector<WindowId>{WindowId{2}}));

  // Without an active window the stack decides, and window 1 leads it, so the older router wins
  // over the newer one of window 2.
  windows->active.reset();
  windows->stack = {WindowId{1}, WindowId{2}};
  EXPECT_TRUE(deliver("web://app/other"));
  EXPECT_EQ(fmt_location(first->location()), "/app/other");

  // Two routers now share window 1 and rank equal by window, so the later registration takes the
  // URL and `first` stays where it was.
  auto third = in_window(WindowId{1});
  EXPECT_TRUE(deliver("web://app/third"));
  EXPECT_EQ(fmt_location(third->location()), "/app/third");
  EXPECT_EQ(fmt_location(first->location()), "/app/other");

  // A closed window's router is skipped and removed, though registered last.
  windows->open = {WindowId{2}};
  EXPECT_TRUE(deliver("web://app/fourth"));
  EXPECT_EQ(fmt_location(second->location()), "/app/fourth");
  // Three targets were registered; both routers of window 1 are dropped during the delivery, which
  // leaves `second`.
  EXPECT_EQ(t.update([](fw::App& app) { return deep_links_global(app).targets.size(); }), 1u);

  // Both are refused by the one router left: the scheme is compared with its case, and
  // `/none/here` matches no route.
  EXPECT_FALSE(deliver("Web://app/x"));
  EXPECT_FALSE(deliver("web:/none/here"));
}

TEST_F(DeepLinkTest, EarlyUrlsWaitForARouterAndEventUrlsAreOfferedOnce) {
  t.update([](fw::App& app) {
    use::deliver_opened_urls({.urls = {"web:/early", "web:/none/1"}}, app);
  });
  t.run_until_parked();
  // Making the router registers it, which offers the waiting URLs: `/early` is shown, while
  // `/none/1` is refused and stays pending.
  auto first = in_window(WindowId{1});
  EXPECT_EQ(fmt_location(first->location()), "/early");
  EXPECT_EQ(t.update([](fw::App& app) { return deep_links_global(app).pending; }),
            (std::vector<std::string>{"web:/none/1"}));

  // `other:/x` has a foreign scheme and is refused, yet it does not join the pending list, because
  // a router existed when the event came.
  t.update([](fw::App& app) {
    use::deliver_opened_urls({.urls = {"other:/x", "web:/late"}}, app);
  });
  t.run_until_parked();
  EXPECT_EQ(fmt_location(first->location()), "/late");
  EXPECT_EQ(t.update([](fw::App& app) { return deep_links_global(app).pending; }),
            (std::vector<std::string>{"web:/none/1"}));

  // Every URL of one event is offered, in order: both open, the last ends on top.
  t.update([](fw::App& app) {
    use::deliver_opened_urls({.urls = {"web:/one", "web:/two"}}, app);
  });
  t.run_until_parked();
  ASSERT_GE(first->history().size(), 2u);
  // Index -2 from the end is the entry before the newest one; the size check above keeps it in
  // range.
  EXPECT_EQ(fmt_location(first->history().end()[-2]), "/one");
  EXPECT_EQ(fmt_location(first->location()), "/two");

  // A resolver takes the place of the scheme; its answers must match a route.
  auto options = new_window_router_state(WindowId{2}, routes, t.app());
  options.deep_link_scheme = "web";
  options.deep_link_resolver = [](std::string_view url,
                                  fw::App&) -> std::optional<DeepLinkResolution> {
    if (url == "x:new")
      return DeepLinkResolution{DeepLinkMode::NewWindow, parse_path_location("/n")};
    if (url == "x:bad")
      return DeepLinkResolution{DeepLinkMode::InPlace, parse_path_location("/none")};
    return std::nullopt;
  };
  auto resolving = make(options);
  // `first` accepts only the `web` scheme, so the resolver alone can take this URL. Its NewWindow
  // mode ends in the windows object's `opened` list.
  EXPECT_TRUE(deliver("x:new"));
  ASSERT_EQ(windows->opened.size(), 1u);
  EXPECT_EQ(fmt_location(windows->opened[0]), "/n");
  EXPECT_FALSE(deliver("x:bad"));
}

// The bus subscription is made for the listener entity that the global keeps: the URLs of an event
// reach the routers through it while it exists, and not once it is gone.
TEST_F(DeepLinkTest, EventsReachTheRoutersThroughTheListenerWhileItExists) {
  auto first = in_window(WindowId{1});
  // Only a weak handle leaves the update, so the test does not itself keep the listener alive.
  const auto listener = t.update([](fw::App& app) {
    const auto& kept = deep_links_global(app).listener;
    EXPECT_TRUE(kept.has_value());
    return kept->downgrade();
  });
  t.update([&](fw::App& app) {
    notify_deep_link_listener(listener, {.urls = {"web:/a", "web:/b"}}, app);
  });
  t.run_until_parked();
  ASSERT_GE(first->history().size(), 2u);
  EXPECT_EQ(fmt_location(first->history().end()[-2]), "/a");
  EXPECT_EQ(fmt_location(first->location()), "/b");

  // The sole strong handle is a temporary, so the entity has no owner once the update returns and
  // the weak handle can no longer be upgraded.
  const auto gone = t.update([](fw::App& app) {
    return app.new_entity<Listener>(Listener{}).downgrade();
  });
  t.run_until_parked();
  t.update([&](fw::App& app) { notify_deep_link_listener(gone, {.urls = {"web:/c"}}, app); });
  t.run_until_parked();
  // The router is still registered and would accept `web:/c`; staying at `/b` shows that the
  // missing listener stopped the delivery.
  EXPECT_EQ(fmt_location(first->location()), "/b");
}

}  // namespace
}  // namespace vorl::router

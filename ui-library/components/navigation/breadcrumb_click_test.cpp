/*
 * Checks, with a fake URL opener in place of the platform's, that a click reports the item's index
 * before its target is followed, and that either part may be missing.
 */
#include "ui-library/components/navigation/breadcrumb_click.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_url_opener.h"
#include "framework/window/testing/test_window.h"

namespace vorl::components {
namespace {

TEST(BreadcrumbClick, CallsBackWithTheIndexThenFollowsTheTarget) {
  fw::TestApp t;
  fw::testing::FakeUrlOpener opener;
  std::vector<std::string> log;
  t.update([&](fw::App& app) { router::set_url_opener(opener.opener(), app); });
  fw::testing::TestWindow win(t, {100, 100},
                              [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
  auto on_click = std::make_shared<const std::function<void(std::size_t, fw::Window&, fw::App&)>>(
      [&](std::size_t i, fw::Window& w, fw::App&) {
        EXPECT_EQ(&w, &win.window()) << "told the window of the click";
        // Logging how many addresses were opened so far is what makes the order visible: a target
        // followed too early would log "opened 1" for the first click.
        log.push_back("index " + std::to_string(i) + ", opened " +
                      std::to_string(opener.opened().size()));
      });
  const router::WindowId window{1};
  // Three clicks cover both parts, the callback alone and the target alone. The last one has no
  // callback, so the log ends with two entries while the opener has two addresses.
  t.update([&](fw::App& app) {
    breadcrumb_item_click({router::External("https://a.example/2"), on_click, 2}, window,
                          win.window(), app);
    breadcrumb_item_click({std::nullopt, on_click, 0}, window, win.window(), app);
    breadcrumb_item_click({router::External("https://a.example/1"), nullptr, 1}, window,
                          win.window(), app);
  });
  // The callback ran before the target was followed.
  EXPECT_EQ(log, (std::vector<std::string>{"index 2, opened 0", "index 0, opened 1"}));
  EXPECT_EQ(opener.opened(),
            (std::vector<std::string>{"https://a.example/2", "https://a.example/1"}));
}

}  // namespace
}  // namespace vorl::components

// A tooltip in a real window on an X server (Xvfb): xdotool jumps the pointer onto its trigger
// and clicks there at once, as a tap does. The press comes after the enter it implies, so the
// open the enter asked for is cancelled and the tooltip stays closed. Skipped with a message
// where the X server or xdotool is missing, or when other tests run in the same process (Qt would
// stay on this server; ctest gives each test its own).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct TooltipWindowPage {
  std::shared_ptr<std::vector<bool>> changes;
  fw::AnyElement render(fw::Window& window, fw::Context<TooltipWindowPage>& cx) {
    fw::Div page = fw::div().size_full().bg(fw::rgb(0xffffff)).p(fw::px(100));
    Tooltip tip("real-tip", fw::div().id("real-trigger").w(fw::px(120)).h(fw::px(40)).bg(
                                fw::rgb(0xdddddd)));
    tip.text = "Theme";
    tip.on_open_change = [changes = changes](bool open, fw::Window&, fw::App&) {
      changes->push_back(open);
    };
    page.child(std::move(tip).render(window, cx.app()));
    return fw::AnyElement(std::move(page));
  }
};

TEST(TooltipRealWindow, AClickWhereThePointerJumpedDoesNotOpenItAfterTheDelay) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  started.app->update([](fw::App& a) { theme::apply_theme(a); });
  auto changes = std::make_shared<std::vector<bool>>();
  auto opened = started.app->update([&](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-tooltip",
                            .bounds = fw::Bounds{{0, 0}, {400, 300}},
                            .decorations = fw::WindowDecorations::Server},
                           [changes](fw::Window&, fw::App& a) {
                             return fw::AnyView(
                                 a.new_entity<TooltipWindowPage>(TooltipWindowPage{changes}));
                           });
  });
  ASSERT_TRUE(opened);
  const fw::WindowHandle window = *opened;
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  const fw::ElementId trigger = fw::child_id("real-tip", "trigger");
  ASSERT_TRUE(fw::testing::run_real_until(
      started, [&] { return fw::testing::drawn_bounds(*started.app, window, trigger).has_value(); },
      std::chrono::seconds(10)));
  const fw::Bounds b = *fw::testing::drawn_bounds(*started.app, window, trigger);
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-tooltip windowfocus %1"));
  // One command: the jump and the click reach the window together.
  ASSERT_TRUE(fw::testing::xdotool(
      d, "search --name velpra-tooltip mousemove --window %1 " +
             std::to_string(static_cast<int>(b.origin.x + b.size.width / 2)) + " " +
             std::to_string(static_cast<int>(b.origin.y + b.size.height / 2)) + " click 1"));
  // Well past the 700 ms open delay.
  (void)fw::testing::run_real_until(started, [] { return false; }, std::chrono::seconds(2));
  EXPECT_TRUE(changes->empty()) << "opened " << changes->size() << " times";
  EXPECT_FALSE(fw::testing::drawn_bounds(*started.app, window, fw::child_id("real-tip", "content"))
                   .has_value());
  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components

// A bottom drawer in a real window on an X server (Xvfb): xdotool drags its handle 300 px down in
// one quick gesture and the drawer closes (its panel and its dialog node go). Skipped with a
// message where the X server or xdotool is missing, or when other tests run in the same process
// (Qt would stay on this server; ctest gives each test its own).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/overlay/drawer.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct DrawerWindowPage {
  fw::AnyElement render(fw::Window& window, fw::Context<DrawerWindowPage>& cx) {
    fw::Div page = fw::div().size_full().bg(fw::rgb(0xffffff));
    Drawer drawer{"real-drawer"};
    drawer.default_open = true;
    drawer.title = "Reading settings";
    drawer.body.push_back(fw::AnyElement(fw::div().h(fw::px(200)).child(fw::text("Fit to width"))));
    page.child(std::move(drawer).render(window, cx.app()));
    return fw::AnyElement(std::move(page));
  }
};

TEST(DrawerRealWindow, AQuickDragOfTheHandleClosesTheDrawer) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  started.app->update([](fw::App& a) { theme::apply_theme(a); });
  auto opened = started.app->update([&](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-drawer",
                            .bounds = fw::Bounds{{0, 0}, {400, 600}},
                            .decorations = fw::WindowDecorations::Server},
                           [](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<DrawerWindowPage>(DrawerWindowPage{}));
                           });
  });
  ASSERT_TRUE(opened);
  const fw::WindowHandle window = *opened;
  // The loop wakes now and then to look at the window.
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  auto run_until = [&](const std::function<bool()>& done) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(10));
  };
  const fw::ElementId panel = fw::child_id("real-drawer", "content");
  const fw::ElementId strip = fw::child_id("real-drawer", "handle-strip");
  auto dialog_shown = [&] {
    auto found =
        fw::update_window(*started.app, window, [](fw::Window& w, fw::PlatformWindow&, fw::App&) {
          for (const auto& n : w.accessibility_tree().nodes) {
            if (n.role == fw::accessibility::Role::Dialog && n.name == "Reading settings")
              return true;
          }
          return false;
        });
    return found && *found;
  };
  ASSERT_TRUE(run_until([&] {
    return fw::testing::drawn_bounds(*started.app, window, strip).has_value() && dialog_shown();
  }));
  fw::update_window(*started.app, window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });

  const fw::Bounds b = *fw::testing::drawn_bounds(*started.app, window, strip);
  const int x = static_cast<int>(b.origin.x + b.size.width / 2);
  const int y = static_cast<int>(b.origin.y + b.size.height / 2);
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-drawer windowfocus %1"));
  // The pointer comes onto the strip first, and its hover frame is drawn, so that the frame
  // awaited after the press is the press's own: moves heard before it find no drag.
  const std::uint64_t outside = fw::testing::frames_drawn(*started.app, window);
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-drawer mousemove --window %1 " +
                                          std::to_string(x) + " " + std::to_string(y)));
  (void)fw::testing::run_real_until(
      started, [&] { return fw::testing::frames_drawn(*started.app, window) > outside; },
      std::chrono::seconds(2));
  const std::uint64_t before = fw::testing::frames_drawn(*started.app, window);
  ASSERT_TRUE(fw::testing::xdotool(d, "mousedown 1"));
  // The press is heard and the frame that follows the drag is drawn; then a fast pull down.
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, window) > before; }));
  ASSERT_TRUE(
      fw::testing::xdotool(d, "mousemove_relative 0 150 mousemove_relative 0 150 mouseup 1"));
  EXPECT_TRUE(run_until([&] {
    return !fw::testing::drawn_bounds(*started.app, window, panel).has_value() && !dialog_shown();
  }));
  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components

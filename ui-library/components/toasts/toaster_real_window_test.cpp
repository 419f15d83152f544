// The app's toaster in a real window on an X server (Xvfb): a toast timed at 3 s shows as a status
// node inside the region "Notifications"; with the pointer moved over the stack by xdotool it is
// still there 4 s later; once the pointer leaves it goes within 4.5 s. Where a screen reader can
// look (AT-SPI on a session bus of the test's own, pyatspi), it must see the toast inside the
// region too. Skipped with a message where the X server, xdotool or the bus is missing, or when
// other tests run in the same process (Qt would stay on this server).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct ToasterWindowPage {
  fw::AnyElement render(fw::Window& window, fw::Context<ToasterWindowPage>& cx) {
    return fw::AnyElement(fw::div()
                              .size_full()
                              .relative()
                              .bg(fw::rgb(0xffffff))
                              .child(render_through_toast_host(Toaster("app-toaster"), window,
                                                               cx.app())));
  }
};

// Screen extents "x y w h" as four numbers.
struct ToasterSeenBox {
  int x = 0, y = 0, w = 0, h = 0;
  bool holds(const ToasterSeenBox& o) const {
    return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
  }
};

TEST(ToasterRealWindow, HoverHoldsATimedToastAndLeavingLetsItGo) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  started.app->update([](fw::App& a) { theme::apply_theme(a); });
  auto opened = started.app->update([&](fw::App& a) {
    return fw::open_window(
        a,
        {.title = "velpra-toaster",
         .bounds = fw::Bounds{{0, 0}, {640, 480}},
         .decorations = fw::WindowDecorations::Server},
        [](fw::Window&, fw::App& a) {
          return fw::AnyView(a.new_entity<ToasterWindowPage>(ToasterWindowPage{}));
        });
  });
  ASSERT_TRUE(opened);
  const fw::WindowHandle window = *opened;
  // The loop wakes now and then to look at the window.
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  const auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, window) >= 1; }));
  fw::update_window(*started.app, window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-toaster windowfocus %1"));
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-toaster mousemove --window %1 10 10"));

  // The toast's status node, inside the region, in the window's own tree.
  const auto in_region = [&] {
    auto found =
        fw::update_window(*started.app, window, [](fw::Window& w, fw::PlatformWindow&, fw::App&) {
          const auto& nodes = w.accessibility_tree().nodes;
          for (const auto& n : nodes) {
            if (n.role != fw::accessibility::Role::Status || n.name != "Chapter saved") continue;
            for (auto up = n.parent; up; up = nodes[*up].parent) {
              if (nodes[*up].role == fw::accessibility::Role::Region &&
                  nodes[*up].name == "Notifications")
                return true;
            }
          }
          return false;
        });
    return found && *found;
  };
  started.app->update([](fw::App& a) {
    // Long enough that the pointer reaches the card before it runs out on a busy machine.
    Toast t = toast_titled("saved", "Chapter saved");
    t.duration = 3000;
    add_toast(std::move(t), a);
  });
  // The card slides in from outside the stack: the pointer goes where the card ends up, once the
  // card lies wholly inside the stack, and not where its first frame drew it.
  const auto card_in_stack = [&] {
    const auto card = fw::testing::drawn_bounds(*started.app, window, fw::ElementId("saved"));
    const auto stack =
        fw::testing::drawn_bounds(*started.app, window, fw::ElementId("app-toaster"));
    return card && stack && card->size.height > 0 && card->top() >= stack->top() &&
           card->bottom() <= stack->bottom() && card->left() >= stack->left() &&
           card->right() <= stack->right();
  };
  ASSERT_TRUE(run_until([&] { return card_in_stack() && in_region(); }));
  const fw::Bounds card = *fw::testing::drawn_bounds(*started.app, window, fw::ElementId("saved"));
  ASSERT_TRUE(fw::testing::xdotool(
      d, "search --name velpra-toaster mousemove --window %1 " +
             std::to_string(static_cast<int>(card.origin.x + card.size.width / 2)) + " " +
             std::to_string(static_cast<int>(card.origin.y + card.size.height / 2))));

  // A screen reader sees the toast inside the region (while the hover holds it).
  auto seen = [&](const std::string& name) {
    return fw::testing::find_node_over_atspi(
        name, "10", [&](const auto& done, int seconds) { return run_until(done, seconds); });
  };
  const auto region = seen("Notifications");
  if (region != "no pyatspi") {
    const auto toast = seen("Chapter saved");
    ASSERT_TRUE(region && toast);
    // "<role>\t<name>\t<x> <y> <w> <h>\t…"
    const auto parse = [](const std::string& line, std::string& role) {
      std::istringstream in(line);
      std::string name, extents;
      std::getline(in, role, '\t');
      std::getline(in, name, '\t');
      std::getline(in, extents, '\t');
      ToasterSeenBox b;
      std::istringstream(extents) >> b.x >> b.y >> b.w >> b.h;
      return b;
    };
    std::string region_role, toast_role;
    const ToasterSeenBox outer = parse(*region, region_role);
    const ToasterSeenBox inner = parse(*toast, toast_role);
    EXPECT_NE(region_role, toast_role);
    EXPECT_TRUE(outer.holds(inner)) << *region << " / " << *toast;
  }

  // Held by the hover well past its three seconds.
  const auto hovered_since = std::chrono::steady_clock::now();
  run_until(
      [&] { return std::chrono::steady_clock::now() - hovered_since >= std::chrono::seconds(4); });
  EXPECT_TRUE(in_region()) << "the hover holds the toast";

  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-toaster mousemove --window %1 10 10"));
  const auto left_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_until([&] { return !in_region(); }, 5));
  // It goes once the rest of its time has run, with room for a busy machine.
  EXPECT_LE(std::chrono::steady_clock::now() - left_at, std::chrono::milliseconds(4500));
  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components

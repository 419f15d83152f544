// The dashboard shell in a real window on an X server (Xvfb): Ctrl+K typed with xdotool opens the
// search and the letters that follow reach its field, Escape closes it; a drag of the sidebar's
// handle widens the sidebar and, after the release, "dashboard.json" in a folder of the test's
// own holds the new size. A screen reader (AT-SPI on a session bus of the test's own) sees the
// handle with its range, the sidebar and the search dialog by their names. Skipped with a message
// where the X server, xdotool or the bus is missing, or when other tests run in the same process
// (Qt would stay on this server); the screen-reader checks also need pyatspi.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/search.h"
#include "ui-library/components/dashboard/sidebar.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct ShellWindowPage {
  std::shared_ptr<DashboardStorage> storage;
  std::shared_ptr<std::optional<fw::Entity<InputState>>> input;

  fw::AnyElement render(fw::Window&, fw::Context<ShellWindowPage>& cx) {
    if (!*input) *input = new_input_state_with_str(cx);
    DashboardGroup group;
    group.storage = storage;
    group.unit = DashboardSizeUnit::Percent;
    DashboardSidebar sidebar("main");
    sidebar.resizable = true;
    for (const char* link : {"Home", "Library", "Explore"}) {
      sidebar.children.push_back(fw::AnyElement(fw::div().child(fw::text(link))));
    }
    group.child(fw::AnyElement(std::move(sidebar)));
    group.child(fw::AnyElement(fw::div().flex_1().h_full().child(fw::text("Page"))));
    DashboardSearch search("search", **input);
    group.child(fw::AnyElement(std::move(search)));
    return fw::AnyElement(fw::div()
                              .relative()
                              .size_full()
                              .bg(fw::rgb(0xffffff))
                              .child(fw::AnyElement(std::move(group))));
  }
};

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DashboardShellRealWindow, CtrlKOpensTheSearchAndADragOfTheHandleIsStored) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velpra-shell-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "dashboard.json";
  auto storage = std::make_shared<FileDashboardStorage>(file);
  auto input = std::make_shared<std::optional<fw::Entity<InputState>>>();

  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  started.app->update([](fw::App& a) {
    theme::apply_theme(a);
    register_library_actions(a);
    register_focus_bindings(a);
    register_text_input_bindings(a);
  });
  auto opened = started.app->update([&](fw::App& a) {
    return fw::open_window(
        a,
        {.title = "velpra-shell",
         .bounds = fw::Bounds{{0, 0}, {1280, 800}},
         .decorations = fw::WindowDecorations::Server},
        [storage, input](fw::Window&, fw::App& a) {
          return fw::AnyView(a.new_entity<ShellWindowPage>(ShellWindowPage{storage, input}));
        });
  });
  ASSERT_TRUE(opened);
  const fw::WindowHandle window = *opened;
  const auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, window) >= 2; }));
  fw::update_window(*started.app, window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-shell windowfocus %1"));

  const fw::ElementId dialog = fw::child_id("search", "modal");
  const auto dialog_shown = [&] {
    return fw::testing::drawn_bounds(*started.app, window, dialog).has_value();
  };
  const auto typed = [&] {
    return started.app->update([&](fw::App& a) { return *(*input)->read(a).text; });
  };

  // Ctrl+K opens the search; the letters reach its field; Escape closes it.
  ASSERT_TRUE(fw::testing::xdotool(d, "key ctrl+k"));
  ASSERT_TRUE(run_until(dialog_shown)) << "Ctrl+K opened the search";
  ASSERT_TRUE(fw::testing::xdotool(d, "type --delay 30 lib"));
  EXPECT_TRUE(run_until([&] { return typed() == "lib"; })) << typed();

  auto seen = [&](const std::string& name, const char* wait) {
    return fw::testing::find_node_over_atspi(
        name, wait, [&](const auto& done, int seconds) { return run_until(done, seconds); });
  };
  const auto search_node = seen("Search\u2026", "20");
  const bool screen_reader = search_node != "no pyatspi";
  if (screen_reader) {
    ASSERT_TRUE(search_node);
    EXPECT_EQ(search_node->substr(0, search_node->find('\t')), "dialog");
  }

  ASSERT_TRUE(fw::testing::xdotool(d, "key Escape"));
  EXPECT_TRUE(run_until([&] { return !dialog_shown(); })) << "Escape closed the search";

  // The handle: a drag of 64 px to the right widens the 15 % column (of 1280 px) to 20 %.
  const fw::ElementId hit_area = fw::child_id(fw::child_id("main", "handle"), "hit-area");
  const auto column_width = [&] {
    return fw::testing::drawn_bounds(*started.app, window, "main")->size.width;
  };
  ASSERT_TRUE(run_until(
      [&] { return fw::testing::drawn_bounds(*started.app, window, hit_area).has_value(); }));
  EXPECT_FLOAT_EQ(column_width(), 192);
  if (screen_reader) {
    const auto handle = seen("Resize sidebar", "10");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->substr(0, handle->find('\t')), "separator");
    EXPECT_EQ(handle->substr(handle->rfind('\t') + 1), "15 10 20\n");
    const auto sidebar = seen("Sidebar", "10");
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->substr(0, sidebar->find('\t')), "section");
  }
  const fw::Bounds b = *fw::testing::drawn_bounds(*started.app, window, hit_area);
  const int x = static_cast<int>(b.origin.x + b.size.width / 2);
  const int y = static_cast<int>(b.origin.y + b.size.height / 2);
  const std::uint64_t before = fw::testing::frames_drawn(*started.app, window);
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-shell mousemove --window %1 " +
                                          std::to_string(x) + " " + std::to_string(y) +
                                          " mousedown 1"));
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, window) > before; }));
  // Moves that reach the window before the frame after the press is drawn find no drag yet (a
  // loaded machine can deliver them all at once), so the pointer is moved on until the column
  // follows: 64 and 66 px from the press both give the 20 % limit.
  ASSERT_TRUE(fw::testing::xdotool(d, "mousemove_relative 32 0 mousemove_relative 32 0"));
  bool widened = run_until([&] { return column_width() > 250; }, 2);
  for (int step = 0; !widened && step < 10; ++step) {
    ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-shell mousemove --window %1 " +
                                            std::to_string(x + (step % 2 == 0 ? 66 : 64)) + " " +
                                            std::to_string(y)));
    widened = run_until([&] { return column_width() > 250; }, 2);
  }
  EXPECT_TRUE(widened) << column_width();
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written during the drag";
  ASSERT_TRUE(fw::testing::xdotool(d, "mouseup 1"));
  EXPECT_TRUE(run_until([&] { return std::filesystem::exists(file); }));
  EXPECT_EQ(
      read_whole_file(file),
      "{\n  \"dashboard-sidebar-main\": {\n    \"size\": 20.0,\n    \"collapsed\": false\n  }\n}");

  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorl::components

// The file explorer in a real window on an X server (Xvfb), over a temporary folder with HOME and
// XDG_DATA_HOME inside it: xdotool opens a folder row, types a letter to jump, presses F2, types a
// name and Enter, and the file is renamed on disk; over AT-SPI a screen reader sees the tree and
// its items by name. Skipped with a message where the X server, xdotool, the bus or pyatspi is
// missing, or when other tests run in the same process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/files/testing/trash_scratch.h"
#include "ui-library/components/input/view.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using std::filesystem::path;

// A writable explorer over `work` in a real window.
struct RealExplorer {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::optional<fw::Entity<FileExplorer>> explorer;
  fw::Subscription events;

  void open(const path& work) {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      register_library_actions(a);
      register_text_input_bindings(a);
      register_file_explorer_keymap(a);
      auto ops = a.new_entity<FileOperations>(
          FileOperations(std::make_shared<LocalFileSystem>(a.background())));
      auto made = new_writable_file_explorer_for_tests({}, ops, work, a, nullptr);
      explorer = made.explorer;
      events = std::move(made.events);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(a,
                             {.title = "velpra-explorer",
                              .bounds = fw::Bounds{{0, 0}, {400, 300}},
                              .decorations = fw::WindowDecorations::Server},
                             [e = *explorer](fw::Window&, fw::App&) { return fw::AnyView(e); });
    });
    if (h) window = *h;
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, *window); }
  std::size_t rows() {
    return started.app->update([&](fw::App& a) { return explorer->read(a).rows.size(); });
  }
  std::string at_row(std::size_t i) {
    const auto b = fw::testing::drawn_bounds(
        *started.app, *window,
        fw::format_element_id("file-explorer-row", static_cast<std::int64_t>(i)));
    if (!b) return "-1 -1";
    return std::to_string(static_cast<int>(b->origin.x + b->size.width / 2)) + " " +
           std::to_string(static_cast<int>(b->origin.y + b->size.height / 2));
  }
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    events = {};
    explorer.reset();
    started.app->shutdown();
  }
};

void fill(const path& work) {
  std::filesystem::create_directory(work / "sub");
  std::ofstream(work / "sub" / "inside.txt") << "i";
  std::ofstream(work / "notes.txt") << "n";
}

using fw::testing::xdotool;

TEST(ExplorerRealWindow, XdotoolOpensJumpsAndRenamesOnDisk) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  testing::TrashScratch scratch;
  const path work = scratch.work();
  fill(work);
  RealExplorer x;
  x.open(work);
  ASSERT_TRUE(x.started.app);
  ASSERT_TRUE(x.window);
  // The rows can be there before the frame showing them: the click goes where that frame put row 0.
  ASSERT_TRUE(
      fw::testing::run_real_until_drawn(x.started, *x.window, [&] { return x.rows() == 2; }));
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-explorer windowfocus %1"));
  ASSERT_TRUE(xdotool(
      d, "search --name velpra-explorer mousemove --window %1 " + x.at_row(0) + " click 1"));
  EXPECT_TRUE(x.run_until([&] { return x.rows() == 3; })) << "the folder opens";
  auto read = [&](auto f) {
    return x.started.app->update([&](fw::App& a) { return f(x.explorer->read(a), a); });
  };
  ASSERT_TRUE(xdotool(d, "key n"));
  EXPECT_TRUE(x.run_until([&] {
    return read([&](const FileExplorer& e, fw::App&) { return e.cursor == work / "notes.txt"; });
  }));
  ASSERT_TRUE(xdotool(d, "key F2"));
  // The field takes typed text once it has been drawn.
  std::uint64_t drawn = 0;
  EXPECT_TRUE(x.run_until([&] {
    if (!read([](const FileExplorer& e, fw::App&) { return e.edit.has_value(); })) return false;
    if (drawn == 0) drawn = x.frames();
    return x.frames() > drawn + 1;
  }));
  ASSERT_TRUE(xdotool(d, "type renamed"));
  EXPECT_TRUE(x.run_until([&] {
    return read([](const FileExplorer& e, fw::App& a) {
      return e.edit && *e.edit->input.read(a).text == "renamed.txt";
    });
  }));
  ASSERT_TRUE(xdotool(d, "key Return"));
  EXPECT_TRUE(x.run_until([&] { return std::filesystem::exists(work / "renamed.txt"); }));
  EXPECT_FALSE(std::filesystem::exists(work / "notes.txt"));
  x.close();
}

TEST(ExplorerRealWindow, ScreenReaderSeesTheTreeAndItsItems) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  testing::TrashScratch scratch;
  fill(scratch.work());
  RealExplorer x;
  x.open(scratch.work());
  ASSERT_TRUE(x.started.app);
  ASSERT_TRUE(x.window);
  fw::Task<void> tick = x.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(x.run_until([&] { return x.frames() >= 1 && x.rows() == 2; }));

  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return x.run_until(done, seconds); }));
  };
  const auto tree = seen("Files");
  if (tree == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(tree, "tree\tFiles");
  // Qt's AT-SPI bridge reports the items of a tree as table cells.
  EXPECT_EQ(seen("notes.txt"), "table cell\tnotes.txt");
  EXPECT_EQ(seen("sub"), "table cell\tsub");
  tick = {};
  x.close();
}

}  // namespace
}  // namespace vorl::components

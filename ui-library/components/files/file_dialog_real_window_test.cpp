// The file dialogs in a real window on an X server (Xvfb) whose private session bus has no desktop
// portal: an open request shows the library's dialog, xdotool types a folder path into the
// Location field and double-clicks a file, which answers the opener; a save of an existing name
// asks before replacing, and Enter on "Replace" answers. Over AT-SPI a screen reader sees the
// dialog, its file tree with the items by name, and its buttons. Skipped with a message where the X
// server, xdotool or the bus is missing, or when other tests run in the same process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using fw::testing::xdotool;
using std::filesystem::path;

struct RealDialogRoot {
  fw::AnyElement render(fw::Window&, fw::Context<RealDialogRoot>&) {
    return fw::AnyElement(components::App{}.child(fw::AnyElement(fw::div().size_full())));
  }
};

struct RealDialogWindow {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;

  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      register_library_actions(a);
      register_text_input_bindings(a);
      register_file_explorer_keymap(a);
      install_confirmations(a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(a,
                             {.title = "velpra-file-dialog",
                              .bounds = fw::Bounds{{0, 0}, {1100, 700}},
                              .decorations = fw::WindowDecorations::Server},
                             [](fw::Window&, fw::App& app) {
                               return fw::AnyView(app.new_entity<RealDialogRoot>(RealDialogRoot{}));
                             });
    });
    if (h) window = *h;
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  bool run_until_drawn(const std::function<bool()>& state) {
    return fw::testing::run_real_until_drawn(started, *window, state);
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, *window); }
  std::optional<fw::Entity<FileBrowser>> browser() {
    return started.app->update([&](fw::App& a) -> std::optional<fw::Entity<FileBrowser>> {
      auto open = open_file_browsers(a);
      if (open.empty()) return std::nullopt;
      return open.back();
    });
  }
  // "x y" of the middle of a drawn element.
  std::string at(const fw::ElementId& id) {
    const auto b = fw::testing::drawn_bounds(*started.app, *window, id);
    if (!b) return "-1 -1";
    return std::to_string(static_cast<int>(b->origin.x + b->size.width / 2)) + " " +
           std::to_string(static_cast<int>(b->origin.y + b->size.height / 2));
  }
  bool drawn(const fw::ElementId& id) {
    return fw::testing::drawn_bounds(*started.app, *window, id).has_value();
  }
  template <class F>
  auto in_window(F f) {
    return started.app->update([&](fw::App& a) {
      return *fw::update_window(
          a, *window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) { return f(w, app); });
    });
  }
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

fw::ElementId paired(std::string_view name, fw::EntityId id) {
  return fw::ElementId(name, static_cast<std::int64_t>(fw::to_u64(id)));
}

TEST(FileDialogRealWindow, WithoutAPortalTheLibrarysDialogOpensAndAnswers) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  vorl::testing::ScratchFolder work;
  std::filesystem::create_directory(work / "sub");
  std::ofstream(work / "sub" / "inside.txt") << "inside";
  std::ofstream(work / "notes.txt") << "notes";
  RealDialogWindow x;
  x.open();
  ASSERT_TRUE(x.started.app);
  ASSERT_TRUE(x.window);
  ASSERT_TRUE(x.run_until([&] { return x.frames() >= 1; }));
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-file-dialog windowfocus %1"));

  // Open: the portal is not on this bus, so the library's dialog asks.
  auto opened = x.in_window([&](fw::Window& w, fw::App& a) {
    return open_file_browser({.start_dir = work.path(), .files = true, .preview = true}, w, a);
  });
  std::optional<fw::Entity<FileBrowser>> browser;
  ASSERT_TRUE(x.run_until([&] {
    browser = x.browser();
    return browser && x.drawn(paired("file-browser-cancel", browser->id()));
  }));
  const auto location = x.started.app->update(
      [&](fw::App& a) { return paired("path-input", browser->read(a).path_input->id()); });
  ASSERT_TRUE(xdotool(
      d, "search --name velpra-file-dialog mousemove --window %1 " + x.at(location) + " click 1"));
  ASSERT_TRUE(xdotool(d, "key ctrl+a"));
  ASSERT_TRUE(xdotool(d, "type --delay 20 " + (work / "sub").native() + "/"));
  ASSERT_TRUE(x.run_until([&] {
    return x.started.app->update(
        [&](fw::App& a) { return browser->read(a).current_dir == work / "sub" / ""; });
  })) << "the typed folder is shown as typed; the field holds \""
      << x.started.app->update(
             [&](fw::App& a) { return browser->read(a).path_input->read(a).text; })
      << "\", the folder is "
      << x.started.app->update([&](fw::App& a) { return browser->read(a).current_dir.native(); });
  // Tab leaves the path field, which closes its suggestions, so they cover no row.
  ASSERT_TRUE(xdotool(d, "key Tab"));
  // The folder is current before its listing has come and been drawn: until then the last frame
  // still holds the parent's rows (row 0 there is the folder "sub"), so the clicks could land on
  // a row that is gone or on a folder. Wait for a frame drawn after the new rows were there.
  const auto row = fw::format_element_id("file-explorer-row", 0);
  ASSERT_TRUE(x.run_until_drawn([&] {
    return x.started.app->update([&](fw::App& a) {
      const auto& explorer = browser->read(a).explorer;
      if (!explorer) return false;
      const auto& rows = explorer->read(a).rows;
      return !rows.empty() && row_path(rows.front()) == work / "sub" / "inside.txt";
    });
  }) && x.drawn(row))
      << "the sub folder's rows are drawn";
  ASSERT_TRUE(xdotool(d, "search --name velpra-file-dialog mousemove --window %1 " + x.at(row) +
                             " click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(x.run_until([&] { return opened.is_finished(); }));
  EXPECT_EQ(opened.get(), std::optional(std::vector<path>{work / "sub" / "inside.txt"}));

  // Save over an existing name: the question, then Enter on "Replace".
  auto saved = x.in_window([&](fw::Window& w, fw::App& a) {
    return open_save_file_browser({.start_dir = work.path(), .file_name = ""}, w, a);
  });
  ASSERT_TRUE(x.run_until([&] {
    browser = x.browser();
    return browser && x.drawn(paired("file-browser-name", browser->id()));
  }));
  ASSERT_TRUE(xdotool(d, "search --name velpra-file-dialog mousemove --window %1 " +
                             x.at(paired("file-browser-name", browser->id())) + " click 1"));
  ASSERT_TRUE(xdotool(d, "type --delay 20 notes.txt"));
  ASSERT_TRUE(x.run_until([&] {
    return x.started.app->update(
        [&](fw::App& a) { return *browser->read(a).file_name_input->read(a).text == "notes.txt"; });
  }));
  ASSERT_TRUE(xdotool(d, "key Return"));
  ASSERT_TRUE(x.run_until([&] {
    return x.started.app->update([&](fw::App& a) {
      std::size_t open = 0;
      for (const auto& entry : overlay_store(a).read(a).entries) open += entry.open ? 1 : 0;
      return open == 2;
    });
  })) << "the replace question";
  // The question takes the focus once it has been drawn.
  const std::uint64_t asked_at = x.frames();
  ASSERT_TRUE(x.run_until([&] { return x.frames() > asked_at + 3; }));
  ASSERT_TRUE(xdotool(d, "key Return"));
  ASSERT_TRUE(x.run_until([&] { return saved.is_finished(); }));
  EXPECT_EQ(saved.get(), std::optional(work / "notes.txt"));
  x.close();
}

TEST(FileDialogRealWindow, AScreenReaderSeesTheDialogItsFilesAndButtons) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  vorl::testing::ScratchFolder work;
  std::ofstream(work / "notes.txt") << "notes";
  RealDialogWindow x;
  x.open();
  ASSERT_TRUE(x.started.app);
  ASSERT_TRUE(x.window);
  fw::Task<void> tick = x.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  auto opened = x.in_window([&](fw::Window& w, fw::App& a) {
    return open_file_browser({.start_dir = work.path(), .files = true}, w, a);
  });
  ASSERT_TRUE(x.run_until([&] {
    auto browser = x.browser();
    return browser && x.drawn(fw::format_element_id("file-explorer-row", 0));
  }));
  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return x.run_until(done, seconds); }));
  };
  const auto dialog = seen("Open a file");
  if (dialog == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(dialog, "dialog\tOpen a file");
  EXPECT_EQ(seen("Files"), "tree\tFiles");
  EXPECT_EQ(seen("notes.txt"), "table cell\tnotes.txt");
  EXPECT_EQ(seen("Open"), "push button\tOpen");
  EXPECT_EQ(seen("Cancel"), "push button\tCancel");
  tick = {};
  x.close();
}

}  // namespace
}  // namespace vorl::components

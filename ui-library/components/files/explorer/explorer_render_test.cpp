// The file explorer with an open folder, a folder still loading, a cut entry, a hovered row and
// the keyboard's cursor on a selected row, light and dark, against the committed pictures
// tests/data/render/file-explorer-light.png and file-explorer-dark.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Each pass builds its own app and file system, so nothing set in the light pass reaches the dark
// one; only the text system is shared, being static.
TEST(FileExplorerRender, RowsInTheirStatesMatchTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    fw::TestApp t;
    auto fake = std::make_shared<testing::FakeFileSystem>(t.app().background());
    fake->add_dir("/w/comics");
    fake->add_file("/w/docs/readme.md", "r");
    fake->add_file("/w/archive.cbz", "a");
    fake->add_file("/w/notes.txt", "n");
    fake->add_file("/w/photo.jpg", "p");
    // An hour on the test clock, which nothing here advances: the listing of comics never ends, so
    // its row stays in the loading state however many rounds run.
    fake->delay_path("/w/comics", 1h);
    auto explorer = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      register_library_actions(app);
      register_file_explorer_keymap(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      auto ops = app.new_entity<FileOperations>(FileOperations(fake));
      auto made = new_writable_file_explorer_for_tests({}, ops, "/w", app, nullptr);
      made.explorer.update(app, [](FileExplorer& e, ExplorerCx& cx) {
        // Both folders are opened before the window exists. The docs listing can finish during the
        // rounds below and adds readme.md as row 2, which the row numbers used later count on.
        set_expanded(e, cx, "/w/comics", true);
        set_expanded(e, cx, "/w/docs", true);
      });
      return made.explorer;
    });
    fw::testing::TestWindow win(
        t, fw::Size{300, 260},
        [&](fw::Window&, fw::App& app) {
          const auto& th = theme::current_resolved_theme(app);
          return fw::AnyElement(fw::div().size_full().bg(th.surface).p(fw::px(8)).child(
              fw::AnyElement(fw::AnyView(explorer))));
        },
        1, text);
    // Each round lets pending reads finish and then draws, since a listing that arrives after one
    // draw shows its rows only in a later one.
    for (int i = 0; i < 4; ++i) {
      t.run_until_parked();
      win.draw();
    }
    // Rows: comics (loading), docs, readme.md, archive.cbz, notes.txt, photo.jpg.
    auto row = [](std::int64_t i) { return fw::format_element_id("file-explorer-row", i); };
    // The click lands on archive.cbz (row 3) and ctrl-x cuts it; down then moves the cursor to
    // notes.txt (row 4), so the cut row and the cursor's row are different ones.
    win.click(win.center_of(row(3)));
    win.keystroke("ctrl-x");
    win.keystroke("down");
    // The pointer moves last, to photo.jpg (row 5), because the click left it on row 3, where the
    // hover would cover the cut look.
    win.move_to(win.center_of(row(5)));
    t.run_until_parked();
    win.refresh();
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(win.window(), renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "file-explorer-dark" : "file-explorer-light");
  }
}

}  // namespace
}  // namespace vorl::components

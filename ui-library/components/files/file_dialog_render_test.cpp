// The in-app file dialog in its modal, open and save, light and dark, at 1100 × 700, against the
// committed pictures tests/data/render/file-dialog-{open,save}-{light,dark}.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// The four combinations of save and dark run in turn, each with its own app, fake file system and
// window, so a selection or a loaded preview from one pass cannot show up in the next. Only the
// text system outlives a pass.
TEST(FileDialogRender, OpenAndSaveMatchTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool save : {false, true}) {
    for (const bool dark : {false, true}) {
      fw::TestApp t;
      auto fake = std::make_shared<testing::FakeFileSystem>(t.app().background());
      fake->add_dir("/home/reader/Comics/Kestrel Bay");
      fake->add_dir("/home/reader/Comics/Harbour Lights");
      // These 2048 letters are not a valid PNG, so an attempt to decode the file fails and gives
      // no picture.
      fake->add_file("/home/reader/Comics/cover.png", std::string(2048, 'p'));
      fake->add_file("/home/reader/Comics/notes.txt", "Volume 3 is missing chapter 12.\nAsk the shop.\n");
      fake->add_file("/home/reader/Comics/Kestrel Bay 1.cbz", std::string(5000, 'c'));
      fake->add_dir("/home/reader/Downloads");
      // Icons, actions, keymap and theme go in before the window exists, so its first draw already
      // has them.
      t.update([&](fw::App& app) {
        install_builtin_icons(app);
        register_library_actions(app);
        register_file_explorer_keymap(app);
        theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      });
      fw::testing::TestWindow win(
          t, fw::Size{1100, 700},
          [](fw::Window&, fw::App&) {
            return fw::AnyElement(components::App{}.child(fw::AnyElement(fw::div().size_full())));
          },
          1, text);
      win.draw();
      FileBrowserOptions options;
      options.fs = fake;
      options.start_dir = "/home/reader/Comics";
      options.places = std::vector<Place>{
          {"/home/reader", "Home", "i-lucide-house", {}},
          {"/home/reader/Downloads", "Downloads", "i-lucide-download", {}},
          {"/", "File System", "i-lucide-hard-drive", std::string("Drives")},
      };
      options.preview = true;
      // Only the save pass proposes a name and filters to .cbz. The proposed name differs from
      // every file in the fake.
      if (save) {
        options.file_name = "Kestrel Bay 2.cbz";
        options.filters = {".cbz"};
      } else {
        options.files = true;
      }
      auto slot = show_file_browser_modal(options, win.window(), t.app());
      // A draw can itself start a read, so one round is not enough: each runs the pending tasks,
      // moves the clock and draws again with what arrived.
      for (int i = 0; i < 6; ++i) {
        t.run_until_parked();
        t.advance_clock(100ms);
        win.draw();
      }
      if (!save) {
        // The number of presses depends on which entries the start folder lists and in what order,
        // so adding or renaming one above can select another file and change the picture.
        for (int i = 0; i < 5; ++i) win.keystroke("down");  // to notes.txt
      }
      // The new selection needs the same treatment: one draw asks for the text of the file, the
      // tasks then deliver it, and a later draw shows it.
      for (int i = 0; i < 4; ++i) {
        t.run_until_parked();
        t.advance_clock(300ms);
        win.draw();
      }
      win.refresh();
      fw::platform::SceneRenderer renderer(text);
      auto img = fw::platform::render_window(win.window(), renderer);
      // The image is dereferenced below, so a failed render ends the whole test here, remaining
      // combinations included.
      ASSERT_TRUE(img);
      // Appended, not joined with operator+: g++ 12 sees the joined string's move copy past its
      // end (a false alarm of its inlined string copies).
      std::string reference = save ? "file-dialog-save" : "file-dialog-open";
      reference += dark ? "-dark" : "-light";
      fw::testing::expect_matches_reference(*img, reference);
    }
  }
}

}  // namespace
}  // namespace vorl::components

// The stand-in alert in a test window: none while the library is the database file; above the
// page, naming the file and the error, while it is the in-memory stand-in.
#include "app/shell/stand_in_band.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"

namespace velpra::ui::shell {
namespace {

// One app with a 900 by 400 window on it. The window is optional so that a test can change the app
// through `t` before `open` builds anything. `t` is declared first and so is destroyed last, after
// the window that uses it.
struct StandInWindow {
  fw::TestApp t;
  std::optional<fw::testing::TestWindow> win;

  void open() {
    // The band comes first and the page takes the remaining height through `flex_1`, so the page's
    // top edge shows how much room the band took.
    win.emplace(t, fw::Size{900, 400}, [](fw::Window& window, fw::App& app) {
      return fw::AnyElement(fw::div()
                                .id("main-column")
                                .flex()
                                .flex_col()
                                .size_full()
                                .child(render_stand_in_band(window, app))
                                .child(fw::AnyElement(fw::div().id("page").flex_1())));
    });
    // Draws a frame so that `find` has laid-out elements to report.
    win->draw();
  }
};

TEST(StandInBand, ShowsOnlyOnTheStandInAboveThePage) {
  StandInWindow plain;
  plain.open();
  EXPECT_FALSE(plain.win->find("library-stand-in"));
  // The empty element takes no height, so the page starts at the very top.
  EXPECT_FLOAT_EQ(plain.win->find("page")->origin.y, 0);

  StandInWindow standing_in;
  // The record is set before `open` because the band reads it while the window's content is built.
  standing_in.t.update([](fw::App& app) {
    start::set_library_stand_in(app, {.file = "/home/u/.local/share/velpra/velpra.sqlite3",
                                      .error = "file is not a database"});
  });
  standing_in.open();
  const auto alert = standing_in.win->find("library-stand-in");
  // An assert, since the next line dereferences `alert`.
  ASSERT_TRUE(alert);
  // Compares with the alert's bottom edge: an alert at 12 px that is 60 px high needs the page at
  // 72 px or lower. Space between them is allowed, overlap is not.
  EXPECT_GE(standing_in.win->find("page")->origin.y, alert->origin.y + alert->size.height);
}

TEST(StandInBand, NamesTheFileAndTheErrorOrThatThereIsNoFolderOrThatItIsLocked) {
  // `locked` is left at its default here, which must lead to the general wording. The whole
  // strings are compared, so a change of wording has to be made here too.
  const auto with_file = stand_in_text(
      {.file = "/data/velpra.sqlite3", .error = "database operation failed: file is not a database"});
  EXPECT_EQ(with_file.title, "Your library couldn't be opened");
  EXPECT_EQ(with_file.description,
            "Velpra couldn't open /data/velpra.sqlite3 (database operation failed: file is not a "
            "database), so it runs on an empty library in memory. Nothing you add or change is "
            "kept after you quit; the file stays as it is.");
  // Locked by another program: not said as a file that can't be opened.
  const auto locked = stand_in_text({.file = "/data/velpra.sqlite3",
                                     .error = "database operation failed: database is locked",
                                     .locked = true});
  EXPECT_EQ(locked.title, "Your library is in use by another program");
  EXPECT_EQ(
      locked.description,
      "Another program kept /data/velpra.sqlite3 locked (database operation failed: database "
      "is locked), so Velpra runs on an empty library in memory. Nothing you add or change is "
      "kept after you quit; quit the other program and start Velpra again to have your "
      "library back.");
  // Without a file the error stands alone in the brackets, and the sentence about the file staying
  // as it is drops out.
  const auto without = stand_in_text({.file = std::nullopt, .error = "no home folder"});
  EXPECT_EQ(without.title, "Your library can't be kept");
  EXPECT_EQ(without.description,
            "Velpra found no folder to keep it in (no home folder), so it runs on an empty library "
            "in memory. Nothing you add or change is kept after you quit.");
}

}  // namespace
}  // namespace velpra::ui::shell

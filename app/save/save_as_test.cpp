// Save-as over a scripted desktop dialog and a fake library dialog, in a fake window whose
// confirmations are answered by clicks on the buttons it drew.
#include "app/save/save_as.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_file_chooser.h"
#include "framework/testing/fake_platform_window.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/files/fs/local_ops.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::save {
namespace {

using fw::platform::ChooserAnswer;
using fw::platform::ChooserError;
using fw::platform::ChooserErrorKind;

// The answer has three layers: an error when the dialog failed, an empty optional when the user
// cancelled, else the list of paths. The explicit `std::optional` puts the path in the last of
// these.
ChooserAnswer chosen(std::filesystem::path path) {
  return std::optional(std::vector<std::filesystem::path>{std::move(path)});
}

// Apart from the library's own `App` element the window holds only an empty div, so the buttons
// and texts that `press` and `texts` find come from the library.
struct RootView {
  fw::AnyElement render(fw::Window&, fw::Context<RootView>&) {
    return fw::AnyElement(vorl::components::App{}.child(fw::AnyElement(fw::div().size_full())));
  }
};

// Holds one app with one fake window, and two places a dialog can come from. Neither is set up by
// the constructor: a test calls `use_portal`, `use_library_dialog` or both, then scripts an answer
// before it starts a save.
class SaveAsTest : public ::testing::Test {
 protected:
  SaveAsTest() {
    vorl::components::install_confirmations(t.app());
    window = *fw::open_window(t.app(), {}, [](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<RootView>(RootView{}));
    });
    // `native()` is the window opened last, so the parent handle can be set only after
    // `open_window`. The tests look for this same text in the request that reaches the desktop
    // dialog.
    native()->set_portal_parent("x11:2c00007");
    native()->refresh();
  }
  fw::testing::FakePlatformWindow* native() { return platform->last(); }

  void use_portal() {
    // The app gets the same shared object the fixture keeps, so a test can script answers and read
    // `asked()` after the install.
    t.update([&](fw::App& app) { vorl::components::install_file_chooser(app, dialogs); });
  }
  // The library's dialog answers with `picked`.
  void use_library_dialog(vorl::components::FilePickAnswer picked) {
    t.update([&](fw::App& app) {
      vorl::components::set_file_picker(
          app, [this, picked](const vorl::components::FileBrowserOptions& options, fw::Window& w) {
            // Options and window are recorded at the same index, so entry 0 of both lists belongs
            // to the first call.
            library_asked.push_back(options);
            library_windows.push_back(&w);
            auto [sender, receiver] = fw::oneshot<vorl::components::FilePickAnswer>();
            // The answer is sent before the receiver is handed back, so the save finds it waiting
            // and needs no further step from the test. `picked` is copied, not moved, because the
            // same picker may be asked again.
            sender.send(picked);
            return std::move(receiver);
          });
    });
  }

  fw::Task<std::optional<std::filesystem::path>> start(std::string name = "chapter.cbz") {
    // Only creates the task; the test has to run the app, through `finish` or `run_until_parked`,
    // before it looks at the result.
    return t.update([&](fw::App& app) {
      return save_file_as({.start_folder = folder.path(),
                           .suggested_name = std::move(name),
                           .extension = "cbz",
                           .title = "Save as CBZ",
                           .filter_label = "CBZ archive"},
                          window, app);
    });
  }
  std::optional<std::filesystem::path> finish(fw::Task<std::optional<std::filesystem::path>> task) {
    // Runs until nothing is ready to run. A task that still waits for the user's click is not
    // finished then and fails the next check, so a call to `finish` without a click also proves
    // that no question was asked.
    t.run_until_parked();
    EXPECT_TRUE(task.is_finished());
    return task.get();
  }
  // Clicks the button named `name` of the drawn frame.
  bool press(std::string_view name) {
    // The question may have opened since the last frame, so the window is drawn anew before its
    // buttons are searched.
    native()->refresh();
    for (const auto& node : native()->accessibility_tree().nodes) {
      if (node.role != fw::accessibility::Role::Button || node.name != name) continue;
      // The click goes to the middle of the button: one that starts at x 10 and is 40 wide is hit
      // at x 30.
      const fw::Point at{node.bounds.origin.x + node.bounds.size.width / 2,
                         node.bounds.origin.y + node.bounds.size.height / 2};
      // The pointer first moves onto the button, then presses and releases. The window is redrawn
      // after each event, so the next one meets the elements as they stand by then.
      for (const fw::PlatformInput& input : {fw::PlatformInput(fw::MouseMoveEvent{at, {}, {}}),
                                             fw::PlatformInput(fw::MouseDownEvent{
                                                 fw::MouseButton::Left, at, {}, 1}),
                                             fw::PlatformInput(fw::MouseUpEvent{
                                                 fw::MouseButton::Left, at, {}, 1})}) {
        fw::update_window(t.app(), window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& a) {
          return w.dispatch_event(input, a);
        });
        native()->refresh();
      }
      // The loop ends with the first match, since the redraws above have outdated the tree it
      // walks.
      return true;
    }
    return false;
  }
  // Every text and node name of the drawn frame.
  std::vector<std::string> texts() {
    native()->refresh();
    auto out = native()->accessibility_tree().texts;
    for (const auto& node : native()->accessibility_tree().nodes) out.push_back(node.name);
    return out;
  }

  // Declared first because the initializer of `platform` uses it; being destroyed last, it also
  // outlives the other members.
  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform =
      fw::testing::install_fake_windows(t.app());
  fw::WindowHandle window;
  vorl::testing::ScratchFolder folder;
  std::shared_ptr<fw::testing::FakeFileChooser> dialogs =
      std::make_shared<fw::testing::FakeFileChooser>();
  std::vector<vorl::components::FileBrowserOptions> library_asked;
  std::vector<fw::Window*> library_windows;
};

TEST(SaveAsNames, AChosenNameWithoutExtensionGetsIt) {
  struct Case {
    std::string chosen, saved;
  };
  // Only a dot after the first character counts as the start of an extension. So "notes." stays
  // although nothing follows its dot, while ".config" and ".cbz" are treated as bare names and get
  // ".cbz" added.
  const Case cases[] = {
      {"/d/chapter", "/d/chapter.cbz"},     {"/d/chapter.zip", "/d/chapter.zip"},
      {"/d/.cbz", "/d/.cbz.cbz"},           {"/d/a.b.c", "/d/a.b.c"},
      {"/d/..", "/d/.."},                   {"/d/notes.", "/d/notes."},
      {"/d/x/.config", "/d/x/.config.cbz"}, {"/d/Kestrel Bay 3", "/d/Kestrel Bay 3.cbz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(with_extension_if_missing(c.chosen, "cbz"), std::filesystem::path(c.saved))
        << c.chosen;
  // Month 3 and day 5 are padded to two digits.
  EXPECT_EQ(backup_file_name(2025, 3, 5), "Velpra backup 2025-03-05.velpra-backup");
}

TEST(SaveAsFolders, ABackupOpensInTheHomeFolderWhenItIsOne) {
  vorl::testing::ScratchFolder home;
  const char* before = std::getenv("HOME");
  // The value is copied because the `setenv` calls below may invalidate the pointer `getenv` gave;
  // afterwards `before` only tells whether the variable was set.
  const std::string kept = before ? before : "";
  ::setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(backup_start_folder("/data/velpra"), home.path());
  // A path that exists but is a plain file must not be taken as the home folder, so existence
  // alone is not enough.
  std::ofstream(home / "not-a-folder") << "x";
  ::setenv("HOME", (home / "not-a-folder").c_str(), 1);
  EXPECT_EQ(backup_start_folder("/data/velpra"), std::filesystem::path("/data/velpra/backups"));
  EXPECT_EQ(cbz_export_start_folder(), std::filesystem::temp_directory_path())
      << "a CBZ is offered the temporary folder when the home is none";
  ::setenv("HOME", home.path().c_str(), 1);
  const auto downloads = cbz_export_start_folder();
  // Which of the two comes back depends on the desktop's settings on the machine that runs the
  // test, so both are accepted.
  EXPECT_TRUE(downloads == home.path() || downloads == home / "Downloads") << downloads;
  // The checks above are EXPECTs, which don't leave the test on a mismatch, so the variable is put
  // back even then. One that was unset is removed again rather than left empty.
  if (before) {
    ::setenv("HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(SaveAsTest, ThePortalIsAskedWithTheFolderTheNameAndTheWindow) {
  use_portal();
  // The dialog answers without an extension although the suggested name had one, so the ".cbz" in
  // the result was added after the answer.
  dialogs->script(chosen(folder / "Kestrel Bay 3"));
  EXPECT_EQ(finish(start("Kestrel Bay 3.cbz")), folder / "Kestrel Bay 3.cbz");
  ASSERT_EQ(dialogs->asked().size(), 1u);
  const auto asked = dialogs->asked().front();
  EXPECT_EQ(asked.start_folder, folder.path());
  EXPECT_EQ(asked.suggested_name, "Kestrel Bay 3.cbz");
  EXPECT_TRUE(asked.save);
  // Each letter of the extension becomes a pair of both cases, so the pattern also matches "A.CBZ"
  // and "a.Cbz".
  EXPECT_EQ(asked.filters, (std::vector<fw::platform::ChooserFilter>{
                               {"CBZ archive", {"*.[cC][bB][zZ]"}}}));
  EXPECT_EQ(asked.parent_window, "x11:2c00007");
  EXPECT_TRUE(library_asked.empty());
}

TEST_F(SaveAsTest, CancelAndFailuresGiveNothingAndLeaveNoFile) {
  use_portal();
  // This picker would answer with a path, so falling back to it by mistake would show up as a
  // result other than nothing.
  use_library_dialog(std::vector<std::filesystem::path>{folder / "never.cbz"});
  const ChooserAnswer answers[] = {
      std::optional<std::vector<std::filesystem::path>>(),
      std::unexpected(ChooserError{ChooserErrorKind::Failed, "the portal broke"}),
  };
  // Cancelling says nothing; a dialog that failed says why nothing was saved.
  const auto toasts = [&] {
    return t.update([](fw::App& app) {
      std::vector<std::pair<std::string, std::string>> out;
      for (const auto& toast : vorl::components::toast_store(app).get_untracked(app).toasts)
        out.emplace_back(
            toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
            toast.description ? vorl::components::toast_plain_text(*toast.description) : "");
      return out;
    });
  };
  dialogs->script(answers[0]);
  EXPECT_EQ(finish(start()), std::nullopt);
  // Checked before the second answer is scripted, as the toast of the failed dialog would
  // otherwise be in the list too.
  EXPECT_TRUE(toasts().empty());
  dialogs->script(answers[1]);
  EXPECT_EQ(finish(start()), std::nullopt);
  EXPECT_EQ(toasts(),
            (std::vector<std::pair<std::string, std::string>>{
                {std::string(kDialogFailure), "the file chooser failed: the portal broke"}}));
  EXPECT_TRUE(library_asked.empty()) << "only a missing chooser opens the library's dialog";
  // Asking for a place creates no file there; writing is left to the caller.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(SaveAsTest, WithoutAPortalTheLibrarysDialogOpensInTheWindow) {
  use_portal();
  dialogs->script(
      std::unexpected(ChooserError{ChooserErrorKind::Unavailable, "nobody serves it"}));
  use_library_dialog(std::vector<std::filesystem::path>{folder / "picked"});
  // The library's answer goes through the same extension step as the desktop's: "picked" comes
  // back as "picked.cbz".
  EXPECT_EQ(finish(start()), folder / "picked.cbz");
  ASSERT_EQ(library_asked.size(), 1u);
  EXPECT_EQ(library_asked[0].file_name, "chapter.cbz");
  EXPECT_EQ(library_asked[0].start_dir, folder.path());
  // The library's dialog takes the extension with its dot, not the case-matching pattern the
  // desktop's dialog gets.
  EXPECT_EQ(library_asked[0].filters, std::vector<std::string>{".cbz"});
  EXPECT_TRUE(library_asked[0].preview);
  const auto ours = fw::update_window(t.app(), window, [](fw::Window& w, fw::PlatformWindow&,
                                                          fw::App&) { return &w; });
  ASSERT_TRUE(ours);
  // The dialog must open in the very window that was passed to the save, hence the comparison of
  // addresses.
  EXPECT_EQ(library_windows[0], *ours);
  // No portal installed at all: the same.
  t.update([&](fw::App& app) { vorl::components::install_file_chooser(app, nullptr); });
  EXPECT_EQ(finish(start()), folder / "picked.cbz");
  EXPECT_EQ(library_asked.size(), 2u);
}

TEST_F(SaveAsTest, AnAddedExtensionThatNamesAFileAsksBeforeReplacingIt) {
  use_portal();
  std::ofstream(folder / "chapter.cbz") << "older export";
  // The user picked "chapter", which names no file, so the desktop's dialog had nothing to ask
  // about. Only the added extension turns it into the existing "chapter.cbz". This one scripted
  // answer serves both rounds of the loop.
  dialogs->script(chosen(folder / "chapter"));
  for (const auto& [choice, result] :
       {std::pair<std::string, std::optional<std::filesystem::path>>{"Cancel", std::nullopt},
        {"Replace", folder / "chapter.cbz"}}) {
    auto task = start();
    t.run_until_parked();
    EXPECT_FALSE(task.is_finished()) << "the question waits for the user";
    const auto shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Replace \u201c" "chapter.cbz\u201d?"),
              shown.end());
    // An ASSERT, because without the click the task would go on waiting and `finish` could not
    // read a result.
    ASSERT_TRUE(press(choice)) << choice;
    EXPECT_EQ(finish(std::move(task)), result) << choice;
  }
  // A name the user typed in full was the dialog's own question.
  dialogs->script(chosen(folder / "chapter.cbz"));
  // No button is pressed here, so the task can finish only if no second question was shown,
  // although the file still exists.
  EXPECT_EQ(finish(start()), folder / "chapter.cbz");
}

TEST_F(SaveAsTest, ADeferredSaveAsksInItsWindowAndDeletesThePreparedFile) {
  use_portal();
  const auto prepared = folder / "prepared.part";
  auto deferred = [&] {
    // Written anew for every round, since a finished save normally deletes the prepared file.
    std::ofstream(prepared) << "backup bytes";
    return t.update([&](fw::App& app) {
      return save_prompt_task(DeferredTarget{prepared, window, "Velpra backup.velpra-backup"},
                              app);
    });
  };
  // The copy runs on the blocking-I/O threads.
  auto outcome_of = [&](fw::Task<SaveOutcome> task) {
    // `finish` would not do here: the app can be idle while the copy is still running on another
    // thread.
    EXPECT_TRUE(t.run_until([&] { return task.is_finished(); }));
    return task.get();
  };
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // An existing file at the chosen place is replaced whole.
  std::ofstream(folder / "kept.velpra-backup") << "an older backup";
  dialogs->script(chosen(folder / "kept.velpra-backup"));
  EXPECT_EQ(outcome_of(deferred()), SaveOutcome(true));
  EXPECT_EQ(dialogs->asked().back().suggested_name, "Velpra backup.velpra-backup");
  EXPECT_EQ(dialogs->asked().back().parent_window, "x11:2c00007");
  // The older text has 15 characters and the new one 12, so writing over it without truncating
  // would leave "kup" at the end.
  EXPECT_EQ(read(folder / "kept.velpra-backup"), "backup bytes");
  EXPECT_FALSE(std::filesystem::exists(prepared));

  dialogs->script(std::optional<std::vector<std::filesystem::path>>());
  // Cancelling is a value, false, and not an error; the prepared file goes all the same.
  EXPECT_EQ(outcome_of(deferred()), SaveOutcome(false));
  EXPECT_FALSE(std::filesystem::exists(prepared));

  // A copy that cannot be made is reported in the copy's own words; nothing is left behind.
  dialogs->script(chosen(folder / "missing" / "x.velpra-backup"));
  const auto failed = outcome_of(deferred());
  // Tests whether there is an error, not the bool inside: a cancelled save, `SaveOutcome(false)`,
  // holds a value and would be stopped here.
  ASSERT_FALSE(failed);
  // The save deleted the prepared file, so it is written again to make the same copy directly and
  // get the error text to compare with.
  std::ofstream(prepared) << "backup bytes";
  const auto copy_failed =
      vorl::components::local_fs::copy_over(prepared, folder / "missing" / "x.velpra-backup");
  std::filesystem::remove(prepared);
  ASSERT_FALSE(copy_failed);
  EXPECT_EQ(failed.error(), vorl::components::display(copy_failed.error()));
  EXPECT_FALSE(std::filesystem::exists(prepared));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

  // Choosing the prepared file itself keeps it where it is.
  dialogs->script(chosen(prepared));
  // Source and destination are the same file, so deleting the prepared file afterwards would
  // destroy what the user just saved.
  EXPECT_EQ(outcome_of(deferred()), SaveOutcome(true));
  EXPECT_EQ(read(prepared), "backup bytes");

  // A chosen target was written by the caller already.
  EXPECT_EQ(outcome_of(t.update([&](fw::App& app) {
              // "x.cbz" was never written, so the result also shows that a chosen target is
              // reported as saved without a look at the disk.
              return save_prompt_task(ChosenTarget{folder / "x.cbz"}, app);
            })),
            SaveOutcome(true));
  // With its window gone nothing is offered, and the prepared file is left to the caller.
  t.update([&](fw::App& app) { fw::remove_window(app, window); });
  // This case comes last because the window is gone from here on and the cases before it need it.
  EXPECT_EQ(outcome_of(deferred()), SaveOutcome(std::unexpected(std::string("window not found"))));
  EXPECT_EQ(read(prepared), "backup bytes");
}

}  // namespace
}  // namespace velpra::ui::save

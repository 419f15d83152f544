// Opening file dialogs: the filter patterns, the routing between the desktop's chooser (a fake
// that the test answers) and the library's dialog, and the requests the chooser receives.
#include "ui-library/components/files/dialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_file_chooser.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/fs/file_system.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/scratch.h"

namespace vorl::components {
namespace {

using fw::platform::ChooserAnswer;
using fw::platform::ChooserError;
using fw::platform::ChooserErrorKind;
using fw::platform::ChooserFilter;
using fw::platform::ChooserPick;
using Paths = std::vector<std::filesystem::path>;

TEST(PlatformFilters, PatternsForTheRequestsFilters) {
  // The image extensions of `kMimeProbeExtensions`, in their order there. The comparison is exact,
  // so a new or moved image extension in that array must be mirrored here.
  const std::vector<std::string> images = {"*.[pP][nN][gG]", "*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]",
                                           "*.[gG][iI][fF]", "*.[wW][eE][bB][pP]", "*.[sS][vV][gG]",
                                           "*.[bB][mM][pP]", "*.[iI][cC][oO]", "*.[aA][vV][iI][fF]"};
  struct Case {
    std::vector<std::string> filters;
    std::vector<std::string> patterns;  // of "Supported files"; empty: no filter at all
  };
  const Case cases[] = {
      {{}, {}},
      {{" , "}, {}},
      {{"image/*"}, images},
      {{"..cbz"}, {"*.[cC][bB][zZ]"}},
      {{".CBZ, .Zip", "application/pdf"}, {"*.[cC][bB][zZ]", "*.[zZ][iI][pP]", "*.[pP][dD][fF]"}},
      {{".cbz, *", "image/*"}, {}},
      {{".cbz", "*/*"}, {}},
      {{"application/x-nothing-known"}, {}},
      {{"application/x-nothing-known", "."}, {"*."}},
  };
  for (const auto& c : cases) {
    const auto filters = platform_filters(c.filters);
    if (c.patterns.empty()) {
      EXPECT_TRUE(filters.empty()) << ::testing::PrintToString(c.filters);
      continue;
    }
    EXPECT_EQ(filters, (std::vector<ChooserFilter>{{"Supported files", c.patterns}, {"All files", {"*"}}}))
        << ::testing::PrintToString(c.filters);
  }
}

struct RootView {
  fw::AnyElement render(fw::Window&, fw::Context<RootView>&) {
    return fw::AnyElement(fw::div().size_full());
  }
};

// Runs the real openers against a test app with fake windows and a fake chooser. A test scripts
// the chooser's answer, asks through `open` or `save`, and then lets the executor run with
// `finish` or `close_dialogs`.
class FileDialogTest : public ::testing::Test {
 protected:
  FileDialogTest() {
    window = *fw::open_window(t.app(), {}, [](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<RootView>(RootView{}));
    });
    // The name that requests should carry as their parent. It is set on the window just opened, so
    // this must follow `open_window`.
    platform->last()->set_portal_parent("x11:2c00007");
    // Done before a test opens anything, as `file_chooser` would otherwise put in the desktop's
    // own chooser on first use.
    t.update([&](fw::App& app) { install_file_chooser(app, chooser); });
  }

  // The result of `update_window` is dereferenced unchecked, so the fixture's window must still be
  // open, and `f` has to return a value.
  template <class F>
  auto in_window(F&& f) {
    return *fw::update_window(t.app(), window,
                              [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) { return f(w, app); });
  }
  fw::Task<ChosenPaths> open(FileBrowserOptions options) {
    return in_window([&](fw::Window& w, fw::App& app) { return open_file_browser(options, w, app); });
  }
  fw::Task<ChosenPath> save(FileBrowserOptions options) {
    return in_window(
        [&](fw::Window& w, fw::App& app) { return open_save_file_browser(options, w, app); });
  }
  // For tasks that need no more user action. A library dialog still open keeps its task pending,
  // so `close_dialogs` has to run first.
  template <class T>
  T finish(fw::Task<T> task) {
    t.run_until_parked();
    EXPECT_TRUE(task.is_finished());
    return task.get();
  }
  // The titles of the library's dialogs open now; closes them, so their openers resolve to
  // nothing.
  std::vector<std::string> close_dialogs() {
    // The first run lets a pending answer arrive and a fallback put up its dialog; without it the
    // titles would be read too early.
    t.run_until_parked();
    std::vector<std::string> titles;
    t.update([&](fw::App& app) {
      titles = open_file_dialog_titles(app);
      // The ids are collected before anything is dismissed, so the entries do not change while the
      // loop walks them.
      std::vector<std::uint64_t> ids;
      for (const auto& entry : overlay_store(app).read(app).entries)
        if (entry.open) ids.push_back(entry.id);
      for (const auto id : ids) dismiss_overlay(app, id);
    });
    // The second run carries the dismissals to the waiting openers.
    t.run_until_parked();
    return titles;
  }

  // Declared first because `platform` is initialised from `t.app()`; members are built in this
  // order, before the constructor body opens the window.
  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform =
      fw::testing::install_fake_windows(t.app());
  fw::WindowHandle window;
  std::shared_ptr<fw::testing::FakeFileChooser> chooser =
      std::make_shared<fw::testing::FakeFileChooser>();
};

const std::vector<std::string> kOpenDialog = {"Open a file"};

TEST_F(FileDialogTest, RoutingPicksTheDesktopsChooserOrTheLibrarysDialog) {
  std::shared_ptr<FileSystem> app_fs;
  t.update([&](fw::App& app) { app_fs = global_file_system(app); });
  const auto other_fs = std::make_shared<testing::FakeFileSystem>(t.app().background());
  struct Case {
    const char* name;
    std::shared_ptr<FileSystem> fs;
    DialogBackend backend;
    std::optional<bool> preference;  // InAppDialogPreference; none: not installed (yet)
    DialogRoute route;
  };
  const Case cases[] = {
      {"another file system, even with System", other_fs, DialogBackend::System, {}, DialogRoute::InApp},
      {"the app's own file system", app_fs, DialogBackend::Auto, {}, DialogRoute::Platform},
      {"Auto without the preference", nullptr, DialogBackend::Auto, {}, DialogRoute::Platform},
      {"Auto with the preference clear", nullptr, DialogBackend::Auto, false, DialogRoute::Platform},
      {"Auto with the preference set", nullptr, DialogBackend::Auto, true, DialogRoute::InApp},
      {"InApp", nullptr, DialogBackend::InApp, {}, DialogRoute::InApp},
      {"System despite the preference", nullptr, DialogBackend::System, true, DialogRoute::Platform},
  };
  // The cases share one app, and a preference once set stays for the later ones. Those that need
  // it absent therefore come first, and the InApp case runs with it still set to true.
  for (const auto& c : cases) {
    t.update([&](fw::App& app) {
      if (c.preference) app.set_global(InAppDialogPreference{*c.preference});
      FileBrowserOptions options;
      options.fs = c.fs;
      options.backend = c.backend;
      EXPECT_EQ(choose_dialog_route(options, app), c.route) << c.name;
    });
  }
  // The library's dialog never asks the desktop.
  chooser->script(std::optional(Paths{"/srv/never"}));
  FileBrowserOptions options;
  options.fs = other_fs;
  options.backend = DialogBackend::System;
  auto opened = open(options);
  auto saved = save(options);
  // Both dialogs are open at once. The save one is titled "Save as" though no name was given,
  // because `open_save_file_browser` fills in an empty name before showing it.
  EXPECT_EQ(close_dialogs(), (std::vector<std::string>{"Open a file", "Save as"}));
  EXPECT_EQ(finish(std::move(opened)), std::nullopt);
  EXPECT_EQ(finish(std::move(saved)), std::nullopt);
  EXPECT_TRUE(chooser->asked().empty());
}

TEST_F(FileDialogTest, TheChoosersAnswerResolvesTheOpener) {
  struct Case {
    const char* name;
    ChooserAnswer answer;
    ChosenPaths chosen;
    bool library_dialog;  // the request went on to the library's dialog
  };
  const Case cases[] = {
      {"chosen", std::optional(Paths{"/srv/a.cbz", "/srv/b.cbz"}), Paths{"/srv/a.cbz", "/srv/b.cbz"}, false},
      {"an empty list", std::optional(Paths{}), std::nullopt, false},
      {"cancelled", std::optional<Paths>(), std::nullopt, false},
      {"ended by the chooser", std::unexpected(ChooserError{ChooserErrorKind::Failed, "ended"}),
       std::nullopt, false},
      {"unavailable", std::unexpected(ChooserError{ChooserErrorKind::Unavailable, "no portal"}),
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    chooser->script(c.answer);
    auto task = open({.files = true});
    // Run for each case, this also proves that chosen, cancelled and failed answers open no
    // library dialog. In the unavailable case it dismisses the dialog, which is why that task ends
    // with nothing.
    EXPECT_EQ(close_dialogs(), c.library_dialog ? kOpenDialog : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(finish(std::move(task)), c.chosen) << c.name;
  }
  // No chooser at all: straight to the library's dialog.
  t.update([&](fw::App& app) { install_file_chooser(app, nullptr); });
  // The installed null is kept, not replaced by the desktop's chooser, so `ask_chooser` itself
  // supplies the Unavailable answer.
  auto task = open({.files = true});
  EXPECT_EQ(close_dialogs(), kOpenDialog);
  EXPECT_EQ(finish(std::move(task)), std::nullopt);
}

TEST_F(FileDialogTest, AnOpenRequestCarriesTheOptionsToTheChooser) {
  // One scripted cancel serves all three requests. Their results are discarded, since the test
  // looks only at what was asked.
  chooser->script(std::optional<Paths>());
  finish(open({.filters = {".cbz, .zip"},
               .start_dir = "/srv/comics",
               .confirm_label = "Add to the library",
               .files = true,
               .multiple = true}));
  finish(open({.directories = true}));
  finish(open({.title = "Pick", .files = true, .directories = true}));
  const auto asked = chooser->asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].pick, ChooserPick::Files);
  EXPECT_TRUE(asked[0].multiple);
  EXPECT_EQ(asked[0].title, "Open files");
  EXPECT_EQ(asked[0].accept_label, "Add to the library");
  EXPECT_EQ(asked[0].filters,
            (std::vector<ChooserFilter>{{"Supported files", {"*.[cC][bB][zZ]", "*.[zZ][iI][pP]"}},
                                        {"All files", {"*"}}}));
  EXPECT_EQ(asked[0].current_filter, 0u);
  EXPECT_EQ(asked[0].start_folder, "/srv/comics");
  EXPECT_EQ(asked[0].parent_window, "x11:2c00007");
  EXPECT_EQ(asked[1].pick, ChooserPick::Folders);
  EXPECT_EQ(asked[1].title, "Select a folder");
  EXPECT_TRUE(asked[1].filters.empty());
  EXPECT_EQ(asked[1].current_filter, std::nullopt);
  EXPECT_EQ(asked[1].accept_label, "");
  EXPECT_EQ(asked[2].pick, ChooserPick::FilesAndFolders);
  EXPECT_EQ(asked[2].title, "Pick");
}

TEST_F(FileDialogTest, ASaveOffersTheFolderAndTheSuggestedName) {
  // `HOME` will point at this folder, so that the first default place is a known path on any
  // machine.
  vorl::testing::ScratchFolder home;
  const char* before = std::getenv("HOME");
  // Copied at once, because the pointer from `getenv` may no longer be valid after `setenv`.
  const std::string kept = before ? before : "";
  ::setenv("HOME", home.path().c_str(), 1);
  chooser->script(std::optional(Paths{"/srv/out/first.cbz", "/srv/out/second.cbz"}));
  EXPECT_EQ(finish(save({})), std::filesystem::path("/srv/out/first.cbz"));
  EXPECT_EQ(finish(save({.start_dir = "/srv/out", .file_name = "Kestrel Bay 3.cbz"})),
            std::filesystem::path("/srv/out/first.cbz"));
  // Restored before the assertions below, since a failing `ASSERT_EQ` returns from the test at
  // once. A variable that was unset is removed again rather than left as an empty string.
  if (before) {
    ::setenv("HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  const auto asked = chooser->asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].title, "Save as");
  EXPECT_EQ(asked[0].suggested_name, "") << "an absent name offers no suggestion";
  EXPECT_EQ(asked[0].start_folder, home.path()) << "the first default place";
  EXPECT_EQ(asked[0].parent_window, "x11:2c00007");
  EXPECT_EQ(asked[1].suggested_name, "Kestrel Bay 3.cbz");
  EXPECT_EQ(asked[1].start_folder, "/srv/out");

  // Each of these ends the save with nothing, and the `close_dialogs` check after the loop shows
  // that none went on to the library's dialog, the failure included.
  const std::pair<ChooserAnswer, ChosenPath> answers[] = {
      {std::optional<Paths>(), std::nullopt},
      {std::optional(Paths{}), std::nullopt},
      {std::unexpected(ChooserError{ChooserErrorKind::Failed, "ended"}), std::nullopt},
  };
  for (const auto& [answer, chosen] : answers) {
    chooser->script(answer);
    EXPECT_EQ(finish(save({.file_name = "x.cbz"})), chosen);
  }
  EXPECT_TRUE(close_dialogs().empty());
  chooser->script(std::unexpected(ChooserError{ChooserErrorKind::Unavailable, "no portal"}));
  auto unavailable = save({.file_name = "x.cbz"});
  EXPECT_EQ(close_dialogs(), std::vector<std::string>{"Save as"});
  EXPECT_EQ(finish(std::move(unavailable)), std::nullopt);
}

TEST_F(FileDialogTest, TheInstalledPickerOpensAndSavesThroughTheChooser) {
  t.update([&](fw::App& app) { install_file_dialogs(app); });
  const auto pick = [&](FileBrowserOptions options) {
    auto receiver = in_window([&](fw::Window& w, fw::App& app) {
      return (*file_picker(app))(options, w);
    });
    t.run_until_parked();
    auto got = receiver.try_recv();
    // This check matters for cancels: an answer of nothing and a missing answer both come back as
    // an empty `FilePickAnswer`, and it alone tells them apart.
    EXPECT_TRUE(got && *got);
    return got && *got ? **got : FilePickAnswer();
  };
  chooser->script(std::optional(Paths{"/srv/folder"}));
  EXPECT_EQ(pick({.directories = true}), FilePickAnswer(Paths{"/srv/folder"}));
  // The name makes this a save, whose single path still arrives as a list of one. The path
  // scripted above answers again.
  EXPECT_EQ(pick({.file_name = "notes.txt"}), FilePickAnswer(Paths{"/srv/folder"}));
  chooser->script(std::optional<Paths>());
  EXPECT_EQ(pick({.files = true}), std::nullopt);
  const auto asked = chooser->asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].pick, ChooserPick::Folders);
  EXPECT_FALSE(asked[0].save);
  EXPECT_TRUE(asked[1].save);
  EXPECT_EQ(asked[1].suggested_name, "notes.txt");
}

TEST_F(FileDialogTest, AnAnswerAfterTheOpenerWasDroppedIsHarmless) {
  {
    // No answer is scripted, so the request is still pending when the end of the block destroys
    // its task.
    auto task = open({.files = true});
    t.run_until_parked();
    EXPECT_FALSE(task.is_finished()) << "the chooser has not answered";
  }
  // Answers request 0, the only one asked, after its opener is gone. `close_dialogs` then runs the
  // executor, so work woken by the late answer gets its turn before the test ends.
  EXPECT_TRUE(chooser->answer(0, std::optional(Paths{"/srv/late.cbz"})));
  EXPECT_TRUE(close_dialogs().empty());
}

}  // namespace
}  // namespace vorl::components

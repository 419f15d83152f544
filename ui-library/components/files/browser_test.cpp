// The file browser's state and flows over a fake file system, driven without a window: the
// explorer's pre-pass is run by the test, confirmations are answered through the overlay store.
#include "ui-library/components/files/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;
using testing::FakeFileSystem;
using BrowserTestPaths = std::vector<path>;

// Fixture that drives one browser without drawing it. A test calls `make` before the other
// helpers, since they dereference `browser_`. Calling `make` again swaps in a new browser but
// keeps `answers_`, so a test either clears the list or checks the answers of several browsers
// together.
class BrowserModel : public ::testing::Test {
 protected:
  BrowserModel() {
    // The fake disk runs on the test app's background executor, so look-ups finish only when a
    // test runs the app's tasks or moves its clock.
    fake_ = std::make_shared<FakeFileSystem>(t_.app().background());
    // `/w/Comics.cbz` is a folder although its name looks like a file's: the save check has to
    // open it rather than offer to replace it.
    for (const char* dir : {"/a", "/b", "/c", "/w/Comics", "/w/Comics.cbz", "/w/sub"})
      fake_->add_dir(dir);
    // A file without an extension. Saving as "notes" must look for `/w/notes.cbz` and not be
    // stopped by this one.
    fake_->add_file("/w/notes", "plain");
    fake_->add_file("/w/old.cbz", "old");
    fake_->add_file("/w/one.txt", "1");
    fake_->add_file("/w/two.txt", "2");
    fake_->add_file("/w/three.txt", "3");
  }

  void make(FileBrowserOptions options, std::vector<Place> candidates = {},
            std::optional<fw::WindowHandle> window = std::nullopt) {
    // The fake disk replaces whatever the options carry, and a missing start folder becomes `/w`.
    // A test about the browser's own first folder therefore has to build it without `make`.
    options.fs = fake_;
    if (!options.start_dir) options.start_dir = path("/w");
    browser_.emplace(new_file_browser_with_places(std::move(options), std::move(candidates),
                                                  window, t_.app()));
    // The subscription is kept in a member so that it lasts as long as the fixture or until the
    // next `make`. `ev.paths` is stored as it comes, so a cancel would be recorded as an empty
    // optional, not as silence.
    events_ = t_.app().subscribe<FileBrowserEvent>(
        *browser_, [this](const auto&, const FileBrowserEvent& ev, fw::App&) {
          answers_.push_back(ev.paths);
        });
    settle();
  }
  // Runs `f` inside an update of the browser entity and passes its result on. What `f` starts in
  // the background is still pending on return, so a test that needs the disk's answer calls
  // `settle` next.
  template <class F>
  auto with(F f) {
    return browser_->update(t_.app(), [&](FileBrowser& b, BrowserCx& cx) { return f(b, cx); });
  }
  // Stands in for drawing frames. Loading a folder takes tasks, turning it into rows takes the
  // explorer's pre-pass, and one can give the other new work, so the two alternate for a fixed
  // four rounds. The last run finishes what the final pre-pass started.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      t_.run_until_parked();
      // Fetched again in each round because a change of folder, possibly made by the tasks just
      // run, replaces the explorer entity.
      const auto explorer = *b().explorer;
      explorer.update(t_.app(), [](FileExplorer& e, ExplorerCx& cx) { rebuild_rows(e, cx); });
    }
    t_.run_until_parked();
  }
  const FileBrowser& b() { return browser_->read(t_.app()); }
  // Does what a click in the explorer would lead to: the selection is written first, then the
  // event goes out, so that whoever reacts already reads the new selection. The order of `paths`
  // is kept, and single-choice requests depend on it.
  void select(BrowserTestPaths paths) {
    const auto explorer = *b().explorer;
    explorer.update(t_.app(), [&](FileExplorer& e, ExplorerCx& cx) {
      e.selection = paths;
      cx.emit(FileExplorerEvent(ExplorerSelectionChanged{paths}));
    });
    t_.run_until_parked();
  }
  BrowserTestPaths chosen() {
    return t_.update([&](fw::App& app) { return chosen_paths(b(), app); });
  }
  // Only for save requests: the other modes have no file name field, and `file_name_input` would
  // be dereferenced while empty.
  void type_name(std::string text) {
    t_.update([&](fw::App& app) { update_input_text(*b().file_name_input, app, std::move(text)); });
    t_.run_until_parked();
  }
  std::string name_text() { return *b().file_name_input->read(t_.app()).text; }
  // In save mode confirming only starts a check on the disk. The answer, the message or the
  // replace question exists once `settle` has run.
  void confirm_now() {
    with([](FileBrowser& x, BrowserCx& cx) { submit_file_browser_path(x, cx); });
    settle();
  }
  // The open confirmations' ids.
  std::vector<std::uint64_t> questions() {
    std::vector<std::uint64_t> ids;
    for (const auto& entry : overlay_store(t_.app()).read(t_.app()).entries)
      if (entry.open) ids.push_back(entry.id);
    return ids;
  }
  // Starts the look-up directly with the given intent, bypassing the path field and the drop
  // handler, and waits for its result.
  void follow(path p, FollowIntent intent) {
    with([&](FileBrowser& x, BrowserCx& cx) { resolve_path_target(x, cx, p, intent); });
    settle();
  }

  // Declared first and so destroyed last: the entity handle and the subscription below are
  // released while the app still exists.
  fw::TestApp t_;
  std::shared_ptr<FakeFileSystem> fake_;
  std::optional<fw::Entity<FileBrowser>> browser_;
  fw::Subscription events_;
  std::vector<std::optional<BrowserTestPaths>> answers_;
};

TEST_F(BrowserModel, HistoryGoesBackAndForward) {
  make({.start_dir = path("/a"), .files = true});
  // The three moves run in one update with no wait between them, so the history has to change at
  // once and not when a listing arrives. `/c/` and `/c` are unequal as `std::filesystem::path`
  // values, so the last move also shows that a trailing slash is ignored when comparing folders.
  with([](FileBrowser& x, BrowserCx& cx) {
    navigate_to(x, cx, "/b");
    navigate_to(x, cx, "/c");
    navigate_to(x, cx, "/c/");  // the current folder is never pushed on itself
  });
  EXPECT_EQ(b().back_stack, (BrowserTestPaths{"/a", "/b"}));
  with([](FileBrowser& x, BrowserCx& cx) { go_back(x, cx); });
  EXPECT_EQ(b().current_dir, path("/b"));
  with([](FileBrowser& x, BrowserCx& cx) { go_forward(x, cx); });
  EXPECT_EQ(b().current_dir, path("/c"));
  with([](FileBrowser& x, BrowserCx& cx) { go_back(x, cx); });
  EXPECT_EQ(b().current_dir, path("/b"));
  EXPECT_EQ(b().forward_stack, (BrowserTestPaths{"/c"}));
  // Going somewhere new from the middle of the history drops the way forward: `/c` was waiting
  // there and is gone.
  with([](FileBrowser& x, BrowserCx& cx) { navigate_to(x, cx, "/w"); });
  EXPECT_TRUE(b().forward_stack.empty());
  EXPECT_EQ(b().explorer->read(t_.app()).root, path("/w"));
  // The folder, the history and the explorer's root are right immediately, while the text of the
  // path field is written later and needs the pending work to run.
  t_.run_until_parked();
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/w/");
}

// A folder is kept as it was given: "sub/.." past a link is where the disk leads, not "/w".
TEST_F(BrowserModel, AFolderWithDotDotIsShownAsGiven) {
  fake_->add_dir("/w/sub");
  make({.start_dir = path("/w"), .files = true});
  with([](FileBrowser& x, BrowserCx& cx) { navigate_to(x, cx, "/w/sub/../"); });
  EXPECT_EQ(b().current_dir, path("/w/sub/../"));
  EXPECT_EQ(b().back_stack, (BrowserTestPaths{"/w"}));
  EXPECT_EQ(b().explorer->read(t_.app()).root, path("/w/sub/../"));
  t_.run_until_parked();
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/w/sub/../");
  // The same spelling once more is the same folder; the folder above is found past the "..".
  with([](FileBrowser& x, BrowserCx& cx) {
    navigate_to(x, cx, "/w/sub/..");
    go_to_parent(x, cx);
  });
  // Only one entry was added for the two calls. `/w/sub/..` counted as the folder already shown,
  // so the first spelling, with its slash, is what was pushed when going to the parent.
  EXPECT_EQ(b().back_stack, (BrowserTestPaths{"/w", "/w/sub/../"}));
  EXPECT_EQ(b().current_dir, path("/w/sub/../.."));
  // Two of these differ from plain `parent_path()`, which gives `/w` for `/w/` and `/` for `/`.
  // Here a trailing slash does not count as a level, and the root has no folder above it, which is
  // what stops "up" there.
  const std::pair<const char*, std::optional<path>> above[] = {
      {"/w/sub", path("/w")}, {"/w/.", path("/w/./..")}, {"/w/", path("/")}, {"/", std::nullopt}};
  for (const auto& [folder, parent] : above) EXPECT_EQ(folder_above(folder), parent) << folder;
}

TEST_F(BrowserModel, TheFirstFolderAndTheFieldsFollowTheRequest) {
  // Built without `make`, which would fill in a start folder. With no start folder and no places
  // the browser falls back to the root.
  FileBrowserOptions options{.places = std::vector<Place>{}, .file_name = "a.b.cbz", .fs = fake_};
  browser_.emplace(new_file_browser_with_places(options, {}, std::nullopt, t_.app()));
  t_.run_until_parked();
  EXPECT_EQ(b().current_dir, path("/"));
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/");
  const auto& name = b().file_name_input->read(t_.app());
  EXPECT_EQ(*name.text, "a.b.cbz");
  // The part before the last dot is selected, so typing replaces the name and keeps the extension:
  // in `a.b.cbz` that is `a.b`, bytes 0 to 3. In the cases below a leading dot starts no
  // extension, so `.cbz` is selected whole, as is `notes`.
  EXPECT_EQ(name.selected_range, (ByteRange{0, 3}));
  for (const auto& [given, stem] : {std::pair<std::string, std::size_t>{".cbz", 4}, {"notes", 5}}) {
    options.file_name = given;
    auto other = new_file_browser_with_places(options, {}, std::nullopt, t_.app());
    EXPECT_EQ(other.read(t_.app()).file_name_input->read(t_.app()).selected_range,
              (ByteRange{0, stem}))
        << given;
  }
  EXPECT_EQ(folder_display_text("/srv/data"), "/srv/data/");
  EXPECT_EQ(folder_display_text("/srv/data/"), "/srv/data/");
  EXPECT_EQ(folder_display_text("/"), "/");
}

// The request's hidden flag: the explorer lists hidden entries and the location field offers
// them, or neither does.
TEST_F(BrowserModel, TheHiddenFlagReachesTheRowsAndTheLocationField) {
  fake_->add_file("/w/.secret", "s");
  for (const bool hidden : {false, true}) {
    make({.files = true, .show_hidden = hidden});
    const auto& rows = b().explorer->read(t_.app()).rows;
    const bool listed = std::ranges::any_of(
        rows, [](const ExplorerRow& r) { return r.entry && r.entry->name == ".secret"; });
    EXPECT_EQ(listed, hidden);
    EXPECT_EQ(b().path_input->read(t_.app()).show_hidden, hidden);
  }
}

TEST_F(BrowserModel, ChosenPathsFollowTheMode) {
  // The first filter is a MIME pattern and gives no extension, so `.cbz` is the one added to bare
  // names.
  make({.filters = {"image/*", ".cbz"}, .file_name = ""});
  // In order: spaces are trimmed and the name joined to the shown folder; an absolute path stays
  // where it points; an extension outside the filters is kept; `.cfg` is a dot file without an
  // extension and so gets one.
  const std::pair<std::string, path> saves[] = {
      {"  notes ", "/w/notes.cbz"},
      {"/x/notes", "/x/notes.cbz"},
      {"notes.txt", "/w/notes.txt"},
      {"sub/.cfg", "/w/sub/.cfg.cbz"},
  };
  for (const auto& [typed, expected] : saves) {
    type_name(typed);
    EXPECT_EQ(chosen(), BrowserTestPaths{expected}) << typed;
  }
  type_name("   ");
  EXPECT_TRUE(chosen().empty());

  make({.directories = true});
  EXPECT_EQ(chosen(), BrowserTestPaths{"/w"}) << "nothing selected in a folder picker";
  // The first in order of selection wins, not the first by name: `sub` was selected before
  // `Comics`.
  select({"/w/sub", "/w/Comics"});
  EXPECT_EQ(chosen(), BrowserTestPaths{"/w/sub"});

  make({.files = true});
  select({"/w/two.txt", "/w/one.txt", "/w/three.txt"});
  EXPECT_EQ(chosen(), BrowserTestPaths{"/w/two.txt"}) << "without multiple only the first";
  // Entries of the wrong kind are removed before the first is taken. The other way round, `sub`
  // would be picked and then dropped, leaving nothing.
  select({"/w/sub", "/w/one.txt"});
  EXPECT_EQ(chosen(), BrowserTestPaths{"/w/one.txt"}) << "folders are not for a file picker";
  select({"/w/sub"});
  EXPECT_TRUE(chosen().empty());
}

TEST_F(BrowserModel, TheSaveCheckOpensFoldersReportsMissingOnesAndAsksBeforeReplacing) {
  make({.filters = {".cbz"}, .file_name = ""});
  // A folder typed without the extension opens, the name empties.
  type_name("Comics");
  confirm_now();
  EXPECT_EQ(b().current_dir, path("/w/Comics"));
  EXPECT_EQ(name_text(), "");
  with([](FileBrowser& x, BrowserCx& cx) { go_back(x, cx); });
  // A folder whose own name carries the extension opens as well.
  type_name("Comics.cbz");
  confirm_now();
  EXPECT_EQ(b().current_dir, path("/w/Comics.cbz"));
  with([](FileBrowser& x, BrowserCx& cx) { go_back(x, cx); });
  settle();

  type_name("new/x.cbz");
  confirm_now();
  EXPECT_EQ(b().error, std::optional<std::string>("That folder does not exist."));
  EXPECT_TRUE(answers_.empty());
  // The added space changes the text but not the trimmed name. The message goes because the field
  // changed, and confirming again brings it back.
  type_name("new/x.cbz ");
  EXPECT_FALSE(b().error) << "editing the name removes the message";
  confirm_now();
  ASSERT_TRUE(b().error);
  // Only the caret moves here and the text stays the same. The message must therefore follow the
  // field's notifications and not a comparison of its text.
  t_.update([&](fw::App& app) {
    b().file_name_input->update(app, [](InputState& s, fw::Context<InputState>& cx) {
      s.selected_range = ByteRange{0, 0};
      cx.notify();
    });
  });
  t_.run_until_parked();
  EXPECT_FALSE(b().error) << "moving the caret in the name removes the message as well";
  EXPECT_EQ(name_text(), "new/x.cbz ");

  // "notes" exists without the extension: it does not count.
  type_name("notes");
  confirm_now();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0], std::optional(BrowserTestPaths{"/w/notes.cbz"}));
}

TEST_F(BrowserModel, ReplacingAnExistingFileWaitsForTheAnswer) {
  struct Case {
    const char* name;
    std::optional<bool> answer;  // none: the question is dismissed
    bool answered;
  };
  const Case cases[] = {{"replace", true, true}, {"cancel", false, false}, {"dismissed", {}, false}};
  for (const Case& c : cases) {
    answers_.clear();
    make({.filters = {".cbz"}, .file_name = ""});
    // Becomes `/w/old.cbz`, which exists, so confirming leaves one open question and no answer
    // yet.
    type_name("old");
    confirm_now();
    const auto asked = questions();
    ASSERT_EQ(asked.size(), 1u) << c.name;
    t_.update([&](fw::App& app) {
      if (c.answer) {
        answer_overlay(app, asked[0], *c.answer);
      } else {
        dismiss_overlay(app, asked[0]);
      }
    });
    settle();
    if (c.answered) {
      EXPECT_EQ(answers_, (std::vector<std::optional<BrowserTestPaths>>{BrowserTestPaths{"/w/old.cbz"}}))
          << c.name;
    } else {
      // Declining leaves the name and the folder as they were, so the user can change the name and
      // confirm again.
      EXPECT_TRUE(answers_.empty()) << c.name;
      EXPECT_EQ(name_text(), "old") << c.name;
      EXPECT_EQ(b().current_dir, path("/w")) << c.name;
    }
    // Questions live in the app's overlay store, not in the browser, so the next `make` does not
    // remove them. One still open would be counted in the next case.
    t_.update([&](fw::App& app) {
      for (const auto id : questions()) remove_overlay(app, id);
    });
  }
}

TEST_F(BrowserModel, AQuestionLeftOpenAfterTheDialogWentAnswersNothing) {
  make({.filters = {".cbz"}, .file_name = ""});
  type_name("old");
  confirm_now();
  const auto asked = questions();
  ASSERT_EQ(asked.size(), 1u);
  // Releases the test's handle while the question is still open. The assertion above matters:
  // without a question on screen, the empty answer list below would prove nothing.
  browser_.reset();
  t_.run_until_parked();
  t_.update([&](fw::App& app) { answer_overlay(app, asked[0], true); });
  t_.run_until_parked();
  EXPECT_TRUE(answers_.empty());
}

TEST_F(BrowserModel, FollowingATypedEnteredOrDroppedPath) {
  make({.files = true});
  follow("/w/sub", FollowIntent::TypedFile);
  EXPECT_EQ(b().current_dir, path("/w")) << "a folder is not a typed file";
  follow("/w/sub", FollowIntent::TypedFolder);
  EXPECT_EQ(b().current_dir, path("/w/sub"));
  // A dropped file opens the folder that holds it and is selected there, and the user still has to
  // confirm.
  follow("/w/one.txt", FollowIntent::Dropped);
  EXPECT_EQ(b().current_dir, path("/w"));
  EXPECT_EQ(b().explorer->read(t_.app()).selection, BrowserTestPaths{"/w/one.txt"});
  EXPECT_TRUE(answers_.empty()) << "a dropped path never answers";
  follow("/w/nothing", FollowIntent::Entered);
  EXPECT_TRUE(answers_.empty()) << "a failed look-up does nothing";
  follow("/w", FollowIntent::Entered);
  EXPECT_TRUE(answers_.empty()) << "the current folder, folders not wanted";
  // Entering a file answers with it directly, whatever is selected in the explorer.
  follow("/w/two.txt", FollowIntent::Entered);
  EXPECT_EQ(answers_, (std::vector<std::optional<BrowserTestPaths>>{BrowserTestPaths{"/w/two.txt"}}));

  answers_.clear();
  make({.directories = true});
  follow("/w/one.txt", FollowIntent::Entered);
  EXPECT_TRUE(answers_.empty()) << "a file in a folder picker";
  // Entering the current folder in a folder picker confirms it. The answer is spelled `/w`, which
  // as a path value is not equal to the `/w/` entered.
  follow("/w/", FollowIntent::Entered);
  EXPECT_EQ(answers_, (std::vector<std::optional<BrowserTestPaths>>{BrowserTestPaths{"/w"}}));
}

// The smallest root view a window can be opened with. The browser is never drawn in it and only
// receives the window's handle.
struct BlankRoot {
  fw::AnyElement render(fw::Window&, fw::Context<BlankRoot>&) { return fw::AnyElement(fw::div()); }
};

// A look-up that answers after the dialog's window closed neither moves the dialog nor answers.
TEST_F(BrowserModel, WhatComesBackAfterTheWindowClosedIsLeftAlone) {
  auto platform = fw::testing::install_fake_windows(t_.app());
  auto open = [&] {
    return *fw::open_window(t_.app(), {}, [](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<BlankRoot>(BlankRoot{}));
    });
  };
  // The delay leaves a gap between starting a look-up and its answer, in which the window can be
  // closed.
  fake_->delay_path("/w/Comics", 100ms);
  fake_->delay_path("/w/two.txt", 100ms);
  struct Case {
    const char* name;
    bool save;
    std::function<void(FileBrowser&, BrowserCx&)> act;
  };
  const Case cases[] = {
      {"a typed save name that is a folder", true,
       [](FileBrowser& x, BrowserCx& cx) { submit_file_browser_path(x, cx); }},
      {"a folder dropped", false,
       [](FileBrowser& x, BrowserCx& cx) { resolve_path_target(x, cx, "/w/Comics", FollowIntent::Dropped); }},
      {"a file entered", false,
       [](FileBrowser& x, BrowserCx& cx) { resolve_path_target(x, cx, "/w/two.txt", FollowIntent::Entered); }},
  };
  for (const Case& c : cases) {
    // The run with the window left open is the control: it shows that the same action does move
    // the dialog or answer when nothing interferes.
    for (const bool closed : {false, true}) {
      answers_.clear();
      const fw::WindowHandle window = open();
      FileBrowserOptions options{.files = true};
      if (c.save) options = {.filters = {".cbz"}, .file_name = "Comics"};
      make(options, {}, window);
      with(c.act);
      // Has to come after the action and before the clock moves, so that the look-up is under way
      // but unanswered when the window goes.
      if (closed) fw::remove_window(t_.app(), window);
      t_.advance_clock(200ms);
      settle();
      // Either effect counts because the cases differ: the two folder cases leave `/w`, while the
      // entered file answers and stays.
      const bool moved = b().current_dir != path("/w") || !answers_.empty();
      EXPECT_EQ(moved, !closed) << c.name << (closed ? ", window closed" : ", window open");
    }
  }
}

TEST_F(BrowserModel, TypingAFolderPathOpensItAndTheFieldIsLeftAloneWhileFocused) {
  make({.files = true});
  t_.update([&](fw::App& app) { update_input_text(*b().path_input, app, "/w/sub/"); });
  settle();
  EXPECT_EQ(b().current_dir, path("/w/sub/"));
  *b().path_field_focused = true;
  // With this set a change of folder would normally move the focus. An unchanged
  // `focus_generation` below is then due to the focused path field alone.
  with([](FileBrowser& x, BrowserCx&) { x.focus_on_open = true; });
  const auto generation = b().focus_generation;
  with([](FileBrowser& x, BrowserCx& cx) { navigate_to(x, cx, "/a"); });
  t_.run_until_parked();
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/w/sub/");
  EXPECT_EQ(b().focus_generation, generation) << "the focus stays in the field being typed in";
}

// Typed fast, each "/" looks its folder up; the look-ups answer in any order. The folder the
// field ends on is the one shown, whichever answer comes last.
TEST_F(BrowserModel, AnEarlierTypedFolderAnsweringLateIsLeftBehind) {
  make({.files = true});
  *b().path_field_focused = true;
  // Only `/a` is slow, so the look-up of `/w/sub/`, typed after it, finishes first and the answer
  // for `/a` would arrive last.
  fake_->delay_path("/a", std::chrono::milliseconds(100));
  for (const char* typed : {"/a/", "/w/sub/"}) {
    t_.update([&](fw::App& app) { update_input_text(*b().path_input, app, typed); });
    t_.run_until_parked();
  }
  EXPECT_EQ(b().current_dir, path("/w/sub/"));
  t_.advance_clock(std::chrono::milliseconds(200));
  settle();
  EXPECT_EQ(b().current_dir, path("/w/sub/")) << "the late answer for /a";
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/w/sub/");

  // Typed on and back to the folder shown before the answer came.
  for (const char* typed : {"/a/", "/w/sub/"}) {
    // The second text names the folder already shown, so it causes no move of its own. It must
    // still drop the look-up of `/a`, or that answer would take the dialog away 100 ms later.
    t_.update([&](fw::App& app) { update_input_text(*b().path_input, app, typed); });
    t_.run_until_parked();
  }
  t_.advance_clock(std::chrono::milliseconds(200));
  settle();
  EXPECT_EQ(b().current_dir, path("/w/sub/"));
}

TEST_F(BrowserModel, TheExplorerAndTheLocationFieldReadTheFolderOnce) {
  make({.files = true});
  // The explorer and the path field both need the entries of `/w`, yet the disk is asked once. The
  // field files the listing under `/w/` and the explorer under `/w`, so sharing has to bridge the
  // two spellings.
  EXPECT_EQ(fake_->calls("read_dir"), 1u);
  const auto& field = b().path_input->read(t_.app());
  ASSERT_TRUE(field.listing);
  EXPECT_EQ(field.listing->folder_part, "/w/");
  EXPECT_EQ(field.listing->entries, listing_slot(b().explorer->read(t_.app()), "/w")->entries)
      << "one shared list";
}

TEST_F(BrowserModel, ActivatingAFileAnswersWithTheSelectionItBelongsTo) {
  make({.files = true, .multiple = true});
  select({"/w/one.txt", "/w/two.txt", "/w/three.txt"});
  with([](FileBrowser& x, BrowserCx& cx) {
    on_explorer_event(x, cx, FileExplorerEvent(ExplorerActivated{"/w/two.txt"}));
  });
  // A new browser is needed because the first has given its one answer. Here the activated file
  // lies outside the selection, so it is answered alone and the selection is ignored.
  make({.files = true, .multiple = true});
  select({"/w/one.txt", "/w/two.txt"});
  with([](FileBrowser& x, BrowserCx& cx) {
    on_explorer_event(x, cx, FileExplorerEvent(ExplorerActivated{"/w/notes"}));
  });
  EXPECT_EQ(answers_, (std::vector<std::optional<BrowserTestPaths>>{
                          BrowserTestPaths{"/w/one.txt", "/w/two.txt", "/w/three.txt"},
                          BrowserTestPaths{"/w/notes"}}));
}

TEST_F(BrowserModel, SelectingOneFileWhileSavingFillsTheName) {
  make({.file_name = "draft.cbz"});
  // Neither a folder nor several files give a single name to take over, so the typed one stays.
  select({"/w/sub"});
  select({"/w/one.txt", "/w/two.txt"});
  EXPECT_EQ(name_text(), "draft.cbz");
  select({"/w/one.txt"});
  EXPECT_EQ(name_text(), "one.txt");
}

TEST_F(BrowserModel, SearchReachesTheExplorerTrimmedAndCarriesOver) {
  make({.files = true});
  t_.update([&](fw::App& app) { update_input_text(*b().search_input, app, "  ONE "); });
  settle();
  EXPECT_EQ(b().search_text, "  ONE ");
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& row : b().explorer->read(t_.app()).rows) out.push_back(row_name(row));
    return out;
  };
  // The match ignores case and the outer spaces. Folders stay listed although their names do not
  // match; of the files only `one.txt` is left.
  EXPECT_EQ(names(), (std::vector<std::string>{"Comics", "Comics.cbz", "sub", "one.txt"}));
  // Going away and back makes two new explorers, and each must be handed the search text, or the
  // last one would list all the files again.
  with([](FileBrowser& x, BrowserCx& cx) { navigate_to(x, cx, "/w/sub"); });
  with([](FileBrowser& x, BrowserCx& cx) { go_back(x, cx); });
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"Comics", "Comics.cbz", "sub", "one.txt"}));
}

TEST_F(BrowserModel, AltArrowsAreTakenEvenWhenNothingMoves) {
  // At the root with an empty history, neither Back nor Up has anywhere to go, yet both keys must
  // count as taken.
  make({.start_dir = path("/"), .files = true});
  auto key = [&](std::string name, bool alt) {
    fw::KeyDownEvent event;
    event.keystroke.key = std::move(name);
    event.keystroke.modifiers.alt = alt;
    return with([&](FileBrowser& x, BrowserCx& cx) { return on_root_key_down(x, cx, event); });
  };
  EXPECT_TRUE(key("left", true));
  EXPECT_TRUE(key("up", true));
  EXPECT_EQ(b().current_dir, path("/"));
  EXPECT_FALSE(key("left", false));
  EXPECT_FALSE(key("a", true));
}

TEST_F(BrowserModel, PlacesProbeKeepsExistingPlacesAndGivesUpOnASlowOne) {
  fake_->add_dir("/slow");
  // Five seconds is beyond `kPlaceProbeTimeout`, so this place is given up after two. `/b` comes
  // later in the list and is still found, so one slow place does not end the probe.
  fake_->delay_path("/slow", 5s);
  const std::vector<Place> candidates = {
      {"/a", "A", "i-lucide-house", {}},
      {"/missing", "Missing", "i-lucide-folder", {}},
      {"/slow", "Slow", "i-lucide-hard-drive", std::string("Drives")},
      {"/w/notes", "A file", "i-lucide-file", {}},
      {"/b", "B", "i-lucide-folder", {}},
  };
  make({.files = true}, candidates);
  EXPECT_TRUE(b().places.empty()) << "empty until the probe ends";
  t_.advance_clock(2s);
  t_.run_until_parked();
  ASSERT_EQ(b().places.size(), 2u);
  EXPECT_EQ(b().places[0].label, "A");
  EXPECT_EQ(b().places[1].label, "B");
}

TEST(BrowserPlaceKeys, OnlyDecimalIndexes) {
  EXPECT_EQ(parse_place_key("12"), std::optional<std::size_t>(12));
  EXPECT_EQ(parse_place_key("+3"), std::optional<std::size_t>(3));
  // The last text is all digits but too large for a 64-bit `size_t`: it must be refused, not
  // wrapped round to some valid index.
  for (const char* bad : {"", "+", "-1", "1a", " 1", "99999999999999999999999"})
    EXPECT_EQ(parse_place_key(bad), std::nullopt) << bad;
}

TEST(BrowserCrumbs, PlacesAndFoldersBecomeCrumbs) {
  const std::vector<Place> places = {
      {"/home/u", "Home", "i-lucide-house", {}},
      {"/home/u/Documents", "Documents", "i-lucide-file-text", {}},
      {"/", "File System", "i-lucide-hard-drive", std::string("Drives")},
      {"/home/u/Documents/", "Docs again", "i-lucide-folder", {}},
  };
  // Places 0, 1, 2 and 3 all contain this folder. 1 and 3 are the same folder but for a trailing
  // slash and tie as the longest, so the later one is taken.
  EXPECT_EQ(active_place_index(places, "/home/u/Documents/x"), std::optional<std::size_t>(3))
      << "the longest prefix, the later one on a tie";
  EXPECT_EQ(active_place_index(places, "/srv"), std::optional<std::size_t>(2));
  EXPECT_EQ(active_place_index({}, "/srv"), std::nullopt);

  auto labels = [](const std::vector<Crumb>& crumbs) {
    std::vector<std::string> out;
    for (const auto& c : crumbs) out.push_back(c.label);
    return out;
  };
  EXPECT_EQ(labels(browser_crumbs(places, "/home/u")), std::vector<std::string>{"Home"});
  const auto outside = browser_crumbs({}, "/srv/data");
  EXPECT_EQ(labels(outside), (std::vector<std::string>{"/", "srv", "data"}));
  EXPECT_EQ(outside[0].icon, std::optional<std::string>("i-lucide-hard-drive"));
  EXPECT_EQ(outside[2].path, std::optional<path>("/srv/data"));
  // Six crumbs in full: `/`, `a`, `b`, `c`, `d`, `e`. More than four are shortened, so `a` and `b`
  // give way to the "…" item, which has no path to go to.
  const auto six = browser_crumbs({}, "/a/b/c/d/e");
  EXPECT_EQ(labels(six), (std::vector<std::string>{"/", "…", "c", "d", "e"}));
  EXPECT_FALSE(six[1].path);
  EXPECT_EQ(six[2].path, std::optional<path>("/a/b/c"));

  // "." and ".." are crumbs of their own: only the disk knows where ".." leads past a link.
  const auto dots = browser_crumbs({}, "/srv/../.");
  EXPECT_EQ(labels(dots), (std::vector<std::string>{"/", "srv", "..", "."}));
  EXPECT_EQ(dots[2].path, std::optional<path>("/srv/.."));
  EXPECT_FALSE(dots[2].icon);
  // The place is matched on the path's text, so Home stays the first crumb even though `..` leads
  // out of it. The trailing slash adds no empty crumb.
  const auto under_place = browser_crumbs(places, "/home/u/../v/");
  EXPECT_EQ(labels(under_place), (std::vector<std::string>{"Home", "..", "v"}));
  EXPECT_EQ(under_place[2].path, std::optional<path>("/home/u/../v"));

  // Only neighbours merge: the groups are {0}, {1, 2}, {3} and {4}, so the heading "Drives"
  // appears twice and the order of the places is kept.
  const std::vector<Place> grouped = {
      {"/1", "1", "", {}}, {"/2", "2", "", std::string("Drives")}, {"/3", "3", "", std::string("Drives")},
      {"/4", "4", "", {}}, {"/5", "5", "", std::string("Drives")}};
  const auto groups = place_groups(grouped);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].heading, "Places");
  EXPECT_EQ(groups[1].places, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(groups[3].heading, "Drives");
}

TEST(BrowserTexts, KindsDatesAndLabels) {
  auto entry = [](std::string name, EntryKind kind = EntryKind::File) {
    DirEntry e;
    e.name = std::move(name);
    e.path = path("/d") / e.name;
    e.kind = kind;
    return e;
  };
  // A known extension has its own wording; others show the last extension in capitals, so
  // `archive.tar.gz` is a "GZ file". Dot files and names without an extension are just "File", and
  // the entry's kind comes before its name.
  EXPECT_EQ(kind_text(entry("cover.png")), "PNG image");
  EXPECT_EQ(kind_text(entry("archive.tar.gz")), "GZ file");
  EXPECT_EQ(kind_text(entry("README")), "File");
  EXPECT_EQ(kind_text(entry(".gitignore")), "File");
  EXPECT_EQ(kind_text(entry("scan.\xFF")), "File") << "an extension that is not text";
  EXPECT_EQ(kind_text(entry("photos.png", EntryKind::Dir)), "Folder");
  EXPECT_EQ(kind_text(entry("x", EntryKind::Symlink)), "Link");

  DirEntry dated = entry("a.txt");
  EXPECT_EQ(modified_text(dated), std::nullopt);
  // Zero is a real time, the epoch itself, and differs from having no time. Times before it give
  // no text.
  dated.modified_ns = 0;
  EXPECT_EQ(modified_text(dated), std::optional<std::string>("Jan 1, 1970"));
  dated.modified_ns = -1;
  EXPECT_EQ(modified_text(dated), std::nullopt);
  // 2024-03-07 00:30 at UTC+2 is 2024-03-06 22:30 UTC.
  dated.modified_ns = (19789LL * 86400 - 90 * 60) * 1'000'000'000LL;
  EXPECT_EQ(modified_text(dated), std::optional<std::string>("Mar 6, 2024"));

  struct Label {
    FileBrowserOptions options;
    std::string label, title;
  };
  // `confirm_label` replaces the button's text only and leaves the title alone. A request for both
  // files and folders gets its own button text but shares the title of a file request.
  const Label labels[] = {
      {{.file_name = ""}, "Save", "Save as"},
      {{.files = true}, "Open", "Open a file"},
      {{.files = true, .multiple = true}, "Open", "Open files"},
      {{.directories = true}, "Select folder", "Select a folder"},
      {{.directories = true, .multiple = true}, "Select folder", "Select folders"},
      {{.files = true, .directories = true}, "Select", "Open a file"},
      {{.confirm_label = "Download here", .directories = true}, "Download here", "Select a folder"},
  };
  for (const auto& l : labels) {
    EXPECT_EQ(confirm_button_label(l.options), l.label);
    EXPECT_EQ(dialog_title(l.options), l.title);
  }
}

TEST_F(BrowserModel, StatusLineTexts) {
  make({.file_name = ""});
  auto status = [&] {
    return t_.update([&](fw::App& app) { return browser_status_text(b(), chosen_paths(b(), app)); });
  };
  EXPECT_EQ(status(), "Saves in w");
  // The line names the folder the file would land in, which a typed path can change, and not the
  // folder shown. The root has no last component, so it appears as `/`.
  type_name("sub/x");
  EXPECT_EQ(status(), "Saves in sub");
  with([](FileBrowser& x, BrowserCx& cx) { navigate_to(x, cx, "/"); });
  type_name("");
  EXPECT_EQ(status(), "Saves in /");
  make({.files = true, .multiple = true});
  EXPECT_EQ(status(), "Nothing selected");
  select({"/w/one.txt"});
  EXPECT_EQ(status(), "one.txt");
  select({"/w/one.txt", "/w/two.txt", "/w/three.txt"});
  EXPECT_EQ(status(), "3 items selected");
}

}  // namespace
}  // namespace vorl::components

// The in-app file dialog in the test window: its layout at both sides of the narrow breakpoint,
// keys, the footer's texts, the preview pane, and the modal that carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;
using testing::FakeFileSystem;
using ViewPaths = std::vector<path>;

// Runs a browser on a fake file system with a small tree under `/w`: the folder `sub` and three
// files. The actions and key bindings are registered for real, so tests can drive it with clicks
// and keystrokes.
class BrowserView : public ::testing::Test {
 protected:
  BrowserView() {
    fake_ = std::make_shared<FakeFileSystem>(t_.app().background());
    fake_->add_dir("/w/sub");
    fake_->add_file("/w/cover.png", std::string(1536, 'p'));
    fake_->add_file("/w/notes.txt", "hello\nworld");
    fake_->add_file("/w/old.cbz", "old");
    register_library_actions(t_.app());
    register_text_input_bindings(t_.app());
    register_file_explorer_keymap(t_.app());
    install_confirmations(t_.app());
  }

  // The browser alone in a window of `width`.
  void make(FileBrowserOptions options, float width = 1100) {
    // Only the file system is replaced outright; the start folder and the places are filled in
    // when the test left them out. A test may call this repeatedly: each call replaces the browser
    // and the window, while `answers_` keeps what it has.
    options.fs = fake_;
    if (!options.start_dir) options.start_dir = path("/w");
    if (!options.places) options.places = std::vector<Place>{{"/w", "Work", "i-lucide-folder", {}}};
    browser_.emplace(new_file_browser_with_places(options, {}, std::nullopt, t_.app()));
    // Records the paths of every event the browser emits, so a test can check both what was
    // answered and that it was answered only once.
    events_ = t_.app().subscribe<FileBrowserEvent>(
        *browser_, [this](const auto&, const FileBrowserEvent& ev, fw::App&) {
          answers_.push_back(ev.paths);
        });
    win_.emplace(t_, fw::Size{width, 700}, [this](fw::Window&, fw::App&) {
      return fw::AnyElement(components::App{}.child(fw::AnyElement(fw::AnyView(*browser_))));
    });
    settle();
  }
  // Drawing can start work whose result needs another draw, so the two alternate for five rounds.
  // The window must exist before this is called.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      t_.run_until_parked();
      win_->draw();
    }
  }
  // Has to build the same id as `browser_element` in the view. It names elements of the current
  // browser, so an id kept from before a second `make` no longer fits.
  fw::ElementId el(std::string_view name) {
    return fw::ElementId(name, static_cast<std::int64_t>(fw::to_u64(browser_->id())));
  }
  const FileBrowser& b() { return browser_->read(t_.app()); }
  // Compares whole texts and does not search inside them: "Size" is found only as a label of its
  // own, not as part of a longer sentence.
  bool shows(std::string_view text) {
    const auto& texts = win_->window().accessibility_tree().texts;
    return std::ranges::find(texts, text) != texts.end();
  }
  void click(std::string_view name) {
    // A second passes before each click, so clicks that follow one another on the same button are
    // well apart in time.
    t_.advance_clock(1s);
    win_->click(win_->center_of(el(name)));
    settle();
  }
  // Sets the selection directly and emits the event that goes with it, so the browser hears of the
  // change. The paths are not checked, which lets a test select a file that is not there.
  void select(ViewPaths paths) {
    b().explorer->update(t_.app(), [&](FileExplorer& e, ExplorerCx& cx) {
      e.selection = paths;
      cx.emit(FileExplorerEvent(ExplorerSelectionChanged{paths}));
      cx.notify();
    });
    settle();
  }

  // Members are destroyed in reverse order, so the app, declared first, outlives the window, the
  // subscription and the browser that depend on it.
  fw::TestApp t_;
  std::shared_ptr<FakeFileSystem> fake_;
  std::optional<fw::Entity<FileBrowser>> browser_;
  fw::Subscription events_;
  std::optional<fw::testing::TestWindow> win_;
  std::vector<std::optional<ViewPaths>> answers_;
};

TEST_F(BrowserView, TheNarrowLayoutDropsThePreviewAndShrinksSearch) {
  // The two widths sit on either side of the limit of 640, so a comparison that is off by one
  // fails here.
  for (const auto& [width, narrow] : {std::pair{639.0f, true}, std::pair{640.0f, false}}) {
    make({.files = true, .preview = true}, width);
    const auto search = win_->find(el("file-browser-search"));
    ASSERT_TRUE(search) << width;
    EXPECT_FLOAT_EQ(search->size.width, narrow ? 120 : 176) << width;
    // Nothing is selected, so the placeholder's text is present exactly when the preview pane is
    // drawn.
    EXPECT_EQ(shows("No file selected"), !narrow) << width;
    // The footer: the name field alone on its line, the buttons wrapped under it, when narrow.
    make({.file_name = "a.cbz", .preview = true}, width);
    const auto name = win_->find(el("file-browser-name"));
    const auto confirm = win_->find(el("file-browser-confirm"));
    ASSERT_TRUE(name && confirm) << width;
    // The narrow field spans the footer less its 1rem padding on both sides: 639 - 32 = 607
    // pixels.
    EXPECT_FLOAT_EQ(name->size.width, narrow ? width - 32 : 304) << width;
    // The confirm button starts at or below the bottom edge of the name field only when the footer
    // has wrapped.
    EXPECT_EQ(confirm->origin.y >= name->origin.y + name->size.height, narrow) << width;
  }
}

TEST_F(BrowserView, WithoutPlacesThereIsNoSidebarAndNoTitle) {
  // An empty list still counts as given, so `make` does not add its default place.
  make({.places = std::vector<Place>{}, .files = true});
  EXPECT_FALSE(win_->find(el("file-browser-places")));
  EXPECT_FALSE(shows("Open a file"));
  make({.files = true});
  EXPECT_TRUE(win_->find(el("file-browser-places")));
  EXPECT_TRUE(shows("Open a file"));
}

// Deep down, the trail's gap mark "…" stays whole however narrow the trail gets: squeezed with
// the names around it, it read as "..", the parent folder.
TEST_F(BrowserView, TheTrailsGapMarkKeepsItsWidth) {
  // The folder is deep enough for the trail to leave out its middle; the gap mark is then the
  // crumb at index 1.
  const std::string deep = "/w/a-long-folder-name/another-long-folder-name/yet-another-folder/last";
  fake_->add_dir(deep);
  std::vector<float> widths;
  for (const float width : {1100.0f, 700.0f}) {
    make({.start_dir = path(deep), .files = true}, width);
    const auto gap = win_->find(fw::child_id(el("file-browser-breadcrumb"), "1"));
    ASSERT_TRUE(gap) << width;
    widths.push_back(gap->size.width);
  }
  // Rules out that both widths are zero, in which case the comparison below would pass without a
  // mark on screen.
  EXPECT_GT(widths[0], 0);
  EXPECT_FLOAT_EQ(widths[1], widths[0]);
}

TEST_F(BrowserView, ThePreviewPaneDescribesTheSelection) {
  // Added before the browser is made, so the link is part of the first listing.
  fake_->add_link("/w/dangling", "/nowhere");
  make({.files = true, .multiple = true, .preview = true});
  select({"/w/cover.png"});
  EXPECT_TRUE(shows("PNG image"));
  // The file has 1536 bytes, which is 1.5 times 1024 and is shown rounded up.
  EXPECT_TRUE(shows("2KB"));
  EXPECT_TRUE(shows("Jan 1, 1970"));
  select({"/w/sub"});
  EXPECT_TRUE(shows("Folder"));
  // Looks for the row's label, so it proves that the whole row is left out and not just its value.
  EXPECT_FALSE(shows("Size"));
  // Only a folder goes without a size; a link that leads nowhere shows its own.
  select({"/w/dangling"});
  EXPECT_TRUE(shows("Link"));
  EXPECT_TRUE(shows("Size"));
  select({"/w/notes.txt", "/w/old.cbz", "/w/cover.png"});
  EXPECT_TRUE(shows("3 items selected"));
  EXPECT_TRUE(shows("Ctrl and Shift change the selection."));
  // Two paths are selected, but the last one has no entry in the listing, and the pane goes by the
  // last one. The count "2 items selected" is therefore not shown.
  select({"/w/notes.txt", "/w/gone.txt"});
  EXPECT_TRUE(shows("No file selected"));
}

TEST_F(BrowserView, TheConfirmButtonWaitsForAChoice) {
  make({.files = true});
  EXPECT_TRUE(shows("Nothing selected"));
  // The button is on screen but disabled, so the click must not produce an answer.
  click("file-browser-confirm");
  EXPECT_TRUE(answers_.empty());
  select({"/w/notes.txt"});
  EXPECT_TRUE(shows("notes.txt"));
  click("file-browser-confirm");
  // Comparing the whole list also proves that the earlier click left nothing behind and that this
  // one answered once.
  EXPECT_EQ(answers_, (std::vector<std::optional<ViewPaths>>{ViewPaths{"/w/notes.txt"}}));
}

// "New folder" is offered where a folder may be the answer or the place to save, and starts a new
// folder's name row at the top of the list.
TEST_F(BrowserView, NewFolderStartsANameRowAtTheTop) {
  struct Case {
    FileBrowserOptions options;
    bool offered;
  };
  // The three cases are opening a file, choosing a folder, and saving, which is switched on by
  // giving a file name.
  const Case cases[] = {{{.files = true}, false},
                        {{.directories = true}, true},
                        {{.file_name = "a.cbz"}, true}};
  for (const Case& c : cases) {
    make(c.options);
    ASSERT_EQ(win_->find(el("file-browser-new-folder")).has_value(), c.offered);
    if (!c.offered) continue;
    click("file-browser-new-folder");
    const auto& edit = b().explorer->read(t_.app()).edit;
    ASSERT_TRUE(edit);
    // The edit's mode can hold different kinds of edit; the pointer is null when it is not the
    // creation of an entry, hence the assertion before it is used.
    const auto* create = std::get_if<CreateEdit>(&edit->mode);
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->folder);
    EXPECT_EQ(create->parent, path("/w"));
  }
}

TEST_F(BrowserView, TypingAFolderPathInTheLocationFieldShowsIt) {
  make({.files = true});
  // The path field's id is built from its own entity and not from the browser's, so `el` cannot
  // name it.
  win_->click(win_->center_of(fw::ElementId(
      "path-input", static_cast<std::int64_t>(fw::to_u64(b().path_input->id())))));
  win_->keystroke("ctrl-a");
  win_->type_text("/w/sub/");
  settle();
  // Paths compare by their parts, and a trailing slash adds an empty last part, so `/w/sub/`
  // differs from `/w/sub`. The check therefore also covers the slash the user typed.
  EXPECT_EQ(b().current_dir, path("/w/sub/")) << "the folder as it was typed";
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/w/sub/")
      << "what the user typed stays";
  // Going back leads to the folder shown before this one. That is `/w/`, opened when the typing
  // reached its second slash, and not the `/w` the dialog started with.
  win_->keystroke("alt-left");
  settle();
  EXPECT_EQ(b().current_dir, path("/w/")) << "typed on the way, after \"/\"";
}

// A click into the field and a typed folder handled before the next frame: the folder opens and
// the focus stays in the field, where the rest of the typing goes.
TEST_F(BrowserView, AFolderOpenedBeforeTheNextFrameLeavesTheFocusInTheField) {
  make({.files = true});
  // Turns the autofocus on for a browser that is already running, so the next draw moves the focus
  // to the explorer.
  browser_->update(t_.app(), [](FileBrowser& x, BrowserCx& cx) {
    x.focus_on_open = true;
    cx.notify();
  });
  settle();
  const fw::FocusHandle field = b().path_input->read(t_.app()).input->read(t_.app()).focus_handle;
  // The field must start without the focus; otherwise the rest of the test would prove nothing.
  ASSERT_FALSE(field.is_focused(win_->window()));
  // The field gets the focus without a draw afterwards, so only the focus listeners can tell the
  // browser about it before it navigates.
  t_.update([&](fw::App&) { field.focus(win_->window()); });
  t_.run_until_parked();
  const auto generation = b().focus_generation;
  browser_->update(t_.app(), [](FileBrowser& x, BrowserCx& cx) { navigate_to(x, cx, "/w/sub"); });
  // An unchanged generation means that navigating did not ask for the focus again; a raised one
  // would pull it out of the field at the next draw.
  EXPECT_EQ(b().focus_generation, generation);
  settle();
  EXPECT_EQ(b().current_dir, path("/w/sub"));
  EXPECT_TRUE(field.is_focused(win_->window()));
}

TEST_F(BrowserView, EnterTakesATypedFolderAndOnlyABegunNameTakesAFolderItHolds) {
  fake_->add_dir("/w/stories");
  make({.directories = true});
  const auto field =
      fw::ElementId("path-input", static_cast<std::int64_t>(fw::to_u64(b().path_input->id())));
  // Selecting everything first makes the typed text replace the old path instead of being added to
  // it.
  const auto retype = [&](std::string_view text) {
    win_->click(win_->center_of(field));
    win_->keystroke("ctrl-a");
    win_->type_text(text);
    settle();
  };
  const auto enter = [&](std::string_view key = "enter") {
    win_->keystroke(key);
    settle();
  };
  // The folder's entries are offered, but the folder typed whole is what Enter picks.
  retype("/w/");
  // Typing alone has already opened the folder, so the Enter that follows acts on a folder that is
  // being shown.
  ASSERT_EQ(b().current_dir, path("/w/"));
  enter();
  EXPECT_EQ(answers_, (std::vector<std::optional<ViewPaths>>{ViewPaths{"/w/"}}));
  answers_.clear();

  // A name begun is completed by its first match; Down picks the first entry of a whole folder.
  retype("/w/st");
  // Of the two folders in `/w`, only `stories` begins with "st"; `sub` does not. Enter completes
  // the name and opens the folder, which is not yet an answer.
  enter();
  EXPECT_EQ(b().current_dir, path("/w/stories/"));
  retype("/w/");
  // Down moves to the first entry offered, `stories`, so Enter now takes that entry and not the
  // typed folder.
  enter("down");
  enter();
  EXPECT_EQ(b().current_dir, path("/w/stories/"));
  EXPECT_TRUE(answers_.empty());
}

TEST_F(BrowserView, TypingRedrawsTheFieldAloneAndASearchStillFiltersTheRows) {
  fake_->add_file("/w/sub/notes 2.txt", "");
  fake_->add_file("/w/sub/page.png", "");
  make({.start_dir = path("/w/sub"), .files = true});
  const auto explorer = b().explorer->id();
  win_->click(win_->center_of(fw::ElementId(
      "path-input", static_cast<std::int64_t>(fw::to_u64(b().path_input->id())))));
  settle();
  // Counted after the click has settled, so redraws caused by the focus change are not charged to
  // the typing.
  const auto rows_drawn = win_->window().render_count(explorer);
  for (const char* typed : {"n", "o", "t"}) {
    // Each letter is settled by itself, which gives the rows three chances to be redrawn by
    // mistake.
    win_->type_text(typed);
    settle();
  }
  // The field starts with the shown folder, and the letters are added at its end: `/w/sub/`
  // becomes `/w/sub/not`.
  EXPECT_EQ(*b().path_input->read(t_.app()).input->read(t_.app()).text, "/w/sub/not");
  EXPECT_EQ(win_->window().render_count(explorer), rows_drawn) << "the rows were drawn again";
  EXPECT_TRUE(shows("page.png"));
  // The rows still redraw when what they show changes, and "No matches" follows the search.
  auto search = [&](const char* text) {
    // Sets the search text in its state directly, so the path field keeps the focus and no keys
    // are involved.
    b().search_input->update(t_.app(), [&](InputState& s, fw::Context<InputState>& cx) {
      set_input_text(s, cx, shared_text(text));
    });
    settle();
  };
  search("notes");
  EXPECT_GT(win_->window().render_count(explorer), rows_drawn);
  EXPECT_TRUE(shows("notes 2.txt"));
  EXPECT_FALSE(shows("page.png"));
  EXPECT_FALSE(shows("No matches"));
  search("zzz");
  EXPECT_TRUE(shows("No matches"));
  // Goes from no rows back to one, which checks that the explorer returns once the empty state has
  // taken its place.
  search("page");
  EXPECT_TRUE(shows("page.png"));
  EXPECT_FALSE(shows("No matches"));
}

TEST_F(BrowserView, AFolderDroppedOnARowIsShown) {
  // The dialog's rows take no drops of their own: a path dropped on one reaches the dialog.
  make({.files = true});
  // Starts a drag that carries a path as if it came from outside the application, since the test
  // has no desktop to drag from.
  win_->window().start_drag({typeid(fw::ExternalPaths),
                             std::make_shared<const fw::ExternalPaths>(fw::ExternalPaths{{"/w/sub"}}),
                             nullptr,
                             {}});
  // Aims at a row and not at the blank part of the list, because a row could otherwise take the
  // drop for itself.
  const auto at = win_->center_of(fw::format_element_id("file-explorer-row", std::int64_t{2}));
  win_->move_to(at, fw::HeldButtons{1});
  win_->release(at);
  settle();
  EXPECT_EQ(b().current_dir, path("/w/sub"));
}

TEST_F(BrowserView, SavingOverAFileAsksAndEnterOnReplaceAnswers) {
  // An empty name is still a given name, so the dialog is in save mode with nothing typed.
  make({.file_name = ""});
  win_->click(win_->center_of(el("file-browser-name")));
  win_->keystroke("enter");
  settle();
  EXPECT_TRUE(answers_.empty()) << "an empty name does nothing";
  // The field kept the focus after the refused Enter, so the typing goes on without another click.
  win_->type_text("old.cbz");
  win_->keystroke("enter");
  settle();
  EXPECT_TRUE(shows("Replace \u201cold.cbz\u201d?"));
  EXPECT_TRUE(answers_.empty());
  // The second Enter is answered by the question's Replace button; only then does the path come
  // out as the answer.
  win_->keystroke("enter");
  settle();
  EXPECT_EQ(answers_, (std::vector<std::optional<ViewPaths>>{ViewPaths{"/w/old.cbz"}}));
}

TEST_F(BrowserView, ASaveIntoAMissingFolderShowsTheMessage) {
  // The name contains a folder of its own, `/w/new`, which is not in the fake tree. The name is
  // not empty, so the confirm button can be clicked and the refusal comes from submitting.
  make({.file_name = "new/x.cbz"});
  click("file-browser-confirm");
  EXPECT_TRUE(shows("That folder does not exist."));
  EXPECT_TRUE(answers_.empty());
}

// ---- The modal ----

class FileDialogModal : public BrowserView {
 protected:
  // The window starts with an empty root, over which the modal is shown. Call this before `show`,
  // which needs the window.
  void open_window() {
    win_.emplace(t_, fw::Size{1100, 700}, [](fw::Window&, fw::App&) {
      return fw::AnyElement(components::App{}.child(fw::AnyElement(fw::div().size_full())));
    });
    win_->draw();
  }
  // Opens the dialog in the window and hands back the receiver for its answer. Without places
  // there is no sidebar, and the title then appears only in the modal's header.
  fw::OneshotReceiver<ViewPaths> show(FileBrowserOptions options) {
    options.fs = fake_;
    options.start_dir = path("/w");
    if (!options.places) options.places = std::vector<Place>{};
    auto slot = show_file_browser_modal(std::move(options), win_->window(), t_.app());
    settle();
    return slot;
  }
  // Finds a button by its role and accessible name and clicks the middle of the first match. It
  // returns right after settling, because the redraw can replace the nodes the loop is walking
  // through.
  void click_text(std::string_view name) {
    for (const auto& node : win_->window().accessibility_tree().nodes) {
      if (node.role != fw::accessibility::Role::Button || node.name != name) continue;
      t_.advance_clock(1s);
      win_->click({node.bounds.origin.x + node.bounds.size.width / 2,
                   node.bounds.origin.y + node.bounds.size.height / 2});
      settle();
      return;
    }
    ADD_FAILURE() << "no button " << name;
  }
};

TEST_F(FileDialogModal, CancelOrCloseResolvesToNothing) {
  open_window();
  for (const char* control : {"Cancel", "Close"}) {
    // The answer is awaited by a spawned task, so the test can go on to click while the dialog is
    // open.
    auto task = t_.app().foreground().spawn(open_answer_task(show({.files = true})));
    EXPECT_EQ(open_file_dialog_titles(t_.app()), std::vector<std::string>{"Open a file"});
    click_text(control);
    t_.advance_clock(1s);
    settle();
    ASSERT_TRUE(task.is_finished()) << control;
    EXPECT_EQ(task.get(), std::nullopt) << control;
    EXPECT_TRUE(open_file_dialog_titles(t_.app()).empty()) << control;
  }
}

// With or without the places sidebar, the modal heads the browser with the dialog's title and
// its own close control, and the browser is its body.
TEST_F(FileDialogModal, TheModalHeadsTheBrowserWithItsTitleAndCloseControl) {
  open_window();
  for (const bool sidebar : {false, true}) {
    std::vector<Place> places;
    if (sidebar) places.push_back({"/w", "Work", "i-lucide-folder", {}});
    auto task = t_.app().foreground().spawn(
        open_answer_task(show({.places = places, .title = "Pick a cover", .files = true})));
    const auto& entries = overlay_store(t_.app()).read(t_.app()).entries;
    ASSERT_FALSE(entries.empty()) << sidebar;
    // The modal's id comes from its entry in the overlay store; the newest entry is the dialog
    // just opened.
    const fw::ElementId modal("file-dialog", static_cast<std::int64_t>(entries.back().id));
    // Only a weak handle is kept. A strong one would keep the browser alive and make the last
    // check of the loop fail.
    const auto browser = open_file_browsers(t_.app()).back().downgrade();
    const fw::ElementId places_id("file-browser-places",
                                  static_cast<std::int64_t>(fw::to_u64(*browser.id())));
    const auto body = win_->find(fw::child_id(modal, "body"));
    const auto close = win_->find(fw::child_id(modal, "close"));
    ASSERT_TRUE(body && close) << sidebar;
    // The close control lies above the browser, so it belongs to the modal's header and not to the
    // toolbar.
    EXPECT_LT(close->origin.y, body->origin.y) << sidebar;
    EXPECT_EQ(static_cast<bool>(win_->find(places_id)), sidebar);
    // The title in the modal's header, and again in the sidebar's header when there is one.
    const auto& texts = win_->window().accessibility_tree().texts;
    EXPECT_EQ(std::ranges::count(texts, std::string("Pick a cover")), sidebar ? 2 : 1) << sidebar;
    // The close control is named by the modal's own label.
    const bool named =
        std::ranges::any_of(win_->window().accessibility_tree().nodes, [&](const auto& n) {
          return n.role == fw::accessibility::Role::Button && n.name == "Close" &&
                 std::abs(n.bounds.origin.x - close->origin.x) < 1 &&
                 std::abs(n.bounds.origin.y - close->origin.y) < 1;
        });
    EXPECT_TRUE(named) << sidebar;
    t_.advance_clock(1s);
    win_->click(win_->center_of(fw::child_id(modal, "close")));
    t_.advance_clock(1s);
    settle();
    ASSERT_TRUE(task.is_finished()) << sidebar;
    EXPECT_EQ(task.get(), std::nullopt) << sidebar;
    EXPECT_FALSE(browser.upgrade()) << "the dismissed dialog's browser is freed";
  }
}

TEST_F(FileDialogModal, EscapeClosesWithoutAnAnswer) {
  open_window();
  // The answer of a save is a single path, so it is awaited through another task than that of an
  // opening dialog.
  auto task = t_.app().foreground().spawn(save_answer_task(show({.file_name = "x.cbz"})));
  win_->keystroke("escape");
  t_.advance_clock(1s);
  settle();
  ASSERT_TRUE(task.is_finished());
  EXPECT_EQ(task.get(), std::nullopt);
}

TEST_F(FileDialogModal, AnAnswerReachesTheOpenerOnce) {
  open_window();
  auto task = t_.app().foreground().spawn(
      open_answer_task(show({.files = true, .multiple = true})));
  // The dialog's explorer: select three files, then confirm.
  win_->keystroke("ctrl-a");
  settle();
  click_text("Open");
  ASSERT_TRUE(task.is_finished());
  EXPECT_EQ(task.get(), std::optional(ViewPaths{"/w/cover.png", "/w/notes.txt", "/w/old.cbz"}));

  // A second dialog in the same window checks that the first left nothing in its way. `fresh.cbz`
  // does not exist yet, so no question about replacing comes up.
  auto saved = t_.app().foreground().spawn(save_answer_task(show({.file_name = "fresh.cbz"})));
  click_text("Save");
  t_.advance_clock(1s);
  settle();
  ASSERT_TRUE(saved.is_finished());
  EXPECT_EQ(saved.get(), std::optional(path("/w/fresh.cbz")));
}

}  // namespace
}  // namespace vorl::components

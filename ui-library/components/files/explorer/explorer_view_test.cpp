/*
 * Drives an explorer in a test window with clicks, keystrokes, drags and direct commands, then
 * checks its rows, selection, cursor, menus and drawing together with what happened to the files.
 * The fixture holds a fake file system, a FileOperations entity over it and a fake clipboard;
 * make() builds an explorer and a window on these and may be called again within a test. The input
 * helpers settle the app afterwards, so a check sees finished work and a fresh drawing. Delays,
 * double clicks, type-ahead pauses and eased scrolling depend on a clock that the tests advance
 * themselves. Rows are addressed by their current index, with folders before files, so opening or
 * closing a folder changes which entry an index means.
 */
#include "ui-library/components/files/explorer/explorer_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <tuple>

#include "framework/accessibility/accessibility.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/keymap.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/files/ops/entry_name.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/files/testing/trash_scratch.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/launch/launch.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using std::filesystem::path;
using testing::FakeFileSystem;
using Paths = std::vector<path>;

// The id follows the row's position, not its path: after a folder above it opens, the same id
// belongs to another entry.
fw::ElementId row_id(std::size_t i) {
  return fw::format_element_id("file-explorer-row", static_cast<std::int64_t>(i));
}

// An explorer in the test window beside a focusable field outside it.
class ExplorerView : public ::testing::Test {
 protected:
  // Sets up what stays the same across repeated make() calls. The actions and key bindings are
  // registered on the app, so key() exercises the real path from stroke to action instead of
  // calling a handler.
  ExplorerView() {
    fake_ = std::make_shared<FakeFileSystem>(app_.app().background());
    use::set_clipboard(app_.app(), clipboard_);
    register_library_actions(app_.app());
    register_text_input_bindings(app_.app());
    register_file_explorer_keymap(app_.app());
    // The undo history lives in this entity, not in the explorer, so explorers made one after
    // another in a test share it unless ops_ is replaced.
    ops_.emplace(app_.app().new_entity<FileOperations>(FileOperations(fake_)));
    outside_.tab_stop(true);
  }

  // Replaces the explorer, its event subscription and the window. The files, the clipboards' test
  // double, the operations and activated_ carry over from an earlier call. A read-only explorer
  // goes through the ordinary factory, a writable one through the factory meant for tests.
  void make(bool multiple = false, bool writable = true, const path& root = "/w") {
    FileBrowserOptions options;
    options.multiple = multiple;
    auto handler = [this](const FileExplorerEvent& ev, fw::App&) {
      if (auto* a = std::get_if<ExplorerActivated>(&ev)) activated_.push_back(a->path);
    };
    auto made = writable
                    ? new_writable_file_explorer_for_tests(options, *ops_, root, app_.app(), handler)
                    : new_file_explorer(options, *ops_, root, "", app_.app(), handler);
    // Must be set before the window is built: the render callback captures the fixture and reads
    // explorer_ at each draw.
    explorer_.emplace(std::move(made.explorer));
    events_ = std::move(made.events);
    // The outside strip takes 20 of the 700 px and the explorer the other 680. That leaves a long
    // list something to scroll, and min_h(0) lets the explorer's box be smaller than its content.
    win_.emplace(app_, fw::Size{400, 700}, [this](fw::Window&, fw::App&) {
      return fw::AnyElement(
          fw::div()
              .size_full()
              .flex()
              .flex_col()
              .child(fw::AnyElement(
                  fw::div().id("outside").h(fw::px(20)).w_full().track_focus(outside_)))
              .child(fw::AnyElement(fw::div().flex_grow().min_h(fw::px(0)).child(
                  fw::AnyElement(fw::AnyView(*explorer_))))));
    });
    settle();
  }
  // Finished work can change what is drawn, and drawing can start more work, so one pass is not
  // enough. The clock does not move here: a listing delayed by a second is still pending
  // afterwards, and an eased scroll gets no time to run.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      app_.run_until_parked();
      win_->draw();
    }
  }
  const FileExplorer& e() { return explorer_->read(app_.app()); }
  // 999 stands for "no cursor row". It lies beyond the largest list used here, 200 rows, so a
  // missing cursor fails a comparison instead of passing for a row.
  std::size_t cursor() {
    auto row = cursor_row(e());
    return row.value_or(999);
  }
  // A second apart, so that two clicks never make a double click.
  void click_row(std::size_t i, fw::Modifiers modifiers = {}) {
    app_.advance_clock(1s);
    // The click needs the row's drawn position, and only rows in view are built, so a row further
    // down has to be scrolled to first.
    win_->click(win_->center_of(row_id(i)), fw::MouseButton::Left, modifiers);
    settle();
  }
  void key(std::string_view stroke) {
    win_->keystroke(stroke);
    settle();
  }
  // The pointers lead into the window's own accessibility tree. Read them before anything draws
  // again, as a new tree may replace the nodes.
  std::vector<const fw::accessibility::Node*> nodes(Role role) {
    std::vector<const fw::accessibility::Node*> out;
    for (const auto& n : win_->window().accessibility_tree().nodes)
      if (n.role == role) out.push_back(&n);
    return out;
  }
  // Matches a whole text, not a part of one, so an expected message has to be given in full.
  bool shows_text(std::string_view text) {
    const auto& texts = win_->window().accessibility_tree().texts;
    return std::ranges::find(texts, text) != texts.end();
  }

  // Declared first and therefore destroyed last: the entities, the subscription and the window
  // below are released while the app still exists.
  fw::TestApp app_;
  std::shared_ptr<FakeFileSystem> fake_;
  std::shared_ptr<fw::testing::FakeClipboard> clipboard_ =
      std::make_shared<fw::testing::FakeClipboard>();
  std::optional<fw::Entity<FileOperations>> ops_;
  std::optional<fw::Entity<FileExplorer>> explorer_;
  fw::Subscription events_;
  fw::FocusHandle outside_;
  std::optional<fw::testing::TestWindow> win_;
  // Paths of activated entries in the order of their events. make() does not clear it, so a test
  // that builds several explorers sees them all in one list.
  Paths activated_;
};

TEST(ExplorerRowMeasures, LeadingInsetsFollowDepthAndSize) {
  // The first level has no indent step: 10 + 0 × 26 = 10. Depth 3 adds two steps: 10 + 2 × 26 =
  // 62.
  EXPECT_FLOAT_EQ(explorer_leading_inset(2, 1), 10);
  EXPECT_FLOAT_EQ(explorer_leading_inset(2, 3), 62);
  EXPECT_FLOAT_EQ(explorer_leading_inset(0, 2), 30);
  EXPECT_FLOAT_EQ(explorer_row_metrics(4).row_height, 40);
  // The largest size: 3 units first, 7.5 a level, 16 px text beside 24 px icons.
  EXPECT_FLOAT_EQ(explorer_leading_inset(4, 1), 12);
  // One step of 7.5 units at 4 px each is 30 px, on top of the 12 px first inset.
  EXPECT_FLOAT_EQ(explorer_leading_inset(4, 2), 42);
  EXPECT_FLOAT_EQ(explorer_row_metrics(4).text, 16);
  EXPECT_FLOAT_EQ(explorer_row_metrics(4).icon, 24);
  EXPECT_FLOAT_EQ(explorer_row_metrics(4).gap, 8);
  // With several paths the row's name is ignored and the paths are counted; with one path the
  // given name is used as it is.
  EXPECT_EQ(explorer_drag_label({"/a", "/b", "/c"}, "a"), "3 items");
  EXPECT_EQ(explorer_drag_label({"/a"}, "a"), "a");
}

TEST(ExplorerKeymap, TheLibraryStartUpBindsTheExplorerContext) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    register_library_actions(app);
    // Looks the step up by name in the launch list rather than calling the registration directly.
    // If the step were dropped or renamed, nothing would be bound and the count of Redo bindings
    // below would fail.
    for (const auto& step : launch::library_init_steps()) {
      if (step.name == "file explorer bindings") {
        // A failed ASSERT leaves only this lambda, which is enough here because all the checks are
        // inside it.
        ASSERT_NE(step.run, nullptr);
        step.run(app);
      }
    }
    const auto redo = fw::bindings_of(app, "file_explorer::Redo");
    // The two strokes, ctrl-shift-z and ctrl-y, are both pressed in
    // BindingsActOnlyWithTheFocusInside, as are the two for Delete.
    ASSERT_EQ(redo.size(), 2u);
    for (const auto& b : redo) EXPECT_EQ(b.context, "FileExplorer");
    EXPECT_EQ(fw::bindings_of(app, "file_explorer::Delete").size(), 2u);
    // The action has no key of its own; CommandsThatDoNotApplyDoNothing runs it as a command.
    EXPECT_TRUE(fw::bindings_of(app, "file_explorer::CollapseAll").empty());
  });
}

TEST_F(ExplorerView, KeysMoveTheCursorThroughTheTree) {
  fake_->add_dir("/w/d");
  fake_->add_file("/w/d/x.txt", "x");
  // Starting at 100 gives every name three digits, so sorting by text and by number agree: f100 to
  // f114 fill rows 1 to 15 below the folder.
  for (int i = 0; i < 15; ++i) fake_->add_file("/w/f" + std::to_string(100 + i), "f");
  make();
  ASSERT_EQ(e().rows.size(), 16u);
  click_row(1);
  EXPECT_EQ(cursor(), 1u);
  // The cursor and the row count expected after the key. The row count shows whether a key opened
  // or closed the folder, which the cursor alone can't tell: the first "right" leaves it on row 0
  // but adds the one child, 16 to 17.
  struct Step {
    std::string_view key;
    std::size_t cursor;
    std::size_t rows;
  };
  // The steps build on each other, so their order matters. A page is ten rows: from the last row,
  // 15, up to 5 and back down to 15, where a further page is cut off at the end.
  const Step steps[] = {
      {"up", 0, 16},        // onto the folder
      {"up", 0, 16},        // row 0 stays
      {"right", 0, 17},     // opens the folder, no move
      {"right", 1, 17},     // into its child
      {"left", 0, 17},      // back to the parent row
      {"left", 0, 16},      // closes the open folder
      {"end", 15, 16},      //
      {"pageup", 5, 16},    //
      {"pagedown", 15, 16}, //
      {"pagedown", 15, 16}, // stops at the last row
      {"home", 0, 16},      //
      {"down", 1, 16},      //
  };
  for (const auto& s : steps) {
    key(s.key);
    EXPECT_EQ(cursor(), s.cursor) << s.key;
    EXPECT_EQ(e().rows.size(), s.rows) << s.key;
  }
  // The folder was closed again by the second "left", so row 1 is f100 and not the folder's child.
  key("enter");
  EXPECT_EQ(activated_, (Paths{"/w/f100"}));
  key("right");  // a file: nothing
  EXPECT_EQ(cursor(), 1u);
  key("left");  // a top-level file has no parent row: nothing
  EXPECT_EQ(cursor(), 1u);
}


TEST_F(ExplorerView, ClicksSelectByTheirModifiersAndADoubleClickOpensOnlyFiles) {
  fake_->add_file("/w/d/x", "x");
  fake_->add_file("/w/a", "a");
  fake_->add_file("/w/b", "b");
  fake_->add_file("/w/c", "c");
  // Rows: d, a, b, c. A plain click on a, then a click on c with the modifiers.
  struct Case {
    const char* name;
    bool multiple;
    fw::Modifiers modifiers;
    Paths selected;
  };
  // Without multiple selection the modifiers change nothing: control or shift on c selects c
  // alone, as a plain click would. The expected lists are compared in order, not as sets.
  const Case cases[] = {
      {"control, single selection", false, {.control = true}, {"/w/c"}},
      {"shift, single selection", false, {.shift = true}, {"/w/c"}},
      {"control adds", true, {.control = true}, {"/w/a", "/w/c"}},
      {"shift extends", true, {.shift = true}, {"/w/a", "/w/b", "/w/c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.multiple);
    click_row(1);
    click_row(3, c.modifiers);
    EXPECT_EQ(e().selection, c.selected);
    EXPECT_EQ(cursor(), 3u);
  }

  // A right press on a selected entry moves only the cursor; on another it selects that alone.
  for (const auto& [row, selected, cursor_at] :
       {std::tuple{std::size_t{1}, Paths{"/w/a", "/w/c"}, std::size_t{1}},
        std::tuple{std::size_t{2}, Paths{"/w/b"}, std::size_t{2}}}) {
    // Both cases start with a and c selected and the cursor on c, row 3. Pressing a, which is
    // selected, keeps the pair and moves the cursor to 1; pressing b drops the pair for b alone.
    make(true);
    click_row(1);
    click_row(3, fw::Modifiers{.control = true});
    app_.advance_clock(1s);
    win_->click(win_->center_of(row_id(row)), fw::MouseButton::Right);
    settle();
    EXPECT_EQ(e().selection, selected) << row;
    EXPECT_EQ(cursor(), cursor_at) << row;
  }

  make();
  // The clock advances only before the pair, so the two clicks count as a double click, while an
  // earlier click can't join them. Settling in between lets the second click meet the rows as the
  // first one left them.
  auto double_click = [&](std::size_t i) {
    app_.advance_clock(1s);
    const auto at = win_->center_of(row_id(i));
    win_->click(at);
    settle();
    win_->click(at);
    settle();
  };
  double_click(0);  // a folder opens on the first click and closes on the second
  EXPECT_FALSE(is_expanded(e(), "/w/d"));
  // Also covers the single clicks in the cases above: none of them opened a file.
  EXPECT_TRUE(activated_.empty());
  // Row 1 is a only because the folder ended up closed; with it open, row 1 would be its child x.
  double_click(1);
  EXPECT_EQ(activated_, (Paths{"/w/a"}));
  EXPECT_EQ(e().selection, (Paths{"/w/a"}));
}
TEST_F(ExplorerView, TheWheelMovesTheRowsOnTheSpringAndTheCursorIsKeptInView) {
  for (int i = 0; i < 200; ++i) fake_->add_file("/w/f" + std::to_string(100 + i), "f");
  make();
  // A copy of the handle, yet later reads through it follow the explorer's scrolling, so it is
  // fetched only once.
  const fw::ScrollHandle scroll = e().scroll;
  const float max = scroll.max_offset().height;
  ASSERT_GT(max, 0.0f);
  ASSERT_FALSE(win_->find(row_id(150))) << "only the rows in view are built";

  // A negative line delta scrolls towards the end of the list, so the target has to come out above
  // zero.
  win_->scroll(win_->center_of("file-explorer-rows"), {fw::ScrollDelta::Kind::Lines, {0, -3}});
  win_->draw();
  const float target = spring_scroll_target(app_.app(), scroll, 0);
  ASSERT_GT(target, 0.0f);
  // The first sample is taken before any time has passed since the wheel event. A jump straight to
  // the target would show up here.
  std::vector<float> seen{scroll_position(scroll, 0)};
  // 60 steps of 16 ms make 960 ms, by which time the spring has to rest exactly on the target.
  for (int i = 0; i < 60; ++i) {
    win_->advance_clock(16ms);
    seen.push_back(scroll_position(scroll, 0));
  }
  EXPECT_LT(seen.front(), target) << "the notch does not jump";
  EXPECT_GT(std::ranges::count_if(seen, [&](float p) { return p > seen.front() && p < target; }),
            3)
      << "it eases over several frames";
  // Rising samples that end on the target rule out an overshoot: passing it and coming back would
  // break the order.
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  EXPECT_FLOAT_EQ(seen.back(), target);

  // Keys move the cursor and the list follows it at once.
  const float row_height = explorer_row_metrics(e().size).row_height;
  // The division rounds down to the row at the top edge, which may be partly cut off; two rows
  // further is well in view. The click also puts the focus inside, so that the keys below reach
  // the explorer.
  click_row(static_cast<std::size_t>(target / row_height) + 2);  // a row now in view
  key("end");
  EXPECT_EQ(cursor(), 199u);
  // settle() lets no time pass, so being at the very end already means that the cursor's scroll
  // jumps rather than easing like the wheel's.
  EXPECT_FLOAT_EQ(scroll_position(scroll, 0), max);
  EXPECT_TRUE(win_->find(row_id(199)));
  key("home");
  EXPECT_EQ(scroll_position(scroll, 0), 0.0f);
  EXPECT_TRUE(win_->find(row_id(0)));
}

TEST_F(ExplorerView, BindingsActOnlyWithTheFocusInside) {
  // Undoing a delete needs both: a trash that takes the entry and a file system that can restore
  // from it.
  fake_->set_capabilities({.trash = true, .watch_changes = false, .restore = true});
  for (auto name : {"a", "b", "c", "d"}) fake_->add_file(path("/w") / name, name);
  make(true);
  click_row(0);
  key("ctrl-a");
  EXPECT_EQ(e().selection.size(), 4u);
  key("ctrl-alt-c");
  // One path per line in row order, with no newline after the last.
  EXPECT_EQ(clipboard_->read_text(), "/w/a\n/w/b\n/w/c\n/w/d");

  // Narrows the selection from all four entries to a; without this the delete would take
  // everything.
  click_row(0);
  key("delete");
  EXPECT_FALSE(fake_->exists("/w/a"));
  // With a gone, row 0 is now b. After b has gone too, the same index means c further down.
  click_row(0);
  key("ctrl-backspace");
  EXPECT_FALSE(fake_->exists("/w/b"));
  // Undo and redo alternate on b alone, so that each redo stroke is tried: restored, deleted again
  // by ctrl-shift-z, restored, deleted again by ctrl-y.
  key("ctrl-z");
  EXPECT_TRUE(fake_->exists("/w/b"));
  key("ctrl-shift-z");
  EXPECT_FALSE(fake_->exists("/w/b"));
  key("ctrl-z");
  key("ctrl-y");
  EXPECT_FALSE(fake_->exists("/w/b"));
  // "shift-delete" asks before anything goes for good.
  click_row(0);
  key("shift-delete");
  // The one overlay entry is the question, and the file must still be there while it is
  // unanswered.
  EXPECT_EQ(overlay_store(app_.app()).read(app_.app()).entries.size(), 1u);
  EXPECT_TRUE(fake_->exists("/w/c"));

  // Outside the explorer none of them applies.
  win_->window().focus(outside_);
  settle();
  clipboard_->write_text("kept");
  // Two deletes can still be undone at this point, so a ctrl-z that reached the explorer would
  // change this tree.
  const auto tree = fake_->tree();
  for (auto stroke : {"ctrl-alt-c", "delete", "ctrl-z", "ctrl-a", "f2", "alt-n"}) key(stroke);
  EXPECT_EQ(clipboard_->read_text(), "kept");
  EXPECT_EQ(fake_->tree(), tree);
  EXPECT_FALSE(e().edit);
}

// A command that does not apply in a read-only explorer, or while a name is typed in place,
// does nothing; the few that apply still act.
TEST_F(ExplorerView, CommandsThatDoNotApplyDoNothing) {
  fake_->set_capabilities({.trash = true, .watch_changes = false, .restore = true});
  fake_->add_file("/w/d/x", "x");
  fake_->add_file("/w/a", "a");
  fake_->add_file("/w/b", "b");
  using C = ExplorerCommand;
  // Calls the command directly instead of pressing its key. That way the command's own check is
  // tested, not whether a key binding happens to match.
  auto run = [&](C c) {
    explorer_->update(app_.app(), [&](FileExplorer& ex, ExplorerCx& cx) {
      run_explorer_command(ex, cx, c, win_->window());
    });
    settle();
  };
  struct State {
    bool writable;
    bool editing;
    std::vector<C> inert;
  };
  // Copy and Select All stand only in the editing list because they do work in a read-only
  // explorer. Copy Path, Refresh and Collapse All are in neither list and are expected to work in
  // both states.
  const State states[] = {
      {false,
       false,
       {C::NewFile, C::NewFolder, C::Rename, C::Cut, C::Paste, C::Duplicate, C::Delete,
        C::DeletePermanently, C::Undo, C::Redo}},
      {true,
       true,
       {C::NewFile, C::NewFolder, C::Rename, C::Cut, C::Copy, C::Paste, C::Duplicate, C::Delete,
        C::DeletePermanently, C::Undo, C::Redo, C::SelectAll}},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.writable ? "editing" : "read-only");
    make(true, state.writable);
    // Opening the folder gives four rows, d, x, a and b, and something for Collapse All to close
    // later.
    explorer_->update(app_.app(),
                      [](FileExplorer& ex, ExplorerCx& cx) { set_expanded(ex, cx, "/w/d", true); });
    settle();
    ASSERT_EQ(row_path(e().rows[2]), path("/w/a"));
    click_row(2);
    if (state.editing) key("f2");
    // Makes sure that the state under test was really reached; otherwise the commands could be
    // idle for another reason.
    ASSERT_EQ(e().edit.has_value(), state.editing);
    clipboard_->write_text("kept");
    const auto tree = fake_->tree();
    for (C c : state.inert) run(c);
    EXPECT_EQ(fake_->tree(), tree);
    EXPECT_EQ(e().edit.has_value(), state.editing);
    // This is the explorer's own record of cut or copied entries. The text clipboard is checked
    // separately by the value "kept" written above.
    EXPECT_FALSE(e().clipboard);
    EXPECT_EQ(clipboard_->read_text(), "kept");
    EXPECT_EQ(e().selection, (Paths{"/w/a"}));
    // A delete for good would show itself first as a question and not as a change in the tree.
    EXPECT_TRUE(overlay_store(app_.app()).read(app_.app()).entries.empty()) << "nothing asked";

    if (!state.editing) {
      run(C::Copy);
      ASSERT_TRUE(e().clipboard);
      EXPECT_FALSE(e().clipboard->cut);
      const auto copied = fake_->tree();
      run(C::Paste);  // entries copied in a read-only explorer are still not pasted there
      EXPECT_EQ(fake_->tree(), copied);
      run(C::SelectAll);
      // Counts the child x of the open folder as well as the three top-level entries.
      EXPECT_EQ(e().selection.size(), 4u);
      // Back to one entry, because Copy Path below is expected to give a single line.
      explorer_->update(app_.app(),
                        [](FileExplorer& ex, ExplorerCx& cx) { select_only(ex, cx, "/w/a"); });
    }
    clipboard_->write_text("kept");
    run(C::CopyPath);
    EXPECT_EQ(clipboard_->read_text(), "/w/a");
    // The fake counts its calls, so a re-read is visible even though the listing comes back
    // unchanged.
    const auto reads = fake_->calls("read_dir");
    run(C::Refresh);
    EXPECT_GT(fake_->calls("read_dir"), reads);
    run(C::CollapseAll);
    EXPECT_FALSE(is_expanded(e(), "/w/d"));
    EXPECT_EQ(e().edit.has_value(), state.editing);
    if (state.editing) key("escape");
  }
}

TEST_F(ExplorerView, TypeAheadCyclesSearchesAndRestartsAfterASecond) {
  for (auto name : {"apple", "banana", "berry", "bob", "cherry"})
    fake_->add_file(path("/w") / name, "x");
  make();
  // Puts the cursor on apple and the focus inside; the typed letters search from there.
  click_row(0);
  win_->type_text("b");
  settle();
  EXPECT_EQ(e().cursor, path("/w/banana"));
  // Within the second the term would be "bb", which no name starts with. A repeated letter is
  // treated as that letter again and goes on to the next match, from banana to berry.
  app_.advance_clock(500ms);
  win_->type_text("b");
  settle();
  EXPECT_EQ(e().cursor, path("/w/berry")) << "a repeated letter moves on";
  app_.advance_clock(1500ms);
  win_->type_text("bo");
  settle();
  EXPECT_EQ(e().cursor, path("/w/bob"));
  // The limit is inclusive: after exactly 1000 ms the letter still joins "bo" to make "bob", which
  // the current entry matches.
  app_.advance_clock(1000ms);
  win_->type_text("b");
  settle();
  EXPECT_EQ(e().cursor, path("/w/bob")) << "exactly a second later the term goes on: bob";
  // One millisecond over the limit drops the old term. Kept, it would be "boba" and match nothing;
  // as a new term, "a" is found by wrapping from bob round to the first row.
  app_.advance_clock(1001ms);
  win_->type_text("a");
  settle();
  EXPECT_EQ(e().cursor, path("/w/apple")) << "a new term after a pause";
}

TEST_F(ExplorerView, TypeAheadLowerCasesNamesThatAreNotPlainAscii) {
  // "\u212A" (the Kelvin sign) lower-cases to "k", "\u0130" to "i" and a combining dot.
  for (auto name : {"apple", "\xC3\x89" "clair", "\xC4\xB0nci", "kelvin", "\xE2\x84\xAA" "ey", "zebra"})
    fake_->add_file(path("/w") / name, "x");
  make();
  click_row(0);
  struct Case {
    const char* typed;
    const char* cursor;
  };
  // The typed text is lower-cased like the names, so "Z" finds zebra. "ke" stops at kelvin, and
  // only "key" reaches the name that starts with the Kelvin sign. Some literals are split in two
  // because a hex escape takes in every hex digit after it, and the "c" of "clair" is one.
  const Case cases[] = {
      {"\xC3\xA9", "/w/\xC3\x89" "clair"},
      {"i", "/w/\xC4\xB0nci"},
      {"ke", "/w/kelvin"},
      {"key", "/w/\xE2\x84\xAA" "ey"},
      {"Z", "/w/zebra"},
      {"q", "/w/zebra"},  // no match: the cursor stays
  };
  for (const auto& c : cases) {
    // Just past the one-second limit, so each case starts a new term instead of adding to the
    // previous one.
    app_.advance_clock(1001ms);
    win_->type_text(c.typed);
    settle();
    EXPECT_EQ(e().cursor, path(c.cursor)) << c.typed;
  }
}

TEST_F(ExplorerView, AccessibilityShowsTheTreeAndItsItems) {
  fake_->add_dir("/w/docs");
  fake_->add_file("/w/docs/a.txt", "a");
  fake_->add_file("/w/docs/b.txt", "b");
  fake_->add_file("/w/z.txt", "z");
  make(true);
  click_row(0);  // opens docs
  click_row(2);
  // Fetched after both clicks, when the rows are docs, a.txt, b.txt and z.txt and the cursor is on
  // b.txt.
  auto trees = nodes(Role::Tree);
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(trees[0]->name, "Files");
  EXPECT_TRUE(trees[0]->properties.multi_selectable);
  EXPECT_EQ(trees[0]->properties.description, "Multiple selection");

  auto items = nodes(Role::TreeItem);
  ASSERT_EQ(items.size(), 4u);
  const auto& docs = items[0]->properties;
  EXPECT_EQ(docs.level, 1);
  // Position and set size count the entries of one folder, not the rows: docs is 1 of 2 beside
  // z.txt, and b.txt is 2 of 2 beside a.txt although it is the third row.
  EXPECT_EQ(docs.position_in_set, 1);
  EXPECT_EQ(docs.set_size, 2);
  EXPECT_EQ(docs.expanded, true);
  const auto& b = items[2]->properties;
  EXPECT_EQ(items[2]->name, "b.txt");
  EXPECT_EQ(b.level, 2);
  EXPECT_EQ(b.position_in_set, 2);
  EXPECT_EQ(b.set_size, 2);
  EXPECT_TRUE(b.selected);
  EXPECT_TRUE(b.current);
  // A file has no expanded state at all, which is different from a closed folder's false.
  EXPECT_FALSE(b.expanded.has_value());
  EXPECT_FALSE(items[1]->properties.selected);
}

TEST_F(ExplorerView, EmptyAndUnreadableFoldersSayWhy) {
  fake_->add_dir("/w");
  // make() settles without moving the clock, so it returns while the root's listing is still
  // pending.
  fake_->delay_path("/w", 1s);
  make();
  EXPECT_FALSE(shows_text("This folder is empty.")) << "not before the listing settles";
  app_.advance_clock(1s);
  settle();
  EXPECT_TRUE(shows_text("This folder is empty."));
  // A new entry being named is a row: the folder no longer says it is empty.
  explorer_->update(app_.app(), [&](FileExplorer& ex, ExplorerCx& cx) {
    begin_edit(ex, cx, CreateEdit{"/w", false}, win_->window());
  });
  settle();
  ASSERT_EQ(e().rows.size(), 1u);
  EXPECT_EQ(e().rows[0].row_kind, ExplorerRowKind::PendingFile);
  EXPECT_FALSE(shows_text("This folder is empty."));
  key("escape");
  EXPECT_TRUE(shows_text("This folder is empty."));

  fake_->add_dir("/locked");
  // The root's own failure is shown in the view, next to the text for an empty folder. A failing
  // subfolder is handled differently, see
  // AnUnreadableSubfolderShowsNothingUnderItAndLosesWhatItHad.
  fake_->fail_path("/locked", os_error(13));
  make(false, true, "/locked");
  EXPECT_TRUE(shows_text(os_error(13).message));
  EXPECT_TRUE(shows_text("This folder is empty."));
}

TEST_F(ExplorerView, TheRowsTakeTheLibrarysPlainIconsUnlessTheirOwnSettingSaysOtherwise) {
  fake_->add_file("/w/a.txt", "a");
  make();
  // Sets the explorer's own choice and returns what the rows would be drawn with. An unset choice
  // falls back to the app-wide value, and with neither set the result is false.
  auto plain = [&](std::optional<bool> own) {
    bool out = false;
    explorer_->update(app_.app(), [&](FileExplorer& ex, ExplorerCx& cx) {
      ex.plain_icons = own;
      out = explorer_render_context(ex, cx, win_->window()).plain_icons;
    });
    return out;
  };
  EXPECT_FALSE(plain(std::nullopt)) << "nothing set anywhere";
  EXPECT_TRUE(plain(true));
  app_.app().set_global(PlainFileIcons{true});
  EXPECT_TRUE(plain(std::nullopt)) << "the library-wide choice";
  EXPECT_FALSE(plain(false)) << "the explorer's own choice wins";
}

TEST_F(ExplorerView, AnUnreadableSubfolderShowsNothingUnderItAndLosesWhatItHad) {
  fake_->add_file("/w/d/x", "x");
  fake_->add_file("/w/e/y", "y");
  fake_->add_file("/w/a", "a");
  // Only e fails at first; d lists normally, so that its child is there to be lost later.
  fake_->fail_path("/w/e", os_error(13));
  make();
  explorer_->update(app_.app(), [](FileExplorer& ex, ExplorerCx& cx) {
    set_expanded(ex, cx, "/w/d", true);
    set_expanded(ex, cx, "/w/e", true);
  });
  settle();
  auto shown = [&] {
    Paths out;
    for (const auto& row : e().rows) out.push_back(row_path(row));
    return out;
  };
  EXPECT_EQ(shown(), (Paths{"/w/d", "/w/d/x", "/w/e", "/w/a"}));
  // A failed listing has to end the loading state like a successful one, or the row would go on
  // showing as loading.
  EXPECT_FALSE(e().rows[2].loading) << "settled with an error";
  EXPECT_FALSE(shows_text(os_error(13).message));

  // Failing from now on changes nothing on its own. The refresh reads d again, and the failure
  // then removes the x that had been listed before.
  fake_->fail_path("/w/d", os_error(13));
  explorer_->update(app_.app(), [&](FileExplorer& ex, ExplorerCx& cx) {
    run_explorer_command(ex, cx, ExplorerCommand::Refresh, win_->window());
  });
  settle();
  EXPECT_EQ(shown(), (Paths{"/w/d", "/w/e", "/w/a"}));
  EXPECT_FALSE(e().rows[0].loading);
  EXPECT_FALSE(shows_text(os_error(13).message));
}

TEST_F(ExplorerView, CutNamesDimFocusRingFollowsTheKeyboardAndControlCharactersStayOnOneRow) {
  fake_->add_file("/w/a.txt", "a");
  fake_->add_file("/w/line\nfeed.txt", "b");
  make();
  // The line feed becomes U+FFFD in the displayed name, so that a row keeps to one line of text.
  EXPECT_EQ(row_name(e().rows[1]), "line\xEF\xBF\xBD" "feed.txt");
  click_row(0);
  // The ring is drawn as a box shadow. A row that isn't drawn has no style and counts as having no
  // ring.
  auto ring = [&](std::size_t i) {
    auto style = win_->style_of(row_id(i));
    return style && !style->box_shadow.empty();
  };
  EXPECT_FALSE(ring(0)) << "no ring after a click";
  key("ctrl-x");
  // The dimming is read from the name inside the row and not from the row itself.
  auto name_style = win_->style_of(fw::child_id(row_id(0), "name"));
  ASSERT_TRUE(name_style);
  EXPECT_FLOAT_EQ(name_style->opacity, 0.6f);
  key("down");
  EXPECT_TRUE(ring(1));
  key("escape");  // clears the clipboard
  name_style = win_->style_of(fw::child_id(row_id(0), "name"));
  EXPECT_FLOAT_EQ(name_style->opacity, 1.0f);
}

TEST_F(ExplorerView, AReadOnlyMenuHoldsOnlyCopyPathAndDeleteIsInTheErrorColour) {
  fake_->add_file("/w/a.txt", "a");
  make(false, false);
  auto weak = explorer_->downgrade();
  auto groups = explorer_menu_groups(e(), weak);
  // The read-only menu is one group with one item, which stays listed but disabled while there is
  // no path to copy.
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[0][0].label, "Copy Path");
  EXPECT_EQ(groups[0][0].kbds, (std::vector<std::string>{"ctrl", "alt", "c"}));
  EXPECT_TRUE(groups[0][0].disabled) << "nothing selected";

  make(false, true);
  click_row(0);
  // Built again after the click, because whether an item is disabled is stored in the item when
  // the groups are made.
  groups = explorer_menu_groups(e(), explorer_->downgrade());
  std::vector<std::string> labels;
  for (const auto& g : groups)
    for (const auto& item : g) labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"New File…", "New Folder…", "Cut", "Copy", "Paste",
                                              "Duplicate", "Copy Path", "Rename…", "Delete"}));
  EXPECT_EQ(groups.back().back().color, theme::ColorRole::Error);
  // Choosing "Copy Path" runs the command.
  groups[2][0].on_select("Copy Path", win_->window(), app_.app());
  // The item was given only a weak handle and no path, so what it copies comes from the explorer's
  // selection.
  EXPECT_EQ(clipboard_->read_text(), "/w/a.txt");
}

// A menu item runs its own handler on the explorer it was made for, and nothing once that
// explorer is gone.
TEST_F(ExplorerView, AMenuItemRunsItsHandlerInTheExplorerWhileItLives) {
  make();
  std::vector<path> roots;
  // Notes the root of the explorer it is run in, so the test sees both that the handler ran and on
  // which explorer.
  auto record = [&](FileExplorer& self, fw::Window& w, ExplorerCx&) {
    EXPECT_EQ(&w, &win_->window());
    roots.push_back(self.root);
  };
  MenuItem item =
      explorer_menu_item(explorer_->downgrade(), "Mark", "i-lucide-star", {"ctrl", "m"}, record);
  EXPECT_EQ(item.label, "Mark");
  EXPECT_EQ(item.value, "Mark");
  EXPECT_EQ(item.icon, "i-lucide-star");
  EXPECT_EQ(item.kbds, (std::vector<std::string>{"ctrl", "m"}));
  item.on_select(item.value, win_->window(), app_.app());
  EXPECT_EQ(roots, std::vector<path>{"/w"});

  std::optional<fw::WeakEntity<FileExplorer>> gone;
  {
    // The only strong handle is in this inner scope; once it ends, just the weak one is left.
    auto other = new_file_explorer({}, *ops_, "/w", "", app_.app(),
                                   [](const FileExplorerEvent&, fw::App&) {});
    gone = other.explorer.downgrade();
  }
  // Gives the app the chance to release the entity. The check after it makes sure that it is gone
  // before the stale item is tried.
  app_.run_until_parked();
  ASSERT_FALSE(gone->upgrade());
  MenuItem stale = explorer_menu_item(*gone, "Mark", "i-lucide-star", {}, record);
  stale.on_select(stale.value, win_->window(), app_.app());
  EXPECT_EQ(roots.size(), 1u);
}

TEST_F(ExplorerView, DragsCarryTheRightPathsAndDropsLandInTheRightFolder) {
  fake_->add_dir("/w/dest");
  for (auto name : {"a", "b", "c"}) fake_->add_file(path("/w") / name, name);
  make(true);
  // Select b and c; dragging a (unselected) takes only a.
  click_row(2);
  click_row(3, fw::Modifiers{.control = true});
  // Presses a row and moves far enough with the button held to start a drag, then leaves it in
  // progress: the caller has to release it.
  auto drag_from = [&](std::size_t i) {
    auto at = win_->center_of(row_id(i));
    win_->press(at);
    win_->move_to({at.x + 20, at.y + 5}, fw::HeldButtons{1});
    settle();
  };
  drag_from(1);
  auto* drag = win_->window().drag_payload<ExplorerDrag>();
  ASSERT_TRUE(drag);
  ASSERT_TRUE(drag->paths);
  EXPECT_EQ(*drag->paths, (Paths{"/w/a"}));
  // Let go where nothing takes it.
  win_->release(win_->center_of("outside"));
  settle();
  EXPECT_TRUE(fake_->exists("/w/a"));

  // Dragging a did not touch the selection, so b and c are still selected, and pressing either of
  // them carries both.
  drag_from(2);
  drag = win_->window().drag_payload<ExplorerDrag>();
  ASSERT_TRUE(drag);
  ASSERT_TRUE(drag->paths);
  EXPECT_EQ(*drag->paths, (Paths{"/w/b", "/w/c"}));
  auto dest = win_->center_of(row_id(0));
  win_->move_to(dest, fw::HeldButtons{1});
  // Alt is held only at the release, which is when copying or moving is decided.
  win_->release(dest, fw::MouseButton::Left, fw::Modifiers{.alt = true});
  settle();
  EXPECT_TRUE(fake_->exists("/w/dest/b")) << "Alt copies";
  EXPECT_TRUE(fake_->exists("/w/b"));

  // A drag from another explorer is refused; files from the desktop are always copied.
  settle();
  // dest was never clicked, so it is the drop that opened it and put the copies below it.
  ASSERT_EQ(row_path(e().rows[1]), path("/w/dest/b"));
  // Starts a drag with a ready-made payload and no press on a row, which is how drags from
  // elsewhere are imitated. The type given in the drag has to be that of the payload it points to.
  auto drop_on = [&](std::size_t row, fw::ActiveDrag d) {
    win_->window().start_drag(std::move(d));
    auto at = win_->center_of(row_id(row));
    win_->move_to(at, fw::HeldButtons{1});
    win_->release(at);
    settle();
  };
  // The source id belongs to no explorer here, so the drop is taken for another explorer's and
  // must do nothing.
  drop_on(0, {typeid(ExplorerDrag),
              std::make_shared<const ExplorerDrag>(
                  ExplorerDrag{std::make_shared<const Paths>(Paths{"/w/a"}), fw::EntityId{987654}}),
              nullptr,
              {}});
  EXPECT_FALSE(fake_->exists("/w/dest/a"));
  // Onto a file row: into that file's folder.
  drop_on(1, {typeid(fw::ExternalPaths),
                std::make_shared<const fw::ExternalPaths>(fw::ExternalPaths{{"/w/a"}}), nullptr,
                {}});
  EXPECT_TRUE(fake_->exists("/w/dest/a"));
  // No modifier was held, and still the original stays. The explorer's own rows needed Alt for a
  // copy.
  EXPECT_TRUE(fake_->exists("/w/a"));
}

TEST_F(ExplorerView, InlineEditSelectsTheStemChecksTheNameAndCommits) {
  // The stem ends at the last dot, counted in bytes: "archive.tar" is 11. A leading dot does not
  // start an extension, so ".gitignore" is all stem, as is a name without a dot.
  EXPECT_EQ(edit_stem_end("archive.tar.gz"), 11u);
  EXPECT_EQ(edit_stem_end(".gitignore"), 10u);
  EXPECT_EQ(edit_stem_end("README"), 6u);
  fake_->add_file("/w/archive.tar.gz", "a");
  fake_->add_file("/w/other.txt", "o");
  make();
  const std::string duplicate =
      "A file or folder Other.TXT already exists at this location. Please choose a different "
      "name.";
  click_row(0);
  key("f2");
  ASSERT_TRUE(e().edit);
  EXPECT_EQ(e().edit->input.read(app_.app()).selected_range, (ByteRange{0, 11}));
  key("ctrl-a");
  win_->type_text("Other.TXT");
  settle();
  EXPECT_TRUE(shows_text(duplicate)) << "names differ only in case on this file system";
  key("enter");
  EXPECT_TRUE(e().edit) << "Enter does nothing on an invalid name";
  // Names that differ in case are now different names. The fields left out go back to their
  // defaults.
  fake_->set_capabilities({.case_sensitive = true});
  // Drawing again is enough to clear the message without typing: the name is checked against the
  // file system's current rules, not just when it changes.
  win_->refresh();
  EXPECT_FALSE(shows_text(duplicate));
  key("ctrl-a");
  key("backspace");
  EXPECT_TRUE(shows_text(*validate_entry_name(""))) << "a rename to nothing is refused";
  key("escape");
  EXPECT_FALSE(e().edit);
  EXPECT_TRUE(fake_->exists("/w/archive.tar.gz"));

  // A new entry with no name yet shows nothing, and Enter creates nothing.
  key("alt-shift-n");
  ASSERT_TRUE(e().edit);
  EXPECT_EQ(e().rows[0].row_kind, ExplorerRowKind::PendingFolder);
  // Unlike a rename, a new entry starts out empty, so an empty name is not reported as an error
  // and Enter simply closes the edit.
  EXPECT_FALSE(edit_error(e(), app_.app()));
  key("enter");
  EXPECT_FALSE(e().edit);
  // The two files and one folder entry; a folder created by mistake would make it four.
  EXPECT_EQ(fake_->tree().size(), 3u);

  // Typing over the stem keeps the extension; Enter renames and reveals the entry.
  click_row(0);
  key("f2");
  win_->type_text("renamed");
  key("enter");
  settle();
  // f2 selected only "archive.tar", bytes 0 to 11, so typing replaced that part and left ".gz".
  EXPECT_TRUE(fake_->exists("/w/renamed.gz"));
  EXPECT_EQ(e().cursor, path("/w/renamed.gz"));

  // Losing the focus commits.
  key("alt-n");
  win_->type_text("  fresh.txt");
  win_->window().focus(outside_);
  settle();
  EXPECT_FALSE(e().edit);
  EXPECT_TRUE(fake_->exists("/w/fresh.txt")) << "spaces before the name are dropped";
}

TEST_F(ExplorerView, InlineEditSkipsTheEntryItselfAndOpensAClosedFolderForANewEntry) {
  fake_->add_file("/w/dir/inner.txt", "i");
  fake_->add_file("/w/a.txt", "a");
  make();
  ASSERT_EQ(row_path(e().rows[1]), path("/w/a.txt"));

  // The unchanged name closes the edit without an operation.
  click_row(1);
  key("f2");
  key("enter");
  EXPECT_FALSE(e().edit);
  // Checks the call count because the tree would look the same after a rename to the same name.
  EXPECT_EQ(fake_->calls("rename"), 0u);

  // On a file system that ignores case, the entry under rename is no duplicate of itself.
  key("f2");
  key("ctrl-a");
  win_->type_text("A.txt");
  settle();
  EXPECT_FALSE(edit_error(e(), app_.app()));
  key("enter");
  settle();
  // Looking the file up finds it under either spelling, so only the stored spelling shows that the
  // rename took place.
  EXPECT_EQ(fake_->stored_path("/w/a.txt"), path("/w/A.txt"));

  // While a name is being typed in place, undo and redo change nothing.
  key("f2");
  ASSERT_TRUE(e().edit);
  // Calls the handlers directly, so that they themselves have to refuse while the edit is open,
  // whatever the key bindings do.
  explorer_->update(app_.app(), [](FileExplorer& ex, ExplorerCx& cx) {
    on_undo_action(ex, cx);
    on_redo_action(ex, cx);
  });
  settle();
  EXPECT_EQ(fake_->stored_path("/w/a.txt"), path("/w/A.txt"));
  // The rename to A.txt is still there to be undone, so an undo that got through would have
  // emptied the stack.
  EXPECT_EQ(ops_->read(app_.app()).undo_stack.size(), 1u);
  key("escape");

  // A new entry in a closed folder opens it, its pending row first among the folder's children.
  explorer_->update(app_.app(), [&](FileExplorer& ex, ExplorerCx& cx) {
    begin_edit(ex, cx, CreateEdit{"/w/dir", false}, win_->window());
  });
  settle();
  // Stops the test before the rows below are indexed if the folder did not open.
  ASSERT_GE(e().rows.size(), 3u);
  EXPECT_EQ(row_path(e().rows[0]), path("/w/dir"));
  EXPECT_EQ(e().rows[1].row_kind, ExplorerRowKind::PendingFile);
  EXPECT_EQ(row_path(e().rows[2]), path("/w/dir/inner.txt"));
}

TEST_F(ExplorerView, AReadOnlyExplorerTakesNoDrops) {
  fake_->add_dir("/w/dest");
  fake_->add_file("/w/a", "a");
  make(false, false);
  win_->window().start_drag({typeid(fw::ExternalPaths),
                             std::make_shared<const fw::ExternalPaths>(fw::ExternalPaths{{"/w/a"}}),
                             nullptr,
                             {}});
  // Row 0 is the folder dest, which would take the same drop in a writable explorer.
  auto at = win_->center_of(row_id(0));
  win_->move_to(at, fw::HeldButtons{1});
  win_->release(at);
  settle();
  EXPECT_FALSE(fake_->exists("/w/dest/a"));
}

// A folder row under a drag of rows or of outside files takes the selected rows' background; a
// file row does not, and a read-only explorer shows no place to drop.
TEST_F(ExplorerView, FolderRowsLightUpUnderEitherKindOfDrag) {
  fake_->add_dir("/w/dest");
  fake_->add_file("/w/a", "a");
  fake_->add_file("/w/b", "b");
  // Selected rows have this same background, so no row may be clicked before the check, or a
  // selected row would pass for a drop target.
  auto highlighted = [&](std::size_t row) {
    const auto style = win_->style_of(row_id(row));
    const auto& theme = theme::current_resolved_theme(app_.app());
    return style && style->background == fw::Fill(theme.surface_raised);
  };
  const fw::ActiveDrag desktop{
      typeid(fw::ExternalPaths),
      std::make_shared<const fw::ExternalPaths>(fw::ExternalPaths{{"/elsewhere/c"}}), nullptr, {}};
  const fw::ActiveDrag other_explorer{
      typeid(ExplorerDrag),
      std::make_shared<const ExplorerDrag>(
          ExplorerDrag{std::make_shared<const Paths>(Paths{"/x/y"}), fw::EntityId{987654}}),
      nullptr,
      {}};
  // The writable round shows that the highlight appears at all, which gives its absence in the
  // read-only round a meaning.
  for (const bool writable : {true, false}) {
    make(false, writable);
    for (const auto& drag : {desktop, other_explorer}) {
      win_->window().start_drag(drag);
      win_->move_to(win_->center_of(row_id(0)), fw::HeldButtons{1});
      settle();
      EXPECT_EQ(highlighted(0), writable) << "writable " << writable;
      win_->move_to(win_->center_of(row_id(1)), fw::HeldButtons{1});
      settle();
      EXPECT_FALSE(highlighted(0));
      EXPECT_FALSE(highlighted(1)) << "a file row is no folder to drop into";
      // Ends the drag over a place that takes nothing, so the next round starts without one in
      // progress.
      win_->release(win_->center_of("outside"));
      settle();
    }
  }
  // This explorer's own rows, dragged by the pointer.
  make(false, true);
  const auto from = win_->center_of(row_id(2));
  win_->press(from);
  win_->move_to({from.x + 20, from.y + 5}, fw::HeldButtons{1});
  // The first move turns the press into a drag; this second one carries it over the folder.
  win_->move_to(win_->center_of(row_id(0)), fw::HeldButtons{1});
  settle();
  ASSERT_TRUE(win_->window().drag_payload<ExplorerDrag>());
  EXPECT_TRUE(highlighted(0));
}

TEST_F(ExplorerView, OnRealFilesARenameAndADeleteCanBeUndone) {
  // Supplies both the working folder and the private Trash, so the test's files and what it
  // deletes stay within the scratch area.
  testing::TrashScratch scratch;
  const path work = scratch.work();
  std::filesystem::create_directory(work / "sub");
  { std::ofstream(work / "sub" / "inside.txt") << "i"; }
  { std::ofstream(work / "notes.txt") << "n"; }
  // Swaps the fake for the real file system. This has to come before make(), which hands the
  // current operations to the explorer.
  ops_.emplace(app_.app().new_entity<FileOperations>(
      FileOperations(std::make_shared<LocalFileSystem>(app_.app().background()))));
  make(false, true, work);
  ASSERT_EQ(e().rows.size(), 2u);
  click_row(0);  // opens sub
  EXPECT_EQ(e().rows.size(), 3u);
  // Type-ahead moves the cursor from the open folder to notes.txt, which spares the test from
  // relying on a row index.
  win_->type_text("n");
  settle();
  EXPECT_EQ(e().cursor, work / "notes.txt");
  key("f2");
  win_->type_text("renamed");
  key("enter");
  settle();
  EXPECT_TRUE(std::filesystem::exists(work / "renamed.txt"));
  EXPECT_FALSE(std::filesystem::exists(work / "notes.txt"));
  // Undoes the rename, so the delete further down starts again from the original name.
  key("ctrl-z");
  settle();
  EXPECT_TRUE(std::filesystem::exists(work / "notes.txt"));

  win_->type_text("n");
  settle();
  key("delete");  // to the private Trash
  settle();
  EXPECT_FALSE(std::filesystem::exists(work / "notes.txt"));
  // The deleted file sits in the Trash's "files" folder, so it was moved there and not removed.
  EXPECT_TRUE(std::filesystem::exists(scratch.home_trash() / "files" / "notes.txt"));
  key("ctrl-z");
  settle();
  // Reading the content back shows that the undo returned the original file and not an empty one
  // of the same name.
  std::ifstream back(work / "notes.txt");
  std::string content;
  back >> content;
  EXPECT_EQ(content, "n");
}

}  // namespace
}  // namespace vorl::components

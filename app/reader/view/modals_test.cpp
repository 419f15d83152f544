/*
 * Drives the reader's dialogs through a test window with real clicks, typing and key presses, then
 * checks the Reader's state and the painted text. Most tests call open(), which mounts just the
 * three dialogs under a root that counts keys, and then set an open flag through change(). The
 * focus test mounts the fixture's own view instead, because it needs the reader's key handling.
 */
#include "app/reader/view/modals.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <variant>

#include "app/reader/shortcuts.h"
#include "ui-library/components/input/state.h"
#include "app/reader/view/testing/view_fixture.h"

namespace velpra::ui::testing {
namespace {

using reader::ReaderSettings;

class ReaderModals : public ::testing::Test, public ReaderViewFixture {
 protected:
  // The dialogs under a root that counts the keys reaching it, as the reader's root would.
  void open() {
    // The address counts pages from 1 and current_page from 0, so page=2 starts the reader at
    // index 1. The lambda copies the shared pointer, so the handler in the tree and the test add
    // to and read the same counter.
    show("/read?source=mangadex&manga=m1&chapter=c3&page=2",
         [keys = root_keys](Reader& r, const ReaderSettings&, fw::Window& w,
                            fw::Context<Reader>& cx) {
           return fw::AnyElement(
               fw::div()
                   .size_full()
                   .key_context("Reader")
                   .track_focus(r.focus)
                   .on_key_down([keys](const fw::KeyDownEvent&, fw::Window&, fw::App&) { ++*keys; })
                   .child(reader::render_reader_settings_slideover(r, w, cx))
                   .child(reader::render_jump_modal(r, w, cx))
                   .child(reader::render_shortcuts_modal(r, w, cx)));
         });
  }
  std::uint32_t page() {
    return with(*shown_reader, [](Reader& r, auto&) { return r.current_page; });
  }
  bool jump_open() {
    return with(*shown_reader,
                [](Reader& r, fw::Context<Reader>& cx) { return r.jump_open.get_untracked(cx); });
  }
  std::shared_ptr<int> root_keys = std::make_shared<int>(0);
};

TEST_F(ReaderModals, EnterInThePageFieldJumpsWithoutReachingTheReader) {
  open();
  change([](Reader& r, fw::Context<Reader>& cx) { r.jump_open.set(true, cx); });
  EXPECT_TRUE(shows_text("A page from 1 to 5."));
  f.win.click(f.win.center_of(fw::ElementId("reader-jump-input")));
  f.win.type_text("4");
  // Taken after the typing, so that only the Enter press is measured: keys typed before it may
  // have reached the root.
  const int before = *root_keys;
  f.win.keystroke("enter");
  settle();
  // The typed 4 is a page number from 1, which is index 3.
  EXPECT_EQ(page(), 3u);
  EXPECT_FALSE(jump_open());
  EXPECT_EQ(*root_keys, before);
}

// J and the page count's button open the dialog with the field focused: the number can be typed
// at once.
TEST_F(ReaderModals, TheDialogOpensWithItsFieldFocused) {
  // The root from open() only counts keys, so J would open nothing there.
  show("/read?source=mangadex&manga=m1&chapter=c3&page=2");
  ASSERT_TRUE(f.win.key_down("j"));
  settle();
  ASSERT_TRUE(jump_open());
  f.win.type_text("4");
  f.win.keystroke("enter");
  settle();
  EXPECT_FALSE(jump_open());
  EXPECT_EQ(page(), 3u);
  // Escape closes it, and the reader's keys work again.
  ASSERT_TRUE(f.win.key_down("j"));
  settle();
  f.win.keystroke("escape");
  f.win.advance_clock(std::chrono::seconds(1));
  settle();
  ASSERT_FALSE(jump_open());
  // The jump left the reader at index 3; one step on is index 4, the last of this chapter's five
  // pages.
  f.win.keystroke("right");
  settle();
  EXPECT_EQ(page(), 4u);
}

// Typing 3 and then cancelling must not move the reader from index 1 to index 2. The field keeps
// its text, so cancelling closes the dialog without clearing the input.
TEST_F(ReaderModals, CancelLeavesPageAndField) {
  open();
  change([](Reader& r, fw::Context<Reader>& cx) { r.jump_open.set(true, cx); });
  f.win.click(f.win.center_of(fw::ElementId("reader-jump-input")));
  f.win.type_text("3");
  click("reader-jump-cancel");
  EXPECT_EQ(page(), 1u);
  EXPECT_FALSE(jump_open());
  const auto text = with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
    return vorl::components::display_text_for(r.jump_input.read(cx));
  });
  EXPECT_EQ(text, "3");
}

TEST_F(ReaderModals, SettingsSlideOverSpeaksForThisSeries) {
  open();
  // Checked while the flag is still unset, so the later match proves that the flag brought the
  // title up.
  EXPECT_FALSE(shows_text("Reader settings"));
  change([](Reader& r, fw::Context<Reader>& cx) { r.settings_open.set(true, cx); });
  EXPECT_TRUE(shows_text("Reader settings"));
  EXPECT_TRUE(shows_text("Changes apply right away to this series."));
  EXPECT_TRUE(has("reader-make-default"));  // the reader's footer
}

TEST_F(ReaderModals, ShortcutsFallIntoTwoColumns) {
  open();
  change([](Reader& r, fw::Context<Reader>& cx) { r.shortcuts_open.set(true, cx); });
  EXPECT_TRUE(shows_text("Keys that work while reading."));
  // Each description shows once, in the table's order; rows sit in two columns.
  std::set<float> lefts;
  // Scans the painted text for two known descriptions. The font size and line height tests leave
  // out the same words drawn in another style. The set holds distinct left edges, so two rows
  // stacked in one column would give 1, not 2.
  for (const auto& p : f.win.window().scene().primitives) {
    const auto* text = std::get_if<fw::PaintText>(&p.kind);
    if (text && text->font_size == 14 && text->line_height == 20 &&
        text->text == "Scroll down, then turn")
      lefts.insert(text->bounds.origin.x);
    if (text && text->font_size == 14 && text->line_height == 20 && text->text == "Scroll")
      lefts.insert(text->bounds.origin.x);
  }
  EXPECT_EQ(lefts.size(), 2u);  // rows 2 and 3 sit side by side
  const auto rows = reader::reader_shortcuts();
  // Walks the texts once and moves on only when the next expected description turns up, skipping
  // headings and key names. With rows A, B and texts Title, A, X, B it ends at 2; with B before A
  // it would stop at 1.
  std::size_t found = 0;
  for (const auto& text : tree().texts) {
    if (found < rows.size() && text == rows[found].description) ++found;
  }
  EXPECT_EQ(found, rows.size());
  // Pins the size of the table, so adding or removing a shortcut means changing this number too.
  EXPECT_EQ(rows.size(), 31u);
  const auto modal = *f.win.find(fw::ElementId("reader-shortcuts-modal"));
  EXPECT_GE(modal.size.width, 700);
}

}  // namespace
}  // namespace velpra::ui::testing

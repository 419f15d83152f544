/*
 * Drives the text field end to end: key strokes, mouse events, typed text and input-method events
 * go into an offscreen window, and the checks read back the field's state entity and the quads of
 * the last painted frame. Two fixtures build that window, one with a plain field inside a
 * listening container, one with a textarea inside a scroll area. Their constructors register
 * actions before binding keys and build the window last, because its render closure reads the
 * other members. Tests that change the state directly draw or refresh before checking geometry,
 * since lines and carets come from painting.
 */
#include "ui-library/components/input/view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/testing/fake_bell.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/components/input/text_element.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

using fw::testing::TestWindow;

// One field (the state's view) in a box of `box` at (10, 10), inside a container that hears
// the actions the field lets through, on the real text system.
struct FieldWindow {
  // Declared first: `state` is initialised from it, and members are destroyed in reverse order, so
  // the window and the state go before the app they belong to.
  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeClipboard> clipboard =
      std::make_shared<fw::testing::FakeClipboard>();
  std::shared_ptr<fw::testing::FakeBell> bell = std::make_shared<fw::testing::FakeBell>();
  // The string is the placeholder, not the text: the field starts empty and displays "Search".
  fw::Entity<InputState> state = new_input_state_with_str(t.app(), "Search");
  fw::FocusHandle outside;
  int outer_enters = 0;
  int outer_lefts = 0;
  // Optional because the window can be built only in the constructor body, after the actions,
  // bindings, clipboard and bell are in place.
  std::optional<TestWindow> win;

  explicit FieldWindow(fw::Size box = {200, 20}, bool multi_line = false) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      fw::register_action(app, "test_page::Back", "Goes back.");
      register_text_input_bindings(app);
      // The page claims `left` as well, after the field's bindings went in. The binding test
      // relies on this clash: the page gets the key while the container has the focus, the field
      // while it is focused itself.
      const fw::KeyBindingText page[] = {{"left", "test_page::Back", std::nullopt}};
      fw::bind_keys(app, page);
    });
    use::set_clipboard(t.app(), clipboard);
    fw::set_bell(t.app(), bell);
    state.update(t.app(),
                 [&](InputState& s, fw::Context<InputState>&) { s.multi_line = multi_line; });
    // The render closure keeps `this`, so a fixture must stay where it was constructed; moving or
    // copying it would leave the closure with the old address.
    win.emplace(
        t, fw::Size{400, 200},
        [this, box](fw::Window&, fw::App&) -> fw::AnyElement {
          return fw::div()
              .size_full()
              .track_focus(outside)
              .on_action("vorl_text_input::Enter",
                         [this](const fw::Action&, fw::Window&, fw::App&) { ++outer_enters; })
              .on_action("test_page::Back",
                         [this](const fw::Action&, fw::Window&, fw::App&) { ++outer_lefts; })
              .child(fw::div()
                         .id("field")
                         .absolute()
                         .left(fw::layout::px(10))
                         .top(fw::layout::px(10))
                         .w(fw::layout::px(box.width))
                         .h(fw::layout::px(box.height))
                         .child(fw::AnyView(state)));
        },
        1, fw::testing::bundled_text_system());
  }
  // Returns a reference to the live state, which later events change. A test that compares before
  // and after has to copy the part it needs.
  const InputState& s() { return state.read(t.app()); }
  std::string text() { return *s().text; }
  // Draws right after moving the focus, so that the caret and the shaped lines a test reads next
  // belong to a focused frame.
  void focus() {
    win->window().focus(s().focus_handle);
    win->draw();
  }
};

TEST(InputView, TypingSelectingAndTheClipboardThroughTheKeymap) {
  FieldWindow f;
  // The field covers x 10 to 210 and y 10 to 30, so this press lands inside it.
  f.win->click({15, 20});
  ASSERT_TRUE(f.s().focus_handle.is_focused(f.win->window()));
  f.win->type_text("hello");
  EXPECT_EQ(f.text(), "hello");
  // From the caret at byte 5, two steps back with shift held select bytes 3 to 5, the "lo" that is
  // copied next.
  f.win->keystroke("shift-left");
  f.win->keystroke("shift-left");
  EXPECT_EQ(f.s().selected_range, (ByteRange{3, 5}));
  f.win->keystroke("ctrl-c");
  EXPECT_EQ(f.clipboard->text(), "lo");
  f.win->keystroke("ctrl-home");
  f.win->keystroke("shift-insert");
  EXPECT_EQ(f.text(), "lohello");
  f.win->keystroke("ctrl-z");
  EXPECT_EQ(f.text(), "hello");
  f.win->keystroke("ctrl-y");
  EXPECT_EQ(f.text(), "lohello");
  // The undo takes "lohello" back to "hello", so the second redo binding has something to restore.
  f.win->keystroke("ctrl-z");
  f.win->keystroke("ctrl-shift-z");
  EXPECT_EQ(f.text(), "lohello");
  f.win->keystroke("ctrl-shift-right");  // from the caret after the paste: "hello"
  f.win->keystroke("shift-delete");
  EXPECT_EQ(f.text(), "lo");
  EXPECT_EQ(f.clipboard->text(), "hello");
  f.win->keystroke("ctrl-a");
  f.win->keystroke("ctrl-insert");
  EXPECT_EQ(f.clipboard->text(), "lo");
  f.win->keystroke("shift-delete");
  EXPECT_EQ(f.text(), "");
  // The ring count is cumulative: one ring here also shows that none of the edits before rang the
  // bell.
  f.win->keystroke("backspace");
  EXPECT_EQ(f.bell->rings(), 1u);
  // Typed non-ASCII letters come through the text input.
  f.win->type_text("\xC3\xA9");
  EXPECT_EQ(f.text(), "\xC3\xA9");
}

TEST(InputView, BindingsApplyOnlyInsideTheField) {
  FieldWindow f;
  f.win->window().focus(f.outside);
  f.win->draw();
  f.win->keystroke("left");
  EXPECT_EQ(f.outer_lefts, 1);
  f.focus();
  f.win->type_text("ab");
  f.win->keystroke("left");
  // Still 1 from the key pressed outside: inside the field the same key moved the caret from 2 to
  // 1 and did not reach the page.
  EXPECT_EQ(f.outer_lefts, 1);
  EXPECT_EQ(f.s().caret(), 1u);
  // Enter leaves a single-line field for the enclosing handler.
  f.win->keystroke("enter");
  EXPECT_EQ(f.outer_enters, 1);
  EXPECT_EQ(f.text(), "ab");
}

// The focus given to a disabled field stays on it and its keys still reach its own actions,
// which refuse the edits.
TEST(InputView, ADisabledFieldTakesItsKeysAndRefusesTheEdits) {
  FieldWindow f;
  f.focus();
  f.win->type_text("ab");
  // Disabled only after "ab" was typed, so that there is text for the refused edits to leave
  // unchanged.
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    s.disabled = true;
    cx.notify();
  });
  // The focus leaves and comes back, so that it is given to a field that is already disabled and
  // not merely kept from before.
  f.win->window().focus(f.outside);
  f.win->draw();
  f.focus();
  EXPECT_TRUE(f.s().focus_handle.is_focused(f.win->window()));
  f.win->keystroke("left");
  EXPECT_EQ(f.outer_lefts, 0);
  // Moving the caret still works in a disabled field, from 2 to 1; it is the edits below that have
  // no effect, and they do so without a ring.
  EXPECT_EQ(f.s().caret(), 1u);
  f.win->keystroke("backspace");
  f.win->type_text("x");
  EXPECT_EQ(f.text(), "ab");
  EXPECT_EQ(f.bell->rings(), 0u);
}

TEST(InputView, EnterInATextareaInsertsALineFeed) {
  FieldWindow f({200, 80}, true);
  f.focus();
  f.win->type_text("a");
  f.win->keystroke("enter");
  f.win->type_text("b");
  EXPECT_EQ(f.text(), "a\nb");
  EXPECT_EQ(f.outer_enters, 0);
  // In "a\nb" the caret is at byte 3, column 1 of the second line; going up keeps the column and
  // lands at byte 1, before the line feed.
  f.win->keystroke("up");
  EXPECT_EQ(f.s().caret(), 1u);
  f.win->keystroke("ctrl-end");
  EXPECT_EQ(f.s().caret(), 3u);
}

TEST(InputView, ADragEndsWhenReleasedOutside) {
  FieldWindow f;
  f.focus();
  f.win->type_text("hello world");
  f.win->press({12, 20});
  EXPECT_TRUE(f.s().dragging);
  // A move extends the selection as a drag only if it reports the button as held, so both moves
  // below pass this along.
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  f.win->move_to({60, 20}, held);
  const auto inside = f.s().selected_range;
  EXPECT_FALSE(inside.empty());
  // This point is inside the 400 by 200 window but outside the field, whose box ends at x 210 and
  // y 30.
  f.win->move_to({300, 150}, held);
  EXPECT_EQ(f.s().selected_range, inside);  // moves outside do not extend
  f.win->release({300, 150});
  EXPECT_FALSE(f.s().dragging);
}

TEST(InputView, JapaneseCompositionThroughTheInputMethod) {
  FieldWindow f;
  f.focus();
  f.win->type_text("x");
  ASSERT_TRUE(f.win->ime({.commit = "", .preedit = "\xE3\x81\xAB\xE3\x81\xBB"}));  // にほ
  EXPECT_EQ(f.text(), "x\xE3\x81\xAB\xE3\x81\xBB");
  // The range is in bytes: "x" takes one and the two kana three each, so the composition runs from
  // 1 to 7.
  EXPECT_EQ(f.s().marked_range, (ByteRange{1, 7}));
  ASSERT_TRUE(f.win->ime({.commit = "\xE6\x97\xA5\xE6\x9C\xAC"}));  // 日本
  EXPECT_EQ(f.text(), "x\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_FALSE(f.s().marked_range);
  auto ime = f.win->ime_state();
  ASSERT_TRUE(ime);
  // The input method is told the caret in characters, not bytes: "x" and two kanji make 3, though
  // the text is 7 bytes long.
  EXPECT_EQ(ime->cursor, 3u);
  ASSERT_TRUE(ime->cursor_rectangle);
  EXPECT_GE(ime->cursor_rectangle->size.width, 1.0f);
}

// ---- The text element ----

// The painted quads of the last frame that are exactly 1 px wide (carets) or filled with `color`.
std::vector<fw::Bounds> quads_of(const fw::Window& window, std::optional<fw::Hsla> color,
                                 bool carets) {
  std::vector<fw::Bounds> out;
  for (const auto& primitive : window.scene().primitives) {
    const auto* quad = std::get_if<fw::PaintQuad>(&primitive.kind);
    if (!quad) continue;
    const auto& q = *quad;
    if (!q.background) continue;
    const auto* c = std::get_if<fw::Hsla>(&*q.background);
    if (!c) continue;
    // For carets the colour is an optional extra filter on top of the width of 1 px. For fills it
    // is required, and without one nothing matches.
    if (carets ? q.bounds.size.width == 1 && (!color || *c == *color) : (color && *c == *color)) {
      out.push_back(q.bounds);
    }
  }
  return out;
}

TEST(InputText, ASingleLineScrollsToKeepTheCaretInView) {
  FieldWindow f({100, 20});
  f.focus();
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    set_input_text(s, cx, shared_text(std::string(60, 'm')));
  });
  f.win->draw();
  ASSERT_EQ(f.s().lines.size(), 1u);
  const float lw = f.s().lines[0].shaped.unwrapped_width();
  ASSERT_GT(lw, 150.0f);
  // What does not fit into the 100 px field. The focused line moves one pixel further to leave
  // room for the caret: with a line of 600 px, x is -501 and the caret after the last letter
  // stands at 99, which is 109 in the window.
  const float o = lw - 100;
  EXPECT_FLOAT_EQ(f.s().lines[0].x, -(o + 1));
  auto carets = quads_of(f.win->window(), std::nullopt, true);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].origin.x, 10 + 99);

  // Without the focus the line returns to its start and no caret is painted.
  f.win->window().focus(f.outside);
  f.win->draw();
  EXPECT_FLOAT_EQ(f.s().lines[0].x, 0);
  EXPECT_TRUE(quads_of(f.win->window(), std::nullopt, true).empty());

  f.win->window().set_layout_direction(fw::layout::Direction::Rtl);
  f.win->refresh();
  // Right to left, an unfocused line that is too long shows its other end. There is no caret to
  // make room for, so the shift is exactly the overflow.
  EXPECT_FLOAT_EQ(f.s().lines[0].x, -o);
}

TEST(InputText, FittingLinesAlignAndThePlaceholderTakesTheCaret) {
  FieldWindow f({200, 20});
  f.focus();
  // The placeholder is shaped with the caret at its start.
  auto carets = quads_of(f.win->window(), std::nullopt, true);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].origin.x, 10);
  EXPECT_EQ(*f.s().display_text, "Search");
  // The placeholder in the dimmed text colour, the text itself in the field's.
  auto run_color = [&] { return f.s().lines.at(0).shaped.layout()->rows.at(0).glyphs.at(0).color; };
  EXPECT_EQ(run_color(), theme::current_resolved_theme(f.t.app()).text_faint);

  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    // Emptied here for the last part of the test, which needs a field with neither text nor
    // placeholder.
    s.placeholder = shared_text({});
    set_input_text(s, cx, shared_text("abc"));
  });
  f.win->window().set_layout_direction(fw::layout::Direction::Rtl);
  f.win->refresh();
  EXPECT_EQ(run_color(), f.win->window().text_style().color);
  const float lw = f.s().lines[0].shaped.unwrapped_width();
  EXPECT_FLOAT_EQ(f.s().lines[0].x, 200 - lw);
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    s.centered = true;
    cx.notify();
  });
  f.win->draw();
  EXPECT_FLOAT_EQ(f.s().lines[0].x, (200 - lw) * 0.5f);

  // An empty text and placeholder: the caret at the right edge, right to left.
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    // Centring has to be off again, or the caret of the empty field would not be expected at the
    // edge.
    s.centered = false;
    set_input_text(s, cx, shared_text({}));
  });
  f.win->draw();
  carets = quads_of(f.win->window(), std::nullopt, true);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].origin.x, 10 + 200);
}

TEST(InputText, MaskedFieldsShowBullets) {
  FieldWindow f({200, 20});
  f.focus();
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    s.masked = true;
    set_input_text(s, cx, shared_text("abc"));
    move_caret_to(s, cx, 2);
  });
  f.win->draw();
  EXPECT_EQ(*f.s().display_text, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  const auto& line = f.s().lines[0];
  // A bullet takes three bytes, so the caret at byte 2 of "abc" corresponds to byte 6 of the
  // displayed text.
  const float after_second = line.shaped.position_for_index(6, true, f.s().line_height).x;
  auto carets = quads_of(f.win->window(), std::nullopt, true);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].origin.x, 10 + after_second);

  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    // Masking applies to single-line fields: the same state shows its plain text as soon as it is
    // multi-line, although `masked` is still set.
    s.multi_line = true;
    cx.notify();
  });
  f.win->draw();
  EXPECT_EQ(*f.s().display_text, "abc");
}

TEST(InputText, SelectionQuadsAndNoCaret) {
  FieldWindow f({200, 80}, true);
  f.focus();
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    set_input_text(s, cx, shared_text("ab\n\ncd"));
  });
  f.win->keystroke("ctrl-a");
  // quads_of compares colours exactly, so the expected fill is derived like the painted one: the
  // theme's primary colour with its alpha scaled by 0.28.
  fw::Hsla fill = theme::current_resolved_theme(f.t.app()).primary;
  fill.a *= 0.28f;
  auto quads = quads_of(f.win->window(), fill, false);
  ASSERT_EQ(quads.size(), 3u);
  // The middle line is empty; it still gets a strip 1 px wide, so that the selected line feed
  // shows.
  EXPECT_FLOAT_EQ(quads[1].size.width, 1);
  EXPECT_TRUE(quads_of(f.win->window(), f.win->window().text_style().color, true).size() <= 1u);
  EXPECT_EQ(f.s().lines.size(), 3u);
}

TEST(InputText, WrappingAsksForExactlyOneMoreFrame) {
  FieldWindow f({120, 200}, true);
  f.focus();
  int notes = 0;
  auto sub = f.t.app().observe(f.state, [&](const fw::Entity<InputState>&, fw::App&) { ++notes; });
  std::size_t rows = 1;
  int wraps = 0;
  const std::string words = "some words that wrap soon enough here";
  for (std::size_t i = 0; i < words.size() && wraps == 0; ++i) {
    // Reset for each character, so that the count belongs to a single key stroke.
    notes = 0;
    f.win->type_text(words.substr(i, 1));
    std::size_t now = 0;
    for (const auto& l : f.s().lines) now += l.row_count();
    if (now != rows) {
      ++wraps;
      // One notification comes from the edit and one from the changed row count, which is what
      // asks for the extra frame.
      EXPECT_EQ(notes, 2) << "typing that wraps";
      rows = now;
    } else if (i > 0) {
      // The first character is left out of this check.
      EXPECT_EQ(notes, 1) << "typing that keeps the rows";
    }
  }
  // Shows that the loop ended because the text wrapped; words that fitted the field would
  // otherwise pass without testing the wrap.
  EXPECT_EQ(wraps, 1);
}

// A focused textarea of thirteen lines, the caret at its start, in a scroll area `height` px high
// that uses the state's scroll handle; the caret stays 4 px inside the area's edges.
struct TextareaInScroller {
  fw::TestApp t;
  fw::Entity<InputState> state = new_input_state_with_str(t.app(), "");
  fw::FocusHandle other;
  fw::ScrollHandle handle;
  std::optional<TestWindow> win;

  explicit TextareaInScroller(float height) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_text_input_bindings(app);
    });
    std::string lines;
    // Twelve lines of 5 bytes and "end" without a line feed make thirteen, so a caret's byte
    // position divided by 5 gives its row.
    for (int i = 0; i < 12; ++i) lines += "line\n";
    lines += "end";
    state.update(t.app(), [&](InputState& s, fw::Context<InputState>& cx) {
      s.multi_line = true;
      s.padding_y = 4;
      set_input_text(s, cx, shared_text(lines));
      // Setting the text leaves the caret at its end; it goes back to the start so that the first
      // frame is not scrolled.
      move_caret_to(s, cx, 0);
    });
    // The scroll area must track the handle the field itself scrolls, so it is taken from the
    // state before the window is built.
    handle = state.read(t.app()).scroll_handle;
    win.emplace(
        t, fw::Size{300, 200},
        [this, height](fw::Window&, fw::App&) -> fw::AnyElement {
          return fw::div().size_full().track_focus(other).child(
              fw::div()
                  .id("scroller")
                  .w(fw::layout::px(200))
                  .h(fw::layout::px(height))
                  .overflow_y_scroll()
                  .track_scroll(handle)
                  .child(fw::div().w_full().child(fw::AnyView(state))));
        },
        1, fw::testing::bundled_text_system());
    win->window().focus(state.read(t.app()).focus_handle);
    win->draw();
  }
  const InputState& s() { return state.read(t.app()); }
  // The offset is negative once the content has moved up, so it is negated: an offset of -40 reads
  // as 40.
  float scrolled() { return -handle.offset().y; }
};

TEST(InputText, ATextareaScrollsTheCaretIntoView) {
  TextareaInScroller f(60);
  auto& win = *f.win;
  const float L = f.s().line_height;
  ASSERT_GT(f.handle.max_offset().height, 0.0f);
  EXPECT_EQ(f.scrolled(), 0.0f);

  win.keystroke("ctrl-end");
  // The caret's bottom stands padding_y above the viewport's bottom.
  const float p = f.scrolled();
  // With a line height of 20 the caret's bottom is at 260, which would ask for 204. If the content
  // is 260 px high the area can scroll by 200 at most, and that limit wins.
  EXPECT_FLOAT_EQ(p, std::min(f.handle.max_offset().height, 13 * L - (60 - 4)));
  // Up row by row: the area stays until the caret's top would pass padding_y below the
  // viewport's top, then moves just far enough to keep it there.
  for (int i = 0; i < 12 && f.scrolled() == p; ++i) win.keystroke("up");
  ASSERT_NE(f.scrolled(), p);
  const auto row = static_cast<float>(f.s().caret() / 5);  // each "line\n" is 5 bytes
  // Continuing with a line height of 20 and a start at 200: row 11 begins at 220 and needs no
  // scrolling, row 10 begins at 200 and pulls the area to 196.
  EXPECT_FLOAT_EQ(f.scrolled(), row * L - 4);
  win.keystroke("ctrl-home");
  EXPECT_FLOAT_EQ(f.scrolled(), 0.0f);  // never above 0

  // Losing the focus forgets the key, regaining it brings the caret into view again.
  win.keystroke("ctrl-end");
  win.window().focus(f.other);
  win.draw();
  // The area is put back to the top by hand. Without the focus the refresh leaves it there, so the
  // later scroll must come from regaining the focus.
  f.handle.state().offset = {0, 0};
  win.refresh();
  EXPECT_FALSE(f.s().scroll_key);
  win.window().focus(f.s().focus_handle);
  win.draw();
  EXPECT_GT(f.scrolled(), 0.0f);
}

TEST(InputText, ATextareaWhoseViewportHasNoHeightDoesNotScroll) {
  TextareaInScroller f(0);
  // There is something to scroll, so the offset of 0 below is the field's decision and not a limit
  // of the area.
  ASSERT_GT(f.handle.max_offset().height, 0.0f);
  f.win->keystroke("ctrl-end");
  EXPECT_EQ(f.scrolled(), 0.0f);
  EXPECT_FALSE(f.s().scroll_key);
}

// Underlines of the shaped rows of the field's first line.
std::vector<fw::TextDecoration> underlines(const InputState& s) {
  std::vector<fw::TextDecoration> out;
  // A field that has not been shaped has no lines, and the first one is read below.
  if (s.lines.empty()) return out;
  for (const auto& row : s.lines[0].shaped.layout()->rows) {
    for (const auto& d : row.decorations) {
      if (d.kind == fw::TextDecoration::Kind::Underline) out.push_back(d);
    }
  }
  return out;
}

TEST(InputText, ACompositionIsUnderlinedUnlessMasked) {
  FieldWindow f({200, 20});
  f.focus();
  f.win->type_text("ab");
  ASSERT_TRUE(f.win->ime({.commit = "", .preedit = "\xE3\x81\x8B"}));
  auto lines = underlines(f.s());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].thickness, 1);
  EXPECT_EQ(lines[0].color, f.win->window().text_style().color);
  // The underline starts after "ab", not at the beginning of the line.
  EXPECT_GT(lines[0].x0, 0.0f);

  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    s.masked = true;
    cx.notify();
  });
  f.win->draw();
  // The composition is still going on, so the underline is missing because of the mask and not
  // because the marked range ended.
  ASSERT_TRUE(f.s().marked_range);
  EXPECT_TRUE(underlines(f.s()).empty());
}

TEST(InputText, RightToLeftTextareaRowsAreRightAligned) {
  FieldWindow f({200, 80}, true);
  f.win->window().set_layout_direction(fw::layout::Direction::Rtl);
  f.focus();
  f.win->type_text("ab");
  ASSERT_EQ(f.s().lines.size(), 1u);
  const auto& line = f.s().lines[0];
  EXPECT_TRUE(line.align_right);
  EXPECT_TRUE(f.s().rtl);
  // The caret after the text stands at the right edge, kept inside the field.
  auto carets = quads_of(f.win->window(), std::nullopt, true);
  ASSERT_EQ(carets.size(), 1u);
  // The field is 200 px wide; the caret takes its last pixel, from 199 to 200.
  EXPECT_FLOAT_EQ(carets[0].origin.x, 10 + 199);
  // Left moves visually: towards the end of the text.
  f.win->keystroke("home");
  EXPECT_EQ(f.s().caret(), 0u);
  f.win->keystroke("left");
  EXPECT_EQ(f.s().caret(), 1u);
}

TEST(InputText, UnchangedLinesKeepTheirShaping) {
  FieldWindow f({300, 200}, true);
  f.focus();
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>& cx) {
    set_input_text(s, cx, shared_text("one\ntwo\nthree"));
    // "one\n" is 4 bytes, so byte 5 is after the "t" of "two" and the typed letter changes the
    // second line alone.
    move_caret_to(s, cx, 5);
  });
  f.win->draw();
  // A copy, because the typing below replaces the lines in the state.
  const auto before = f.s().lines;
  f.win->type_text("x");
  const auto& after = f.s().lines;
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].shaped, before[0].shaped);
  EXPECT_FALSE(after[1].shaped == before[1].shaped);
  EXPECT_EQ(after[2].shaped, before[2].shaped);
}

}  // namespace
}  // namespace vorl::components

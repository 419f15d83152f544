/*
 * Runs the input editing engine without a display and checks the text, selection, history, bell
 * and change callbacks it leaves behind. A fixture owns the app, window and input state, and
 * operations go through an update of that state, as the engine requires. Table tests build lists
 * of steps or cases and replay them, while longer tests trace one session step by step. Tests that
 * need rows or pointer positions first store an artificial layout with round pixel sizes, which
 * has to be made again after the text changes. Offsets are UTF-8 bytes, except in the input-method
 * test, which also uses UTF-16 units.
 */
#include "ui-library/components/input/edit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/testing/fake_bell.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/window.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

// An input state edited headless: a window for focus and callbacks, a test clipboard and a bell
// that counts.
struct EditFixture {
  // Declaration order matters: the window and the state are both built from this app, and members
  // are destroyed in reverse order, so the app outlives them.
  fw::TestApp t;
  fw::Window window{t.app()};
  std::shared_ptr<fw::testing::FakeClipboard> clipboard =
      std::make_shared<fw::testing::FakeClipboard>();
  std::shared_ptr<fw::testing::FakeBell> bell = std::make_shared<fw::testing::FakeBell>();
  fw::Entity<InputState> state = new_input_state_with_str(t.app(), "Search");
  // Counts runs of the change callback. Undo and redo count as well, while `set_text` and refused
  // edits leave it alone.
  int changes = 0;
  std::string last_change;

  EditFixture() {
    use::set_clipboard(t.app(), clipboard);
    fw::set_bell(t.app(), bell);
    edit([this](InputState& s, fw::Context<InputState>&) {
      // The callback captures `this`, so a fixture has to stay where it was built; a copy or move
      // would leave the state pointing at the old counters.
      s.on_change = std::make_shared<const InputChangeCallback>(
          [this](const SharedText& text, fw::Window&, fw::App&) {
            ++changes;
            last_change = *text;
          });
    });
  }
  template <class F>
  void edit(F&& f) {
    // The callable is used before `update` returns, so the callers below may capture their locals
    // by reference.
    state.update(t.app(), [&](InputState& s, fw::Context<InputState>& cx) { f(s, cx); });
  }
  // Runs one action handler against the fixture's window and hands back its "consumed" result,
  // which lets a test see a declined keystroke.
  bool op(InputOperation f) {
    bool consumed = false;
    edit([&](InputState& s, fw::Context<InputState>& cx) { consumed = f(s, window, cx); });
    return consumed;
  }
  // Types each character as the platform's text input delivers it.
  void typed(std::string_view text) {
    // Steps by the decoded length of each scalar value, not by grapheme: "e" plus a combining
    // accent plus an emoji makes three insertions of 1, 2 and 4 bytes. Separate insertions are
    // what the undo grouping and the change counts are tested on.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = fw::decode_utf8(text, at).length;
      edit([&](InputState& s, fw::Context<InputState>& cx) {
        insert_input_text(s, window, cx, text.substr(at, n));
      });
      at += n;
    }
  }
  // `a` becomes the anchor and `b` the caret, so `b` below `a` gives a reversed selection. The
  // caret move also ends a typing run, so text typed afterwards starts a new undo step.
  void selected(std::size_t a, std::size_t b) {
    edit([&](InputState& s, fw::Context<InputState>& cx) {
      move_caret_to(s, cx, a);
      select_to(s, cx, b);
    });
  }
  // Replaces the text as a program would, not as a user edit: no undo step is added and the change
  // callback stays silent.
  void set_text(std::string text) {
    edit([&](InputState& s, fw::Context<InputState>& cx) {
      set_input_text(s, cx, shared_text(std::move(text)));
    });
  }
  const InputState& s() { return state.read(t.app()); }
};

// A line laid out at 10 px per byte (ASCII texts), wrapped every `per_row` bytes.
fw::WrappedLine fixed_line(std::string_view text, std::size_t per_row) {
  auto layout = std::make_shared<fw::LineLayout>();
  layout->len = text.size();
  layout->font_size = 16;
  layout->unwrapped_width = 10.0f * static_cast<float>(text.size());
  layout->wrap_width = 10.0f * static_cast<float>(per_row);
  std::size_t begin = 0;
  // A do-while, so that an empty text still yields one row with a caret at 0. For a text that
  // isn't empty `per_row` must be above 0, or `begin` would never advance.
  do {
    fw::TextRow row;
    row.begin = begin;
    row.end = std::min(text.size(), begin + per_row);
    row.width = 10.0f * static_cast<float>(row.end - row.begin);
    // The end is inclusive, so an offset at a wrap has a caret in two rows. With 4 bytes per row,
    // offset 4 sits at x 40 in the first row and at x 0 in the second; `caret_at_row_start` tells
    // the two apart.
    for (std::size_t i = row.begin; i <= row.end; ++i) {
      row.carets.emplace_back(i, 10.0f * static_cast<float>(i - row.begin));
    }
    begin = row.end;
    layout->rows.push_back(std::move(row));
  } while (begin < text.size());
  return fw::WrappedLine(std::move(layout));
}

// Stores a layout of the state's text as the paint would: lines of 20 px rows.
void lay_out_fixed(InputState& s, std::size_t per_row) {
  s.lines.clear();
  // Lines are cut from the display text, so for a masked field their offsets count mask characters
  // and need `text_offset_for` to get back to the text.
  const std::string display = display_text_for(s);
  float y = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = display.find('\n', start);
    // The last line has no line feed and ends at the text's length, which is also what stops the
    // loop. A text ending in a line feed gets one more, empty line, since `start` then equals the
    // length.
    if (end == std::string::npos) end = display.size();
    InputLine line;
    line.start = start;
    line.end = end;
    // The shaped line keeps only numbers, not the characters, so it may outlive the local
    // `display` string.
    line.shaped = fixed_line(std::string_view(display).substr(start, end - start), per_row);
    line.y = y;
    line.width = 10.0f * static_cast<float>(per_row);
    // Needs `shaped` to be set first, as the row count comes from it. "abcdefghij" at 4 per row
    // takes three rows, so the next line starts at y 60.
    y += 20.0f * static_cast<float>(line.row_count());
    s.lines.push_back(std::move(line));
    if (end == display.size()) break;
    start = end + 1;
  }
  // The bounds start at the origin, so window points and text-area points coincide in these tests.
  // The line height set below has to match the 20 px used for `y`.
  s.last_bounds = fw::Bounds{{0, 0}, {10.0f * static_cast<float>(per_row), y}};
  s.line_height = 20;
}

using EditStep = std::function<void(EditFixture&)>;
EditStep typed(std::string text) {
  // Captures by value because the step runs later, when the argument is gone. The other step
  // builders do the same.
  return [text](EditFixture& f) { f.typed(text); };
}
EditStep pressed(InputOperation op) {
  return [op](EditFixture& f) { f.op(op); };
}
EditStep selected(std::size_t a, std::size_t b) {
  return [a, b](EditFixture& f) { f.selected(a, b); };
}
EditStep pasted(std::string text) {
  return [text](EditFixture& f) {
    // The whole string arrives as a single edit, so a paste adds at most one undo step and one
    // change, however long it is.
    f.clipboard->write_text(text);
    f.op(paste_clipboard);
  };
}

// One row of the script table: `setup` adjusts a fresh state, the steps run in order, and the
// remaining fields are what must hold after the last step. Nothing is checked between steps, so
// the counters are totals over the whole script, undo and redo included.
struct EditScript {
  std::string name;
  std::function<void(InputState&)> setup;
  std::vector<EditStep> steps;
  std::string text;
  ByteRange selection;
  bool reversed = false;
  std::size_t undo_depth = 0;
  std::size_t beeps = 0;
  int changes = 0;
};

TEST(InputEdit, Scripts) {
  auto none = [](InputState&) {};
  auto textarea = [](InputState& s) { s.multi_line = true; };
  auto max5 = [](InputState& s) { s.max_length = 5; };
  auto phone = [](InputState& s) { s.mask_pattern = shared_text("(###) ###-####"); };
  auto read_only = [](InputState& s) { s.read_only = true; };
  auto disabled = [](InputState& s) { s.disabled = true; };
  auto digits = [](InputState& s) {
    // The filter judges one scalar value at a time, so a mixed paste loses just the refused
    // characters: "1a 2,3" becomes "123".
    s.char_filter =
        std::make_shared<const InputCharFilter>([](char32_t c) { return c >= '0' && c <= '9'; });
  };
  // After the steps each row gives text, selection, reversed flag, undo depth, beeps and changes.
  // In the first row three typed letters form one undo step but three changes; undoing it makes
  // the fourth change and leaves depth 0. In "a full field replaces a selection", "x" takes the
  // place of the selected "c" as the sixth change, and "y" is then refused without a trace. A
  // letter typed into the empty phone field is dropped, yet the mask's leading "(" appears, which
  // still counts as one change and one step.
  const std::vector<EditScript> scripts = {
      {"typing is one undo step",
       none,
       {typed("abc"), pressed(undo_edit)},
       "",
       {0, 0},
       false,
       0,
       0,
       4},
      {"redo brings the run back",
       none,
       {typed("abc"), pressed(undo_edit), pressed(redo_edit)},
       "abc",
       {3, 3},
       false,
       1,
       0,
       5},
      {"a caret move ends the run",
       none,
       {typed("ab"), pressed(move_left), typed("c")},
       "acb",
       {2, 2},
       false,
       2,
       0,
       3},
      {"undo after a move returns before c",
       none,
       {typed("ab"), pressed(move_left), typed("c"), pressed(undo_edit)},
       "ab",
       {1, 1},
       false,
       1,
       0,
       4},
      {"typing over a selection starts a step",
       none,
       {typed("abc"), selected(0, 1), typed("xy")},
       "xybc",
       {2, 2},
       false,
       2,
       0,
       5},
      {"backspace after typing starts a step",
       none,
       {typed("abc"), pressed(delete_backward), pressed(delete_backward)},
       "a",
       {1, 1},
       false,
       2,
       0,
       5},
      {"CR LF into a single-line field", none, {pasted("a\r\nb")}, "a  b", {4, 4}, false, 1, 0, 1},
      {"CR LF into a textarea", textarea, {pasted("a\r\nb\rc")}, "a\nb\nc", {5, 5}, false, 1, 0, 1},
      {"a full field takes nothing",
       max5,
       {typed("abcde"), typed("f")},
       "abcde",
       {5, 5},
       false,
       1,
       0,
       5},
      {"a full field replaces a selection",
       max5,
       {typed("abcde"), selected(2, 3), typed("xy")},
       "abxde",
       {3, 3},
       false,
       2,
       0,
       6},
      {"length counts scalar values",
       max5,
       {typed("e\xCC\x81\xF0\x9F\x98\x80"), typed("abcd")},
       "e\xCC\x81\xF0\x9F\x98\x80"
       "ab",
       {9, 9},
       false,
       1,
       0,
       5},
      {"ill-formed bytes become U+FFFD",
       none,
       {pasted("a\xFF"
               "b")},
       "a\xEF\xBF\xBD"
       "b",
       {5, 5},
       false,
       1,
       0,
       1},
      {"the filter drops characters", digits, {pasted("1a 2,3")}, "123", {3, 3}, false, 1, 0, 1},
      {"mask: one digit", phone, {typed("1")}, "(1", {2, 2}, false, 1, 0, 1},
      {"mask: no closing literal yet", phone, {typed("123")}, "(123", {4, 4}, false, 1, 0, 3},
      {"mask: the fourth digit", phone, {typed("1234")}, "(123) 4", {7, 7}, false, 1, 0, 4},
      {"mask: a letter after (1", phone, {typed("1a")}, "(1", {2, 2}, false, 1, 0, 1},
      {"mask: a letter into an empty field", phone, {typed("a")}, "(", {0, 0}, false, 1, 0, 1},
      {"backspace at 0 beeps", none, {pressed(delete_backward)}, "", {0, 0}, false, 0, 1, 0},
      {"delete at the end beeps",
       none,
       {typed("ab"), pressed(delete_forward)},
       "ab",
       {2, 2},
       false,
       1,
       1,
       2},
      {"read-only neither deletes nor beeps",
       [](InputState& s) {
         // Assigning the field directly gives a read-only state some content without an edit, so
         // the expected undo depth and change count stay 0.
         s.text = shared_text("ab");
         s.read_only = true;
       },
       {pressed(delete_backward), pressed(move_document_start), pressed(delete_backward),
        typed("x")},
       "ab",
       {0, 0},
       false,
       0,
       0,
       0},
      {"read-only still selects", read_only, {pressed(select_all)}, "", {0, 0}, false, 0, 0, 0},
      {"disabled refuses edits and the beep",
       disabled,
       {typed("a"), pressed(delete_backward), pasted("x"), pressed(undo_edit)},
       "",
       {0, 0},
       false,
       0,
       0,
       0},
      {"an unchanged edit keeps the run",
       phone,
       {typed("1"), typed("a"), typed("2"), pressed(undo_edit)},
       "",
       {0, 0},
       false,
       0,
       0,
       3},
      {"cut is one step",
       none,
       {typed("abc"), selected(1, 3), pressed(cut_selection)},
       "a",
       {1, 1},
       false,
       2,
       0,
       4},
      {"set text keeps the history",
       none,
       {typed("ab"), [](EditFixture& f) { f.set_text("hello"); }, pressed(undo_edit)},
       "",
       {0, 0},
       false,
       0,
       0,
       3},
  };
  for (const auto& script : scripts) {
    // A new fixture for each script keeps history, bell count and clipboard from leaking into the
    // next one.
    EditFixture f;
    f.edit([&](InputState& s, fw::Context<InputState>&) { script.setup(s); });
    for (const auto& step : script.steps) step(f);
    const auto& s = f.s();
    EXPECT_EQ(*s.text, script.text) << script.name;
    EXPECT_EQ(s.selected_range, script.selection) << script.name;
    EXPECT_EQ(s.selection_reversed, script.reversed) << script.name;
    EXPECT_EQ(s.undo_stack.size(), script.undo_depth) << script.name;
    EXPECT_EQ(f.bell->rings(), script.beeps) << script.name;
    EXPECT_EQ(f.changes, script.changes) << script.name;
  }
}

TEST(InputEdit, UndoKeepsTheLastHundredAndRedoEmptiesOnlyOnRealChanges) {
  EditFixture f;
  // The move left and back ends the typing run, so each "x" becomes its own undo step while the
  // caret returns to the end. 101 steps against a limit of 100 push out the oldest one.
  for (int i = 0; i < 101; ++i) {
    f.typed("x");
    f.op(move_left);
    f.op(move_right);
  }
  EXPECT_EQ(f.s().undo_stack.size(), 100u);
  for (int i = 0; i < 100; ++i) f.op(undo_edit);
  EXPECT_EQ(*f.s().text, "x");  // the first edit is gone
  EXPECT_EQ(f.s().redo_stack.size(), 100u);

  // An edit that changes nothing keeps the redo stack.
  f.edit([](InputState& s, fw::Context<InputState>&) { s.max_length = 1; });
  // Puts the caret behind the remaining "x", so that the backspace below has something to delete;
  // at offset 0 it would change nothing and the redo stack would stay.
  f.op(move_document_end);
  // The field already holds its one allowed character, so "y" is refused and the redo steps must
  // survive.
  f.typed("y");
  EXPECT_EQ(f.s().redo_stack.size(), 100u);
  f.op(delete_backward);
  EXPECT_TRUE(f.s().redo_stack.empty());
}

TEST(InputEdit, ClearingDropsTheTextAndEveryWayBackToIt) {
  EditFixture f;
  f.typed("secret");
  // Splits the typing into two steps, so that undoing "!" leaves one step to undo and one to redo.
  // The two assertions that follow make sure clearing has something to drop on both sides.
  f.op(move_left);
  f.typed("!");
  f.op(undo_edit);
  ASSERT_FALSE(f.s().undo_stack.empty());
  ASSERT_FALSE(f.s().redo_stack.empty());
  // Takes the entity and the app instead of running inside `edit`. The undo and redo calls
  // afterwards show that neither stack can bring "secret" back.
  clear_input_state(f.state, f.t.app());
  EXPECT_EQ(*f.s().text, "");
  f.op(undo_edit);
  EXPECT_EQ(*f.s().text, "");
  f.op(redo_edit);
  EXPECT_EQ(*f.s().text, "");
}

TEST(InputEdit, SetTextThenShiftLeftSelectsTheLastGrapheme) {
  EditFixture f;
  f.typed("ab");
  // Leaves a reversed selection behind on purpose: setting the text must reset the direction as
  // well as the range, or the later shift-left would start from a stale state.
  f.selected(2, 0);
  ASSERT_TRUE(f.s().selection_reversed);
  const int changes = f.changes;
  f.set_text("ne\xCC\x81");  // n, e and a combining acute
  EXPECT_EQ(f.s().selected_range, (ByteRange{4, 4}));
  EXPECT_EQ(f.changes, changes);
  // "e" and its accent form one cluster of 3 bytes, so the caret goes from 4 to 1 in a single
  // step, not to 2.
  f.op(select_left);
  EXPECT_EQ(f.s().selected_range, (ByteRange{1, 4}));
  EXPECT_EQ(f.s().caret(), 1u);
}

TEST(InputEdit, GraphemeStepsOverClusters) {
  // `stops` lists the byte offsets of the boundaries, both ends included. The two-person sequence
  // has its stop at 11: 4 bytes, 3 for the joiner, and 4 more.
  struct Case {
    std::string text;
    std::vector<std::size_t> stops;
  };
  const Case cases[] = {
      {"e\xCC\x81x", {0, 3, 4}},                                       // combining mark
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9!", {0, 11, 12}},  // ZWJ sequence
      {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", {0, 8}},                    // a flag
      {"\xD7\xA9\xD7\x9C", {0, 2, 4}},                                 // Hebrew (logical order)
      {"a\r\nb", {0, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    // Walking from either end must visit the same stops. Both loops depend on a step making
    // progress until it reaches the text's end or its start.
    std::vector<std::size_t> forward{0};
    for (std::size_t at = 0; at < c.text.size();)
      forward.push_back(at = next_grapheme_boundary(c.text, at));
    EXPECT_EQ(forward, c.stops) << c.text;
    std::vector<std::size_t> backward{c.text.size()};
    for (std::size_t at = c.text.size(); at > 0;)
      backward.insert(backward.begin(), at = previous_grapheme_boundary(c.text, at));
    EXPECT_EQ(backward, c.stops) << c.text;
  }
}

// Every line of the Unicode grapheme break test file, as the system's unicode-data package
// installs it.
TEST(InputEdit, GraphemeStepsAgreeWithUnicodeTestFile) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  if (!in) GTEST_SKIP() << "GraphemeBreakTest.txt is absent (install the unicode-data package)";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    // Cuts the trailing remark; without a "#" `find` returns npos and the line stays whole. Lines
    // that held nothing else are skipped next.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word, text;
    std::vector<std::size_t> stops;
    while (words >> word) {
      if (word == "\xC3\xB7") {  // ÷, a boundary
        // Records how many bytes have been encoded so far. Test lines begin and end with the
        // boundary sign, so the list includes 0 and the full length, just like the walk it is
        // compared with.
        stops.push_back(text.size());
      } else if (word != "\xC3\x97") {  // ×, none
        // Each code point is written in hex and encoded to UTF-8 here, as the boundary functions
        // work on bytes. For example 0308 takes the two-byte branch and becomes CC 88, and 200D
        // takes the three-byte branch and becomes E2 80 8D.
        const auto cp = static_cast<char32_t>(std::stoul(word, nullptr, 16));
        if (cp < 0x80) {
          text += static_cast<char>(cp);
        } else if (cp < 0x800) {
          text += static_cast<char>(0xC0 | (cp >> 6));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          text += static_cast<char>(0xE0 | (cp >> 12));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          text += static_cast<char>(0xF0 | (cp >> 18));
          text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        }
      }
    }
    std::vector<std::size_t> forward{0};
    for (std::size_t at = 0; at < text.size();)
      forward.push_back(at = next_grapheme_boundary(text, at));
    EXPECT_EQ(forward, stops) << line;
    ++checked;
  }
  // Guards against a pass without substance: an empty file, or one the loop fails to parse, would
  // otherwise check nothing and succeed.
  EXPECT_GT(checked, 500);
}

// In a right-to-left layout the keys keep their visual sense: left moves towards the end.
TEST(InputEdit, RightToLeftSwapsTheHorizontalMoves) {
  struct Case {
    const char* what;
    InputOperation op;
    std::size_t anchor, caret;
    ByteRange out;
    bool reversed;
  };
  // With a selection, a plain move just collapses it, while a word move collapses and then goes
  // on. In "ab cd" with 1 to 2 selected, ctrl-left collapses to 2 and goes on to 3, the start of
  // "cd"; with 3 to 4 selected, ctrl-right collapses to 3 and goes back to 0.
  const Case cases[] = {
      {"left steps forward", &move_left, 2, 2, {3, 3}, false},
      {"right steps back", &move_right, 2, 2, {1, 1}, false},
      {"left collapses to the end", &move_left, 1, 3, {3, 3}, false},
      {"right collapses to the start", &move_right, 1, 3, {1, 1}, false},
      {"shift-left selects forward", &select_left, 2, 2, {2, 3}, false},
      {"shift-right selects back", &select_right, 2, 2, {1, 2}, true},
      {"ctrl-left collapses to the end, then the next word", &move_word_left, 1, 2, {3, 3}, false},
      {"ctrl-right collapses to the start, then the word before", &move_word_right, 3, 4, {0, 0},
       false},
      {"ctrl-shift-left selects to the next word", &select_word_left, 0, 0, {0, 3}, false},
      {"ctrl-shift-right selects to the word before", &select_word_right, 5, 5, {3, 5}, true},
  };
  // One fixture serves all cases, since these moves leave the text alone and `selected` resets
  // both ends of the selection each time.
  EditFixture f;
  f.set_text("ab cd");
  f.edit([](InputState& s, fw::Context<InputState>&) { s.rtl = true; });
  for (const auto& c : cases) {
    f.selected(c.anchor, c.caret);
    f.op(c.op);
    EXPECT_EQ(f.s().selected_range, c.out) << c.what;
    EXPECT_EQ(f.s().selection_reversed, c.reversed) << c.what;
  }
}

TEST(InputEdit, WordMovesAndDoubleClicks) {
  EditFixture f;
  f.set_text("foo, bar");
  f.op(move_document_start);
  // Forward, a word move passes one run and the spaces after it: 0 to 3 over "foo", then 3 to 5
  // over the comma and the space. Backward it passes the spaces first, so 5 goes to 3 and then to
  // 0.
  f.op(move_word_right);
  EXPECT_EQ(f.s().caret(), 3u);
  f.op(move_word_right);
  EXPECT_EQ(f.s().caret(), 5u);
  f.op(move_word_left);
  EXPECT_EQ(f.s().caret(), 3u);
  f.op(move_word_left);
  EXPECT_EQ(f.s().caret(), 0u);

  struct Case {
    std::string text;
    std::size_t at;
    ByteRange word;
  };
  // Edge cases of the run: at the text's end the last word is taken, on a line feed the run before
  // it, and with nothing before the line feed the range is empty. An underscore belongs to a word,
  // and "ï" counts as a letter of two bytes.
  const Case cases[] = {
      {"foo, bar", 1, {0, 3}}, {"foo, bar", 3, {3, 4}},      {"foo, bar", 8, {5, 8}},
      {"a  b", 2, {1, 3}},     {"ab\ncd", 2, {0, 2}},        {"\nab", 0, {0, 0}},
      {"x_1 y", 0, {0, 3}},    {"na\xC3\xAFve!", 2, {0, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(word_range_at(c.text, c.at), c.word) << c.text << c.at;
}

TEST(InputEdit, MaskedFieldHidesWordsAndClipboard) {
  EditFixture f;
  f.edit([](InputState& s, fw::Context<InputState>&) { s.masked = true; });
  f.set_text("pass word");
  // The word moves jump over the whole field, space included, since stopping at offset 5 would
  // reveal where a word begins.
  f.op(move_word_left);
  EXPECT_EQ(f.s().caret(), 0u);
  f.op(move_word_right);
  EXPECT_EQ(f.s().caret(), 9u);
  f.op(select_all);
  f.op(copy_selection);
  // Cut has to leave the text in place too: deleting without a copy on the clipboard would lose
  // it.
  f.op(cut_selection);
  EXPECT_TRUE(f.clipboard->writes().empty());
  EXPECT_EQ(*f.s().text, "pass word");

  // Display offsets of a masked field: three bytes a character.
  f.set_text(
      "a\xC3\xB1"
      "b");
  // The text is 4 bytes but 3 characters, so 9 display bytes. Display offset 6 lies after "añ",
  // which is byte 3; offset 8 falls inside the last mask character and rounds down to the same
  // place.
  const auto& s = f.s();
  EXPECT_EQ(display_text_for(s).size(), 9u);
  EXPECT_EQ(text_offset_for(s, 6), 3u);
  EXPECT_EQ(text_offset_for(s, 8), 3u);
  EXPECT_EQ(text_offset_for(s, 9), 4u);
  EXPECT_EQ(display_offset_for(s, 3), 6u);

  // Double click selects everything.
  f.edit([](InputState& st, fw::Context<InputState>& cx) {
    lay_out_fixed(st, 40);
    move_caret_to(st, cx, 0);
  });
  f.edit([&](InputState& st, fw::Context<InputState>& cx) {
    pointer_down(st, f.window, cx, {5, 5}, 2, false);
  });
  EXPECT_EQ(f.s().selected_range, (ByteRange{0, 4}));
}

TEST(InputEdit, ClipboardCopyPasteAndImages) {
  EditFixture f;
  f.set_text("hello world");
  f.selected(6, 11);
  f.op(copy_selection);
  EXPECT_EQ(f.clipboard->text(), "world");
  f.op(move_document_start);
  f.op(paste_clipboard);
  EXPECT_EQ(*f.s().text, "worldhello world");

  int images = 0;
  // The image format is checked inside the callback, which proves nothing if it never runs; the
  // count of 1 below covers that.
  f.edit([&](InputState& s, fw::Context<InputState>&) {
    s.on_paste_image = std::make_shared<const InputPasteImageCallback>(
        [&](const fw::platform::ClipboardImage& image, fw::Window&, fw::App&) {
          ++images;
          EXPECT_EQ(image.format, "png");
        });
  });
  const std::uint8_t png[] = {1, 2, 3};
  f.clipboard->write_png(png);
  // With an image on the clipboard the paste goes to the callback and inserts nothing, not even
  // the "world" copied earlier.
  f.op(paste_clipboard);
  EXPECT_EQ(images, 1);
  EXPECT_EQ(*f.s().text, "worldhello world");
}

TEST(InputEdit, RowsOfAWrappedTextarea) {
  EditFixture f;
  f.edit([](InputState& s, fw::Context<InputState>& cx) {
    s.multi_line = true;
    set_input_text(s, cx, shared_text("abcdefghij\nxyz"));
    // Has to follow `set_input_text`, because the layout is built from the text the state holds at
    // that moment.
    lay_out_fixed(s, 4);  // rows: abcd efgh ij / xyz
    move_caret_to(s, cx, 1);
  });
  f.op(move_end);
  EXPECT_EQ(f.s().caret(), 4u);
  EXPECT_FALSE(f.s().caret_at_row_start);
  f.op(move_down);  // from the first row, at its end (x 40)
  EXPECT_EQ(f.s().caret(), 8u);
  EXPECT_FALSE(f.s().caret_at_row_start);
  // The row "ij" ends at x 20, so the caret stops short at 10, but the wanted x of 40 is
  // remembered. The next move down aims for 40 again and lands at the end of "xyz".
  f.op(move_down);
  EXPECT_EQ(f.s().caret(), 10u);  // the short row's end
  f.op(move_down);
  EXPECT_EQ(f.s().caret(), 14u);  // column kept: x 40 is past "xyz"
  f.op(move_down);
  EXPECT_EQ(f.s().caret(), 14u);
  f.op(move_home);
  EXPECT_EQ(f.s().caret(), 11u);
  // Home has reset the wanted x to 0, so moving up lands at the start of "ij", offset 8, not at
  // its end.
  f.op(move_up);
  EXPECT_EQ(f.s().caret(), 8u);
  f.op(move_document_start);
  f.op(move_right);
  // There is no row above the first, so the caret goes to the start of the text instead of staying
  // at 1.
  f.op(move_up);
  EXPECT_EQ(f.s().caret(), 0u);

  // A triple click selects the logical line without its line feed.
  f.edit([&](InputState& s, fw::Context<InputState>& cx) {
    pointer_down(s, f.window, cx, {15, 25}, 3, false);
  });
  EXPECT_EQ(f.s().selected_range, (ByteRange{0, 10}));

  // Without layouts vertical moves go by logical lines, keeping the column in characters.
  f.edit([](InputState& s, fw::Context<InputState>& cx) {
    // Puts the state back to having no layout. Column 2 of the first line then maps to column 2 of
    // the second, which starts at 11, giving 13.
    s.lines.clear();
    move_caret_to(s, cx, 2);
  });
  f.op(move_down);
  EXPECT_EQ(f.s().caret(), 13u);
}

TEST(InputEdit, SingleLineIgnoresVerticalMovesAndEnter) {
  EditFixture f;
  f.set_text("abc");
  int notes = 0;
  auto sub = f.t.app().observe(f.state, [&](const fw::Entity<InputState>&, fw::App&) { ++notes; });
  f.op(move_up);
  f.op(move_down);
  // Declining is the expected result: the keystroke isn't consumed, so Enter remains available
  // outside the field.
  EXPECT_FALSE(f.op(insert_line_break));
  // Lets pending work finish before the count is read, so that a notification delivered late would
  // also be caught.
  f.t.run_until_parked();
  EXPECT_EQ(notes, 0);
  EXPECT_EQ(*f.s().text, "abc");
}

TEST(InputEdit, PointerSelection) {
  EditFixture f;
  f.set_text("hello world");
  f.edit([](InputState& s, fw::Context<InputState>&) { lay_out_fixed(s, 40); });
  auto down = [&](fw::Point p, int count, bool shift) {
    f.edit([&](InputState& s, fw::Context<InputState>& cx) {
      pointer_down(s, f.window, cx, p, count, shift);
    });
  };
  // With 10 px per character x 21 is nearest to offset 2, which becomes the anchor. Dragging left
  // of the text clamps to 0 and reverses the selection, and the anchor at 2 is still used by the
  // shift-click further down.
  down({21, 5}, 1, false);
  EXPECT_EQ(f.s().selected_range, (ByteRange{2, 2}));
  EXPECT_TRUE(f.s().dragging);
  f.edit([](InputState& s, fw::Context<InputState>& cx) { pointer_move(s, cx, {-30, 5}); });
  EXPECT_EQ(f.s().selected_range, (ByteRange{0, 2}));
  EXPECT_TRUE(f.s().selection_reversed);
  f.edit([](InputState& s, fw::Context<InputState>&) { pointer_up(s); });
  // The button is already up, so this move must not touch the selection.
  f.edit([](InputState& s, fw::Context<InputState>& cx) { pointer_move(s, cx, {90, 5}); });
  EXPECT_EQ(f.s().selected_range, (ByteRange{0, 2}));
  down({71, 5}, 1, true);  // shift-click extends from the anchor
  EXPECT_EQ(f.s().selected_range, (ByteRange{2, 7}));
  // A double click takes the word around offset 7, "world", and starts no drag, so a later pointer
  // move can't shrink the selection.
  down({71, 5}, 2, false);
  EXPECT_EQ(f.s().selected_range, (ByteRange{6, 11}));
  EXPECT_FALSE(f.s().dragging);
  down({71, 5}, 3, false);
  EXPECT_EQ(f.s().selected_range, (ByteRange{0, 11}));

  // Disabled: no selection, no drag.
  f.edit([](InputState& s, fw::Context<InputState>& cx) {
    s.disabled = true;
    move_caret_to(s, cx, 0);
  });
  down({71, 5}, 1, false);
  EXPECT_EQ(f.s().selected_range, (ByteRange{0, 0}));
  EXPECT_FALSE(f.s().dragging);
}

TEST(InputEdit, InputMethodInUtf16) {
  EditFixture f;
  f.set_text(
      "\xF0\x9F\x98\x80"
      "a");  // an astral emoji (2 units), then a
  // Compose "か" then "かな" after the emoji, with the caret inside the preedit.
  f.edit([&](InputState& s, fw::Context<InputState>& cx) {
    // Byte 4 is just behind the emoji. The new selection passed to `replace_and_mark_text` counts
    // UTF-16 units within the inserted text, so {1, 1} lies after the one kana and becomes byte 7.
    move_caret_to(s, cx, 4);
    replace_and_mark_text(s, f.window, cx, std::nullopt, "\xE3\x81\x8B", fw::Utf16Range{1, 1});
  });
  EXPECT_EQ(f.s().marked_range, (ByteRange{4, 7}));
  EXPECT_EQ(marked_utf16_range(f.s()), (fw::Utf16Range{2, 3}));
  EXPECT_EQ(f.s().selected_range, (ByteRange{7, 7}));
  // Without a range the marked text is replaced, so the second composition takes over bytes 4 to 7
  // and doesn't pile up behind the first. Its selection {0, 1} covers the first kana, bytes 4 to 7
  // again.
  f.edit([&](InputState& s, fw::Context<InputState>& cx) {
    replace_and_mark_text(s, f.window, cx, std::nullopt, "\xE3\x81\x8B\xE3\x81\xAA",
                          fw::Utf16Range{0, 1});
  });
  EXPECT_EQ(*f.s().text,
            "\xF0\x9F\x98\x80\xE3\x81\x8B\xE3\x81\xAA"
            "a");
  EXPECT_EQ(f.s().selected_range, (ByteRange{4, 7}));
  // Commit through replace-text with no range: the marked text is replaced.
  f.edit([&](InputState& s, fw::Context<InputState>& cx) {
    replace_text_in_utf16_range(s, f.window, cx, std::nullopt, "\xE4\xBB\xAE\xE5\x90\x8D");
  });
  EXPECT_EQ(*f.s().text,
            "\xF0\x9F\x98\x80\xE4\xBB\xAE\xE5\x90\x8D"
            "a");
  EXPECT_FALSE(f.s().marked_range);
  EXPECT_EQ(selected_utf16_range(f.s()).range, (fw::Utf16Range{4, 4}));
  // Unmark alone keeps the text.
  f.edit([&](InputState& s, fw::Context<InputState>& cx) {
    // Nothing is marked after the commit, so this composition goes in at the caret, before the
    // "a".
    replace_and_mark_text(s, f.window, cx, std::nullopt, "e\xCC\x81", std::nullopt);
    unmark_input_text(s);
  });
  EXPECT_FALSE(f.s().marked_range);
  EXPECT_EQ(*f.s().text,
            "\xF0\x9F\x98\x80\xE4\xBB\xAE\xE5\x90\x8D"
            "e\xCC\x81"
            "a");

  // Text for a range past the end is clamped and reports what it covered.
  std::optional<fw::Utf16Range> adjusted;
  // Unit 1 splits the emoji's surrogate pair and moves back to 0. The end is cut to 7 units: 2 for
  // the emoji, 2 for the committed characters, 2 for "e" with its accent and 1 for "a".
  EXPECT_EQ(text_for_utf16_range(f.s(), {1, 99}, adjusted),
            "\xF0\x9F\x98\x80\xE4\xBB\xAE\xE5\x90\x8D"
            "e\xCC\x81"
            "a");  // inside a pair: its start
  EXPECT_EQ(adjusted, (fw::Utf16Range{0, 7}));

  // Before the first paint there is no character index and no bounds; after it bounds are at
  // least 1 px wide.
  EXPECT_FALSE(character_index_for_point(f.s(), {5, 5}));
  EXPECT_FALSE(bounds_for_utf16_range(f.s(), {0, 0}, {{0, 0}, {100, 20}}));
  f.set_text("abc");
  f.edit([](InputState& s, fw::Context<InputState>&) { lay_out_fixed(s, 40); });
  // The position is relative to the element bounds passed in: 100 plus 10 px for offset 1 gives
  // 110. An empty range would have no width, hence the 1 px minimum. The point lookup below uses
  // the stored bounds instead, which start at 0.
  auto bounds = bounds_for_utf16_range(f.s(), {1, 1}, {{100, 50}, {400, 20}});
  ASSERT_TRUE(bounds);
  EXPECT_EQ(*bounds, (fw::Bounds{{110, 50}, {1, 20}}));
  EXPECT_EQ(character_index_for_point(f.s(), {21, 5}), 2u);
}

TEST(InputEdit, MaskPatterns) {
  // `caret` is a byte offset into `text`, and the one in `out` is an offset into the shaped text.
  struct Case {
    std::string pattern, text;
    std::size_t caret;
    MaskedText out;
  };
  // The caret follows filled slots, not bytes: ten digits before it in the bare number put it at
  // 14 once the four literals are added. Text that already carries its literals comes out
  // unchanged, so shaping twice does no harm. In "ab12x" the "x" finds no slot left and is
  // dropped.
  const Case cases[] = {
      {"(###) ###-####", "5551234567", 10, {"(555) 123-4567", 14}},
      {"(###) ###-####", "(555) 1", 7, {"(555) 1", 7}},
      {"@@-##", "ab12x", 5, {"ab-12", 5}},
      {"**",
       "\xC3\xA9"
       "7",
       3,
       {"\xC3\xA9"
        "7",
        3}},
      {"##", "1", 0, {"1", 0}},
      // A literal of several bytes is one character: a text character that merely starts with
      // the same bytes is not taken for it, and fills the next slot.
      {"#\xE2\x82\xAC*",
       "1\xE2\x82\x82", 4,
       {"1\xE2\x82\xAC\xE2\x82\x82", 7}},
      {"#\xE2\x82\xAC#", "1\xE2\x82\xAC" "2", 5, {"1\xE2\x82\xAC" "2", 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_input_mask(c.pattern, c.text, c.caret), c.out) << c.pattern << " " << c.text;
  }
}

}  // namespace
}  // namespace vorl::components

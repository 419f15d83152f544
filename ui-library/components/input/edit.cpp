/*
 * Implements editing for a text input: caret and selection movement, insertion and deletion, undo,
 * the clipboard, the pointer and the platform's UTF-16 text input calls. Handlers work out a byte
 * offset or range and hand it to a few primitives: move_caret_to and select_to for the selection,
 * replace_input_text for edits, restore_snapshot for undo and redo. InputState keeps offsets as
 * bytes into valid UTF-8, and the layout queries convert them to display offsets and back. The
 * primitives reset the remembered column, the row side of the caret and the undo grouping, so a
 * caller that wants other values sets them after the call.
 */
#include "ui-library/components/input/edit.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text/utf8.h"
#include "base/text/white_space.h"
#include "framework/platform/bell.h"
#include "framework/window/window.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

// Continuation bytes have the form 10xxxxxx. In "é", stored as C3 A9, the second byte matches and
// the first does not.
bool input_is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back by one code point, not one grapheme. From offset 2 in "é" it passes the continuation
// byte at 1 and returns 0. `at` must not exceed the text's length.
std::size_t input_previous_char_start(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && input_is_continuation(text[at])) --at;
  return at;
}

// Callers make sure that a character starts at `at` before asking.
char32_t input_char_at(std::string_view text, std::size_t at) {
  return fw::decode_utf8(text, at).code_point;
}

// One character break iterator for the UI thread, pointed at each text as it is asked about.
class InputGraphemeBreaks {
 public:
  InputGraphemeBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    iterator_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // A null iterator makes step return nothing, and the boundary functions then fall back to
    // single code points.
    if (U_FAILURE(status)) iterator_ = nullptr;
  }
  ~InputGraphemeBreaks() {
    if (iterator_) ubrk_close(iterator_);
    // A UText that was only initialised may be closed too, so this holds even when step never ran.
    utext_close(&text_);
  }
  // A copy would close the same ICU iterator a second time.
  InputGraphemeBreaks(const InputGraphemeBreaks&) = delete;
  InputGraphemeBreaks& operator=(const InputGraphemeBreaks&) = delete;

  // The boundary before or after `offset`; none when ICU could not take the text.
  std::optional<std::size_t> step(std::string_view text, std::size_t offset, bool forward) {
    if (!iterator_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the caller's bytes in place, so each call points the iterator at its own text and
    // no result depends on an earlier one. Native indexes of a UTF-8 UText are byte offsets, which
    // lets offsets go in and out unconverted.
    utext_openUTF8(&text_, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    ubrk_setUText(iterator_, &text_, &status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto at = static_cast<int32_t>(offset);
    const int32_t b = forward ? ubrk_following(iterator_, at) : ubrk_preceding(iterator_, at);
    // ICU found no boundary on that side, so the end of the text in that direction stands in for
    // it.
    if (b == UBRK_DONE) return forward ? text.size() : 0;
    return static_cast<std::size_t>(b);
  }

 private:
  UBreakIterator* iterator_ = nullptr;
  UText text_ = UTEXT_INITIALIZER;
};

InputGraphemeBreaks& input_grapheme_breaks() {
  // An ICU iterator keeps a current text and position, so each thread gets its own, made on first
  // use.
  thread_local InputGraphemeBreaks breaks;
  return breaks;
}

bool input_is_alphabetic(char32_t ch) {
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC);
}

// Besides decimal digits this takes letter numbers such as the Roman numeral Ⅷ and other numbers
// such as ½.
bool input_is_numeric(char32_t ch) {
  const auto type = u_charType(static_cast<UChar32>(ch));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// '#' takes ASCII digits only, while '*' also takes digits and letters of other scripts, and '@'
// takes letters. The ASCII tests come first and spare the ICU lookup for common input.
bool input_mask_slot_fits(char slot, char32_t ch) {
  const bool ascii_digit = ch >= '0' && ch <= '9';
  const bool ascii_letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  switch (slot) {
    case '#':
      return ascii_digit;
    case '*':
      return ascii_digit || ascii_letter || input_is_alphabetic(ch) || input_is_numeric(ch);
    case '@':
      return ascii_letter || input_is_alphabetic(ch);
    default:
      return false;
  }
}

// Must list the same characters as the cases of input_mask_slot_fits. A slot known only here would
// fit nothing and swallow the rest of the text.
bool input_is_mask_slot(char c) { return c == '#' || c == '*' || c == '@'; }

// Byte length of the first `count` characters, or of the whole text if it has fewer. For "aéb" and
// 2 it is 1 + 2 = 3, so cutting there does not split a character.
std::size_t input_take_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  while (count > 0 && at < text.size()) {
    at += fw::decode_utf8(text, at).length;
    --count;
  }
  return std::min(at, text.size());
}

// The line holding display offset `d` (the first one whose range contains it).
const InputLine* input_line_for_display(const InputState& s, std::size_t d,
                                              std::size_t* index) {
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const auto& line = s.lines[i];
    // Both ends count, so an empty line, whose start equals its end, can still be found.
    if (line.start <= d && d <= line.end) {
      if (index) *index = i;
      return &line;
    }
  }
  return nullptr;
}

// The visual row of a caret at `local` bytes into the line: a wrap boundary equal to the caret
// counts when the caret shows after the wrap.
std::size_t input_row_of(const InputLine& line, std::size_t local, bool caret_at_row_start) {
  std::size_t row = 0;
  for (std::size_t b : line.shaped.wrap_boundaries()) {
    // With wrap boundaries at 5 and 10, a caret at 10 is on row 2 when it shows after the wrap and
    // on row 1 when it shows before it.
    if (b < local || (b == local && caret_at_row_start)) ++row;
  }
  return row;
}

// The end is clamped first and the start against the result, so the range comes out ordered: {8,
// 12} in 5 bytes becomes {5, 5}.
ByteRange clamp_input_range(ByteRange r, std::size_t len) {
  r.end = std::min(r.end, len);
  r.start = std::min(r.start, r.end);
  return r;
}

// UTF-16 units of valid UTF-8: one per character, two for a character beyond the BMP (a
// four-byte sequence). A byte loop, so that queries on a long text stay fast.
std::size_t input_utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    units += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
  }
  return units;
}

// The byte offset of UTF-16 offset `ix16` (inside a surrogate pair: its start; past the end:
// the text's length) with the UTF-16 offset it stands for, walking only as far as it needs.
struct InputUtf16Stop {
  std::size_t byte = 0;
  std::size_t units = 0;
};
// In "a😀b", offset 2 falls inside the pair: after "a" one unit is used, two more would pass 2, and
// the walk stops at byte 1, unit 1. Offset 3 gives byte 5, unit 3.
InputUtf16Stop input_byte_for_utf16(std::string_view text, std::size_t ix16) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t width = b >= 0xF0 ? 2 : 1;
    if (units + width > ix16) break;
    units += width;
    // The lead byte alone gives the length, so `text` must be valid UTF-8 and begin at a
    // character.
    at += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  }
  return {std::min(at, text.size()), units};
}

// The byte range of a UTF-16 range, and the UTF-16 range it covers.
std::pair<ByteRange, fw::Utf16Range> bytes_and_units_for_utf16(std::string_view text,
                                                               fw::Utf16Range r) {
  const InputUtf16Stop start = input_byte_for_utf16(text, r.start);
  InputUtf16Stop end = start;
  // An empty or reversed range collapses to its start. Otherwise the walk to the end goes on from
  // the start, so the text before it is not read twice.
  if (r.end > r.start) {
    const InputUtf16Stop rest = input_byte_for_utf16(text.substr(start.byte), r.end - r.start);
    end = {start.byte + rest.byte, start.units + rest.units};
  }
  return {{start.byte, end.byte}, {start.units, end.units}};
}

ByteRange bytes_for_utf16(std::string_view text, fw::Utf16Range r) {
  return bytes_and_units_for_utf16(text, r).first;
}

// r.start must lie within the text, because substr throws beyond it; callers clamp the range
// first.
fw::Utf16Range utf16_for_bytes(std::string_view text, ByteRange r) {
  const std::size_t start = input_utf16_units(text.substr(0, r.start));
  const std::size_t end =
      start + input_utf16_units(text.substr(r.start, r.end > r.start ? r.end - r.start : 0));
  return {start, end};
}

// Text under composition takes precedence over the selection, so the next input replaces the
// marked text instead of adding to it.
ByteRange input_edit_target(const InputState& s) {
  return s.marked_range ? *s.marked_range : s.selected_range;
}

// Both edits and undo report through here once the new text and selection are in place, so the
// callback sees a finished state.
void input_notify_change(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (auto callback = s.on_change) (*callback)(s.text, window, cx.app());
}

// Deletes `range`, or beeps when there is nothing to delete; read-only and disabled fields
// neither delete nor beep.
bool input_delete_range(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                        ByteRange range) {
  if (!s.editable()) return true;
  if (range.empty()) {
    fw::beep(cx.app());
    return true;
  }
  // The Delete kind lets a run of deletions share one undo step.
  replace_input_text(s, window, cx, range, {}, EditKind::Delete);
  return true;
}

// In a multi-line field this goes to the start of the visual row, and to the start of the logical
// line when no laid-out line holds the caret.
std::size_t input_home_target(const InputState& s) {
  if (!s.multi_line) return 0;
  if (auto edge = visual_row_edge(s, RowEdge::Start)) return *edge;
  return logical_line_bounds(*s.text, s.caret()).start;
}

std::size_t input_end_target(const InputState& s) {
  if (!s.multi_line) return s.text->size();
  if (auto edge = visual_row_edge(s, RowEdge::End)) return *edge;
  return logical_line_bounds(*s.text, s.caret()).end;
}

}  // namespace

// ---- Text ----

std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // A grapheme may be several code points, such as a letter with a combining accent. The code
  // point step below is used only when ICU gives no answer.
  if (auto b = input_grapheme_breaks().step(text, offset, false)) return *b;
  return input_previous_char_start(text, offset);
}

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  // The min keeps the result inside the text whatever the iterator returns.
  if (auto b = input_grapheme_breaks().step(text, offset, true)) return std::min(*b, text.size());
  return std::min(text.size(), offset + fw::decode_utf8(text, offset).length);
}

// Counts code points by skipping continuation bytes, so "é" stored as one code point is 1 and as a
// letter plus accent is 2. The length limit and the column in move_vertically both use this count.
std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += input_is_continuation(c) ? 0 : 1;
  return n;
}

InputCharClass input_char_class(char32_t ch) {
  if (velpra::text::is_white_space(ch)) return InputCharClass::Whitespace;
  // The underscore counts as a word character, so snake_case is a single word for movement and
  // double clicks.
  if (ch == '_' || input_is_alphabetic(ch) || input_is_numeric(ch)) return InputCharClass::Word;
  return InputCharClass::Punctuation;
}

// In a multi-line field "a\r\nb" becomes "a\nb" and a lone '\r' becomes '\n'. Normalising a second
// time changes nothing, which lets paste_clipboard do it before replace_input_text does it again.
std::string normalize_input_newlines(std::string_view text, bool multi_line) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (multi_line) {
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        out += ' ';
      }
    } else if (c == '\n') {
      out += multi_line ? '\n' : ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Lays `text` into the pattern in two passes: count the slots filled before the caret, then build
// the output and put the caret behind that many slots. With "(###) ###" and "1234", caret 4, the
// result is "(123) 4" with the caret at 7.
MaskedText apply_input_mask(std::string_view pattern, std::string_view text, std::size_t caret) {
  caret = std::min(caret, text.size());
  // Filled slots before the caret.
  std::size_t filled_before_caret = 0;
  {
    std::size_t p = 0;
    auto next_slot = [&] {
      while (p < pattern.size() && !input_is_mask_slot(pattern[p])) ++p;
    };
    // Literals at the front of the pattern are not slots, so counting starts at the first real
    // one.
    next_slot();
    for (std::size_t at = 0; at < caret && p < pattern.size();) {
      auto step = fw::decode_utf8(text, at);
      if (input_mask_slot_fits(pattern[p], step.code_point)) {
        ++filled_before_caret;
        ++p;
        next_slot();
      }
      at += step.length;
    }
  }
  MaskedText out;
  std::size_t at = 0;
  std::size_t slots = 0;
  // With no slot filled before it, the caret stays at 0, ahead of leading literals.
  std::optional<std::size_t> caret_at =
      filled_before_caret == 0 ? std::optional<std::size_t>(0) : std::nullopt;
  for (std::size_t p = 0; p < pattern.size();) {
    const char pc = pattern[p];
    // Literals are written only while input remains: "123" in "(###) ###" gives "(123" without the
    // closing bracket. Adding it early would put it back each time the user deleted it.
    if (at >= text.size()) break;
    if (input_is_mask_slot(pc)) {
      ++p;
      bool placed = false;
      // Characters that do not fit are dropped until one does.
      while (at < text.size()) {
        auto step = fw::decode_utf8(text, at);
        std::string_view ch = text.substr(at, step.length);
        at += step.length;
        if (input_mask_slot_fits(pc, step.code_point)) {
          out.text += ch;
          placed = true;
          break;
        }
      }
      // The input ran out before this slot was filled, so the output ends here.
      if (!placed) break;
      // The caret goes right behind the character that filled the last counted slot, before any
      // literal that follows.
      if (++slots == filled_before_caret) caret_at = out.text.size();
    } else {
      // A literal is one character of the pattern, which may take several bytes.
      const std::string_view literal = pattern.substr(p, fw::decode_utf8(pattern, p).length);
      p += literal.size();
      out.text += literal;
      // A literal already present in the input is consumed, so text that was masked before, such
      // as "(123) 4", passes through unchanged.
      if (text.compare(at, literal.size(), literal) == 0) at += literal.size();
    }
  }
  out.caret = std::min(caret_at.value_or(out.text.size()), out.text.size());
  return out;
}

std::size_t word_boundary_from_caret(const InputState& s, WordDirection direction) {
  const std::string_view text = *s.text;
  // Stops at word ends would give away the structure of hidden text, so a masked field counts as
  // one word.
  if (s.masked_single_line()) return direction == WordDirection::Forward ? text.size() : 0;
  std::size_t at = std::min(s.caret(), text.size());
  if (direction == WordDirection::Forward) {
    if (at >= text.size()) return at;
    const auto first = input_char_class(input_char_at(text, at));
    auto skip_forward = [&](InputCharClass cls) {
      while (at < text.size()) {
        auto step = fw::decode_utf8(text, at);
        if (input_char_class(step.code_point) != cls) break;
        at += step.length;
      }
    };
    skip_forward(first);
    // Going forward, the run under the caret and the spaces behind it are passed together: in "foo
    // bar", 0 goes to 5. Starting on a space passes only the spaces.
    if (first != InputCharClass::Whitespace) skip_forward(InputCharClass::Whitespace);
    return at;
  }
  auto class_before = [&] {
    return input_char_class(input_char_at(text, input_previous_char_start(text, at)));
  };
  // Going backward, spaces come first and then one run of a single class: in "foo  bar", 8 goes to
  // 5 and 5 goes to 0.
  while (at > 0 && class_before() == InputCharClass::Whitespace)
    at = input_previous_char_start(text, at);
  if (at == 0) return 0;
  const auto cls = class_before();
  while (at > 0 && class_before() == cls) at = input_previous_char_start(text, at);
  return at;
}

ByteRange word_range_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t ref = offset;
  // At the end of the text or of a line, the character before the offset decides, so a double
  // click past the last word still selects it.
  if (offset >= text.size() || text[offset] == '\n') {
    if (offset == 0) return {0, 0};
    ref = input_previous_char_start(text, offset);
  }
  const char32_t ch = input_char_at(text, ref);
  // On an empty line the character before is a newline as well, and the result is an empty range
  // at the offset: {2, 2} for offset 2 in "a\n\nb".
  if (ch == '\n') return {offset, offset};
  const auto cls = input_char_class(ch);
  auto same = [&](std::size_t at) {
    const char32_t c = input_char_at(text, at);
    // A newline is white space too, so without this test a run of spaces would reach into the next
    // line.
    return c != '\n' && input_char_class(c) == cls;
  };
  std::size_t start = ref;
  while (start > 0) {
    const std::size_t prev = input_previous_char_start(text, start);
    if (!same(prev)) break;
    start = prev;
  }
  std::size_t end = ref;
  while (end < text.size() && same(end)) end += fw::decode_utf8(text, end).length;
  return {start, end};
}

// The range leaves out the newline itself, and an offset on a newline belongs to the line it ends.
// In "ab\ncd", offset 2 gives {0, 2} and offset 3 gives {3, 5}.
ByteRange logical_line_bounds(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t after = text.find('\n', offset);
  return {start, after == std::string_view::npos ? text.size() : after};
}

// ---- Layout queries ----

std::optional<std::size_t> visual_row_edge(const InputState& s, RowEdge edge) {
  if (s.lines.empty()) return std::nullopt;
  // Lines are laid out in display offsets, so the caret is converted on the way in and the answer
  // on the way out.
  const std::size_t d = display_offset_for(s, s.caret());
  const InputLine* line = input_line_for_display(s, d, nullptr);
  if (!line) return std::nullopt;
  const std::size_t local = d - line->start;
  const std::size_t row = input_row_of(*line, local, s.caret_at_row_start);
  const auto boundaries = line->shaped.wrap_boundaries();
  const std::size_t len = line->end - line->start;
  std::size_t at = 0;
  if (edge == RowEdge::Start) {
    // With boundaries 5 and 10 in a line of 12, row 1 runs from 5 to 10 and the last row, 2, ends
    // at 12.
    at = row == 0 ? 0 : boundaries[row - 1];
  } else {
    at = row < boundaries.size() ? boundaries[row] : len;
  }
  return text_offset_for(s, line->start + std::min(at, len));
}

fw::WrappedLine::Hit offset_for_point(const InputState& s, fw::Point point) {
  // With no text or no layout yet, the only sensible answer is the start. Points above the text
  // also give 0, and points below the last line give the end.
  if (s.text->empty() || !s.last_bounds) return {0, true};
  const fw::Bounds& area = *s.last_bounds;
  const float y = point.y - area.origin.y;
  if (y < 0) return {0, true};
  const float lh = s.line_height;
  for (const auto& line : s.lines) {
    const std::size_t rows = std::max<std::size_t>(1, line.row_count());
    const float top = line.y;
    const float bottom = top + lh * static_cast<float>(rows);
    // The bottom edge is excluded, so a point on the border of two lines belongs to the lower one.
    if (y < top || y >= bottom) continue;
    const auto row =
        std::min(rows - 1, static_cast<std::size_t>(std::max(0.0f, std::floor((y - top) / lh))));
    const float x = point.x - area.origin.x - line.x - line.row_offset(row);
    // Asking at the middle of the row keeps rounding at its edges from picking a neighbouring row.
    auto hit =
        line.shaped.closest_index_for_position({x, lh * (static_cast<float>(row) + 0.5f)}, lh);
    const std::size_t local = std::min(hit.index, line.end - line.start);
    return {text_offset_for(s, line.start + local), hit.caret_after_wrap};
  }
  return {s.text->size(), true};
}

std::optional<fw::Point> point_for_offset(const InputState& s, std::size_t offset,
                                          bool caret_at_row_start) {
  // The result is relative to the text area, without its origin; bounds_for_utf16_range adds the
  // element's origin itself. Nothing is returned when no laid-out line holds the offset.
  const std::size_t d = display_offset_for(s, offset);
  const InputLine* line = input_line_for_display(s, d, nullptr);
  if (!line) return std::nullopt;
  const float lh = s.line_height;
  const fw::Point p = line->shaped.position_for_index(d - line->start, caret_at_row_start, lh);
  // The row has to be recovered from the y position, as each row has its own horizontal offset.
  const auto row = static_cast<std::size_t>(std::max(0.0f, std::floor(p.y / lh)));
  return fw::Point{line->x + line->row_offset(row) + p.x, line->y + p.y};
}

// ---- Primitives ----

bool replace_input_text(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                        ByteRange range, std::string_view text, EditKind kind) {
  // The order of the steps matters: repair the UTF-8, normalise newlines, filter, cut to the
  // length limit, splice, then mask the whole result. Returns true only when the text changed.
  if (!s.editable()) return false;
  const std::string& current = *s.text;
  range = clamp_input_range(range, current.size());
  // Must be worked out before the kind and the selection are overwritten below. Typing three
  // letters in a row makes one undo step; a caret move sets the kind to Other and so starts a new
  // one, and so does replacing a selection.
  const bool joins =
      kind != EditKind::Other && kind == s.last_edit_kind && s.selected_range.empty();
  s.remembered_column.reset();
  s.caret_at_row_start = true;

  // The state holds valid UTF-8 only: its offsets and UTF-16 counts rely on it.
  std::string repaired;
  if (!velpra::text::is_valid_utf8(text)) {
    // `text` becomes a view of this string, which therefore has to live until the end of the
    // function.
    repaired = velpra::text::to_valid_utf8(text);
    text = repaired;
  }
  std::string inserted = normalize_input_newlines(text, s.multi_line);
  // The filter sees whole code points after newlines were normalised, so a filter in a single-line
  // field meets a space, not '\n'.
  if (s.char_filter && *s.char_filter) {
    std::string kept;
    kept.reserve(inserted.size());
    for (std::size_t at = 0; at < inserted.size();) {
      auto step = fw::decode_utf8(inserted, at);
      if ((*s.char_filter)(step.code_point)) kept.append(inserted, at, step.length);
      at += step.length;
    }
    inserted = std::move(kept);
  }
  if (s.max_length) {
    const std::size_t total = count_chars(current);
    const std::size_t replaced =
        count_chars(std::string_view(current).substr(range.start, range.end - range.start));
    const std::size_t others = total - replaced;
    // With a limit of 5 and 4 characters of which 1 is replaced, 3 remain and there is room for 2.
    // A text that is already over the limit leaves room for 0 instead of wrapping below zero.
    const std::size_t room = *s.max_length > others ? *s.max_length - others : 0;
    inserted.resize(input_take_chars(inserted, room));
  }

  std::string candidate;
  candidate.reserve(current.size() - (range.end - range.start) + inserted.size());
  candidate.append(current, 0, range.start);
  candidate += inserted;
  candidate.append(current, range.end, std::string::npos);
  std::size_t caret = range.start + inserted.size();
  // The mask works on the complete text because an edit in the middle shifts the characters behind
  // it into other slots.
  if (s.mask_pattern && *s.mask_pattern) {
    auto masked = apply_input_mask(**s.mask_pattern, candidate, caret);
    candidate = std::move(masked.text);
    caret = masked.caret;
  }

  // The filter, limit or mask may have undone the edit. The selection still collapses and the
  // composition ends, but there is no undo step and no change callback, and the redo stack stays.
  if (candidate == current) {
    const std::size_t at = std::min(caret, current.size());
    s.selected_range = {at, at};
    s.selection_reversed = false;
    s.marked_range.reset();
    cx.notify();
    return false;
  }
  if (!joins) {
    // A full stack gives up its oldest step to make room.
    if (s.undo_stack.size() >= kInputUndoLimit) s.undo_stack.erase(s.undo_stack.begin());
    // Keeping the old text handle is enough for a snapshot, as an edit installs a new string below
    // and does not write into the old one.
    s.undo_stack.push_back({s.text, s.selected_range, s.selection_reversed});
  }
  // After a new edit the undone steps no longer follow from the current text.
  s.redo_stack.clear();
  s.last_edit_kind = kind;
  s.text = shared_text(std::move(candidate));
  s.selected_range = {caret, caret};
  s.selection_reversed = false;
  s.marked_range.reset();
  cx.notify();
  // Comes last, when text, selection and undo stacks agree, since the callback gets the window and
  // app and may act on them.
  input_notify_change(s, window, cx);
  return true;
}

// Collapses the selection at `offset`, clamped to the text, and ends the current undo group.
void move_caret_to(InputState& s, fw::Context<InputState>& cx, std::size_t offset) {
  offset = std::min(offset, s.text->size());
  s.selected_range = {offset, offset};
  s.selection_reversed = false;
  s.caret_at_row_start = true;
  s.remembered_column.reset();
  s.last_edit_kind = EditKind::Other;
  cx.notify();
}

// Moves the caret end of the selection and leaves the anchor where it is. With the anchor at 5 and
// the caret at 8, going to 2 first gives {5, 2}, which is swapped to {2, 5} and marked as
// reversed, so the caret is now the start.
void select_to(InputState& s, fw::Context<InputState>& cx, std::size_t offset) {
  offset = std::min(offset, s.text->size());
  s.remembered_column.reset();
  s.last_edit_kind = EditKind::Other;
  s.caret_at_row_start = true;
  if (s.selection_reversed) {
    s.selected_range.start = offset;
  } else {
    s.selected_range.end = offset;
  }
  if (s.selected_range.end < s.selected_range.start) {
    std::swap(s.selected_range.start, s.selected_range.end);
    s.selection_reversed = !s.selection_reversed;
  }
  cx.notify();
}

// Moves through the laid-out rows when it can and by logical lines otherwise. Only the sign of
// `rows` counts: each call moves one row.
void move_vertically(InputState& s, fw::Context<InputState>& cx, int rows, bool extend) {
  if (!s.multi_line || rows == 0) return;
  const std::string_view text = *s.text;
  const std::size_t caret = s.caret();
  std::optional<std::size_t> target;
  bool after_wrap = true;
  std::optional<std::pair<std::size_t, float>> remembered;

  const std::size_t d = display_offset_for(s, caret);
  std::size_t li = 0;
  const InputLine* line = input_line_for_display(s, d, &li);
  if (line) {
    const float lh = s.line_height;
    const std::size_t local = d - line->start;
    const std::size_t row = input_row_of(*line, local, s.caret_at_row_start);
    float goal = 0;
    // The remembered x holds only while the caret is still where the last vertical move left it.
    // It lets the caret return to its old column after crossing a short row.
    if (s.remembered_column && s.remembered_column->first == caret) {
      goal = s.remembered_column->second;
    } else {
      const fw::Point p = line->shaped.position_for_index(local, s.caret_at_row_start, lh);
      goal = p.x + line->x + line->row_offset(row);
    }
    const std::size_t line_rows = std::max<std::size_t>(1, line->row_count());
    std::optional<std::pair<std::size_t, std::size_t>> to;  // (line, row)
    if (rows < 0) {
      if (row > 0) {
        to = {li, row - 1};
      } else if (li > 0) {
        // Going up into another line enters its last visual row; going down enters row 0.
        to = {li - 1, std::max<std::size_t>(1, s.lines[li - 1].row_count()) - 1};
      } else {
        // Past the first row the caret goes to the start of the text, and past the last row to its
        // end. Neither case remembers a column.
        target = 0;
      }
    } else {
      if (row + 1 < line_rows) {
        to = {li, row + 1};
      } else if (li + 1 < s.lines.size()) {
        to = {li + 1, 0};
      } else {
        target = text.size();
      }
    }
    if (to) {
      const auto& tl = s.lines[to->first];
      // The goal is measured from the text area, so the target row's own offsets come off before
      // the lookup.
      const float x = goal - tl.x - tl.row_offset(to->second);
      auto hit = tl.shaped.closest_index_for_position(
          {x, lh * (static_cast<float>(to->second) + 0.5f)}, lh);
      target = text_offset_for(s, tl.start + std::min(hit.index, tl.end - tl.start));
      after_wrap = hit.caret_after_wrap;
      // The goal is stored, not the x that was reached, or a short row would pull the column
      // inwards for good.
      remembered = std::pair(*target, goal);
    }
  }
  if (!target) {
    // Logical lines, keeping the column in characters.
    const ByteRange here = logical_line_bounds(text, caret);
    const std::size_t column = count_chars(text.substr(here.start, caret - here.start));
    auto at_column = [&](ByteRange other) {
      // A shorter line gives its end: from column 3 of "abcd", moving down to "ef" takes 2
      // characters.
      const std::size_t take =
          input_take_chars(text.substr(other.start, other.end - other.start), column);
      return other.start + take;
    };
    if (rows < 0) {
      // here.start - 1 is the newline that ends the line above, which logical_line_bounds counts
      // to that line.
      target = here.start == 0 ? 0 : at_column(logical_line_bounds(text, here.start - 1));
    } else {
      target = here.end >= text.size() ? text.size()
                                       : at_column(logical_line_bounds(text, here.end + 1));
    }
  }
  if (extend) {
    select_to(s, cx, *target);
  } else {
    move_caret_to(s, cx, *target);
  }
  // Both helpers above reset these two fields, so they are set last.
  s.caret_at_row_start = after_wrap;
  s.remembered_column = remembered;
}

// ---- Action handlers ----

bool move_left(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  const bool rtl = s.rtl;
  // A selection collapses to its left edge without a further step. In right-to-left text the left
  // edge is the logical end and moving left means going forward.
  if (!s.selected_range.empty()) {
    move_caret_to(s, cx, rtl ? s.selected_range.end : s.selected_range.start);
  } else {
    move_caret_to(s, cx,
                  rtl ? next_grapheme_boundary(*s.text, s.caret())
                      : previous_grapheme_boundary(*s.text, s.caret()));
  }
  return true;
}

bool move_right(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  const bool rtl = s.rtl;
  if (!s.selected_range.empty()) {
    move_caret_to(s, cx, rtl ? s.selected_range.start : s.selected_range.end);
  } else {
    move_caret_to(s, cx,
                  rtl ? previous_grapheme_boundary(*s.text, s.caret())
                      : next_grapheme_boundary(*s.text, s.caret()));
  }
  return true;
}

bool select_left(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  // Unlike move_left, this steps from the caret even when a selection exists, so the selection
  // grows or shrinks by one grapheme.
  select_to(s, cx,
            s.rtl ? next_grapheme_boundary(*s.text, s.caret())
                            : previous_grapheme_boundary(*s.text, s.caret()));
  return true;
}

bool select_right(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx,
            s.rtl ? previous_grapheme_boundary(*s.text, s.caret())
                            : next_grapheme_boundary(*s.text, s.caret()));
  return true;
}

bool move_up(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_vertically(s, cx, -1, false);
  return true;
}
bool move_down(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_vertically(s, cx, 1, false);
  return true;
}
bool select_up(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_vertically(s, cx, -1, true);
  return true;
}
bool select_down(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_vertically(s, cx, 1, true);
  return true;
}

bool move_home(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_caret_to(s, cx, input_home_target(s));
  return true;
}

bool move_end(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_caret_to(s, cx, input_end_target(s));
  // At a wrap, the end of one row and the start of the next are the same offset. This keeps the
  // caret on the row it was on, and has to follow move_caret_to, which sets the flag to true.
  if (s.multi_line) s.caret_at_row_start = false;
  return true;
}

bool select_home(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx, input_home_target(s));
  return true;
}

bool select_end(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx, input_end_target(s));
  // select_to sets the flag too, so the row end is chosen after it.
  if (s.multi_line) s.caret_at_row_start = false;
  return true;
}

bool move_word_left(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  const bool rtl = s.rtl;
  // word_boundary_from_caret starts at the caret, so the selection first collapses to its left
  // edge and the word step goes on from there.
  if (!s.selected_range.empty()) {
    move_caret_to(s, cx, rtl ? s.selected_range.end : s.selected_range.start);
  }
  move_caret_to(
      s, cx, word_boundary_from_caret(s, rtl ? WordDirection::Forward : WordDirection::Backward));
  return true;
}

bool move_word_right(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  const bool rtl = s.rtl;
  if (!s.selected_range.empty()) {
    move_caret_to(s, cx, rtl ? s.selected_range.start : s.selected_range.end);
  }
  move_caret_to(
      s, cx, word_boundary_from_caret(s, rtl ? WordDirection::Backward : WordDirection::Forward));
  return true;
}

bool select_word_left(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx,
            word_boundary_from_caret(
                s, s.rtl ? WordDirection::Forward : WordDirection::Backward));
  return true;
}

bool select_word_right(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx,
            word_boundary_from_caret(
                s, s.rtl ? WordDirection::Backward : WordDirection::Forward));
  return true;
}

bool delete_word_left(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.selected_range.empty()) return input_delete_range(s, window, cx, s.selected_range);
  const std::size_t caret = s.caret();
  // Deletion follows the logical order of the text and does not look at rtl, unlike the word
  // movements. At the start of the text the range is empty, which beeps.
  return input_delete_range(s, window, cx,
                            {word_boundary_from_caret(s, WordDirection::Backward), caret});
}

bool delete_word_right(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.selected_range.empty()) return input_delete_range(s, window, cx, s.selected_range);
  const std::size_t caret = s.caret();
  return input_delete_range(s, window, cx,
                            {caret, word_boundary_from_caret(s, WordDirection::Forward)});
}

bool delete_backward(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.selected_range.empty()) return input_delete_range(s, window, cx, s.selected_range);
  const std::size_t caret = s.caret();
  // Removes a whole grapheme, so a letter and its combining accent go together.
  return input_delete_range(s, window, cx, {previous_grapheme_boundary(*s.text, caret), caret});
}

bool delete_forward(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.selected_range.empty()) return input_delete_range(s, window, cx, s.selected_range);
  const std::size_t caret = s.caret();
  return input_delete_range(s, window, cx, {caret, next_grapheme_boundary(*s.text, caret)});
}

bool move_document_start(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_caret_to(s, cx, 0);
  return true;
}
bool move_document_end(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  move_caret_to(s, cx, s.text->size());
  return true;
}
bool select_document_start(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx, 0);
  return true;
}
bool select_document_end(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  select_to(s, cx, s.text->size());
  return true;
}
bool select_all(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  // Puts the anchor at 0 and then the caret at the end, so that a following select_to moves the
  // end.
  move_caret_to(s, cx, 0);
  select_to(s, cx, s.text->size());
  return true;
}

bool insert_line_break(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  // The one action handler here that can return false; the others return true even when they do
  // nothing.
  if (!s.multi_line || !s.editable()) return false;
  replace_input_text(s, window, cx, input_edit_target(s), "\n", EditKind::Insert);
  return true;
}

bool copy_selection(InputState& s, fw::Window&, fw::Context<InputState>& cx) {
  // The text of a masked field is not put on the clipboard.
  if (s.selected_range.empty() || s.masked_single_line()) return true;
  if (auto* clipboard = use::installed_clipboard(cx.app())) {
    const ByteRange r = clamp_input_range(s.selected_range, s.text->size());
    clipboard->write_text(std::string_view(*s.text).substr(r.start, r.end - r.start));
  }
  return true;
}

bool cut_selection(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  // The masked case has to be tested here as well: copy_selection would skip the copy, and the
  // text would then be deleted without one.
  if (!s.editable() || s.selected_range.empty() || s.masked_single_line()) return true;
  copy_selection(s, window, cx);
  // The kind Other makes a cut an undo step of its own.
  replace_input_text(s, window, cx, s.selected_range, {}, EditKind::Other);
  return true;
}

bool paste_clipboard(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.editable()) return true;
  auto* clipboard = use::installed_clipboard(cx.app());
  if (!clipboard) return true;
  // With an image callback set, an image on the clipboard goes to it and any text there is
  // ignored.
  if (auto callback = s.on_paste_image) {
    if (auto image = clipboard->read_image()) {
      (*callback)(*image, window, cx.app());
      return true;
    }
  }
  if (auto text = clipboard->read_text()) {
    replace_input_text(s, window, cx, s.selected_range,
                       normalize_input_newlines(*text, s.multi_line), EditKind::Other);
  }
  return true;
}

// Puts a snapshot back without touching the undo and redo stacks, which the callers manage. A
// snapshot without text becomes an empty string, and the kind Other keeps the next edit from
// joining an older step.
void restore_snapshot(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                      InputSnapshot snapshot) {
  s.text = snapshot.text ? std::move(snapshot.text) : shared_text({});
  const std::size_t len = s.text->size();
  s.selected_range = {std::min(snapshot.selected_range.start, len),
                      std::min(snapshot.selected_range.end, len)};
  s.selection_reversed = snapshot.selection_reversed;
  s.caret_at_row_start = true;
  s.marked_range.reset();
  s.remembered_column.reset();
  s.last_edit_kind = EditKind::Other;
  cx.notify();
  input_notify_change(s, window, cx);
}

bool undo_edit(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.editable() || s.undo_stack.empty()) return true;
  // The snapshot is moved out before pop_back destroys its slot, and the current state goes to the
  // redo stack before it is overwritten.
  InputSnapshot snapshot = std::move(s.undo_stack.back());
  s.undo_stack.pop_back();
  s.redo_stack.push_back({s.text, s.selected_range, s.selection_reversed});
  restore_snapshot(s, window, cx, std::move(snapshot));
  return true;
}

bool redo_edit(InputState& s, fw::Window& window, fw::Context<InputState>& cx) {
  if (!s.editable() || s.redo_stack.empty()) return true;
  InputSnapshot snapshot = std::move(s.redo_stack.back());
  s.redo_stack.pop_back();
  // Pushed directly, since going through replace_input_text would clear the remaining redo steps.
  s.undo_stack.push_back({s.text, s.selected_range, s.selection_reversed});
  restore_snapshot(s, window, cx, std::move(snapshot));
  return true;
}

// ---- Pointer ----

void pointer_down(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                  fw::Point position, int click_count, bool shift) {
  if (s.disabled) return;
  focus_input(s, window);
  s.dragging = true;
  const auto hit = offset_for_point(s, position);
  // Two clicks select a word and three or more a logical line; in a single-line field the latter
  // selects everything, as a double click does in a masked one. With shift held the click count is
  // ignored and the selection is extended.
  if (click_count >= 2 && !shift) {
    const std::string_view text = *s.text;
    ByteRange range{0, text.size()};
    if (click_count == 2) {
      if (!s.masked_single_line()) range = word_range_at(text, hit.index);
    } else if (s.multi_line) {
      range = logical_line_bounds(text, hit.index);
    }
    move_caret_to(s, cx, range.start);
    select_to(s, cx, range.end);
    // Ends the drag, or the next small pointer movement would shrink the selected word to the
    // point under the pointer.
    s.dragging = false;
    return;
  }
  if (shift) {
    select_to(s, cx, hit.index);
  } else {
    move_caret_to(s, cx, hit.index);
  }
  // The hit knows on which side of a wrap the point lay, and move_caret_to and select_to have just
  // reset the flag.
  s.caret_at_row_start = hit.caret_after_wrap;
}

void pointer_move(InputState& s, fw::Context<InputState>& cx, fw::Point position) {
  if (!s.dragging) return;
  const auto hit = offset_for_point(s, position);
  // The anchor set on pointer_down stays put while the caret follows the pointer.
  select_to(s, cx, hit.index);
  s.caret_at_row_start = hit.caret_after_wrap;
}

void pointer_up(InputState& s) { s.dragging = false; }

// ---- Platform text input ----

fw::Utf16Selection selected_utf16_range(const InputState& s) {
  const ByteRange r = clamp_input_range(s.selected_range, s.text->size());
  return {utf16_for_bytes(*s.text, r), s.selection_reversed};
}

std::optional<fw::Utf16Range> marked_utf16_range(const InputState& s) {
  if (!s.marked_range) return std::nullopt;
  return utf16_for_bytes(*s.text, clamp_input_range(*s.marked_range, s.text->size()));
}

std::optional<std::string> text_for_utf16_range(const InputState& s, fw::Utf16Range range,
                                                std::optional<fw::Utf16Range>& adjusted) {
  const std::string_view text = *s.text;
  const auto [r, covered] = bytes_and_units_for_utf16(text, range);
  // Tells the caller which units the text really covers, which differs from the request when it
  // ends past the text or inside a surrogate pair.
  adjusted = covered;
  return std::string(text.substr(r.start, r.end - r.start));
}

void replace_text_in_utf16_range(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                                 std::optional<fw::Utf16Range> range, std::string_view text) {
  // Without a range the input goes to the composition if there is one, otherwise to the selection.
  const ByteRange target = range ? bytes_for_utf16(*s.text, *range) : input_edit_target(s);
  replace_input_text(s, window, cx, target, text, EditKind::Insert);
}

void replace_and_mark_text(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                           std::optional<fw::Utf16Range> range, std::string_view text,
                           std::optional<fw::Utf16Range> new_selected_range) {
  // replace_input_text refuses such a field too, but the lines after it would still change the
  // marked range and selection.
  if (!s.editable()) return;
  const ByteRange target = range ? bytes_for_utf16(*s.text, *range) : input_edit_target(s);
  replace_input_text(s, window, cx, target, text, EditKind::Insert);
  const std::size_t caret = s.caret();
  // Set after the edit, because replace_input_text clears the marked range. Empty text leaves
  // nothing to mark.
  if (caret > target.start) s.marked_range = ByteRange{target.start, caret};
  if (new_selected_range) {
    const std::string_view inserted = std::string_view(*s.text).substr(
        target.start, caret > target.start ? caret - target.start : 0);
    // The requested selection counts UTF-16 units from the start of the new text, so it is
    // converted within that text and then shifted by target.start.
    const ByteRange local = bytes_for_utf16(inserted, *new_selected_range);
    s.selected_range = {target.start + local.start, target.start + local.end};
    s.selection_reversed = false;
  }
  cx.notify();
}

// Ends the composition and leaves its text in place as ordinary text.
void unmark_input_text(InputState& s) { s.marked_range.reset(); }

std::optional<fw::Bounds> bounds_for_utf16_range(const InputState& s, fw::Utf16Range range,
                                                 const fw::Bounds& element_bounds) {
  const ByteRange r = bytes_for_utf16(*s.text, range);
  // At a wrap, the start of the range belongs to the lower row, unless it is the caret and the
  // caret is shown at the end of the upper one. The range's end is taken before the wrap, so a
  // range that fills a row stays on it.
  const bool start_after_wrap = !(r.start == s.caret() && !s.caret_at_row_start);
  auto a = point_for_offset(s, r.start, start_after_wrap);
  auto b = point_for_offset(s, r.end, false);
  if (!a || !b) return std::nullopt;
  const float x0 = std::min(a->x, b->x);
  const float x1 = std::max(a->x, b->x);
  // The width is at least 1, so an empty range still gives a usable rectangle, and the height
  // reaches the bottom of the row that holds the end.
  return fw::Bounds{{element_bounds.origin.x + x0, element_bounds.origin.y + a->y},
                    {std::max(1.0f, x1 - x0), b->y + s.line_height - a->y}};
}

std::optional<std::size_t> character_index_for_point(const InputState& s, fw::Point point) {
  if (!s.last_bounds) return std::nullopt;
  const std::size_t at = offset_for_point(s, point).index;
  // The platform counts in UTF-16 units, so the units before the byte offset are the answer.
  return input_utf16_units(std::string_view(*s.text).substr(0, at));
}

void insert_input_text(InputState& s, fw::Window& window, fw::Context<InputState>& cx,
                       std::string_view text) {
  replace_input_text(s, window, cx, input_edit_target(s), text, EditKind::Insert);
}

}  // namespace vorl::components

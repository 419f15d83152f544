#pragma once
// The editing engine of `InputState`: one edit primitive with its line-break, filter, length and
// mask rules and undo grouping; caret and selection moves by grapheme, word, visual row, line and
// document; pointer selection; clipboard; undo and redo; and the platform's text-input
// operations (UTF-16 offsets, converted here). Every operation runs inside an update of the
// state's entity and notifies when something visible changed. Hit tests and vertical moves read
// the line layouts the last paint stored; without them they fall back to logical lines.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/window/input_handler.h"
#include "ui-library/components/input/state.h"

namespace vorl::components {

// ---- Text ----

// Extended grapheme cluster boundaries around `offset` (0 and the text's length at the ends).
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset);
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);
// Unicode scalar values in `text`.
std::size_t count_chars(std::string_view text);

enum class InputCharClass : std::uint8_t { Whitespace, Word, Punctuation };
InputCharClass input_char_class(char32_t ch);

// A textarea keeps line feeds (CR LF and CR become LF); a single-line field turns every CR and
// LF into one space.
std::string normalize_input_newlines(std::string_view text, bool multi_line);

struct MaskedText {
  std::string text;
  std::size_t caret = 0;
  friend bool operator==(const MaskedText&, const MaskedText&) = default;
};
// Shapes `text` by `pattern` ("#" a digit, "*" a letter or digit, "@" a letter; anything else a
// literal), keeping the caret after the same number of filled slots.
MaskedText apply_input_mask(std::string_view pattern, std::string_view text, std::size_t caret);

enum class WordDirection : std::uint8_t { Backward, Forward };
std::size_t word_boundary_from_caret(const InputState& state, WordDirection direction);
// The run of one character class around `offset` that a double click selects.
ByteRange word_range_at(std::string_view text, std::size_t offset);
// The logical line around `offset` (without its line feed).
ByteRange logical_line_bounds(std::string_view text, std::size_t offset);

// ---- Layout queries (from the last paint) ----

enum class RowEdge : std::uint8_t { Start, End };
// The start or end (text offset) of the caret's visual row; none without line layouts.
std::optional<std::size_t> visual_row_edge(const InputState& state, RowEdge edge);
// The text offset and caret-after-wrap flag for a point in window coordinates.
fw::WrappedLine::Hit offset_for_point(const InputState& state, fw::Point point);
// Where a text offset's caret sits in the text area: x, and the top of its visual row.
std::optional<fw::Point> point_for_offset(const InputState& state, std::size_t offset,
                                          bool caret_at_row_start);

// ---- Primitives ----

// The one way text changes. Returns whether the text changed.
bool replace_input_text(InputState& state, fw::Window& window, fw::Context<InputState>& cx,
                        ByteRange range, std::string_view text, EditKind kind);
void move_caret_to(InputState& state, fw::Context<InputState>& cx, std::size_t offset);
void select_to(InputState& state, fw::Context<InputState>& cx, std::size_t offset);
// One visual row up (-1) or down (+1); a single-line field does nothing.
void move_vertically(InputState& state, fw::Context<InputState>& cx, int rows, bool extend);

// ---- Action handlers ----
// Each returns whether it consumed its keystroke; only `insert_line_break` ever declines.
using InputOperation = bool (*)(InputState&, fw::Window&, fw::Context<InputState>&);

bool move_left(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_right(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_left(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_right(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_up(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_down(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_up(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_down(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_home(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_end(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_home(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_end(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_word_left(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_word_right(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_word_left(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_word_right(InputState&, fw::Window&, fw::Context<InputState>&);
bool delete_word_left(InputState&, fw::Window&, fw::Context<InputState>&);
bool delete_word_right(InputState&, fw::Window&, fw::Context<InputState>&);
bool delete_backward(InputState&, fw::Window&, fw::Context<InputState>&);
bool delete_forward(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_document_start(InputState&, fw::Window&, fw::Context<InputState>&);
bool move_document_end(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_document_start(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_document_end(InputState&, fw::Window&, fw::Context<InputState>&);
bool select_all(InputState&, fw::Window&, fw::Context<InputState>&);
bool insert_line_break(InputState&, fw::Window&, fw::Context<InputState>&);
bool copy_selection(InputState&, fw::Window&, fw::Context<InputState>&);
bool cut_selection(InputState&, fw::Window&, fw::Context<InputState>&);
bool paste_clipboard(InputState&, fw::Window&, fw::Context<InputState>&);
bool undo_edit(InputState&, fw::Window&, fw::Context<InputState>&);
bool redo_edit(InputState&, fw::Window&, fw::Context<InputState>&);

void restore_snapshot(InputState& state, fw::Window& window, fw::Context<InputState>& cx,
                      InputSnapshot snapshot);

// ---- Pointer ----
void pointer_down(InputState& state, fw::Window& window, fw::Context<InputState>& cx,
                  fw::Point position, int click_count, bool shift);
void pointer_move(InputState& state, fw::Context<InputState>& cx, fw::Point position);
void pointer_up(InputState& state);

// ---- Platform text input (UTF-16 code units over the text) ----
fw::Utf16Selection selected_utf16_range(const InputState& state);
std::optional<fw::Utf16Range> marked_utf16_range(const InputState& state);
std::optional<std::string> text_for_utf16_range(const InputState& state, fw::Utf16Range range,
                                                std::optional<fw::Utf16Range>& adjusted);
void replace_text_in_utf16_range(InputState& state, fw::Window& window, fw::Context<InputState>& cx,
                                 std::optional<fw::Utf16Range> range, std::string_view text);
void replace_and_mark_text(InputState& state, fw::Window& window, fw::Context<InputState>& cx,
                           std::optional<fw::Utf16Range> range, std::string_view text,
                           std::optional<fw::Utf16Range> new_selected_range);
void unmark_input_text(InputState& state);
std::optional<fw::Bounds> bounds_for_utf16_range(const InputState& state, fw::Utf16Range range,
                                                 const fw::Bounds& element_bounds);
std::optional<std::size_t> character_index_for_point(const InputState& state, fw::Point point);
// A plain insertion: replaces the composition, else the selection.
void insert_input_text(InputState& state, fw::Window& window, fw::Context<InputState>& cx,
                       std::string_view text);

}  // namespace vorl::components

/*
 * Turns an input-method event into edits on the focused field, and reads the field's state back
 * for the platform. Both directions go through `InputHandler` and keep no state between calls. An
 * update settles the commit or cancellation first, so the new preedit is marked in text that
 * already holds the commit.
 */
#include "framework/window/ime.h"

#include <limits>

namespace fw {

void apply_ime_update(InputHandler& handler, const ImeUpdate& update) {
  // Read before any edit: a composition in progress means the replace range is not used.
  auto marked = handler.marked_text_range();
  if (update.replace_length > 0 && !marked) {
    if (auto sel = handler.selected_text_range(false)) {
      // The caret is the moving end of the selection. From caret 5, a start of -2 and length 2
      // replace units 3 to 5.
      std::size_t caret = sel->reversed ? sel->range.start : sel->range.end;
      long start = static_cast<long>(caret) + update.replace_start;
      if (start >= 0) {
        auto s = static_cast<std::size_t>(start);
        handler.replace_text_in_range(Utf16Range{s, s + update.replace_length}, update.commit);
      }
    }
  } else if (!update.commit.empty()) {
    handler.replace_text_in_range(std::nullopt, update.commit);
  } else if (marked && update.preedit.empty()) {
    // The composition was cancelled: its text goes.
    handler.replace_text_in_range(std::nullopt, "");
  }
  if (!update.preedit.empty()) {
    handler.replace_and_mark_text_in_range(std::nullopt, update.preedit, update.preedit_selection);
  } else {
    handler.unmark_text();
  }
}

ImeState query_ime_state(InputHandler& handler) {
  ImeState state;
  auto sel = handler.selected_text_range(false);
  if (sel) {
    state.cursor = sel->reversed ? sel->range.start : sel->range.end;
    state.anchor = sel->reversed ? sel->range.end : sel->range.start;
    state.cursor_rectangle = handler.bounds_for_range(sel->range);
    std::optional<Utf16Range> adjusted;
    state.selected_text = handler.text_for_range(sel->range, adjusted).value_or("");
  }
  std::optional<Utf16Range> adjusted;
  // The range starts at 0, so `cursor` and `anchor` index straight into this text.
  state.surrounding_text =
      handler.text_for_range({0, std::numeric_limits<std::size_t>::max()}, adjusted).value_or("");
  state.secret = handler.is_secret();
  return state;
}

}  // namespace fw

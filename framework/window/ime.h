#pragma once
// Input-method compositions, independent of the platform: what one platform input-method event
// asks of the focused field, and what the platform may ask back (for the candidate window and
// surrounding-text features).

#include <cstddef>
#include <optional>
#include <string>

#include "framework/window/input_handler.h"

namespace fw {

// One input-method event: text to commit, then the new composition (preedit), whose caret or
// selection is relative to the preedit text. A commit may first replace `replace_length` UTF-16
// units starting `replace_start` units from the caret (surrounding-text edits).
struct ImeUpdate {
  std::string commit;
  std::string preedit;
  std::optional<Utf16Range> preedit_selection;
  long replace_start = 0;
  std::size_t replace_length = 0;
};

// Applies `update` to the field: the commit replaces the composition (or the selection), then
// the new preedit is marked. An empty update ends a composition by removing its text.
void apply_ime_update(InputHandler& handler, const ImeUpdate& update);

// What the platform may ask of the focused field.
struct ImeState {
  std::optional<Bounds> cursor_rectangle;  // the selection's bounds, for the candidate window
  std::string surrounding_text;            // the field's text
  std::size_t cursor = 0;                  // UTF-16, in the surrounding text
  std::size_t anchor = 0;
  std::string selected_text;
  bool secret = false;  // hidden text: no prediction, no history
};

ImeState query_ime_state(InputHandler& handler);

}  // namespace fw

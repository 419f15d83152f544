/*
 * Creates and edits a text field's state and converts between offsets in the stored text and in
 * what is displayed. Text set through set_input_text ends up non-null and valid UTF-8, and the
 * conversion functions rely on that, since they dereference it unchecked. For a masked single-line
 * field those functions must agree on three bytes per character, or the caret and hit tests would
 * drift from the bullets.
 */
#include "ui-library/components/input/state.h"

#include <algorithm>

#include "base/text/utf8.h"
#include "framework/window/window.h"
#include "ui-library/components/input/edit.h"

namespace vorl::components {

SharedText shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

float InputLine::row_offset(std::size_t row) const {
  if (!align_right) return 0;
  return shaped.row_offset(row, fw::RowAlign::Right, width);
}

fw::Entity<InputState> new_input_state_with_str(fw::App& app, std::string_view placeholder) {
  return new_input_state_with_str(app, shared_text(std::string(placeholder)));
}

fw::Entity<InputState> new_input_state_with_str(fw::App& app, SharedText placeholder) {
  return app.new_entity<InputState>([&](fw::Context<InputState>&) {
    InputState state;
    state.placeholder = placeholder ? std::move(placeholder) : shared_text({});
    // A text field is a control of its own: Tab reaches it.
    state.focus_handle.tab_stop(true);
    return state;
  });
}

void set_input_text(InputState& state, fw::Context<InputState>& cx, SharedText text) {
  if (!text) {
    text = shared_text({});
  } else if (!velpra::text::is_valid_utf8(*text)) {
    // Only invalid text is copied; valid text keeps sharing the caller's storage.
    text = shared_text(velpra::text::to_valid_utf8(*text));
  }
  state.text = std::move(text);
  const std::size_t end = state.text->size();
  // An empty range makes caret() and anchor() equal, so selection_reversed can keep its old value.
  state.selected_range = {end, end};
  state.caret_at_row_start = true;
  state.marked_range.reset();
  state.remembered_column.reset();
  state.last_edit_kind = EditKind::Other;
  cx.notify();
}

void update_input_text(const fw::Entity<InputState>& state, fw::App& app, std::string text) {
  auto shared = shared_text(std::move(text));
  state.update(app, [&](InputState& s, fw::Context<InputState>& cx) {
    set_input_text(s, cx, std::move(shared));
  });
}

void clear_input_state(const fw::Entity<InputState>& state, fw::App& app) {
  state.update(app, [](InputState& s, fw::Context<InputState>& cx) {
    set_input_text(s, cx, shared_text({}));
    // set_input_text keeps the history, so both stacks are emptied here.
    s.undo_stack.clear();
    s.redo_stack.clear();
  });
}

void focus_input(const InputState& state, fw::Window& window) { state.focus_handle.focus(window); }

std::size_t display_offset_for(const InputState& state, std::size_t text_offset) {
  const std::string& text = *state.text;
  text_offset = std::min(text_offset, text.size());
  if (!state.masked_single_line()) return text_offset;
  // For "aéb", text offset 3 follows two characters and gives display offset 6.
  return 3 * count_chars(std::string_view(text).substr(0, text_offset));
}

std::size_t text_offset_for(const InputState& state, std::size_t display_offset) {
  const std::string& text = *state.text;
  if (!state.masked_single_line()) return std::min(display_offset, text.size());
  // The division rounds down, so an offset inside a bullet maps to the start of its character: in
  // "aéb", 7 gives 2 characters, and the loop steps 1 then 2 bytes to offset 3. Offsets past the
  // last bullet stop at the end of the text.
  std::size_t wanted = display_offset / 3;
  std::size_t at = 0;
  while (wanted > 0 && at < text.size()) {
    at += fw::decode_utf8(text, at).length;
    --wanted;
  }
  return std::min(at, text.size());
}

std::string display_text_for(const InputState& state) {
  if (!state.masked_single_line()) return *state.text;
  std::string out;
  const std::size_t n = count_chars(*state.text);
  out.reserve(3 * n);
  for (std::size_t i = 0; i < n; ++i) out += "\xE2\x80\xA2";
  return out;
}

}  // namespace vorl::components

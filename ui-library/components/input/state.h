#pragma once
// The model of one text field: its text, caret and selection, the text an input method is
// composing, the undo history, the switches its owner and the `Input` impose, and what the
// field's last layout and paint left behind for hit tests and the next frame. Offsets are UTF-8
// byte offsets on character boundaries; only the platform's text-input protocol speaks UTF-16,
// converted where it is called. The state is an entity and also the view of its editable area.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/geometry/geometry.h"
#include "framework/platform/clipboard.h"
#include "framework/text/text_system.h"
#include "framework/window/focus.h"
#include "framework/window/scroll.h"
#include "ui-library/components/byte_range.h"

namespace fw {
class Window;
}

namespace vorl::components {

// A text whose storage undo entries and layouts share.
using SharedText = std::shared_ptr<const std::string>;
SharedText shared_text(std::string text);


enum class EditKind : std::uint8_t { Insert, Delete, Other };

// One undo or redo entry.
struct InputSnapshot {
  SharedText text;
  ByteRange selected_range;
  bool selection_reversed = false;
};

// One logical line of the display text as the last layout placed it. `start` and `end` are
// display offsets (`end` excludes the line feed); `x`, `y` place the line in the text area.
struct InputLine {
  std::size_t start = 0;
  std::size_t end = 0;
  fw::WrappedLine shaped;
  float x = 0;
  float y = 0;
  bool align_right = false;  // rows right-aligned within `width` (a right-to-left textarea)
  float width = 0;
  std::size_t row_count() const { return shaped.row_count(); }
  // The x offset of `row` within the line (right alignment), 0 for left-aligned lines.
  float row_offset(std::size_t row) const;
};

using InputCharFilter = std::function<bool(char32_t)>;
using InputChangeCallback = std::function<void(const SharedText&, fw::Window&, fw::App&)>;
using InputPasteImageCallback =
    std::function<void(const fw::platform::ClipboardImage&, fw::Window&, fw::App&)>;

inline constexpr std::size_t kInputUndoLimit = 100;

struct InputState {
  fw::FocusHandle focus_handle;
  SharedText text = shared_text({});
  SharedText placeholder = shared_text({});
  std::optional<SharedText> mask_pattern;
  ByteRange selected_range;
  bool selection_reversed = false;
  bool caret_at_row_start = true;
  // (caret offset, x): the column vertical moves keep while the caret stays at the offset.
  std::optional<std::pair<std::size_t, float>> remembered_column;
  bool dragging = false;
  std::optional<ByteRange> marked_range;
  std::vector<InputSnapshot> undo_stack;
  std::vector<InputSnapshot> redo_stack;
  EditKind last_edit_kind = EditKind::Other;

  bool disabled = false;
  bool read_only = false;
  bool multi_line = false;
  bool masked = false;
  bool rtl = false;
  bool centered = false;
  std::optional<std::size_t> max_length;  // in Unicode scalar values
  std::shared_ptr<const InputCharFilter> char_filter;
  std::shared_ptr<const InputChangeCallback> on_change;
  std::shared_ptr<const InputPasteImageCallback> on_paste_image;

  // Left by the last layout and paint.
  SharedText display_text = shared_text({});
  std::vector<InputLine> lines;
  std::optional<fw::Bounds> last_bounds;
  float line_height = 20;
  float scroll_x = 0;  // horizontal offset of a single-line field
  fw::ScrollHandle scroll_handle;
  // (caret display offset, text length) a textarea last scrolled into view for.
  std::optional<std::pair<std::size_t, std::size_t>> scroll_key;
  float padding_y = 0;  // the textarea keeps the caret this far from its viewport's edges
  float content_height = 0;
  float visible_height = 0;
  // What the stored lines were shaped with; a line is shaped again only when its text or this
  // changes.
  std::uint64_t shaped_style_key = 0;

  // The editable area (the view of this entity).
  fw::AnyElement render(fw::Window& window, fw::Context<InputState>& cx);

  std::size_t caret() const {
    return selection_reversed ? selected_range.start : selected_range.end;
  }
  std::size_t anchor() const {
    return selection_reversed ? selected_range.end : selected_range.start;
  }
  bool masked_single_line() const { return masked && !multi_line; }
  bool editable() const { return !disabled && !read_only; }
};

// A new state holding `placeholder`, every other field at its default.
fw::Entity<InputState> new_input_state_with_str(fw::App& app, std::string_view placeholder = {});
fw::Entity<InputState> new_input_state_with_str(fw::App& app, SharedText placeholder);

// Replaces the text; the caret goes after it, the composition and the pending undo run end. The
// undo history stays and the change callback is not called. Notifies.
void set_input_text(InputState& state, fw::Context<InputState>& cx, SharedText text);
void update_input_text(const fw::Entity<InputState>& state, fw::App& app, std::string text);
// Empties the field and drops its undo and redo history, so that nothing typed (a secret) can
// be brought back. Notifies.
void clear_input_state(const fw::Entity<InputState>& state, fw::App& app);
// Moves the window's focus to the field.
void focus_input(const InputState& state, fw::Window& window);

// Display offsets: a masked single-line field shows one bullet (3 bytes) per character.
std::size_t display_offset_for(const InputState& state, std::size_t text_offset);
std::size_t text_offset_for(const InputState& state, std::size_t display_offset);
// The text as the layout shapes it (bullets when masked).
std::string display_text_for(const InputState& state);

}  // namespace vorl::components

#pragma once
// The command palette's interaction: the per-palette state kept under the palette's id
// ("palette-state"), the stack of sub-levels opened by items with children, the highlighted row
// and what keys, the pointer and new results do to it, running an item, going back, and the
// deferred first focus. The render builds a `PaletteContext` each frame from the rows it shows
// and hands it to every listener of that frame. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/element/element_id.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/menu/palette_items.h"

namespace vorl::components {

// One open sub-level, copied from the item that opened it.
struct PaletteHistoryEntry {
  std::vector<CommandPaletteItem> children;
  std::string label;
  std::optional<std::string> slot;
  std::optional<std::string> placeholder;
};

struct PaletteState {
  std::optional<std::size_t> highlighted;  // a position among the visible rows
  std::vector<PaletteHistoryEntry> history;  // innermost last
  // By position, as laid out: window coordinates like the viewport's own bounds.
  std::vector<std::optional<fw::Bounds>> row_bounds;
  std::optional<std::vector<std::string>> last_values;  // the visible values of the last sync
  fw::FocusHandle focus_handle;
  fw::ScrollHandle viewport_scroll;
  fw::ScrollHandle list_scroll;  // the virtual list's
  float virtual_row_height = 0;  // as the virtual list last laid its rows out
  bool autofocus_done = false;
  bool had_focus = false;
};

// The virtual list's padding around its rows, px.
inline constexpr float kPaletteListPadding = 4;

// The state kept under `palette_id`'s child "palette-state".
fw::Entity<PaletteState> new_palette_state(const fw::ElementId& palette_id, fw::Window& window,
                                           fw::App& app);

using PaletteValuesCallback =
    std::function<void(const std::vector<std::string>& values, fw::Window&, fw::App&)>;
using PaletteTermCallback = std::function<void(const std::string& term, fw::Window&, fw::App&)>;
using PaletteFlagCallback = std::function<void(bool, fw::Window&, fw::App&)>;

// What one render's listeners share.
struct PaletteContext {
  std::vector<CommandPaletteItem> items;  // copies of the visible rows' items, in display order
  std::vector<std::string> values;        // the selected values
  fw::Entity<PaletteState> state;
  fw::Entity<InputState> input;
  PaletteValuesCallback on_values_change;
  PaletteTermCallback on_search_term_change;
  PaletteFlagCallback on_back;
  bool multiple = false;
  bool disabled = false;
  bool virtualize = false;
  bool loop = false;
};

// Whether the visible row at `position` can be highlighted and run.
bool palette_row_selectable(const PaletteContext& context, std::size_t position);

// Sets the highlight; a position with `scroll` on is brought into view (through the virtual
// list's handle when `virtualize`, else by moving the viewport so that the row's laid-out
// bounds lie 4 px inside it). Observers are told only of a change.
void set_palette_highlight(const fw::Entity<PaletteState>& state,
                           std::optional<std::size_t> highlight, bool scroll, bool virtualize,
                           fw::App& app);
// The next (+1) or previous (−1) selectable row; nothing highlighted starts at the first (last)
// row. Past the end it wraps with `loop` when a row was highlighted, else stays.
void move_palette_highlight(const PaletteContext& context, int step, fw::App& app);
// The first (or last) selectable row, or none when no row is selectable.
void highlight_palette_edge(const PaletteContext& context, bool last, fw::App& app);

// Runs the visible item at `position`: its children open as a sub-level (the field emptied);
// otherwise its callback, its link, then the new selected values unless it keeps them.
void select_palette_item(const PaletteContext& context, std::size_t position, fw::Window& window,
                         fw::App& app);
// Leaves the innermost sub-level (the field emptied, `on_back` told); false at the top.
bool go_back_in_palette(const PaletteContext& context, fw::Window& window, fw::App& app);
void push_palette_history(const fw::Entity<PaletteState>& state, PaletteHistoryEntry entry,
                          fw::App& app);
bool pop_palette_history(const fw::Entity<PaletteState>& state, fw::App& app);

// Each render's highlight sync, before the rows are drawn: focus leaving clears the highlight;
// new visible values pick it again (the first selectable row while focused, else a selected
// one first). True on the state's first sync (and again after a sub-level change).
bool sync_palette_highlight(const fw::Entity<PaletteState>& state, bool focus_within,
                            std::span<const std::string> visible_values,
                            std::span<const CommandPaletteItem> visible_items,
                            std::span<const std::string> selected_values, bool disabled,
                            fw::App& app);

// The laid-out bounds of one group's children: the first `skip` (a label) are passed over, the
// rest belong to the positions from `first_position` on.
void record_palette_row_bounds(const fw::Entity<PaletteState>& state, std::size_t first_position,
                               std::size_t skip, std::span<const fw::Bounds> bounds, fw::App& app);

// The pointer entering a selectable row highlights it without scrolling; leaving a row does
// nothing. Leaving the palette clears the highlight.
void highlight_palette_row_on_hover(const PaletteContext& context, std::size_t position,
                                    bool hovered, fw::App& app);
// The same hover callback as the dashboard search names it: `pointer_left` false highlights the
// row, true does nothing.
void highlight_palette_row(const PaletteContext& context, std::size_t position, bool pointer_left,
                           fw::App& app);
void clear_palette_highlight_on_leave(const PaletteContext& context, bool hovered, fw::App& app);

// The search field's change callback: draw the palette again, then tell the owner.
void on_palette_input_changed(const fw::Entity<PaletteState>& state,
                              const PaletteTermCallback& on_search_term_change,
                              const std::string& text, fw::Window& window, fw::App& app);

// The container's bubble key listener while the field does not have the focus; true when the
// key was consumed.
bool handle_palette_key_down(const PaletteContext& context, const fw::FocusHandle& input_focus,
                             const fw::KeyDownEvent& event, fw::Window& window, fw::App& app);

// The field's Up, Down, Enter and Backspace actions, taken in the capture phase; true when the
// action was consumed.
enum class PaletteFieldAction : std::uint8_t { Up, Down, Enter, Backspace };
bool handle_palette_field_action(const PaletteContext& context, PaletteFieldAction action,
                                 fw::Window& window, fw::App& app);

// Moves the focus to `handle` after the current update, while the window exists.
void focus_palette_deferred(fw::Window& window, const fw::FocusHandle& handle);

}  // namespace vorl::components

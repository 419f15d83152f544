#pragma once
// What an input menu keeps between frames, and every operation that changes it. The control's
// listeners never see its properties: each render copies them into the state's snapshot, and an
// operation starts from a fresh copy of that record, finishes its own entity update and only then
// calls the caller's callbacks (which may re-enter the control). UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/text/shared_string.h"
#include "framework/app/app.h"
#include "framework/geometry/geometry.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/layout/scroll_area.h"
#include "ui-library/components/listbox/items.h"

namespace vorl::components {

// The selected values, as shared texts: copying the list every frame copies no text.
using InputMenuValues = std::vector<velpra::text::SharedString>;
using InputMenuValuesCallback = std::function<void(const InputMenuValues&, fw::Window&, fw::App&)>;
using InputMenuFlagCallback = std::function<void(bool, fw::Window&, fw::App&)>;
// A search term, a created or removed value, a highlighted value: the shared text itself.
using InputMenuTextCallback =
    std::function<void(const velpra::text::SharedString&, fw::Window&, fw::App&)>;
// Whether a typed text highlights the first entry, for Enter to choose it.
using InputMenuTypedCheck = std::function<bool(const std::string&)>;
using InputMenuCallback = std::function<void(fw::Window&, fw::App&)>;

// A highlightable entry of the popup: a choosable item, or the offer to create the typed term.
struct NavigableEntry {
  struct ItemEntry {
    ListboxItem item;
  };
  struct CreateEntry {
    velpra::text::SharedString term;
  };
  std::variant<ItemEntry, CreateEntry> entry;

  const ListboxItem* item() const {
    const auto* e = std::get_if<ItemEntry>(&entry);
    return e ? &e->item : nullptr;
  }
  // What the highlight callback reports: the item's value, or the term.
  const velpra::text::SharedString& reported_value() const {
    if (const ListboxItem* i = item()) return i->value;
    return std::get<CreateEntry>(entry).term;
  }
};

// The highlightable entries of one render, in row order. The items are read where the render's
// groups hold them: ten thousand suggestions are not copied on every keystroke.
struct NavigableEntries {
  std::shared_ptr<const std::vector<ListboxGroup>> groups;  // holds what `items` points at
  std::vector<const ListboxItem*> items;                    // null: the create entry
  velpra::text::SharedString create_term;

  std::size_t size() const { return items.size(); }
  // The entry at `index` as a choice of its own (a copy of one item).
  NavigableEntry at(std::size_t index) const;
  // The item's value, or the create entry's term.
  const velpra::text::SharedString& reported_value(std::size_t index) const {
    return items[index] ? items[index]->value : create_term;
  }
};

// The part of the control under the pointer: a tag's delete control, or the clear control.
struct HoverTarget {
  enum class Kind : std::uint8_t { Tag, ClearButton };
  Kind kind = Kind::ClearButton;
  std::size_t tag = 0;
  friend bool operator==(const HoverTarget&, const HoverTarget&) = default;
};

enum class TagKey : std::uint8_t { Backspace = 0, Delete = 1, Previous = 2, Next = 3 };

// The control's properties as the latest render saw them. The two lists are shared: a copy of
// the record copies no entry.
struct InputMenuSnapshot {
  InputMenuValues values;
  std::shared_ptr<const std::vector<ListboxGroup>> items;  // every entry, unfiltered
  std::shared_ptr<const NavigableEntries> navigable;
  std::shared_ptr<const InputMenuValuesCallback> on_change;
  std::shared_ptr<const InputMenuFlagCallback> on_open_change;
  std::shared_ptr<const InputMenuTextCallback> on_search_change;
  std::shared_ptr<const InputMenuTextCallback> on_create;
  std::shared_ptr<const InputMenuCallback> on_clear;
  std::shared_ptr<const InputMenuTextCallback> on_remove_tag;
  std::shared_ptr<const InputMenuTextCallback> on_highlight;
  std::shared_ptr<const InputMenuCallback> on_blur;
  std::shared_ptr<const InputMenuCallback> on_focus;
  std::shared_ptr<const InputMenuTypedCheck> highlight_typed;  // none: every text does
  bool free_text = false;
  bool multiple = false;
  bool disabled = false;
  bool reset_search_on_close = false;
  bool reset_search_on_select = false;
  bool open_on_focus = false;
  std::optional<bool> open;  // the caller's; decides when present

  std::size_t navigable_count() const { return navigable ? navigable->size() : 0; }
};

// The window transform in force when the control's bounds were recorded.
struct InputMenuAnchorTransform {
  fw::Point offset;
  float scale = 1;
};

struct InputMenuState {
  std::optional<std::size_t> highlighted;      // into the snapshot's navigable entries
  std::optional<std::size_t> highlighted_tag;  // into the snapshot's values
  std::optional<HoverTarget> hovered;
  std::vector<fw::Subscription> subscriptions;  // observer, focus in, focus out of the input
  velpra::text::SharedString search_term;
  velpra::text::SharedString last_input_text;  // seen in the input, or written into it by the menu
  std::optional<fw::EntityId> subscribed_input;
  std::shared_ptr<std::optional<fw::Bounds>> anchor_bounds =
      std::make_shared<std::optional<fw::Bounds>>();
  std::shared_ptr<InputMenuAnchorTransform> anchor_transform =
      std::make_shared<InputMenuAnchorTransform>();
  fw::ScrollHandle list_scroll;
  ScrollAreaHandle virtual_list_scroll;  // the virtual list's, which its spring scroll drives
  std::shared_ptr<InputMenuSnapshot> snapshot = std::make_shared<InputMenuSnapshot>();
  std::optional<fw::Size> content_size;  // the popup as last laid out
  bool open = false;
  bool typing = false;
  bool scroll_pending = false;
};

using InputMenuStateHandle = fw::Entity<InputMenuState>;
using InputHandle = fw::Entity<InputState>;

// A copy of the latest render's record.
InputMenuSnapshot read_snapshot(const InputMenuStateHandle& state, fw::App& app);
// The caller's open flag when given, else the state's own.
bool input_menu_is_open(const InputMenuStateHandle& state, fw::App& app);

// The text the input shows for the values when nobody types: free text the value, single the
// label of its item (or the raw value), multiple and no value nothing.
std::string display_text(const InputMenuSnapshot& snapshot);
// The label of the first item holding `value`, else `value` itself.
std::string input_menu_value_label(const std::vector<ListboxGroup>& groups,
                                   const std::string& value);

// Opens or closes; an unchanged flag does nothing. Opening highlights the first selected entry
// (else the first one), closing rewrites the input as the mode asks.
void set_open(const InputMenuStateHandle& state, const InputHandle& input, bool open,
              fw::Window& window, fw::App& app);
// Empties the term, telling the caller only when there was one.
void reset_search_term(const InputMenuStateHandle& state, fw::Window& window, fw::App& app);
// Puts `text` into the input, recording it first so that the change is not taken for typing.
void write_input_text(const InputMenuStateHandle& state, const InputHandle& input,
                      const std::string& text, fw::App& app);
// The observer of the input: a text the menu did not write is typing.
void on_input_changed(const fw::WeakEntity<InputState>& input,
                      const fw::WeakEntity<InputMenuState>& state, fw::Window& window,
                      fw::App& app);
void highlight(const InputMenuStateHandle& state, std::size_t index, fw::Window& window,
               fw::App& app);
// Up and Down: open a closed menu, else move the highlight (wrapping with `wrap`).
void input_menu_open_or_step(const InputMenuStateHandle& state, const InputHandle& input,
                             int step, bool wrap, fw::Window& window, fw::App& app);
void choose_entry(const InputMenuStateHandle& state, const InputHandle& input,
                  NavigableEntry entry, fw::Window& window, fw::App& app);
void remove_tag(const InputMenuStateHandle& state, std::size_t index, fw::Window& window,
                fw::App& app);
// Keys over the tags in multiple mode; whether the key was handled (else it goes on to the input).
bool tag_key(const InputMenuStateHandle& state, const InputHandle& input, TagKey key,
             fw::Window& window, fw::App& app);
void on_input_focus(const fw::WeakEntity<InputMenuState>& state,
                    const fw::WeakEntity<InputState>& input, fw::Window& window, fw::App& app);
void on_input_blur(const fw::WeakEntity<InputMenuState>& state,
                   const fw::WeakEntity<InputState>& input, fw::Window& window, fw::App& app);
void toggle_from_trigger(const InputMenuStateHandle& state, const InputHandle& input,
                         fw::Window& window, fw::App& app);
// A click on a tag's delete control: removes the tag, and the press goes no further.
void remove_tag_on_click(const InputMenuStateHandle& state, std::size_t index, fw::Window& window,
                         fw::App& app);
// The click of an interactive popup row: chooses `entry` (a fresh copy of the row's entry) and
// gives the keyboard back to the text input.
void choose_input_menu_row(const InputMenuStateHandle& state, const InputHandle& input,
                           NavigableEntry entry, fw::Window& window, fw::App& app);
// A pointer move over a navigable row highlights it, unless the keyboard was used last.
void highlight_row_on_pointer_move(const InputMenuStateHandle& state, std::size_t index,
                                   fw::Window& window, fw::App& app);
void input_menu_focus_input(const InputMenuStateHandle& state, const InputHandle& input,
                            std::size_t tag, fw::Window& window, fw::App& app);
void track_hover(const InputMenuStateHandle& state, HoverTarget target, bool hovered,
                 fw::App& app);
void input_menu_measure_content(const InputMenuStateHandle& state, std::optional<fw::Size> size,
                                fw::App& app);
// The clear control: tells the caller, empties values, term and text.
void input_menu_clear(const InputMenuStateHandle& state, const InputHandle& input,
                      fw::Window& window, fw::App& app);

// The change handler installed in the snapshot: an equal list does nothing; else it is stored in
// `owned` (when the menu keeps its own values) and handed to `then`.
std::shared_ptr<const InputMenuValuesCallback> commit_values(
    InputMenuValues current, std::optional<fw::Entity<InputMenuValues>> owned,
    std::shared_ptr<const InputMenuValuesCallback> then);

// Makes the three subscriptions for `input` when the state holds none for it; whether it did.
bool subscribe_input_menu(const InputMenuStateHandle& state, const InputHandle& input,
                          fw::Window& window, fw::App& app);

}  // namespace vorl::components

#pragma once
// One panel of a dropdown or context menu: the root panel or a sub-menu. A level draws its search
// field, caller content, item groups in a scrolling viewport (labels, separators and rows with
// their highlight and press tint), a no-match row, and the sub-level of the item whose sub-menu is
// open, floating beside that item (or, as a sheet, under a Back header). Its interaction state
// (highlight, open sub-level, type-ahead, own search term) is keyed under the level's id
// ("menu-state") and lives while the level is drawn, so a closed level reopens fresh. The handlers
// below change it: keys, hover, presses and activation; a key scrolls the row it highlights into
// view, by the row heights the app last laid out for rows sized alike. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/time/instant.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "framework/window/window.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/menu/items.h"

namespace vorl::components {

// Where the levels of one open menu lie, so that a press inside any of them is not "outside".
// A level's report replaces the entry of its depth; the root empties the list every render in
// which its content is drawn, so only the levels of the last frame count.
struct MenuRegistryEntry {
  std::size_t depth = 0;
  fw::Bounds bounds;
};
struct MenuRegistry {
  std::vector<MenuRegistryEntry> levels;
};

void record_menu_level_bounds(MenuRegistry& registry, std::size_t depth, const fw::Bounds& bounds);
bool menu_registry_contains(const MenuRegistry& registry, fw::Point point);

using MenuCallback = std::function<void(fw::Window&, fw::App&)>;
using MenuTextCallback = std::function<void(const std::string&, fw::Window&, fw::App&)>;
using MenuTermRenderer = std::function<fw::AnyElement(const std::string&, fw::Window&, fw::App&)>;
// Called with whether the level is a sub-level.
using MenuEdgeRenderer = std::function<fw::AnyElement(bool, fw::Window&, fw::App&)>;

// What every level of one menu shares; the root builds it each render.
struct MenuShared {
  ComponentSize size = ComponentSize::Md;
  std::vector<MenuSlot> slots;
  std::optional<float> sub_level_width;  // an item's `child_width` wins
  std::optional<float> min_width;        // of sub-levels
  std::string checked_icon = "i-lucide-check";
  std::string loading_icon = "i-lucide-loader-circle";
  std::optional<std::string> external_icon = "i-lucide-arrow-up-right";
  std::optional<std::string> search_term;  // the root level's term, owned by the caller
  MenuTermRenderer empty;                  // the no-match row
  MenuEdgeRenderer content_top, content_bottom;
  MenuCallback close_menu;
  MenuSelectCallback on_select;
  MenuTextCallback on_search_change;
  std::function<void(int step, fw::Window&, fw::App&)> on_navigate_out;
  std::optional<fw::Entity<MenuRegistry>> registry;

  MenuRowLook row_look() const;
};

// The root level listens for presses outside the menu; the trigger's bounds are not outside.
struct MenuOutsidePress {
  std::optional<fw::Bounds> trigger;
};

// A level's props, built anew each render (by the root for depth 0, by the parent otherwise).
struct MenuLevel {
  explicit MenuLevel(fw::ElementId id) : id(std::move(id)) {}

  std::vector<MenuGroup> groups;
  std::vector<std::string> filter_fields = {"label"};
  std::optional<float> max_height;
  std::optional<float> width;
  std::optional<float> min_width;  // floating panels are at least 128 px wide in any case
  std::optional<fw::FocusHandle> focus_handle;  // none: the state's
  std::optional<MenuSearchOptions> search;
  fw::ElementId id;
  std::optional<std::string> label;
  std::shared_ptr<const MenuShared> shared;
  std::size_t depth = 0;
  MenuCallback close_child_level;  // sub-levels only
  std::optional<fw::AnyElement> extra;
  std::optional<MenuOutsidePress> outside_press;
  float opacity = 1;
  bool ignore_filter = false;
  bool highlight_first = false;  // opened from the keyboard: highlight the first item, take focus
  bool sheet = false;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Kept under the level's id and "menu-state".
struct MenuLevelState {
  std::optional<std::size_t> highlighted;
  std::optional<std::size_t> open_child;
  std::string typeahead;
  std::optional<fw::Instant> typeahead_at;
  fw::FocusHandle focus_handle;
  std::string search_term;  // when the menu does not own the term
  std::optional<fw::Entity<InputState>> search_input;
  bool child_opened_by_keyboard = false;
  bool initialized = false;
  bool reveal_highlight = false;  // a key moved the highlight: scroll it into view
};

fw::Entity<MenuLevelState> use_menu_level_state(const fw::ElementId& level_id, fw::Window& window,
                                                fw::App& app);

// What the level's listeners share, rebuilt each render from the items as drawn.
struct LevelContext {
  std::vector<MenuItem> items;  // copies of the items as drawn, flat; labels and separators too
  std::vector<bool> selectable;
  fw::FocusHandle focus_handle;
  std::shared_ptr<const MenuShared> shared;
  fw::Entity<MenuLevelState> state;
  MenuCallback close_child_level;
  bool searchable = false;
  bool rtl = false;
};

// Highlight the next (+1) or previous (−1) selectable item; nothing highlighted starts at the
// first (last); no wrap-around.
void move_highlight(const LevelContext& context, int step, fw::App& app);
// The first (last) selectable item, or none when there is none.
void highlight_first_item(const LevelContext& context, fw::App& app);
void highlight_last_item(const LevelContext& context, fw::App& app);
// `reveal`: the highlighted row is scrolled into view (a key moved it).
void set_menu_highlight(const fw::Entity<MenuLevelState>& state, std::optional<std::size_t> index,
                        fw::App& app, bool reveal = false);
void open_child_level(const fw::Entity<MenuLevelState>& state, std::size_t index,
                      bool from_keyboard, fw::App& app);
// An item with children opens its sub-level; any other runs its callbacks, follows its link
// and closes the menu unless it keeps it open.
void activate_menu_item(const LevelContext& context, std::size_t index, bool from_keyboard,
                        fw::Window& window, fw::App& app);
void hover_menu_item(const LevelContext& context, std::size_t index, bool sheet, bool hovered,
                     fw::Window& window, fw::App& app);
void change_menu_search(const LevelContext& context, bool controlled, const std::string& text,
                        fw::Window& window, fw::App& app);
// True when the key was consumed.
bool handle_menu_level_key(const LevelContext& context, const fw::KeyDownEvent& event,
                           fw::Window& window, fw::App& app);

// How long type-ahead keeps its buffer between two characters.
inline constexpr fw::Duration kMenuTypeaheadGap = std::chrono::seconds(1);

fw::AnyElement render_menu_level(MenuLevel level, fw::Window& window, fw::App& app);

}  // namespace vorl::components

#pragma once
// The two menu roots: `DropdownMenu` opens its menu from a trigger (press, or Down, Enter and
// Space on the focused trigger) beside it; `ContextMenu` opens at the pointer (secondary press,
// an optional long primary press, the platform's pointer gesture). Both own the open state, the
// trigger wrapper, the floating placement with its flipping and maximum height, the motion, the
// modal blocker, focus, and the per-menu state the levels share (`MenuRootState`, `MenuRegistry`),
// all keyed under the menu's id ("value", "layout", "presence", "focus", "root", "registry",
// "trigger", "content-motion", "blocker", "sheet"). As a sheet (sheet.h) the menu is drawn in a
// bottom drawer instead of floating. `MenuContentOptions` says what the menu shows. UI thread
// only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/menu/level.h"
#include "ui-library/components/overlay/building_blocks.h"
#include "ui-library/components/overlay/floating.h"

namespace vorl::components {

// What a menu shows: the root level's groups, icons, width limits, size, search and callbacks.
struct MenuContentOptions {
  std::vector<MenuGroup> groups = {MenuGroup{}};
  std::vector<std::string> filter_fields = {"label"};
  std::vector<MenuSlot> item_builders;
  std::optional<float> min_width;
  std::optional<float> max_height;
  std::optional<MenuSearchOptions> search;
  fw::ElementId id;
  std::string checked_icon = "i-lucide-check";
  std::string loading_icon = "i-lucide-loader-circle";
  std::optional<std::string> search_term;  // the caller owns the term
  std::string external_icon = "i-lucide-arrow-up-right";
  std::optional<std::string> accessible_label;
  MenuTextCallback on_search_term_change;
  MenuTermRenderer no_match_builder;
  MenuEdgeRenderer content_top;
  MenuEdgeRenderer content_bottom;
  MenuSelectCallback on_select;
  bool ignore_filter = false;
  bool search_disabled = false;  // no search field even when `search` is given
  ComponentSize size = ComponentSize::Md;
};

MenuContentOptions new_menu_props_with_id(fw::ElementId id);
MenuContentOptions new_menu_props_with_string_id(std::string id);
// The id keeps the text by reference: only a literal or a constant is accepted.
MenuContentOptions new_menu_props_with_static_id(fw::StaticText id);

// What a root adds when it builds its level from the content.
struct MenuLevelOptions {
  std::optional<float> max_height;
  std::optional<float> min_width;
  std::optional<fw::FocusHandle> focus;
  // The level closes the menu on a press outside it. A modal root turns it off: its blocker
  // takes those presses (and a secondary press on a context menu's trigger area re-anchors).
  bool outside_press = true;
  std::optional<fw::Bounds> trigger;  // given while open and not modal
  std::optional<fw::AnyElement> arrow;
  MenuCallback floating_level_callback;  // accepted; the level gives it no effect
  MenuCallback close;
  bool highlight_first = false;  // the root level highlights its first item
  float opacity = 1;
};

// The smaller of two maximum heights (either may be absent), in the total order of floats.
std::optional<float> smaller_menu_height(std::optional<float> a, std::optional<float> b);

// The depth-0 level of a menu.
MenuLevel build_root_menu_level(MenuContentOptions content, MenuLevelOptions options,
                                std::optional<fw::Entity<MenuRegistry>> registry);

// The open menu's animated `content` beside its trigger (`trigger_size` once measured), in the
// deferred layer of menus and popovers.
fw::AnyElement render_menu_layer(const FloatingPlacement& placement,
                                 std::optional<fw::Size> trigger_size, fw::AnyElement content,
                                 const fw::Entity<FloatingLayout>& layout);
// Appends the menu's animated `content` to the element that places it, its size recorded in
// `layout`.
fw::Anchored append_menu_content(fw::Anchored anchored, fw::AnyElement content,
                                 const fw::Entity<FloatingLayout>& layout);

// Kept under the menu's id and "root" for as long as the menu's trigger is drawn.
struct MenuRootState {
  std::optional<fw::Task<void>> long_press_task;  // the long-press wait; dropping it cancels it
  std::optional<fw::Point> anchor_point;          // where a pointer gesture opened the menu
  bool long_press_pending = false;
  fw::Point long_press_origin;  // where the pending long press went down
  bool highlight_first_on_open = false;
  bool opened_at_pointer = false;  // one-shot: a gesture has just set the anchor
  bool open_seen = false;          // drawn open since it last closed
  bool sheet_shown = false;        // drawn as a sheet in the previous render
};

fw::Entity<MenuRootState> new_menu_root_state_entity(const fw::ElementId& menu_id,
                                                     fw::Window& window, fw::App& app);

struct DropdownMenu {
  DropdownMenu(fw::ElementId id, fw::AnyElement trigger, MenuContentOptions content);

  MenuContentOptions content;
  std::optional<fw::FocusHandle> focus_target;
  fw::ElementId id;
  fw::AnyElement trigger;
  OpenSetter on_open_change;
  MenuCallback floating_level_callback;
  std::optional<SignalBinding<bool>> open_binding;
  float side_offset = 8;
  float align_offset = 0;
  FloatingSide side = FloatingSide::Bottom;
  FloatingAlign align = FloatingAlign::Center;
  bool default_open = false;
  bool disabled = false;
  bool modal = true;
  bool arrow = false;
  bool match_trigger_width = false;
  bool keyboard_highlight = false;  // the root level highlights its first item whenever open
  bool shrinkable_trigger = false;
  std::optional<bool> open;
  std::optional<bool> sheet;  // as a bottom sheet; unset: by the app's `MenuSheetWidth`

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A dropdown menu with this id text, trigger and content, every other field at its default.
DropdownMenu menu_with_trigger(std::string id, fw::AnyElement trigger, MenuContentOptions content);

struct ContextMenu {
  ContextMenu(fw::ElementId id, fw::AnyElement trigger, MenuContentOptions content);

  MenuContentOptions content;
  std::optional<fw::Duration> long_press_delay;  // none: no long press
  fw::ElementId id;
  fw::AnyElement trigger;
  OpenSetter on_open_change;
  std::optional<SignalBinding<bool>> open_binding;
  std::optional<fw::Point> position;  // wins over the pointer anchor
  // While open, a secondary release over the trigger area moves the menu to the release point
  // (closing it when the trigger as last laid out does not hold that point). The trigger sees
  // the release only where nothing covers it: with `modal` off.
  bool right_release = false;
  float side_offset = 2;
  float align_offset = 0;
  FloatingSide side = FloatingSide::Right;
  FloatingAlign align = FloatingAlign::Start;
  bool fill_trigger = false;
  bool default_open = false;
  bool disabled = false;
  bool modal = true;
  std::optional<bool> open;
  std::optional<bool> sheet;  // as a bottom sheet; unset: by the app's `MenuSheetWidth`

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// How far a pending long press may move before it is cancelled, px.
inline constexpr float kMenuLongPressSlop = 4;

}  // namespace vorl::components

#pragma once
// Every change of a navigation menu's `NavMenuState`: the state operations, the handlers the
// renders attach to triggers, links, rows and the viewport, and the open and close delay tasks.
// A handler finishes its state updates first and then tells the owner's `on_change` the list it
// stored, also when that list equals the previous one. Pointer bookkeeping that draws nothing
// never notifies, so moving over triggers renders nothing. UI thread only.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ui-library/components/navigation/menu_model.h"
#include "ui-library/router/preload_intent.h"

namespace vorl::components {

// The close delay after the pointer left a trigger or the content panel.
inline constexpr fw::Duration kNavCloseDelay = std::chrono::milliseconds(150);

// ---- State operations (each its own update of the entity) ----

// Stores the effective list, and the own list unless the menu is controlled; notifies.
void set_open_values(const NavMenuHandle& handle, const NavValues& values, fw::App& app);
void set_expanded_values(const fw::Entity<NavMenuState>& state, NavValues values, fw::App& app);
// The focus handle of a link key, made on first request; never notifies.
fw::FocusHandle focus_handle_for(const fw::Entity<NavMenuState>& state, const std::string& key,
                                 fw::App& app);
// Notifies only when the hovered link changed.
void set_hovered_link(const fw::Entity<NavMenuState>& state, const std::string& key, bool hovered,
                      fw::App& app);
void set_popover_value(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                       fw::App& app);
void set_tooltip_value(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                       fw::App& app);
void clear_popover(const fw::Entity<NavMenuState>& state, fw::App& app);
void close_popover_of(const fw::Entity<NavMenuState>& state, const std::string& value,
                      fw::App& app);
// Inserts or replaces an entry per (bounds, value) pair up to the shorter list; notifies only
// when something changed (a NaN always differs).
void store_trigger_bounds(const fw::Entity<NavMenuState>& state, std::span<const NavBounds> bounds,
                          std::span<const std::string> values, fw::App& app);
void store_root_bounds(const fw::Entity<NavMenuState>& state, const NavBounds& bounds,
                       fw::App& app);

struct NavTriggerEntry {
  bool click_closed = false;  // the last press closed this trigger's item
  std::optional<std::string> first_open;
};
NavTriggerEntry enter_trigger(const fw::Entity<NavMenuState>& state, const std::string& value,
                              fw::App& app);
void leave_trigger(const fw::Entity<NavMenuState>& state, const std::string& value, fw::App& app);
void mark_click_closed(const fw::Entity<NavMenuState>& state, const std::string& value,
                       bool was_open, fw::App& app);
void set_pointer_in_viewport(const fw::Entity<NavMenuState>& state, bool inside, fw::App& app);
void store_pending_timer(const fw::Entity<NavMenuState>& state, fw::Task<void> task, fw::App& app);
void clear_pending_timer(const fw::Entity<NavMenuState>& state, fw::App& app);
// Starts the close delay task for this menu and window and keeps it as the pending one.
void schedule_close(const NavMenuHandle& handle, fw::Window& window, fw::App& app);

// ---- Open-list rules ----

// The accordion toggle: with `multiple` the value is removed (every copy) or appended; in single
// mode the sibling values are dropped and the value appended, unless it was present and the level
// is `collapsible`.
NavValues toggled_values(const NavValues& list, const std::string& value,
                         std::span<const std::string> siblings, bool multiple, bool collapsible);

// ---- Handlers ----

// Pointer over a trigger of a horizontal menu (enter: open at once, after the delay, or not at
// all; leave: the close delay unless kept open).
void nav_menu_state_update(const NavMenuHandle& handle, const std::string& value,
                           fw::Duration open_delay, bool leave_schedules_close, bool hovered,
                           fw::Window& window, fw::App& app);
// The press of a trigger: closes its open item, else opens it.
void nav_menu_state_listener(const NavMenuHandle& handle, const std::string& value,
                             fw::Window& window, fw::App& app);
// The press of an item that expands in place, from the open list of the frame that built it.
// Top level: the open list and `on_change`; nested: `expanded_values`, nothing reported.
void toggle_nav_item(const NavMenuHandle& handle, const NavValues& frame_list,
                     const std::string& value, std::span<const std::string> siblings,
                     std::size_t depth, bool multiple, bool collapsible, fw::Window& window,
                     fw::App& app);
// Selection: the item's callback, the menu's, then the link target through the window's navigator.
void select_nav_item(const std::optional<router::LinkTarget>& to, const std::string& value,
                     const NavSelectCallback& item_on_select,
                     const NavSelectCallback& menu_on_select, fw::Window& window, fw::App& app);
// An item's `close`: horizontal menus close, vertical ones close the item's popover.
void nav_menu_emit_value(const NavMenuHandle& handle, const std::string& value, bool horizontal,
                         fw::Window& window, fw::App& app);
void close_nav_menu(const NavMenuHandle& handle, fw::Window& window, fw::App& app);
// Runs `action`, then closes the menu.
void close_after(const NavMenuHandle& handle, const NavAction& action, fw::Window& window,
                 fw::App& app);
void on_link_hover(const fw::Entity<NavMenuState>& state, const std::string& key, bool hovered,
                   fw::App& app);
// An item link under the pointer or not; the same flag then reaches its preload intent, if any.
void on_intent_link_hover(const fw::Entity<NavMenuState>& state, const std::string& value,
                          const std::shared_ptr<router::IntentState>& intent, bool hovered,
                          fw::App& app);
// Open-change callbacks of an item's popover and tooltip: one of each is open per menu.
void on_popover_hover(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                      fw::App& app);
void on_tooltip_hover(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                      fw::App& app);
// After a popover child link's select action.
void dismiss_popover(const fw::Entity<NavMenuState>& state, fw::App& app);
void on_viewport_hover(const NavMenuHandle& handle, bool leave_schedules_close, bool hovered,
                       fw::Window& window, fw::App& app);
// The bounds of a bar's triggers after layout, stored by the values they carry (in order).
void measure_triggers(const fw::Entity<NavMenuState>& state, std::span<const NavBounds> bounds,
                      std::span<const std::string> values, fw::App& app);

// ---- Delay tasks ----

// After `delay`, opens `value` when the pointer still rests on its trigger. Holds the state weakly;
// a gone window or app ends it quietly.
fw::Task<void> open_delay_task(const NavMenuHandle& handle, std::string value, fw::Duration delay,
                               fw::Window& window, fw::App& app);
// After the close delay, closes the menu unless a trigger or the viewport holds the pointer.
fw::Task<void> close_delay_task(const NavMenuHandle& handle, fw::Window& window, fw::App& app);

}  // namespace vorl::components

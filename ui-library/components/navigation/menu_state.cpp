/*
 * Holds the writes to a menu's shared NavMenuState and the hover, click and delay logic that
 * decides which items are open. Pointer handlers first record what happened (enter_trigger,
 * leave_trigger, mark_click_closed, set_pointer_in_viewport), then either change the open list at
 * once through set_and_report or park a delayed change in `pending_timer`. A delay looks at the
 * state again when it wakes, since the pointer may have moved on meanwhile. Writes that affect
 * drawing notify the entity; the pointer and timer records do not, so moving the mouse alone
 * causes no redraw.
 */
#include "ui-library/components/navigation/menu_state.h"

#include <algorithm>
#include <expected>

#include "ui-library/components/action/link.h"

namespace vorl::components {
namespace {

bool nav_list_has(std::span<const std::string> list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool same_nav_bounds(const NavBounds& a, const NavBounds& b) {
  // Float comparison: a NaN never equals, so it always counts as a change.
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

void report_open_values(const NavMenuHandle& handle, const NavValues& values, fw::Window& window,
                        fw::App& app) {
  if (handle.on_change) (*handle.on_change)(values, window, app);
}

// The state is written first, so the callback sees the new list in it. The callback runs even when
// the list equals the old one; callers that want to avoid that must test beforehand.
void set_and_report(const NavMenuHandle& handle, const NavValues& values, fw::Window& window,
                    fw::App& app) {
  set_open_values(handle, values, app);
  report_open_values(handle, values, window, app);
}

// Where a delay task lands: the window it was started in, while that window lives.
struct NavDelayWindow {
  // Guards the raw pointer below, which may be used only while this has not expired.
  std::weak_ptr<const void> alive;
  fw::Window* window = nullptr;
};

// One wake-up of a delay task inside the app's update: "window not found" once its window closed
// or the app is quitting; nothing when the menu's state is gone.
template <class Step>
std::expected<void, fw::AppError> nav_delay_wake(const fw::WeakEntity<NavMenuState>& weak,
                                                 const NavDelayWindow& target, fw::App& app,
                                                 Step&& step) {
  // Tested before anything else, since the step is handed the window by reference.
  if (target.alive.expired() || app.shutting_down()) {
    return std::unexpected(fw::AppError::WindowNotFound);
  }
  // The strong handle keeps the state alive for the length of the step.
  auto state = weak.upgrade();
  if (!state) return {};
  step(*state, *target.window, app);
  return {};
}

// The handle rebuilt around a live state for a delay task's step.
NavMenuHandle nav_handle_with(fw::Entity<NavMenuState> state, const NavChangeCallback& on_change,
                              const NavSelectCallback& on_select, bool controlled) {
  return NavMenuHandle{std::move(state), on_change, on_select, controlled};
}

}  // namespace

// In a controlled menu only the effective list changes and `values` keeps its content; an
// uncontrolled menu stores the list in both.
void set_open_values(const NavMenuHandle& handle, const NavValues& values, fw::App& app) {
  handle.state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    s.open_values = values;
    if (!handle.controlled) s.values = values;
    cx.notify();
  });
}

// Nested items have no change callback: their list lives only in the state.
void set_expanded_values(const fw::Entity<NavMenuState>& state, NavValues values, fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    s.expanded_values = std::move(values);
    cx.notify();
  });
}

// The handle is made on first use and then kept, so a key has the same handle in every frame and
// focus can be found again by value. Nothing is drawn differently for a new handle, hence no
// notify.
fw::FocusHandle focus_handle_for(const fw::Entity<NavMenuState>& state, const std::string& key,
                                 fw::App& app) {
  return state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    auto it = s.focus_handles.find(key);
    if (it == s.focus_handles.end()) it = s.focus_handles.emplace(key, fw::FocusHandle()).first;
    return it->second;
  });
}

void set_hovered_link(const fw::Entity<NavMenuState>& state, const std::string& key, bool hovered,
                      fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    if (hovered) {
      if (s.hovered_link == key) return;
      s.hovered_link = key;
    } else {
      // Moving from "a" to "b" may deliver b's enter before a's leave. The late leave then finds
      // "b" stored and must not clear it. An enter or leave that changes nothing returns without a
      // notify.
      if (s.hovered_link != key) return;
      s.hovered_link.reset();
    }
    cx.notify();
  });
}

void set_popover_value(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                       fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    if (open) {
      // Opening replaces whichever popover was open, so at most one is. A close for a value that
      // is no longer the open one changes nothing, which protects a popover opened in the
      // meantime.
      s.popover_value = value;
    } else if (s.popover_value == value) {
      s.popover_value.reset();
    }
    cx.notify();
  });
}

void set_tooltip_value(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                       fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    if (open) {
      // Same rule as for popovers: one tooltip at a time, and a late close leaves a newer one
      // alone.
      s.tooltip_value = value;
    } else if (s.tooltip_value == value) {
      s.tooltip_value.reset();
    }
    cx.notify();
  });
}

void clear_popover(const fw::Entity<NavMenuState>& state, fw::App& app) {
  state.update(app, [](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    s.popover_value.reset();
    cx.notify();
  });
}

void close_popover_of(const fw::Entity<NavMenuState>& state, const std::string& value,
                      fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    if (s.popover_value == value) s.popover_value.reset();
    cx.notify();
  });
}

// `bounds[i]` belongs to `values[i]`, so both must be in the same order. Entries of values not
// passed in are kept.
void store_trigger_bounds(const fw::Entity<NavMenuState>& state, std::span<const NavBounds> bounds,
                          std::span<const std::string> values, fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    bool changed = false;
    // Surplus entries on either side are ignored: 4 bounds with 3 values store 3.
    const std::size_t n = std::min(bounds.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
      auto it = s.trigger_bounds.find(values[i]);
      if (it != s.trigger_bounds.end() && same_nav_bounds(it->second, bounds[i])) continue;
      s.trigger_bounds.insert_or_assign(values[i], bounds[i]);
      changed = true;
    }
    // Notifying only on a real change keeps repeated measuring of an unmoved layout from asking
    // for one redraw after another.
    if (changed) cx.notify();
  });
}

void store_root_bounds(const fw::Entity<NavMenuState>& state, const NavBounds& bounds,
                       fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
    if (s.root_bounds && same_nav_bounds(*s.root_bounds, bounds)) return;
    s.root_bounds = bounds;
    cx.notify();
  });
}

// Records the hover and returns what the caller needs to decide, all read in one update.
NavTriggerEntry enter_trigger(const fw::Entity<NavMenuState>& state, const std::string& value,
                              fw::App& app) {
  return state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    s.hovered_trigger = value;
    // Cancels a close scheduled by leaving the previous trigger, as well as an open still waiting
    // for another item.
    s.pending_timer = {};
    NavTriggerEntry entry;
    entry.click_closed = s.click_closed == value;
    if (!s.open_values.empty()) entry.first_open = s.open_values.front();
    return entry;
  });
}

// Each mark is cleared only if it still names this trigger, as the next trigger's enter may have
// come first. Clearing `click_closed` lets the next hover open the item again.
void leave_trigger(const fw::Entity<NavMenuState>& state, const std::string& value, fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    if (s.hovered_trigger == value) s.hovered_trigger.reset();
    if (s.click_closed == value) s.click_closed.reset();
  });
}

// Closing by click leaves a mark, so that the pointer still resting on the trigger does not reopen
// it by hover; opening by click removes the mark. The running delay is cancelled in both cases, or
// it could undo the click shortly after.
void mark_click_closed(const fw::Entity<NavMenuState>& state, const std::string& value,
                       bool was_open, fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    s.pending_timer = {};
    if (was_open) {
      s.click_closed = value;
    } else {
      s.click_closed.reset();
    }
  });
}

void set_pointer_in_viewport(const fw::Entity<NavMenuState>& state, bool inside, fw::App& app) {
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    s.pointer_in_viewport = inside;
    // Reaching the panel in time cancels the close that leaving the trigger started.
    if (inside) s.pending_timer = {};
  });
}

void store_pending_timer(const fw::Entity<NavMenuState>& state, fw::Task<void> task, fw::App& app) {
  // Assigning over the old task drops it and so cancels it: starting a close delay ends a waiting
  // open delay, and the reverse.
  state.update(
      app, [&](NavMenuState& s, fw::Context<NavMenuState>&) { s.pending_timer = std::move(task); });
}

void clear_pending_timer(const fw::Entity<NavMenuState>& state, fw::App& app) {
  state.update(app, [](NavMenuState& s, fw::Context<NavMenuState>&) { s.pending_timer = {}; });
}

void schedule_close(const NavMenuHandle& handle, fw::Window& window, fw::App& app) {
  store_pending_timer(handle.state, close_delay_task(handle, window, app), app);
}

// With `multiple`, {a, b} toggled by a gives {b} and by c gives {a, b, c}; `siblings` and
// `collapsible` play no part. Otherwise one sibling is open at a time: with siblings {a, b, c},
// the list {a, x} toggled by b gives {x, b}, as x belongs elsewhere and stays. Toggling a gives
// {x} when collapsible and {x, a} when not. `siblings` must include `value` itself, or an open
// value would not be removed.
NavValues toggled_values(const NavValues& list, const std::string& value,
                         std::span<const std::string> siblings, bool multiple, bool collapsible) {
  const bool present = nav_list_has(list, value);
  NavValues out;
  if (multiple) {
    if (present) {
      for (const auto& v : list) {
        if (v != value) out.push_back(v);
      }
    } else {
      out = list;
      out.push_back(value);
    }
    return out;
  }
  for (const auto& v : list) {
    if (!nav_list_has(siblings, v)) out.push_back(v);
  }
  if (!(present && collapsible)) out.push_back(value);
  return out;
}

// Handles the pointer entering or leaving a trigger. Entering opens the item unless it was just
// closed by click or is already open; leaving starts the close delay when the caller asks for it.
void nav_menu_state_update(const NavMenuHandle& handle, const std::string& value,
                           fw::Duration open_delay, bool leave_schedules_close, bool hovered,
                           fw::Window& window, fw::App& app) {
  if (!hovered) {
    leave_trigger(handle.state, value, app);
    if (leave_schedules_close) schedule_close(handle, window, app);
    return;
  }
  const NavTriggerEntry entry = enter_trigger(handle.state, value, app);
  if (entry.click_closed) return;
  if (entry.first_open == value) return;
  // The delay applies only while nothing is open. With "a" open, entering "b" switches to {b} at
  // once, so moving along an open bar does not wait at each item.
  if (!entry.first_open && open_delay != fw::Duration::zero()) {
    store_pending_timer(handle.state, open_delay_task(handle, value, open_delay, window, app), app);
    return;
  }
  set_and_report(handle, NavValues{value}, window, app);
}

// Toggles on a click. Only the first open value is compared, which is enough for a horizontal
// menu, where at most one is open.
void nav_menu_state_listener(const NavMenuHandle& handle, const std::string& value,
                             fw::Window& window, fw::App& app) {
  const NavValues& open = handle.state.read(app).open_values;
  // Worked out before the calls below, which replace the list that `open` refers to.
  const bool was_open = !open.empty() && open.front() == value;
  mark_click_closed(handle.state, value, was_open, app);
  set_and_report(handle, was_open ? NavValues{} : NavValues{value}, window, app);
}

// `frame_list` is the list the row was drawn with and must match the depth: the open list at depth
// 0, the expanded children below it. Only depth 0 reaches the change callback.
void toggle_nav_item(const NavMenuHandle& handle, const NavValues& frame_list,
                     const std::string& value, std::span<const std::string> siblings,
                     std::size_t depth, bool multiple, bool collapsible, fw::Window& window,
                     fw::App& app) {
  NavValues next = toggled_values(frame_list, value, siblings, multiple, collapsible);
  if (depth == 0) {
    set_and_report(handle, next, window, app);
  } else {
    set_expanded_values(handle.state, std::move(next), app);
  }
}

void select_nav_item(const std::optional<router::LinkTarget>& to, const std::string& value,
                     const NavSelectCallback& item_on_select,
                     const NavSelectCallback& menu_on_select, fw::Window& window, fw::App& app) {
  // Both callbacks run before the link is followed, the item's own first. An item without a target
  // only runs its callbacks.
  if (item_on_select) (*item_on_select)(value, window, app);
  if (menu_on_select) (*menu_on_select)(value, window, app);
  if (to) (void)router::activate_link_target(*to, nullptr, link_window_id(window, app), app);
}

// A horizontal menu closes as a whole and ignores `value`; a vertical one closes just the popover
// of that item, if it is the open one.
void nav_menu_emit_value(const NavMenuHandle& handle, const std::string& value, bool horizontal,
                         fw::Window& window, fw::App& app) {
  if (horizontal) {
    set_and_report(handle, NavValues{}, window, app);
  } else {
    close_popover_of(handle.state, value, app);
  }
}

void close_nav_menu(const NavMenuHandle& handle, fw::Window& window, fw::App& app) {
  set_and_report(handle, NavValues{}, window, app);
}

// The action runs while the menu is still open, and the menu closes even when there is no action.
void close_after(const NavMenuHandle& handle, const NavAction& action, fw::Window& window,
                 fw::App& app) {
  if (action) (*action)(window, app);
  set_and_report(handle, NavValues{}, window, app);
}

void on_link_hover(const fw::Entity<NavMenuState>& state, const std::string& key, bool hovered,
                   fw::App& app) {
  set_hovered_link(state, key, hovered, app);
}

void on_intent_link_hover(const fw::Entity<NavMenuState>& state, const std::string& value,
                          const std::shared_ptr<router::IntentState>& intent, bool hovered,
                          fw::App& app) {
  set_hovered_link(state, value, hovered, app);
  // Items without an intent state still get their hover mark above.
  if (intent) router::set_intent(intent, hovered, app);
}

void on_popover_hover(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                      fw::App& app) {
  set_popover_value(state, value, open, app);
}

void on_tooltip_hover(const fw::Entity<NavMenuState>& state, const std::string& value, bool open,
                      fw::App& app) {
  set_tooltip_value(state, value, open, app);
}

void dismiss_popover(const fw::Entity<NavMenuState>& state, fw::App& app) {
  clear_popover(state, app);
}

void measure_triggers(const fw::Entity<NavMenuState>& state, std::span<const NavBounds> bounds,
                      std::span<const std::string> values, fw::App& app) {
  store_trigger_bounds(state, bounds, values, app);
}

void on_viewport_hover(const NavMenuHandle& handle, bool leave_schedules_close, bool hovered,
                       fw::Window& window, fw::App& app) {
  // Must come before the close is scheduled: a flag left at true would make the close task keep
  // the menu open.
  set_pointer_in_viewport(handle.state, hovered, app);
  if (!hovered && leave_schedules_close) schedule_close(handle, window, app);
}

// The task is stored in the state it acts on, so it captures that state weakly; a strong handle
// would keep the two alive through each other. The window's lifetime is captured with its pointer
// for the check on waking.
fw::Task<void> open_delay_task(const NavMenuHandle& handle, std::string value, fw::Duration delay,
                               fw::Window& window, fw::App& app) {
  return app.spawn(
      [weak = handle.state.downgrade(), on_change = handle.on_change, on_select = handle.on_select,
       controlled = handle.controlled, value = std::move(value), delay,
       target = NavDelayWindow{window.lifetime(), &window}](fw::AsyncApp cx) -> fw::Task<void> {
        co_await cx.foreground().timer(delay);
        // "app was released" and "window not found" need nothing done.
        (void)cx.update([&](fw::App& a) {
          return nav_delay_wake(
              weak, target, a, [&](fw::Entity<NavMenuState> state, fw::Window& w, fw::App& a2) {
                // Leaving the trigger does not by itself cancel this task, so it opens the item
                // only if the pointer is still on it.
                const bool rested = state.read(a2).hovered_trigger == value;
                // Empties the slot whether or not the item opens, as this delay is over.
                clear_pending_timer(state, a2);
                if (!rested) return;
                NavMenuHandle h = nav_handle_with(state, on_change, on_select, controlled);
                set_and_report(h, NavValues{value}, w, a2);
              });
        });
      });
}

// Waits out a fixed grace time in which the pointer can cross from the trigger to the panel or to
// another trigger.
fw::Task<void> close_delay_task(const NavMenuHandle& handle, fw::Window& window, fw::App& app) {
  return app.spawn(
      [weak = handle.state.downgrade(), on_change = handle.on_change, on_select = handle.on_select,
       controlled = handle.controlled,
       target = NavDelayWindow{window.lifetime(), &window}](fw::AsyncApp cx) -> fw::Task<void> {
        co_await cx.foreground().timer(kNavCloseDelay);
        (void)cx.update([&](fw::App& a) {
          return nav_delay_wake(
              weak, target, a, [&](fw::Entity<NavMenuState> state, fw::Window& w, fw::App& a2) {
                const NavMenuState& s = state.read(a2);
                // Covers a leave that arrives late: entering "b" cancels the timer, then a's leave
                // schedules a new close while `hovered_trigger` is already "b". Without this test
                // the menu would close under the pointer.
                const bool held = s.hovered_trigger || s.pointer_in_viewport;
                const bool something_open = !s.open_values.empty();
                clear_pending_timer(state, a2);
                // With nothing open there is nothing to close, and on_change is spared an empty
                // report.
                if (held || !something_open) return;
                NavMenuHandle h = nav_handle_with(state, on_change, on_select, controlled);
                set_and_report(h, NavValues{}, w, a2);
              });
        });
      });
}

}  // namespace vorl::components

/*
 * Turns key presses in a navigation menu into focus moves, activations and closes. A key listener
 * picks a command, nav_key_target_index turns it into an index from the currently focused value,
 * and focus_nav_value focuses the handle kept in NavMenuState under that value. Down on a
 * horizontal item works across two steps: on_nav_item_key leaves a request in the state, and
 * focus_first_content_link takes it up when the content is rendered. Keys that a listener does not
 * act on keep propagating.
 */
#include "ui-library/components/navigation/menu_keyboard.h"

#include "ui-library/components/navigation/menu_state.h"

namespace vorl::components {
namespace {

// Moves the focus among `values`; the key stops here whether or not there was somewhere to go.
void move_nav_focus(const fw::Entity<NavMenuState>& state, const NavValues& values,
                    std::string_view command, fw::Window& window, fw::App& app) {
  window.stop_propagation();
  const auto target =
      nav_key_target_index(values.size(), focused_nav_index(state, values, window, app), command);
  // An empty list always ends here, so the index below is within `values`.
  if (!target.handled) return;
  focus_nav_value(state, values[target.index], window, app);
  // Neither focus_handle_for nor the focus change notifies the state entity, so the redraw is
  // requested here.
  window.refresh();
}

// The state is emptied before the callback runs, so a callback that reads the state already finds
// the menu closed.
void close_and_report(const NavMenuHandle& handle, fw::Window& window, fw::App& app) {
  set_open_values(handle, NavValues{}, app);
  if (handle.on_change) (*handle.on_change)(NavValues{}, window, app);
}

bool nav_activation_key(std::string_view key) { return key == "enter" || key == "space"; }

}  // namespace

// With n = 3, "next" goes 0, 1, 2 and then stays at 2, and "previous" stays at 0. When nothing is
// focused, "next" enters at 0 and "previous" at 2. An empty list or an unknown command gives an
// unhandled target, and its index must not be used.
NavKeyTarget nav_key_target_index(std::size_t n, std::optional<std::size_t> current,
                                  std::string_view command) {
  if (n == 0) return {};
  if (command == "home") return {true, 0};
  if (command == "end") return {true, n - 1};
  if (command == "next") return {true, current ? std::min(*current + 1, n - 1) : 0};
  if (command == "previous") {
    if (!current) return {true, n - 1};
    return {true, *current == 0 ? 0 : *current - 1};
  }
  return {};
}

// Only looks handles up: a value that was never focused may have none yet and is skipped, not
// given one.
std::optional<std::size_t> focused_nav_index(const fw::Entity<NavMenuState>& state,
                                             const NavValues& values, const fw::Window& window,
                                             fw::App& app) {
  const NavMenuState& s = state.read(app);
  if (values.empty() || s.focus_handles.empty()) return std::nullopt;
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto it = s.focus_handles.find(values[i]);
    if (it != s.focus_handles.end() && it->second.is_focused(window)) return i;
  }
  return std::nullopt;
}

void focus_nav_value(const fw::Entity<NavMenuState>& state, const std::string& value,
                     fw::Window& window, fw::App& app) {
  window.focus(focus_handle_for(state, value, app));
}

// `keys.keyboard` must be set, since the focus moves dereference it; `activation`, `close` and
// `content_value` may be empty, and their keys then do nothing here. Arrows across the menu's
// direction are left to propagate, except Down in a horizontal menu, which enters the item's
// content.
void on_nav_item_key(const NavItemKeys& keys, const fw::KeyDownEvent& event, fw::Window& window,
                     fw::App& app) {
  const std::string& key = event.keystroke.key;
  const fw::Entity<NavMenuState>& state = keys.handle.state;
  if (key == "home" || key == "end") {
    move_nav_focus(state, *keys.keyboard, key, window, app);
  } else if (key == "up") {
    if (keys.vertical) move_nav_focus(state, *keys.keyboard, "previous", window, app);
  } else if (key == "left" || key == "right") {
    if (!keys.vertical) {
      move_nav_focus(state, *keys.keyboard, key == "left" ? "previous" : "next", window, app);
    }
  } else if (key == "down") {
    if (keys.vertical) {
      move_nav_focus(state, *keys.keyboard, "next", window, app);
      return;
    }
    if (!keys.content_value) return;
    const NavValues& open = state.read(app).open_values;
    // Taken before the update and the activation below, both of which can change the state that
    // `open` refers to.
    const bool already_open = !open.empty() && open.front() == *keys.content_value;
    // Asked before opening, so that the render that builds the content takes it up.
    state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>& cx) {
      s.content_focus_request = *keys.content_value;
      cx.notify();
    });
    // The activation is skipped for an open item because it may be a toggle:
    // nav_menu_state_listener, for one, would close it again. The request above is enough then, as
    // its notify brings on the render that reads it.
    if (keys.activation && !already_open) (*keys.activation)(window, app);
    window.stop_propagation();
  } else if (nav_activation_key(key)) {
    if (!keys.activation) return;
    window.stop_propagation();
    (*keys.activation)(window, app);
  } else if (key == "escape") {
    if (!keys.close) return;
    window.stop_propagation();
    (*keys.close)(window, app);
    // Focus goes back to the item after closing, so it does not stay on a link of the closed part.
    focus_nav_value(state, keys.own_value, window, app);
  }
}

// Both arrow axes move through the links, whatever the menu's orientation. Enter and Space close
// the menu even when the link has no activation, and only Escape returns the focus to the trigger.
void on_nav_content_key(const NavContentKeys& keys, const fw::KeyDownEvent& event,
                        fw::Window& window, fw::App& app) {
  const std::string& key = event.keystroke.key;
  const fw::Entity<NavMenuState>& state = keys.handle.state;
  if (key == "up" || key == "left") {
    move_nav_focus(state, *keys.links, "previous", window, app);
  } else if (key == "down" || key == "right") {
    move_nav_focus(state, *keys.links, "next", window, app);
  } else if (key == "home" || key == "end") {
    move_nav_focus(state, *keys.links, key, window, app);
  } else if (nav_activation_key(key)) {
    window.stop_propagation();
    if (keys.activation) (*keys.activation)(window, app);
    close_and_report(keys.handle, window, app);
  } else if (key == "escape") {
    window.stop_propagation();
    close_and_report(keys.handle, window, app);
    focus_nav_value(state, keys.trigger_value, window, app);
  }
}

void focus_first_content_link(const fw::Entity<NavMenuState>& state, const std::string& value,
                              fw::Window& window, fw::App& app) {
  std::optional<std::string> first;
  bool asked = false;
  // A render-time step: taking the request up draws nothing, so it does not notify.
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    // A request for another item's content is left in place for the render of that content.
    if (s.content_focus_request != value) return;
    asked = true;
    // Cleared even when no link is found, so one press of Down moves the focus at most once.
    s.content_focus_request.reset();
    auto it = s.content_links.find(value);
    if (it != s.content_links.end() && !it->second.empty()) first = it->second.front();
  });
  if (!asked || !first) return;
  // Runs after the update above has ended, because focus_handle_for updates the same entity
  // itself; that is why the link's value was copied out.
  window.defer_focus(focus_handle_for(state, *first, app));
}

}  // namespace vorl::components

#pragma once
// Keyboard focus in a navigation menu: roving focus over the items (and over a content panel's
// links) with the arrow keys, Home and End, activation on Enter and Space (handled here, so the
// framework's own keyboard click never runs it twice), Escape to close. Left and Right are the
// same in right-to-left windows. UI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui-library/components/navigation/menu_model.h"

namespace vorl::components {

struct NavKeyTarget {
  bool handled = false;
  std::size_t index = 0;
};

// The target of "home", "end", "next" or "previous" among `n` items from `current`; no wrap.
NavKeyTarget nav_key_target_index(std::size_t n, std::optional<std::size_t> current,
                                  std::string_view command);

// The index of the first value whose focus handle has the window's focus.
std::optional<std::size_t> focused_nav_index(const fw::Entity<NavMenuState>& state,
                                             const NavValues& values, const fw::Window& window,
                                             fw::App& app);
// Gives the value's focus handle (made when missing) the window's focus.
void focus_nav_value(const fw::Entity<NavMenuState>& state, const std::string& value,
                     fw::Window& window, fw::App& app);

// What an item row's key listener holds.
struct NavItemKeys {
  NavAction activation;
  NavAction close;
  SharedNavValues keyboard;
  std::optional<std::string> content_value;  // the item opens content in the viewport
  std::string own_value;
  NavMenuHandle handle;
  bool vertical = false;
};
void on_nav_item_key(const NavItemKeys& keys, const fw::KeyDownEvent& event, fw::Window& window,
                     fw::App& app);

// What a content link's key listener holds.
struct NavContentKeys {
  NavAction activation;
  SharedNavValues links;  // the content's enabled links, in order
  std::string trigger_value;
  NavMenuHandle handle;
};
void on_nav_content_key(const NavContentKeys& keys, const fw::KeyDownEvent& event,
                        fw::Window& window, fw::App& app);

// Called by the content render for the item whose content it draws: when Down asked for focus in
// it, focuses the first enabled link after the frame, or leaves the focus on the trigger when
// there is none.
void focus_first_content_link(const fw::Entity<NavMenuState>& state, const std::string& value,
                              fw::Window& window, fw::App& app);

}  // namespace vorl::components

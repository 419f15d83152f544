#pragma once
// Roving focus for composite widgets (lists, grids, toolbars, rows of cards): the group is one tab
// stop, the item `active` names, and the arrow keys, Home and End move focus between its items.
// UI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/layout/layout_style.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

// One per widget, owned by it; copies share the handles.
struct RovingFocus {
  std::optional<std::size_t> columns;  // a grid read row by row; none: a line
  use::Signal<std::size_t> active;     // the item that is the group's tab stop
  std::shared_ptr<std::vector<fw::FocusHandle>> handles =
      std::make_shared<std::vector<fw::FocusHandle>>();  // entry i is item i's; only grows
  bool vertical = false;  // a vertical line (up and down move); ignored for a grid
  bool looping = false;   // moving past either end wraps round
  std::size_t count = 0;
};

struct RovingMove {
  std::optional<std::size_t> columns;  // 0 columns counts as none: a line
  bool vertical = false;
  bool looping = false;
  bool right_to_left = false;
};

// Where `key` ("left", "home", …) moves from `current` among `count` items; none when it does not
// move (a result equal to `current` counts as none).
std::optional<std::size_t> roving_key_to_move(const RovingMove& move, std::string_view key,
                                              std::size_t current, std::size_t count);

// The handle to render item `index` with: a tab stop only for the active item (clamped to the
// last). Reads `active` tracked, so the view renders again when it moves.
fw::FocusHandle roving_item_handle(const RovingFocus& group, std::size_t index, std::size_t count,
                                   fw::App& app);

// Makes `index` the active item (writing `active` only when it differs), focuses it and brings it
// into view without a margin.
void focus_roving_item(const RovingFocus& group, std::size_t index, fw::Window& window,
                       fw::App& app);

// The group container's key-down listener (bubble phase): an arrow, Home or End without
// modifiers moves the focus and stops the key; any other key goes on.
void handle_roving_key(const RovingFocus& group, const fw::KeyDownEvent& event, fw::Window& window,
                       fw::App& app);

// The group container's pointer listener (capture phase, over the group): the item that holds
// focus becomes the active one, written only when it differs; nothing when no item holds focus.
void handle_roving_pointer(const RovingFocus& group, fw::Window& window, fw::App& app);

}  // namespace vorl::components

/*
 * Works out where a key leads within a group and moves the focus and the tab stop there. The key
 * handler finds the focused item among the shared handles, asks `roving_key_to_move` for a target
 * and passes it to `focus_roving_item`, which writes `active`; the next render reads `active` back
 * through `roving_item_handle`. A handle's position in the vector is its item's index throughout.
 */
#include "ui-library/components/roving.h"

#include <algorithm>

#include "framework/app/app.h"
#include "framework/window/window.h"

namespace vorl::components {
namespace {

// Fills every gap up to `index`, so asking for 3 on an empty vector makes four handles. A later
// call may grow the vector and invalidate the returned reference.
const fw::FocusHandle& handle_at(const RovingFocus& group, std::size_t index) {
  auto& handles = *group.handles;
  while (handles.size() <= index) handles.emplace_back();
  return handles[index];
}

// `current` may lie past the end when the items dropped under a focused one.
std::optional<std::size_t> previous(std::size_t current, std::size_t count, bool looping) {
  // Testing `current > 0` first keeps the subtraction from wrapping. `count` must not be 0, which
  // the caller rules out.
  if (current > 0 && current - 1 < count) return current - 1;
  if (looping) return count - 1;
  return std::nullopt;
}

std::optional<std::size_t> next(std::size_t current, std::size_t count, bool looping) {
  if (current + 1 < count) return current + 1;
  if (looping) return 0;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> roving_key_to_move(const RovingMove& move, std::string_view key,
                                              std::size_t current, std::size_t count) {
  if (count == 0) return std::nullopt;
  // Swapped before the layout is chosen, so lines and grids both mirror.
  if (move.right_to_left) {
    if (key == "left") {
      key = "right";
    } else if (key == "right") {
      key = "left";
    }
  }
  // Zero columns must not reach the division below.
  const bool grid = move.columns && *move.columns > 0;
  std::optional<std::size_t> to;
  if (key == "home") {
    to = 0;
  } else if (key == "end") {
    to = count - 1;
  } else if (grid) {
    const std::size_t c = *move.columns;
    if (key == "left") {
      to = previous(current, count, move.looping);
    } else if (key == "right") {
      to = next(current, count, move.looping);
    } else if (key == "up") {
      if (current >= c) to = current - c;
    } else if (key == "down") {
      // Moves only if a lower row exists: with 4 columns and 10 items, 7 goes to 11, cut to 9,
      // while 9 stays.
      if (current / c < (count - 1) / c) to = std::min(current + c, count - 1);
    }
  } else if (move.vertical) {
    if (key == "up") {
      to = previous(current, count, move.looping);
    } else if (key == "down") {
      to = next(current, count, move.looping);
    }
  } else {
    if (key == "left") {
      to = previous(current, count, move.looping);
    } else if (key == "right") {
      to = next(current, count, move.looping);
    }
  }
  // A looping group of one item leads back to itself; returning none lets the key go on.
  if (to == current) return std::nullopt;
  return to;
}

fw::FocusHandle roving_item_handle(const RovingFocus& group, std::size_t index, std::size_t count,
                                   fw::App& app) {
  const std::size_t active = group.active.get(app);
  const std::size_t tab_stop = std::min(active, count == 0 ? 0 : count - 1);
  const fw::FocusHandle& handle = handle_at(group, index);
  // Written on each render, for false as well as true, so the former tab stop is cleared.
  handle.tab_stop(index == tab_stop);
  return handle;
}

void focus_roving_item(const RovingFocus& group, std::size_t index, fw::Window& window,
                       fw::App& app) {
  if (group.active.get_untracked(app) != index) group.active.set(index, app);
  handle_at(group, index).focus(window);
  window.reveal_focused();
}

void handle_roving_pointer(const RovingFocus& group, fw::Window& window, fw::App& app) {
  const auto& handles = *group.handles;
  const auto focused =
      std::ranges::find_if(handles, [&](const fw::FocusHandle& h) { return h.is_focused(window); });
  if (focused == handles.end()) return;
  const auto index = static_cast<std::size_t>(focused - handles.begin());
  if (group.active.get_untracked(app) != index) group.active.set(index, app);
}

void handle_roving_key(const RovingFocus& group, const fw::KeyDownEvent& event, fw::Window& window,
                       fw::App& app) {
  const fw::Modifiers& m = event.keystroke.modifiers;
  if (m.control || m.alt || m.shift || m.platform) return;
  const auto& handles = *group.handles;
  const auto focused =
      std::ranges::find_if(handles, [&](const fw::FocusHandle& h) { return h.is_focused(window); });
  if (focused == handles.end()) return;
  const RovingMove move{.columns = group.columns,
                        .vertical = group.vertical,
                        .looping = group.looping,
                        .right_to_left = window.layout_direction() == fw::layout::Direction::Rtl};
  // The index is taken before `focus_roving_item` can grow the vector and invalidate `focused`.
  const auto to = roving_key_to_move(move, event.keystroke.key,
                                     std::size_t(focused - handles.begin()), group.count);
  if (!to) return;
  // Reached only with a target, so a key at the end of a line that does not loop stays available
  // to outer listeners.
  window.stop_propagation();
  focus_roving_item(group, *to, window, app);
}

}  // namespace vorl::components

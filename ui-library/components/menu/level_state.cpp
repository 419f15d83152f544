/*
 * Turns keys, hovers, activations and search edits into changes of one level's MenuLevelState. Key
 * presses enter through handle_menu_level_key, which mirrors Left and Right for right-to-left
 * layouts, picks a highlight, sub-level, close or navigate-out action, and hands what remains to
 * type-ahead. The handlers read the items and the selectable flags from a LevelContext, whose two
 * lists share one index, and write through the state entity, notifying it so that the level is
 * drawn again. Callbacks of the menu run outside those state updates.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/menu/level.h"
#include "ui-library/router/links.h"

namespace vorl::components {

namespace {

// The code points of well-formed UTF-8 text (anything else counts as one U+FFFD per byte).
std::u32string menu_code_points(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
    // such as a stray continuation byte. A sequence cut off by the end of the text takes the same
    // path, one byte at a time.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits, and each further byte adds six. For C3 A9, len
    // is 2, the mask is 0x1F and leaves 3, and 3 << 6 with 0x29 gives 0xE9, "é".
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

// The length in bytes of the first character of well-formed UTF-8 text.
std::size_t menu_first_code_point_bytes(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = static_cast<unsigned char>(text.front());
  const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
  // A character cut short at the end yields only the bytes present, so a resize to this length
  // never grows the string.
  return std::min(len, text.size());
}

std::size_t menu_selectable_count(const LevelContext& context) {
  // The scan indexes both lists, so it is bounded by the shorter one.
  return std::min(context.items.size(), context.selectable.size());
}

std::optional<std::size_t> first_selectable(const LevelContext& context) {
  for (std::size_t i = 0; i < context.selectable.size(); ++i) {
    if (context.selectable[i]) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> last_selectable(const LevelContext& context) {
  // The index is unsigned: it is tested before it is decremented, so the loop ends after 0 instead
  // of wrapping, and an empty list never enters it.
  for (std::size_t i = context.selectable.size(); i-- > 0;) {
    if (context.selectable[i]) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> current_highlight(const LevelContext& context, fw::App& app) {
  return context.state.read(app).highlighted;
}

// Type-ahead; true when the key was one it takes (consumed, match or not).
bool menu_typeahead(const LevelContext& context, const fw::KeyDownEvent& event, fw::App& app) {
  const fw::Keystroke& k = event.keystroke;
  // A searchable level leaves its letters to the field. Shift is not tested here, so a capital
  // letter still counts as typing.
  if (context.searchable || !k.key_char || k.modifiers.control || k.modifiers.alt ||
      k.modifiers.platform) {
    return false;
  }
  const std::u32string typed = menu_code_points(*k.key_char);
  // Only a keystroke that yields exactly one code point, and not white space, joins the buffer.
  if (typed.size() != 1 || velpra::text::is_white_space(typed.front())) return false;

  const fw::Instant now = app.now();
  context.state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>&) {
    // The comparison is strict: a key exactly one second after the last still extends the word.
    // Clearing comes before appending, so the buffer holds at least the new character when it is
    // read below.
    if (!s.typeahead_at || now - *s.typeahead_at > kMenuTypeaheadGap) s.typeahead.clear();
    s.typeahead += *k.key_char;
    s.typeahead_at = now;
  });
  const MenuLevelState& s = context.state.read(app);
  std::string search = velpra::text::lowercase(s.typeahead);
  const std::u32string points = menu_code_points(search);
  // A single character counts as a repeated letter too, so the first key of a word also moves on
  // from the current item.
  const bool same_letter =
      std::all_of(points.begin(), points.end(), [&](char32_t c) { return c == points.front(); });
  std::size_t start = 0;
  if (same_letter) {
    // Repeating one letter cycles through the items that start with it.
    search.resize(menu_first_code_point_bytes(search));
    start = s.highlighted ? *s.highlighted + 1 : 0;
  } else {
    // A longer word starts at the highlighted item itself, so an item that still matches keeps the
    // highlight while the word grows: with "bob" highlighted, typing on from "bo" to "bob" stays
    // there.
    start = s.highlighted.value_or(0);
  }
  const std::size_t m = menu_selectable_count(context);
  // With no items there is nothing to scan (and nothing to take a remainder by).
  for (std::size_t step = 0; step < m; ++step) {
    // The remainder wraps the scan past the end, and m steps visit each index once. With nine
    // items and the last one highlighted, a single letter gives start 9, so the first index tried
    // is 0.
    const std::size_t i = (start + step) % m;
    if (!context.selectable[i]) continue;
    if (velpra::text::lowercase(context.items[i].label).starts_with(search)) {
      set_menu_highlight(context.state, i, app, true);
      break;
    }
  }
  return true;
}

}  // namespace

void record_menu_level_bounds(MenuRegistry& registry, std::size_t depth,
                              const fw::Bounds& bounds) {
  // The newest report of a level goes last; the other levels keep their order.
  std::erase_if(registry.levels, [&](const MenuRegistryEntry& e) { return e.depth == depth; });
  registry.levels.push_back({depth, bounds});
}

bool menu_registry_contains(const MenuRegistry& registry, fw::Point point) {
  return std::any_of(registry.levels.begin(), registry.levels.end(),
                     [&](const MenuRegistryEntry& e) { return e.bounds.contains(point); });
}

MenuRowLook MenuShared::row_look() const {
  MenuRowLook look;
  look.size = size;
  look.slots = slots;
  look.checked_icon = checked_icon;
  look.loading_icon = loading_icon;
  // The view refers to the string held by this MenuShared, so it is valid only while that string
  // lives unchanged. Without an external icon there is nothing to view.
  look.external_icon = external_icon ? std::optional<std::string_view>(*external_icon)
                                     : std::nullopt;
  return look;
}

fw::Entity<MenuLevelState> use_menu_level_state(const fw::ElementId& level_id, fw::Window& window,
                                                fw::App& app) {
  return window.with_keyed_state<MenuLevelState>(fw::child_id(level_id, "menu-state"), app,
                                                 MenuLevelState{});
}

void set_menu_highlight(const fw::Entity<MenuLevelState>& state, std::optional<std::size_t> index,
                        fw::App& app, bool reveal) {
  state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
    // An unchanged index stops here, before the reveal flag and the notification, so Home on an
    // already highlighted first item asks for no new frame.
    if (s.highlighted == index) return;
    s.highlighted = index;
    s.reveal_highlight = reveal && index.has_value();
    cx.notify();
  });
}

// The step must not be zero, or the loop would stand still on an unselectable row. When no
// selectable item lies in that direction the highlight stays where it is, unlike
// highlight_first_item and highlight_last_item, which clear it when the level has none.
void move_highlight(const LevelContext& context, int step, fw::App& app) {
  const auto n = static_cast<std::ptrdiff_t>(context.selectable.size());
  const std::optional<std::size_t> current = current_highlight(context, app);
  // Signed arithmetic lets −1 and n serve as the two ends. With n = 9 and no highlight, Up starts
  // at 8 and Down at 0; with n = 0 both start outside the range and the loop never runs.
  std::ptrdiff_t i = current ? static_cast<std::ptrdiff_t>(*current) + step : (step < 0 ? n - 1 : 0);
  for (; i >= 0 && i < n; i += step) {
    if (context.selectable[static_cast<std::size_t>(i)]) {
      set_menu_highlight(context.state, static_cast<std::size_t>(i), app, true);
      return;
    }
  }
}

void highlight_first_item(const LevelContext& context, fw::App& app) {
  set_menu_highlight(context.state, first_selectable(context), app, true);
}

void highlight_last_item(const LevelContext& context, fw::App& app) {
  set_menu_highlight(context.state, last_selectable(context), app, true);
}

// Highlight and open sub-level are set together, so the owner's row is lit while its sub-level
// shows. The keyboard flag is rewritten on each opening, so an earlier keyboard opening does not
// carry over to a click.
void open_child_level(const fw::Entity<MenuLevelState>& state, std::size_t index,
                      bool from_keyboard, fw::App& app) {
  state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
    s.highlighted = index;
    s.open_child = index;
    s.child_opened_by_keyboard = from_keyboard;
    cx.notify();
  });
}

void activate_menu_item(const LevelContext& context, std::size_t index, bool from_keyboard,
                        fw::Window& window, fw::App& app) {
  if (index >= context.items.size() || index >= context.selectable.size() ||
      !context.selectable[index]) {
    return;
  }
  const MenuItem& item = context.items[index];
  // Children win over everything below: such an item runs no callback, follows no link and does
  // not close the menu.
  if (!item.children.empty()) {
    open_child_level(context.state, index, from_keyboard, app);
    return;
  }
  if ((item.kind == MenuItemKind::Checkbox || item.kind == MenuItemKind::Radio) &&
      item.on_checked_change) {
    // The callback receives the new value; the item's own `checked` is not changed here, so the
    // tick changes only once the caller supplies items with the new value.
    item.on_checked_change(!item.checked, window, app);
  }
  if (item.on_select) item.on_select(item.value, window, app);
  if (context.shared && context.shared->on_select) context.shared->on_select(item.value, window, app);
  if (item.to) router::activate_link_target(*item.to, nullptr, link_window_id(window, app), app);
  // Closing comes last, after both select callbacks and the link.
  if (!item.keep_open && context.shared && context.shared->close_menu) {
    context.shared->close_menu(window, app);
  }
}

void hover_menu_item(const LevelContext& context, std::size_t index, bool sheet, bool hovered,
                     fw::Window& window, fw::App& app) {
  if (index >= context.items.size()) return;
  if (!hovered) {
    context.state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
      // Leaving clears the highlight only if this row still has it. If the pointer's entry into
      // row 8 is handled before its exit from row 7, the exit finds 8 highlighted and leaves it.
      // The owner of an open sub-level stays lit while the pointer is in that sub-level.
      if (s.open_child == index || s.highlighted != index) return;
      s.highlighted.reset();
      cx.notify();
    });
    return;
  }
  if (index >= context.selectable.size() || !context.selectable[index]) {
    // A disabled row, label or separator takes the highlight away but does not touch `open_child`,
    // so a sub-level that is open stays open.
    set_menu_highlight(context.state, std::nullopt, app);
    return;
  }
  const bool has_children = !context.items[index].children.empty();
  context.state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
    s.highlighted = index;
    s.child_opened_by_keyboard = false;
    // Outside a sheet, entering a row decides the open sub-level: its own if it has children,
    // otherwise none, which closes the one before. In a sheet only activation opens one, since it
    // would replace the rows under the pointer.
    if (!sheet) s.open_child = has_children ? std::optional<std::size_t>(index) : std::nullopt;
    cx.notify();
  });
  // A searchable level keeps the focus in its field.
  if (!context.searchable && !context.focus_handle.is_focused(window)) {
    // Keys then act on the level under the pointer, also when the focus was in a sub-level before.
    context.focus_handle.focus(window);
  }
}

void change_menu_search(const LevelContext& context, bool controlled, const std::string& text,
                        fw::Window& window, fw::App& app) {
  context.state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
    // A controlled term belongs to the caller, who learns of the edit only through
    // `on_search_change` below.
    if (!controlled) s.search_term = text;
    // The highlight is an index into the filtered rows, and a new term can put another item at
    // that index.
    s.highlighted.reset();
    cx.notify();
  });
  if (context.shared && context.shared->on_search_change) {
    context.shared->on_search_change(text, window, app);
  }
}

bool handle_menu_level_key(const LevelContext& context, const fw::KeyDownEvent& event,
                           fw::Window& window, fw::App& app) {
  std::string_view key = event.keystroke.key;
  // After this swap "right" means into a sub-level and "left" means out of it. In a right-to-left
  // layout the physical Left key therefore also reports +1 to `on_navigate_out`.
  if (context.rtl) {
    if (key == "left") {
      key = "right";
    } else if (key == "right") {
      key = "left";
    }
  }
  const MenuShared* shared = context.shared.get();
  if (key == "up" || key == "down") {
    move_highlight(context, key == "up" ? -1 : 1, app);
    return true;
  }
  // In a searchable level these keys, like Space, fall through to type-ahead, which refuses them
  // there, so they reach the search field.
  if ((key == "home" || key == "pageup") && !context.searchable) {
    highlight_first_item(context, app);
    return true;
  }
  if ((key == "end" || key == "pagedown") && !context.searchable) {
    highlight_last_item(context, app);
    return true;
  }
  if (key == "enter" || (key == "space" && !context.searchable)) {
    if (auto h = current_highlight(context, app)) activate_menu_item(context, *h, true, window, app);
    return true;
  }
  if (key == "right") {
    const std::optional<std::size_t> h = current_highlight(context, app);
    if (h && *h < context.items.size() && !context.items[*h].children.empty() &&
        *h < context.selectable.size() && context.selectable[*h]) {
      open_child_level(context.state, *h, true, app);
      return true;
    }
    if (shared && shared->on_navigate_out) {
      shared->on_navigate_out(1, window, app);
      return true;
    }
    return false;
  }
  if (key == "left") {
    // A sub-level closes itself before navigate-out is considered, so the −1 step comes only from
    // a level without `close_child_level`.
    if (context.close_child_level) {
      context.close_child_level(window, app);
      return true;
    }
    if (shared && shared->on_navigate_out) {
      shared->on_navigate_out(-1, window, app);
      return true;
    }
    return false;
  }
  if (key == "escape") {
    if (!shared || !shared->close_menu) return false;
    shared->close_menu(window, app);
    return true;
  }
  // Tab is consumed without closing anything, which keeps the focus in the menu; without a close
  // callback it is let through.
  if (key == "tab") return shared && shared->close_menu;
  return menu_typeahead(context, event, app);
}

}  // namespace vorl::components

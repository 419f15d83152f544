/*
 * Keeps a palette's highlight, sub-level stack and scroll position in step with keys, pointer and
 * new results. Listeners pass in the `PaletteContext` of their frame; positions index its `items`
 * and are checked against it before use, while lasting state lives in the `PaletteState` entity.
 * Keys end in `set_palette_highlight` or `select_palette_item`, and opening or leaving a sub-level
 * drops `last_values` so that the next `sync_palette_highlight` starts afresh. Scrolling depends
 * on geometry stored by an earlier layout: `row_bounds` for the plain viewport,
 * `virtual_row_height` for the virtual list.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "ui-library/components/action/link.h"
#include "ui-library/components/menu/palette_state.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/router/links.h"

namespace vorl::components {

namespace {

// How far inside the viewport a row brought into view ends up.
constexpr float kPaletteRevealInset = 4;

std::optional<std::size_t> first_palette_selectable(const PaletteContext& context) {
  for (std::size_t i = 0; i < context.items.size(); ++i) {
    if (palette_row_selectable(context, i)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> last_palette_selectable(const PaletteContext& context) {
  // The test reads `i` before the decrement, so the body sees size - 1 down to 0 and an empty list
  // never enters it, without an unsigned wrap.
  for (std::size_t i = context.items.size(); i-- > 0;) {
    if (palette_row_selectable(context, i)) return i;
  }
  return std::nullopt;
}

// Moves `scroll` so that the rows [top, bottom) (window coordinates) lie inside it, kept 4 px
// from the edge they were beyond.
void reveal_palette_span(const fw::ScrollHandle& scroll, float top, float bottom, fw::App& app) {
  const fw::Bounds view = scroll.bounds();
  const float view_top = view.origin.y;
  const float view_bottom = view_top + view.size.height;
  // Offsets run from 0 (top) down to minus the maximum. With a view from 100 to 250, a row ending
  // at 270 is 24 past the 246 limit, so the offset drops by 24. A row taller than the view is
  // aligned by its top when both edges are beyond.
  fw::Point offset = scroll.offset();
  if (top < view_top + kPaletteRevealInset) {
    offset.y += view_top + kPaletteRevealInset - top;
  } else if (bottom > view_bottom - kPaletteRevealInset) {
    offset.y -= bottom - (view_bottom - kPaletteRevealInset);
  } else {
    return;
  }
  // The first and last rows may have less than the inset left to scroll, so the target is held
  // within the scrollable range.
  offset.y = std::clamp(offset.y, -scroll.max_offset().height, 0.0f);
  // A wheel spring still running on this handle would compete with the jump, so it is cancelled
  // before the offset is set.
  cancel_spring_scroll(app, scroll);
  fw::ScrollHandle(scroll).set_offset(offset);
}

// The plain viewport reveals a row by its recorded bounds (nothing without them); the virtual
// list by its position, every row being one height.
void reveal_palette_row(const PaletteState& s, std::size_t position, bool virtualize,
                        fw::App& app) {
  if (virtualize) {
    // The scroll offset is negative once scrolled. With origin 100, padding 4, offset -60 and rows
    // of 32, position 5 starts at 100 + 4 - 60 + 160 = 204.
    const float top = s.list_scroll.bounds().origin.y + kPaletteListPadding +
                      s.list_scroll.offset().y +
                      static_cast<float>(position) * s.virtual_row_height;
    reveal_palette_span(s.list_scroll, top, top + s.virtual_row_height, app);
    return;
  }
  if (position >= s.row_bounds.size() || !s.row_bounds[position]) return;
  const fw::Bounds& row = *s.row_bounds[position];
  reveal_palette_span(s.viewport_scroll, row.origin.y, row.origin.y + row.size.height, app);
}

void clear_palette_field(const PaletteContext& context, fw::Window& window, fw::App& app) {
  // The callback is called explicitly, so the owner hears of the empty term even when the field
  // held no text before.
  update_input_text(context.input, app, std::string{});
  if (context.on_search_term_change) context.on_search_term_change(std::string{}, window, app);
}

}  // namespace

fw::Entity<PaletteState> new_palette_state(const fw::ElementId& palette_id, fw::Window& window,
                                           fw::App& app) {
  return window.with_keyed_state<PaletteState>(fw::child_id(palette_id, "palette-state"), app,
                                               PaletteState{});
}

bool palette_row_selectable(const PaletteContext& context, std::size_t position) {
  // The range test comes before the indexing, so a position past the end counts as not selectable
  // instead of reading outside `items`.
  return !context.disabled && position < context.items.size() &&
         !context.items[position].disabled;
}

void set_palette_highlight(const fw::Entity<PaletteState>& state,
                           std::optional<std::size_t> highlight, bool scroll, bool virtualize,
                           fw::App& app) {
  state.update(app, [&](PaletteState& s, fw::Context<PaletteState>& cx) {
    if (highlight && scroll) {
      // Runs before the equality test below, so a key that leaves the highlight where it is still
      // brings a row scrolled out of sight back into view.
      reveal_palette_row(s, *highlight, virtualize, app);
      cx.notify();  // the moved viewport is drawn again even when the highlight stays
    }
    if (s.highlighted == highlight) return;
    s.highlighted = highlight;
    cx.notify();
  });
}

void move_palette_highlight(const PaletteContext& context, int step, fw::App& app) {
  // Signed arithmetic lets the scan step to -1 and stop there when moving up from row 0.
  const auto n = static_cast<std::ptrdiff_t>(context.items.size());
  const std::optional<std::size_t> current = context.state.read(app).highlighted;
  std::ptrdiff_t i =
      current ? static_cast<std::ptrdiff_t>(*current) + step : (step > 0 ? 0 : n - 1);
  std::optional<std::size_t> found;
  for (; i >= 0 && i < n; i += step) {
    if (palette_row_selectable(context, static_cast<std::size_t>(i))) {
      found = static_cast<std::size_t>(i);
      break;
    }
  }
  // Wrapping needs a current row: without one the scan already began at an edge and covered the
  // whole list. With six rows, Down from 5 starts at 6, finds nothing and wraps to the first
  // selectable row.
  if (!found && context.loop && current) {
    found = step > 0 ? first_palette_selectable(context) : last_palette_selectable(context);
  }
  set_palette_highlight(context.state, found ? found : current, true, context.virtualize, app);
}

void highlight_palette_edge(const PaletteContext& context, bool last, fw::App& app) {
  set_palette_highlight(context.state,
                        last ? last_palette_selectable(context) : first_palette_selectable(context),
                        true, context.virtualize, app);
}

void push_palette_history(const fw::Entity<PaletteState>& state, PaletteHistoryEntry entry,
                          fw::App& app) {
  state.update(app, [&](PaletteState& s, fw::Context<PaletteState>& cx) {
    s.history.push_back(std::move(entry));
    // The old position counted rows of the level being left, and dropping `last_values` makes the
    // next sync take its first-sync branch, so the new level opens with nothing highlighted.
    s.highlighted.reset();
    s.last_values.reset();
    cx.notify();
  });
}

bool pop_palette_history(const fw::Entity<PaletteState>& state, fw::App& app) {
  return state.update(app, [&](PaletteState& s, fw::Context<PaletteState>& cx) {
    // At the top nothing changes and no observer is notified; callers use the false to let
    // Backspace go on.
    if (s.history.empty()) return false;
    s.history.pop_back();
    s.highlighted.reset();
    s.last_values.reset();
    cx.notify();
    return true;
  });
}

void select_palette_item(const PaletteContext& context, std::size_t position, fw::Window& window,
                         fw::App& app) {
  if (!palette_row_selectable(context, position)) return;
  const CommandPaletteItem& item = context.items[position];
  if (!item.children.empty()) {
    // The entry takes copies, so the open level does not depend on this frame's context staying
    // alive.
    push_palette_history(context.state,
                         PaletteHistoryEntry{item.children, item.label, item.slot,
                                             item.placeholder},
                         app);
    clear_palette_field(context, window, app);
    return;
  }
  if (item.on_select) item.on_select(item.value, window, app);
  if (item.to) router::activate_link_target(*item.to, nullptr, link_window_id(window, app), app);
  if (item.keep_value) return;
  std::vector<std::string> values;
  if (context.multiple) {
    values = context.values;
    // Toggling moves a value to the end: from {new, quit}, choosing new gives {quit}, and choosing
    // it again gives {quit, new}.
    if (auto at = std::find(values.begin(), values.end(), item.value); at != values.end()) {
      values.erase(at);
    } else {
      values.push_back(item.value);
    }
  } else {
    values.push_back(item.value);
  }
  // Called even when the values equal the current ones, as when a selected row is chosen again in
  // single mode; no comparison is made here.
  if (context.on_values_change) context.on_values_change(values, window, app);
}

bool go_back_in_palette(const PaletteContext& context, fw::Window& window, fw::App& app) {
  // The level is popped before any callback, so the owner's term and back handlers already find
  // the outer level in the state.
  if (!pop_palette_history(context.state, app)) return false;
  clear_palette_field(context, window, app);
  if (context.on_back) context.on_back(true, window, app);
  return true;
}

bool sync_palette_highlight(const fw::Entity<PaletteState>& state, bool focus_within,
                            std::span<const std::string> visible_values,
                            std::span<const CommandPaletteItem> visible_items,
                            std::span<const std::string> selected_values, bool disabled,
                            fw::App& app) {
  return state.update(app, [&](PaletteState& s, fw::Context<PaletteState>&) {
    // Only the loss of focus clears the highlight, so one set by the pointer while the focus is
    // elsewhere survives later renders.
    if (s.had_focus && !focus_within) s.highlighted.reset();
    s.had_focus = focus_within;
    const auto remember = [&] {
      s.last_values.emplace(visible_values.begin(), visible_values.end());
      // Bounds are stored by position, so those of the former rows would scroll to the wrong place
      // under the new ones.
      s.row_bounds.clear();
    };
    if (!s.last_values) {
      s.highlighted.reset();
      remember();
      return true;
    }
    // Unchanged values keep the highlight, which lets arrows and hover last across renders.
    if (std::equal(visible_values.begin(), visible_values.end(), s.last_values->begin(),
                   s.last_values->end())) {
      return false;
    }
    std::optional<std::size_t> pick;
    if (!disabled) {
      const auto selectable = [&](std::size_t i) { return !visible_items[i].disabled; };
      if (!focus_within) {
        for (std::size_t i = 0; i < visible_items.size() && !pick; ++i) {
          if (selectable(i) && std::find(selected_values.begin(), selected_values.end(),
                                         visible_items[i].value) != selected_values.end()) {
            pick = i;
          }
        }
      }
      // Runs only as long as no selected row was picked. A disabled palette skips both searches
      // and ends with no highlight.
      for (std::size_t i = 0; i < visible_items.size() && !pick; ++i) {
        if (selectable(i)) pick = i;
      }
    }
    s.highlighted = pick;
    remember();
    return false;
  });
}

void record_palette_row_bounds(const fw::Entity<PaletteState>& state, std::size_t first_position,
                               std::size_t skip, std::span<const fw::Bounds> bounds,
                               fw::App& app) {
  state.update(app, [&](PaletteState& s, fw::Context<PaletteState>&) {
    // Also keeps the subtraction below from wrapping. With `first_position` 3, `skip` 1 and four
    // bounds, entries 1 to 3 go to positions 3 to 5.
    if (bounds.size() <= skip) return;
    const std::size_t end = first_position + (bounds.size() - skip);
    if (s.row_bounds.size() < end) s.row_bounds.resize(end);
    for (std::size_t k = skip; k < bounds.size(); ++k) {
      s.row_bounds[first_position + (k - skip)] = bounds[k];
    }
  });
}

void highlight_palette_row_on_hover(const PaletteContext& context, std::size_t position,
                                    bool hovered, fw::App& app) {
  // Ignoring the leave event means that one arriving after the next row's enter cannot undo the
  // new highlight.
  if (!hovered || !palette_row_selectable(context, position)) return;
  context.state.update(app, [&](PaletteState& s, fw::Context<PaletteState>& cx) {
    if (s.highlighted == position) return;
    s.highlighted = position;
    cx.notify();
  });
}

void highlight_palette_row(const PaletteContext& context, std::size_t position, bool pointer_left,
                           fw::App& app) {
  highlight_palette_row_on_hover(context, position, !pointer_left, app);
}

void clear_palette_highlight_on_leave(const PaletteContext& context, bool hovered, fw::App& app) {
  if (hovered) return;
  set_palette_highlight(context.state, std::nullopt, false, context.virtualize, app);
}

void on_palette_input_changed(const fw::Entity<PaletteState>& state,
                              const PaletteTermCallback& on_search_term_change,
                              const std::string& text, fw::Window& window, fw::App& app) {
  state.update(app, [](PaletteState&, fw::Context<PaletteState>& cx) { cx.notify(); });
  if (on_search_term_change) on_search_term_change(text, window, app);
}

bool handle_palette_key_down(const PaletteContext& context, const fw::FocusHandle& input_focus,
                             const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
  // With the field focused its keys go through `handle_palette_field_action`; handling them here
  // too would let a typed space run the highlighted row.
  if (input_focus.is_focused(window)) return false;
  const std::string& key = event.keystroke.key;
  if (key == "up" || key == "down") {
    move_palette_highlight(context, key == "up" ? -1 : 1, app);
    return true;
  }
  if (key == "home" || key == "end") {
    highlight_palette_edge(context, key == "end", app);
    return true;
  }
  if (key == "enter" || key == "space") {
    const std::optional<std::size_t> h = context.state.read(app).highlighted;
    // Without a highlight the key is left for outer listeners, unlike Enter in the field, which is
    // consumed either way.
    if (!h) return false;
    select_palette_item(context, *h, window, app);
    return true;
  }
  if (key == "backspace") return go_back_in_palette(context, window, app);
  return false;
}

bool handle_palette_field_action(const PaletteContext& context, PaletteFieldAction action,
                                 fw::Window& window, fw::App& app) {
  switch (action) {
    case PaletteFieldAction::Up:
    case PaletteFieldAction::Down:
      move_palette_highlight(context, action == PaletteFieldAction::Up ? -1 : 1, app);
      return true;
    case PaletteFieldAction::Enter:
      if (const auto h = context.state.read(app).highlighted) {
        select_palette_item(context, *h, window, app);
      }
      return true;
    case PaletteFieldAction::Backspace:
      // While there is text this yields false before trying to go back, so the field performs its
      // own deletion.
      return context.input.read(app).text->empty() && go_back_in_palette(context, window, app);
  }
  return false;
}

void focus_palette_deferred(fw::Window& window, const fw::FocusHandle& handle) {
  // The handle is captured by value because the callback runs after this call has returned.
  window.defer_after_draw([handle](fw::Window& w, fw::App&) { handle.focus(w); });
}

}  // namespace vorl::components

/*
 * Runs the menu's opening, closing, typing, choosing, tag and focus operations on one shared state
 * entity. User text arrives through the input's observer, which compares it with last_input_text
 * to tell typing from the menu's own writes; menu code therefore changes the text through
 * write_input_text. A new selection is reported through on_change and then stored in the snapshot,
 * so later steps of the same operation, such as the label written on closing, already see it.
 * Closing goes through set_open, which also decides what text stays in the input. The
 * subscriptions made at the end of the file connect the input's changes and focus to these
 * operations.
 */
#include "ui-library/components/input_menu/state.h"

#include <algorithm>
#include <utility>

#include "ui-library/components/controllable.h"
#include "ui-library/components/listbox/keys.h"

namespace vorl::components {

namespace {

// A caller's flag wins even when it is false; the state's own flag counts only when the caller
// gives none.
bool input_menu_effective_open(const InputMenuSnapshot& snapshot, bool own) {
  return snapshot.open ? *snapshot.open : own;
}

// The first navigable entry holding a selected value, else the first entry.
std::optional<std::size_t> input_menu_opening_highlight(const InputMenuSnapshot& snapshot) {
  // Only the navigable entries are searched, so a selected value that the filter has hidden is not
  // found and the first entry is used.
  const std::size_t n = snapshot.navigable_count();
  if (n == 0) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const ListboxItem* item = snapshot.navigable->items[i];
    // A null item is the create entry; it is never matched against the values and is highlighted
    // only as the fallback at index 0.
    if (item && std::ranges::find(snapshot.values, item->value) != snapshot.values.end()) return i;
  }
  return 0;
}

// Writes through the shared pointer without an entity update or a notify. Copies taken earlier by
// read_snapshot keep the old list, so code that needs the new values has to read the snapshot
// again.
void store_snapshot_values(const InputMenuStateHandle& state, InputMenuValues values,
                           fw::App& app) {
  state.read(app).snapshot->values = std::move(values);
}

void focus_menu_input(const InputHandle& input, fw::Window& window, fw::App& app) {
  window.focus(input.read(app).focus_handle);
}

}  // namespace

// The index is not checked and must be below size(). The copied item stays usable after a later
// render drops the groups.
NavigableEntry NavigableEntries::at(std::size_t index) const {
  if (const ListboxItem* item = items[index]) return {NavigableEntry::ItemEntry{*item}};
  return {NavigableEntry::CreateEntry{create_term}};
}

// The copy shares ownership of the callbacks, so one that re-enters the control and causes the
// record to be replaced is not destroyed while it runs.
InputMenuSnapshot read_snapshot(const InputMenuStateHandle& state, fw::App& app) {
  return *state.read(app).snapshot;
}

bool input_menu_is_open(const InputMenuStateHandle& state, fw::App& app) {
  const InputMenuState& s = state.read(app);
  return input_menu_effective_open(*s.snapshot, s.open);
}

std::string display_text(const InputMenuSnapshot& snapshot) {
  // Free text is tested first and so takes precedence over multiple.
  if (snapshot.free_text) {
    return snapshot.values.empty() ? std::string() : snapshot.values.front().str();
  }
  // In multiple mode the values are tags, and the input holds nothing but the search text.
  if (snapshot.multiple || snapshot.values.empty()) return {};
  const std::string& value = snapshot.values.front();
  return snapshot.items ? input_menu_value_label(*snapshot.items, value) : value;
}

std::string input_menu_value_label(const std::vector<ListboxGroup>& groups,
                                   const std::string& value) {
  for (const ListboxGroup& group : groups) {
    for (const ListboxItem& e : group) {
      // Entries of another kind are passed over even when their value matches; among equal items
      // the first in group order gives the label.
      if (e.kind == ListboxItemKind::Item && e.value == value) return e.label;
    }
  }
  return value;
}

void set_open(const InputMenuStateHandle& state, const InputHandle& input, bool open,
              fw::Window& window, fw::App& app) {
  const InputMenuSnapshot snap = read_snapshot(state, app);
  // Disabled blocks opening only, so a menu disabled while open can still be closed.
  if (open && snap.disabled) return;
  // Compares with the effective flag, so a request that matches the caller's flag causes no
  // callback and no rewrite of the text.
  if (open == input_menu_effective_open(snap, state.read(app).open)) return;
  const std::optional<std::size_t> next = open ? input_menu_opening_highlight(snap) : std::nullopt;
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    // When the caller holds the flag, this write does not change what counts as open;
    // on_open_change is then a request, and the next snapshot decides.
    s.open = open;
    s.highlighted = next;
    s.scroll_pending = open;
    s.highlighted_tag.reset();
    // Opening leaves `typing` alone, because on_input_changed sets it just before it opens the
    // menu.
    if (!open) s.typing = false;
    cx.notify();
  });
  if (snap.on_open_change) (*snap.on_open_change)(open, window, app);
  if (open) {
    if (snap.on_focus) (*snap.on_focus)(window, app);
    return;
  }
  // on_input_blur relies on this call when it closes an open menu, and does not report the blur
  // itself.
  if (snap.on_blur) (*snap.on_blur)(window, app);
  // In free text mode the text is the value, so closing must not rewrite it.
  if (snap.free_text) return;
  // The values may have changed in a callback: the label is that of the latest record.
  if (snap.reset_search_on_close) {
    reset_search_term(state, window, app);
  } else if (snap.multiple) {
    // Multiple mode without a reset keeps the search text and its filter for the next opening.
    // Single mode goes on to the rewrite: a half-typed "ap" turns back into the selected label
    // "Apple".
    return;
  }
  write_input_text(state, input, display_text(read_snapshot(state, app)), app);
}

void reset_search_term(const InputMenuStateHandle& state, fw::Window& window, fw::App& app) {
  // The update returns whether there was a term, which lets the callback run after the update has
  // ended.
  const bool had_term = state.update(app, [](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    const bool had = !s.search_term.empty();
    s.search_term = velpra::text::SharedString();
    cx.notify();
    return had;
  });
  if (!had_term) return;
  const InputMenuSnapshot snap = read_snapshot(state, app);
  if (snap.on_search_change) (*snap.on_search_change)(velpra::text::SharedString(), window, app);
}

void write_input_text(const InputMenuStateHandle& state, const InputHandle& input,
                      const std::string& text, fw::App& app) {
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>&) {
    // Recorded even when the input already shows the text, so that a notification still to come
    // for it is not taken for typing.
    s.last_input_text = text;
  });
  if (*input.read(app).text == text) return;
  update_input_text(input, app, text);
}

void on_input_changed(const fw::WeakEntity<InputState>& weak_input,
                      const fw::WeakEntity<InputMenuState>& weak_state, fw::Window& window,
                      fw::App& app) {
  const auto input = weak_input.upgrade();
  const auto state = weak_state.upgrade();
  // The subscriptions hold weak handles, so either entity may be gone by the time the input
  // reports.
  if (!input || !state) return;
  const velpra::text::SharedString text(*input->read(app).text);
  const bool typed = state->update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    // The observer also runs for input changes that leave the text as it was; those, and the
    // menu's own writes, end here.
    if (text == s.last_input_text) return false;
    // The term and the text seen are one text.
    s.last_input_text = text;
    s.typing = true;
    s.search_term = text;
    s.highlighted_tag.reset();
    cx.notify();
    return true;
  });
  const InputMenuSnapshot snap = read_snapshot(*state, app);
  // The text has been recorded by now even for a disabled menu, but no callback runs and nothing
  // opens.
  if (!typed || snap.disabled) return;
  if (snap.on_search_change) (*snap.on_search_change)(text, window, app);
  // In free text mode each typed change is a new value at once, without waiting for a choice or
  // for closing.
  if (snap.free_text) {
    InputMenuValues values{text};
    if (snap.on_change) (*snap.on_change)(values, window, app);
    store_snapshot_values(*state, std::move(values), app);
  }
  // A text set while the input is not focused (by the caller) filters but opens nothing.
  if (input->read(app).focus_handle.is_focused(window)) {
    // Does nothing when the menu is already open. It comes before the highlight below, since
    // opening would otherwise put the highlight back on the selected entry.
    set_open(*state, *input, true, window, app);
    const bool first = !snap.highlight_typed || (*snap.highlight_typed)(text);
    state->update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
      // Index 0 is set without looking at the list, which may be empty, so a reader has to check
      // it against navigable_count().
      s.highlighted = first ? std::optional<std::size_t>(0) : std::nullopt;
      s.scroll_pending = true;
      cx.notify();
    });
  }
}

// Reports only a real change, after the update. An index past the list is stored but not reported,
// since reported_value does no range check.
void highlight(const InputMenuStateHandle& state, std::size_t index, fw::Window& window,
               fw::App& app) {
  const InputMenuSnapshot snap = read_snapshot(state, app);
  const bool changed = state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    if (s.highlighted == index) return false;
    s.highlighted = index;
    cx.notify();
    return true;
  });
  if (changed && snap.on_highlight && index < snap.navigable_count()) {
    (*snap.on_highlight)(snap.navigable->reported_value(index), window, app);
  }
}

void input_menu_open_or_step(const InputMenuStateHandle& state, const InputHandle& input,
                             int step, bool wrap, fw::Window& window, fw::App& app) {
  // The first key press only opens; the highlight then comes from set_open and `step` is not
  // applied.
  if (!input_menu_is_open(state, app)) {
    set_open(state, input, true, window, app);
    return;
  }
  const std::size_t n = read_snapshot(state, app).navigable_count();
  if (n == 0) return;
  const std::optional<std::size_t> current = state.read(app).highlighted;
  std::size_t target = 0;
  // A highlight left over from a longer list counts as none.
  if (current && *current < n) {
    const auto count = static_cast<long long>(n);
    const long long moved = static_cast<long long>(*current) + step;
    if (wrap) {
      // The remainder of a negative number is negative in C++, hence the added count: from 0 with
      // step -1 and 5 entries, -1 + 5 gives 4.
      target = static_cast<std::size_t>(((moved % count) + count) % count);
    } else {
      // Without wrapping the highlight stops at the ends: 4 plus 1 of 5 entries stays 4.
      target = static_cast<std::size_t>(std::clamp(moved, 0LL, count - 1));
    }
  } else {
    // With no usable highlight, stepping up starts at the last entry and stepping down at the
    // first.
    target = step < 0 ? n - 1 : 0;
  }
  highlight(state, target, window, app);
  // Only the keyboard path asks for scrolling; a pointer move calls highlight directly and leaves
  // the list where it is. It is asked for even when the highlight stayed at an end.
  state.update(app, [](InputMenuState& s, fw::Context<InputMenuState>&) {
    s.scroll_pending = true;
  });
}

// Takes the entry by value, because the callbacks may replace the list it came from. Each mode
// orders its steps so that the text, the stored values and the closing agree.
void choose_entry(const InputMenuStateHandle& state, const InputHandle& input,
                  NavigableEntry entry, fw::Window& window, fw::App& app) {
  const InputMenuSnapshot snap = read_snapshot(state, app);
  if (snap.disabled) return;
  if (const auto* create = std::get_if<NavigableEntry::CreateEntry>(&entry.entry)) {
    // The menu adds no value of its own for a created term; the selection changes only if the
    // caller changes it.
    if (snap.on_create) (*snap.on_create)(create->term, window, app);
    set_open(state, input, false, window, app);
    reset_search_term(state, window, app);
    // Closing in multiple mode can leave the search text in place, so it is emptied here once the
    // term has been used.
    if (snap.multiple) write_input_text(state, input, std::string(), app);
    return;
  }
  // Not null here: the variant has two alternatives, and the create entry has returned above.
  const ListboxItem& item = *entry.item();
  if (item.disabled) return;
  if (snap.free_text) {
    // Free text shows the value, not the label, in line with display_text.
    write_input_text(state, input, item.value, app);
    state.update(app, [](InputMenuState& s, fw::Context<InputMenuState>&) { s.typing = false; });
    InputMenuValues values{item.value};
    if (snap.on_change) (*snap.on_change)(values, window, app);
    store_snapshot_values(state, std::move(values), app);
    set_open(state, input, false, window, app);
    return;
  }
  if (snap.multiple) {
    // The menu stays open after a choice in multiple mode, so that several entries can be chosen
    // in a row.
    InputMenuValues values = toggle_value(snap.values, item.value, true);
    if (snap.on_change) (*snap.on_change)(values, window, app);
    store_snapshot_values(state, std::move(values), app);
    // Without this option the term and the filtered list stay as they are for the next choice.
    if (snap.reset_search_on_select) {
      reset_search_term(state, window, app);
      write_input_text(state, input, std::string(), app);
      state.update(app, [](InputMenuState& s, fw::Context<InputMenuState>&) { s.typing = false; });
    }
    return;
  }
  InputMenuValues values{item.value};
  // Choosing the value already selected closes the menu without reporting a change.
  const bool same = snap.values.size() == 1 && snap.values.front() == item.value;
  if (!same && snap.on_change) (*snap.on_change)(values, window, app);
  // Stored before closing, because set_open reads the snapshot again for the label it writes.
  store_snapshot_values(state, std::move(values), app);
  set_open(state, input, false, window, app);
  if (snap.reset_search_on_select) reset_search_term(state, window, app);
  // set_open returns early when the effective flag is already closed, so the chosen label is
  // written here in any case.
  write_input_text(state, input, item.label, app);
}

void remove_tag(const InputMenuStateHandle& state, std::size_t index, fw::Window& window,
                fw::App& app) {
  const InputMenuSnapshot snap = read_snapshot(state, app);
  // The index can be older than the list; one past the end is ignored.
  if (snap.disabled || index >= snap.values.size()) return;
  InputMenuValues values = snap.values;
  // Copied before the erase, since on_remove_tag needs it afterwards. Removing index 1 of a, b, c
  // reports the list a, c first and then b.
  const velpra::text::SharedString removed = values[index];
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
  if (snap.on_change) (*snap.on_change)(values, window, app);
  store_snapshot_values(state, std::move(values), app);
  if (snap.on_remove_tag) (*snap.on_remove_tag)(removed, window, app);
}

// Moves through the tags from an empty input and removes the highlighted one. With three tags, a
// first Backspace highlights index 2 and a second one removes it.
bool tag_key(const InputMenuStateHandle& state, const InputHandle& input, TagKey key,
             fw::Window& window, fw::App& app) {
  const InputMenuSnapshot snap = read_snapshot(state, app);
  if (!snap.multiple || snap.disabled) return false;
  const std::size_t n = snap.values.size();
  const bool empty_text = input.read(app).text->empty();
  const std::optional<std::size_t> current = state.read(app).highlighted_tag;
  // Stays empty unless a case sets it, so a removal also clears the tag highlight.
  std::optional<std::size_t> next;
  std::optional<std::size_t> removal;
  if (current && *current < n) {
    const std::size_t k = *current;
    switch (key) {
      case TagKey::Backspace:
      case TagKey::Delete:
        removal = k;
        break;
      case TagKey::Previous:
        next = k == 0 ? 0 : k - 1;
        break;
      case TagKey::Next:
        // Next on the last tag leaves the tags and returns to the text; the key still counts as
        // handled.
        if (k + 1 < n) next = k + 1;
        break;
    }
  } else if ((key == TagKey::Previous || key == TagKey::Backspace) && empty_text && n > 0) {
    // Tags are entered only from an empty text; otherwise Backspace and Previous belong to the
    // text being edited.
    next = n - 1;
  } else {
    return false;
  }
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    s.highlighted_tag = next;
    cx.notify();
  });
  // Runs after the highlight has been cleared, so the callbacks never see it pointing past the
  // shortened list.
  if (removal) remove_tag(state, *removal, window, app);
  return true;
}

void on_input_focus(const fw::WeakEntity<InputMenuState>& weak_state,
                    const fw::WeakEntity<InputState>& weak_input, fw::Window& window,
                    fw::App& app) {
  const auto state = weak_state.upgrade();
  const auto input = weak_input.upgrade();
  if (!state || !input) return;
  const InputMenuSnapshot snap = read_snapshot(*state, app);
  if (snap.open_on_focus) {
    // on_focus is left to set_open here, which calls it when the menu really opens.
    set_open(*state, *input, true, window, app);
  } else if (snap.on_focus) {
    (*snap.on_focus)(window, app);
  }
}

void on_input_blur(const fw::WeakEntity<InputMenuState>& weak_state,
                   const fw::WeakEntity<InputState>& weak_input, fw::Window& window,
                   fw::App& app) {
  const auto state = weak_state.upgrade();
  const auto input = weak_input.upgrade();
  if (!state || !input) return;
  // The tag highlight takes its keys from the input, so it ends when the input loses focus,
  // whether the menu is open or not.
  state->update(app, [](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    s.highlighted_tag.reset();
    cx.notify();
  });
  if (input_menu_is_open(*state, app)) {
    set_open(*state, *input, false, window, app);
    return;
  }
  const InputMenuSnapshot snap = read_snapshot(*state, app);
  if (snap.on_blur) (*snap.on_blur)(window, app);
}

void toggle_from_trigger(const InputMenuStateHandle& state, const InputHandle& input,
                         fw::Window& window, fw::App& app) {
  window.stop_propagation();
  focus_menu_input(input, window, app);
  // Inverts the effective flag, so under a caller's flag a press asks for the opposite of what the
  // caller holds.
  set_open(state, input, !input_menu_is_open(state, app), window, app);
}

void remove_tag_on_click(const InputMenuStateHandle& state, std::size_t index, fw::Window& window,
                         fw::App& app) {
  window.stop_propagation();
  remove_tag(state, index, window, app);
}

void choose_input_menu_row(const InputMenuStateHandle& state, const InputHandle& input,
                           NavigableEntry entry, fw::Window& window, fw::App& app) {
  choose_entry(state, input, std::move(entry), window, app);
  // Focus returns even when the choice was refused, for instance for a disabled item, so the
  // keyboard keeps working.
  window.focus(input.read(app).focus_handle);
}

void highlight_row_on_pointer_move(const InputMenuStateHandle& state, std::size_t index,
                                   fw::Window& window, fw::App& app) {
  // A pointer resting after keyboard input does not take the highlight back.
  if (window.last_input_kind() != fw::InputKind::Pointer) return;
  highlight(state, index, window, app);
}

void input_menu_focus_input(const InputMenuStateHandle& state, const InputHandle& input,
                            std::size_t tag, fw::Window& window, fw::App& app) {
  // Focus stays in the text input while a tag is highlighted; the tag is only an index that
  // tag_key acts on.
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    s.highlighted_tag = tag;
    cx.notify();
  });
  focus_menu_input(input, window, app);
}

void track_hover(const InputMenuStateHandle& state, HoverTarget target, bool hovered,
                 fw::App& app) {
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    if (hovered) {
      if (s.hovered == target) return;
      s.hovered = target;
    } else {
      // A leave clears only its own target. If tag 2 is entered before tag 1 reports its leave,
      // the late leave does not match and tag 2 stays hovered.
      if (s.hovered != target) return;
      s.hovered.reset();
    }
    cx.notify();
  });
}

void input_menu_measure_content(const InputMenuStateHandle& state, std::optional<fw::Size> size,
                                fw::App& app) {
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>& cx) {
    // A NaN never equals, so it always counts as a change.
    const bool same = s.content_size.has_value() == size.has_value() &&
                      (!size || (s.content_size->width == size->width &&
                                 s.content_size->height == size->height));
    // Notifying for an unchanged size would ask for another render, which would measure the popup
    // again, and so on.
    if (same) return;
    s.content_size = size;
    cx.notify();
  });
}

void input_menu_clear(const InputMenuStateHandle& state, const InputHandle& input,
                      fw::Window& window, fw::App& app) {
  const InputMenuSnapshot snap = read_snapshot(state, app);
  if (snap.disabled) return;
  if (snap.on_clear) (*snap.on_clear)(window, app);
  // The list is reported before it is stored, as in choose_entry. Term and text follow, with the
  // text written through write_input_text so that the observer does not take the emptying for
  // typing.
  if (snap.on_change) (*snap.on_change)(InputMenuValues{}, window, app);
  store_snapshot_values(state, {}, app);
  reset_search_term(state, window, app);
  write_input_text(state, input, std::string(), app);
  state.update(app, [](InputMenuState& s, fw::Context<InputMenuState>&) { s.typing = false; });
}

// With `owned`, the comparison uses the value held at the time of the call; without it, the list
// given when the handler was built.
std::shared_ptr<const InputMenuValuesCallback> commit_values(
    InputMenuValues current, std::optional<fw::Entity<InputMenuValues>> owned,
    std::shared_ptr<const InputMenuValuesCallback> then) {
  return std::make_shared<const InputMenuValuesCallback>(
      [current = std::move(current), owned = std::move(owned), then = std::move(then)](
          const InputMenuValues& next, fw::Window& window, fw::App& app) {
        if (next == (owned ? owned->read(app) : current)) return;
        // Stored before `then` runs, so a caller that reads the owned values from its callback
        // finds the new list.
        if (owned) store_controllable_value(*owned, next, app);
        if (then) (*then)(next, window, app);
      });
}

bool subscribe_input_menu(const InputMenuStateHandle& state, const InputHandle& input,
                          fw::Window& window, fw::App& app) {
  // Makes repeated calls with the same input cheap and keeps its handlers from being registered
  // twice.
  if (state.read(app).subscribed_input == input.id()) return false;
  // The state owns these subscriptions, so strong handles in their callbacks would keep the state
  // alive through itself.
  const fw::WeakEntity<InputMenuState> weak_state = state.downgrade();
  const fw::WeakEntity<InputState> weak_input = input.downgrade();
  // The observer gets no window as an argument, so it keeps a raw pointer, which may be used only
  // while `alive` has not expired.
  fw::Window* target = &window;
  std::weak_ptr<const void> alive = window.lifetime();
  std::vector<fw::Subscription> made;
  made.push_back(app.observe(input, [weak_state, weak_input, target, alive](
                                        const fw::Entity<InputState>&, fw::App& a) {
    // The observer ends with the control's window.
    if (alive.expired()) return false;
    on_input_changed(weak_input, weak_state, *target, a);
    return true;
  }));
  const fw::FocusHandle handle = input.read(app).focus_handle;
  made.push_back(window.on_focus_in(handle, [weak_state, weak_input](fw::Window& w, fw::App& a) {
    on_input_focus(weak_state, weak_input, w, a);
  }));
  made.push_back(window.on_focus_out(handle, [weak_state, weak_input](fw::Window& w, fw::App& a) {
    on_input_blur(weak_state, weak_input, w, a);
  }));
  // The replaced subscriptions end once the update is over.
  std::vector<fw::Subscription> old;
  state.update(app, [&](InputMenuState& s, fw::Context<InputMenuState>&) {
    old = std::exchange(s.subscriptions, std::move(made));
    // Recorded together with the subscriptions, so the id names the input they belong to; a
    // different input replaces both.
    s.subscribed_input = input.id();
  });
  return true;
}

}  // namespace vorl::components

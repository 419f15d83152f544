/*
 * Draws a select: a trigger that shows the chosen labels and, while it is present, a popup that
 * holds a listbox and optionally a search field. render_select resolves the open flag and the
 * values through controllable setters, works out which entries are shown, and packs the result
 * into one SelectRenderContext for the listeners. Those listeners judge a key or press against
 * that snapshot and change state through the setters and the keyed entities, which the next render
 * reads back. The open flag is mirrored in a cell held by the focus keeper, so that code running
 * before the next render can already see a close. The order of steps in render_select matters: the
 * open-change step has to write the popup's highlight before the snapshot is built from it.
 */
#include "ui-library/components/select/select.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/listbox/avatar.h"
#include "ui-library/components/listbox/keys.h"
#include "ui-library/components/listbox/listbox.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

namespace {

// The popup's height cap in pixels. The height estimate is clamped to it, the content box takes it
// as its maximum, and the listbox gets what the search row leaves of it.
constexpr float kSelectMaxPopupHeight = 240;
// 100 ms in nanoseconds. It goes to the presence state, which keeps the popup mounted after a
// close until the fade is over.
constexpr std::uint32_t kSelectFadeNs = 100'000'000;

// One row per size, in the order of the ComponentSize values, because select_metrics indexes by
// the enum's number. A new size needs a row here, a larger array length and a larger clamp in
// select_metrics.
constexpr std::array<SelectMetrics, 5> kSelectMetrics = {{
    {24, 12, 16, 16, 8, 28, 8},
    {28, 12, 16, 16, 10, 32, 10},
    {32, 14, 20, 20, 10, 36, 10},
    {36, 14, 20, 20, 12, 40, 12},
    {40, 16, 24, 24, 12, 44, 12},
}};

fw::Hsla select_alpha_scaled(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// The frame colours of a variant, and the hover background when it has one.
struct SelectFrame {
  ControlFrameColors colors;
  // Empty for SelectVariant::None, and the trigger then gets no hover style at all.
  std::optional<fw::Hsla> hover;
};

SelectFrame select_frame_colors(const theme::ResolvedTheme& t, SelectVariant variant,
                                fw::Hsla accent, bool highlight) {
  // Transparent, but with the hue of the surface, so a blend between this and a surface colour
  // does not pass through an unrelated tint.
  const fw::Hsla clear = select_alpha_scaled(t.surface, 0);
  const fw::Hsla ring = select_alpha_scaled(accent, 0.25f);
  SelectFrame f;
  switch (variant) {
    case SelectVariant::Outline:
      f.colors = {t.surface, t.surface, t.surface, t.line_strong, accent, ring};
      f.hover = t.surface_raised;
      break;
    case SelectVariant::Soft:
      f.colors = {select_alpha_scaled(t.surface_raised, 0.5f), t.surface_raised, t.surface_raised,
                  clear, clear, ring};
      f.hover = t.surface_raised;
      break;
    case SelectVariant::Subtle:
      f.colors = {t.surface_raised, t.surface_raised, t.surface_raised, t.line_strong, accent, ring};
      f.hover = select_alpha_scaled(t.surface_emphasis, 0.75f);
      break;
    case SelectVariant::Ghost:
      f.colors = {clear, t.surface_raised, clear, clear, clear, ring};
      f.hover = t.surface_raised;
      break;
    case SelectVariant::None:
      // hover stays unset here, which is what keeps this variant bare under the pointer as well.
      f.colors = {clear, clear, clear, clear, clear, clear};
      break;
  }
  // Runs after the switch so that it overrides the borders the variant chose. None takes the
  // accent on border_shown but keeps its clear border_wanted.
  if (highlight) {
    f.colors.border_shown = accent;
    if (variant != SelectVariant::None) f.colors.border_wanted = accent;
  }
  return f;
}

// The open flag from `open_binding`, else `open`, else the own entity under "open", with the
// setter that changes it there and tells `on_open_change`.
std::pair<bool, ControllableSetter<bool>> resolve_open(const SelectProps& p, fw::Window& window,
                                                       fw::App& app) {
  // Stays null when the caller gave no callback. Otherwise the closure holds its own copy of the
  // callback pointer, because the setter is used by listeners that run after this render's props
  // are gone.
  std::shared_ptr<const Controllable<bool>::OnChange> callback;
  if (p.on_open_change) {
    callback = std::make_shared<const Controllable<bool>::OnChange>(
        [cb = p.on_open_change](const bool& flag, fw::Window& w, fw::App& a) { (*cb)(flag, w, a); });
  }
  return resolve_controllable_value<bool>(fw::child_id(p.id, "open"), p.open_binding, p.open,
                                          p.default_open, std::move(callback), window, app);
}

// The selected values from `value_binding`, else `value`, else the own entity under
// "selection", with the setter that compares, stores and tells `on_change`.
std::pair<SelectValues, ControllableSetter<SelectValues>> resolve_values(const SelectProps& p,
                                                                         fw::Window& window,
                                                                         fw::App& app) {
  return resolve_controllable_value<SelectValues>(fw::child_id(p.id, "selection"),
                                                  p.value_binding, p.value, p.default_value,
                                                  p.on_change, window, app);
}

// What the listeners of one render share: the values they were drawn with and the setters.
struct SelectRenderContext {
  ControllableSetter<bool> open_setter;
  ControllableSetter<SelectValues> values_setter;
  // The entity and not its content: set_open looks the cell up when a listener runs, so it reaches
  // the cell the keeper holds at that moment.
  fw::Entity<std::optional<FocusKeeper>> keeper;
  fw::Entity<PopupState> popup;
  fw::Entity<FloatingLayout> layout;
  fw::FocusHandle trigger_focus;
  // The resolved flag with the disabled state applied, as the last render drew it. The listeners
  // toggle from this value.
  bool open = false;  // effective
  // An index into navigable, already checked against its size by render_select, so an entry stands
  // behind it whenever it has a value.
  std::optional<std::size_t> highlight;
  std::shared_ptr<const ListboxShownGroups> shown;  // holds what `navigable` points at
  // Raw pointers into the data that shown owns. Both must come from the same render and travel
  // together, or these would dangle.
  std::vector<const ListboxItem*> navigable;
  // The base that choose_popup_item toggles from, so a choice adds to or removes from what was on
  // screen.
  SelectValues selected;
  std::string search_text;
  std::shared_ptr<const SelectTextCallback> on_create;
  bool multiple = false;
  bool loop = false;
  // Empty for a select without search; Tab then has no field to leave first.
  std::optional<fw::FocusHandle> field_focus;  // the menu's search field
};

// Every close writes the keeper's cell at once, so a blur that follows in the same update is
// not undone by the keeper before the next render.
void set_open(const SelectRenderContext& c, bool open, fw::Window& window, fw::App& app) {
  if (!open) {
    // Opening leaves the cell alone: the keeper step of the render that draws the popup open sets
    // it. Before the first keeper step the optional is empty, hence the check.
    if (const auto& k = c.keeper.read(app); k && k->open_cell) k->open_cell->open = false;
  }
  set_controllable_value(c.open_setter, open, window, app);
}

void set_values(const SelectRenderContext& c, SelectValues values, fw::Window& window,
                       fw::App& app) {
  set_controllable_value(c.values_setter, std::move(values), window, app);
}

// Stores the index unchecked; render_select drops one that lies past the navigable entries before
// it is used.
void set_popup_highlight(const fw::Entity<PopupState>& popup, std::size_t index, fw::App& app) {
  popup.update(app, [&](PopupState& s, fw::Context<PopupState>& cx) {
    // Without this return, pointer moves within one row would notify, and so redraw, again and
    // again for the same highlight.
    if (s.highlighted == index) return;
    s.highlighted = index;
    cx.notify();
  });
}

// Applies the entry at an index into navigable, the way Enter and Space on the trigger choose. An
// index past the end does nothing, which also covers an empty list.
void choose_popup_item(const SelectRenderContext& c, std::size_t index, fw::Window& window,
                   fw::App& app) {
  if (index >= c.navigable.size()) return;
  const std::string& value = c.navigable[index]->value;
  // The create entry carries a reserved value that must not land in the selection. The caller gets
  // the typed text instead, and neither the values nor the open flag change on this path.
  if (value == listbox_create_value()) {
    if (c.on_create) (*c.on_create)(c.search_text, window, app);
    return;
  }
  set_values(c, toggle_value(c.selected, value, c.multiple), window, app);
  // A single choice ends the interaction, while with multiple the popup stays open for the next
  // toggle.
  if (!c.multiple) set_open(c, false, window, app);
}

// Empties a search field the way a close does: no text, caret at 0, no edit history.
void select_clear_search(const fw::Entity<InputState>& field, fw::App& app) {
  field.update(app, [](InputState& s, fw::Context<InputState>& cx) {
    s.text = shared_text({});
    s.selected_range = {};
    s.selection_reversed = false;
    s.marked_range.reset();
    // Both stacks have to go with the text, or an undo after the next opening would bring the old
    // search term back.
    s.undo_stack.clear();
    s.redo_stack.clear();
    s.last_edit_kind = EditKind::Other;
    s.remembered_column.reset();
    cx.notify();
  });
}

// The focus-out listener of the keeper: puts the focus back after the update, unless the select
// closed meanwhile or the window lost its activation.
std::function<void(fw::Window&, fw::App&)> keep_focus_on_blur(
    std::shared_ptr<SelectOpenCell> cell, fw::FocusHandle target) {
  return [cell = std::move(cell), target = std::move(target)](fw::Window& w, fw::App&) {
    // First check, at the moment of the blur: a close that went through set_open earlier in the
    // same update has already cleared the cell, so the focus is let go.
    if (!cell->open || !w.is_window_active()) return;
    // The decision is taken again after the draw, when a close that came after the blur is visible
    // too. The cell is captured by shared pointer, so it outlives a keeper that is replaced in
    // between.
    w.defer_after_draw([cell, target](fw::Window& w2, fw::App& a2) {
      bool open = cell->open;
      // The cell holds what the last render or set_open wrote. The source asks for the live flag,
      // which catches a close made through the binding without set_open. A source that answers
      // nothing leaves the cell's word standing.
      if (open && cell->source) {
        if (auto now = cell->source(a2)) open = *now;
      }
      if (open && !target.is_focused(w2)) w2.focus(target);
    });
  };
}

using SelectContextRef = std::shared_ptr<const SelectRenderContext>;

// The trigger's keys. Closed: the arrows, Enter and Space open. Open: the movement keys move the
// highlight, Enter and Space choose it (and stop even without one). Other keys pass.
fw::EventHandler<fw::KeyDownEvent> trigger_key_down(SelectContextRef c) {
  return [c = std::move(c)](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
    const std::string_view key = e.keystroke.key;
    // A closed select handles just the keys that open it and stops those. The return keeps the
    // movement code below from running on a list that is not on screen.
    if (!c->open) {
      if (key == "up" || key == "down" || key == "enter" || key == "space") {
        set_open(*c, true, w, a);
        w.stop_propagation();
      }
      return;
    }
    // Movement is asked first. An empty answer means the key moves nothing, so it may still be
    // Enter or Space below. With an empty list the size passed is 0.
    if (auto next = highlight_for_key(key, c->highlight, c->navigable.size(), c->loop)) {
      set_popup_highlight(c->popup, *next, a);
      w.stop_propagation();
      return;
    }
    if (key == "enter" || key == "space") {
      if (c->highlight) choose_popup_item(*c, *c->highlight, w, a);
      w.stop_propagation();
    }
  };
}

// A left press on the trigger focuses it and flips the popup from what this render drew.
fw::EventHandler<fw::MouseDownEvent> trigger_mouse_down(SelectContextRef c) {
  return [c = std::move(c)](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
    // When the popup is open and searchable this blurs the field that the keeper guards. The
    // set_open that follows marks the cell closed in the same listener, so the keeper's deferred
    // step does not pull the focus back.
    w.focus(c->trigger_focus);
    set_open(*c, !c->open, w, a);
    w.stop_propagation();
  };
}

// Escape anywhere in the select closes it; Tab closes and moves on, from the trigger as from
// the search field, so the keeper does not hold the focus in an open menu.
fw::EventHandler<fw::KeyDownEvent> popup_escape(SelectContextRef c) {
  return [c = std::move(c)](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
    if (e.keystroke.key == "escape") {
      set_open(*c, false, w, a);
      // Stopped so that the same listener on the root does not report a second close for one key,
      // and an overlay around the select does not react to it either.
      w.stop_propagation();
    } else if (e.keystroke.key == "tab" && c->open) {
      // The popup's listener and the root's both hear a key from the search field: the first
      // one closes.
      const auto& k = c->keeper.read(a);
      // An already cleared cell means the other copy of this listener has run. Tab is not stopped,
      // since the focus still has to move on, so this check is what prevents the second report.
      if (k && k->open_cell && !k->open_cell->open) return;
      // From the search field Tab moves on as from the trigger: to the stops around the select.
      if (c->field_focus && c->field_focus->is_focused(w)) w.focus(c->trigger_focus);
      set_open(*c, false, w, a);
    }
  };
}

// A press outside the open popup closes it. Presses on the trigger are its own: it toggles, and
// one press reports one change.
fw::EventHandler<fw::MouseDownEvent> close_on_outside_press(SelectContextRef c) {
  return [c = std::move(c)](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
    // The bounds are read at press time, so they match the latest layout rather than the render
    // that made the listener. With no recorded bounds, the press counts as outside and closes.
    if (auto t = trigger_in_window(c->layout.read(a)); t && t->contains(e.position)) return;
    set_open(*c, false, w, a);
  };
}

// The search field's change: told to the caller, and the select's own field draws the list
// again.
std::shared_ptr<const InputChangeCallback> search_change_hook(
    std::shared_ptr<const SelectTextCallback> on_search_change, bool caller_field) {
  return std::make_shared<const InputChangeCallback>(
      [cb = std::move(on_search_change), caller_field](const SharedText& text, fw::Window& w,
                                                       fw::App& a) {
        // The caller is told first, so state it changes in its callback is already in place when
        // the refresh below rebuilds the list from the new text.
        if (cb) (*cb)(*text, w, a);
        // The shown entries are worked out during a render from the field's text, so the own field
        // needs a redraw to filter. With a caller's field the redraw is left to the caller.
        if (!caller_field) w.refresh();
      });
}

// What the popup shows is worked out afresh at every render; the owner keeps the items and the
// create entry alive for the rows that point into them.
struct SelectShownOwner {
  std::shared_ptr<const std::vector<ListboxGroup>> items;
  // Lives in the heap-allocated owner because the shown rows may hold its address; a local entry
  // would be gone when select_shown returns.
  ListboxItem create;
};
// What select_shown needs for one render. items must not be null, since it is dereferenced without
// a check; an empty list is fine.
struct SelectShownInput {
  std::shared_ptr<const std::vector<ListboxGroup>> items;
  std::string term;
  bool no_filter = false;
  SelectCreateMode mode = SelectCreateMode::Off;
  bool create_at_end = true;
  std::string create_label;
};

// Turns the wanted input into the rows to draw, with the owner of those rows in the same object.
// Whoever holds the returned pointer, the listbox or a listener's context, keeps the items and the
// create entry alive.
std::shared_ptr<const ListboxShownGroups> select_shown(const SelectShownInput& wanted) {
  auto owner = std::make_shared<const SelectShownOwner>(
      SelectShownOwner{wanted.items, ListboxItem(listbox_create_value(), wanted.create_label)});
  // The owner has to exist before this call: the refs take the address of owner->create and of
  // entries in the shared items. Moving the owner's pointer afterwards moves neither, so the refs
  // stay valid.
  std::vector<ListboxItemRefs> refs =
      select_shown_refs(*wanted.items, wanted.term, wanted.no_filter, wanted.mode,
                        wanted.create_at_end, owner->create);
  return std::make_shared<const ListboxShownGroups>(
      ListboxShownGroups{std::move(owner), std::move(refs)});
}

fw::AnyElement select_side_box(fw::AnyElement content, bool start, float padding) {
  // Absolutely placed over the trigger, so it takes no room in the row. The trigger's own start
  // and end padding must leave space for it, which is why render_select switches to the wide
  // padding.
  fw::Div box = fw::div().absolute().top(fw::px(0)).bottom(fw::px(0)).flex().items_center().gap(
      fw::px(4));
  // Inline start and end instead of left and right, so icons swap sides with the layout direction.
  if (start) {
    (void)std::move(box).inset_inline_start(fw::px(0)).padding_start(fw::px(padding));
  } else {
    (void)std::move(box).inset_inline_end(fw::px(0)).padding_end(fw::px(padding));
  }
  return fw::AnyElement(std::move(box).child(std::move(content)));
}

}  // namespace

SelectProps select_props(fw::ElementId id) { return SelectProps(std::move(id)); }

// The searchable face. Besides turning the search field on, menu_face makes render_select take its
// provided defaults from SelectMenuDefaults instead of SelectDefaults.
SelectProps select_menu_props(fw::ElementId id) {
  SelectProps props(std::move(id));
  props.searchable = true;
  props.menu_face = true;
  return props;
}

const SelectMetrics& select_metrics(ComponentSize size) {
  // The clamp keeps the index inside the table: a size past the last row gets the last row, and a
  // negative one turns into a huge unsigned number and ends there too.
  return kSelectMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

// The popup's height before it has been measured, with the search field counted as one more row.
// With rows of 36, three entries and a search field it is 8 + 108 + 36 = 152; ten entries without
// search give 368, which is cut to 240.
float select_estimated_height(float row_height, std::size_t entries, bool search_field) {
  const float h = 8 + row_height * static_cast<float>(entries) + (search_field ? row_height : 0);
  return std::min(h, kSelectMaxPopupHeight);
}

// Filters the groups and adds the create entry where the mode allows it. The result points into
// groups and at create, so both must outlive it.
std::vector<ListboxItemRefs> select_shown_refs(const std::vector<ListboxGroup>& groups,
                                               const std::string& term, bool no_filter,
                                               SelectCreateMode mode, bool create_at_end,
                                               const ListboxItem& create) {
  std::vector<ListboxItemRefs> shown =
      no_filter ? listbox_group_refs(groups) : filter_and_rank_group_refs(groups, term);
  // With no term there is nothing to create, so the entry is never offered for an empty search.
  if (term.empty() || mode == SelectCreateMode::Off) return shown;
  for (const ListboxItemRefs& g : shown) {
    for (const ListboxItem* e : g) {
      // Rows of another kind do not count as a match, so a group heading that is left over does
      // not suppress the create entry.
      if (e->kind != ListboxItemKind::Item) continue;
      // Under WhenNoMatch one shown item is enough to withhold the entry. Otherwise a shown item
      // must have the term as its exact value: with the term "re" and "red" still listed, the
      // first mode offers nothing and the other offers to create "re".
      if (mode == SelectCreateMode::WhenNoMatch || e->value == term) return shown;
    }
  }
  // Either way the entry forms a group of its own, so it does not mix with the caller's first or
  // last group.
  if (create_at_end) {
    shown.push_back({&create});
  } else {
    shown.insert(shown.begin(), ListboxItemRefs{&create});
  }
  return shown;
}

// The same selection as select_shown_refs, but as copies. The refs point at the parameter and at a
// local create entry, and both end with this call, so the entries are copied out before it
// returns.
std::vector<ListboxGroup> select_shown_groups(std::vector<ListboxGroup> groups,
                                              const std::string& term, bool no_filter,
                                              SelectCreateMode mode, bool create_at_end,
                                              const std::string& create_label) {
  const ListboxItem create(listbox_create_value(), create_label);
  std::vector<ListboxGroup> out;
  for (const ListboxItemRefs& g :
       select_shown_refs(groups, term, no_filter, mode, create_at_end, create)) {
    ListboxGroup& copy = out.emplace_back();
    copy.reserve(g.size());
    for (const ListboxItem* e : g) copy.push_back(*e);
  }
  return out;
}

// Joins the labels of the chosen values in the order of the values, not of the items. With a
// "Alpha" and b "Beta", the values b, x, a give "Beta, Alpha". If two items share a value, the
// first one names it.
std::string select_trigger_text(const std::vector<ListboxGroup>& groups,
                                const SelectValues& values) {
  std::string text;
  for (const std::string& v : values) {
    const ListboxItem* found = nullptr;
    for (const ListboxGroup& g : groups) {
      for (const ListboxItem& e : g) {
        if (e.kind == ListboxItemKind::Item && e.value == v) {
          found = &e;
          break;
        }
      }
      if (found) break;
    }
    // A value without an item, or with an empty label, is skipped before the separator is added,
    // so no stray comma appears.
    if (!found || found->label.empty()) continue;
    if (!text.empty()) text += ", ";
    text += found->label;
  }
  return text;
}

// Takes the props by value because it writes resolved defaults into them and moves items and
// elements out of them. A part that has been moved out must not be read again further down.
fw::AnyElement render_select(SelectProps p, fw::Window& window, fw::App& app) {
  const fw::ElementId& id = p.id;

  // 1. Theme, provided defaults, sizes.
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  std::optional<ComponentSize> provided_size;
  std::optional<SelectVariant> provided_variant;
  std::optional<theme::ColorRole> provided_color;
  std::shared_ptr<const std::function<fw::Div(fw::Div)>> base;
  // Called for each provided default in turn. Each field is filled by the first one that has it,
  // so the size may come from one provider and the colour from another.
  auto take = [&](const SelectDefaults& d) {
    if (!provided_size) provided_size = d.size;
    if (!provided_variant) provided_variant = d.variant;
    if (!provided_color) provided_color = d.color;
    if (!base) base = d.base;
  };
  if (p.menu_face) {
    visit_component_defaults<SelectMenuDefaults>(app, take);
  } else {
    visit_component_defaults<SelectDefaults>(app, take);
  }
  // A provided default gives way to a value the caller set explicitly, which the _set flags
  // record.
  if (provided_size && !p.size_set) p.size = *provided_size;
  if (provided_variant && !p.variant_set) p.variant = *provided_variant;
  // An invalid field also blocks the provided colour, so p.color stays as the props carry it.
  if (provided_color && !p.color_set && !(p.field && p.field->invalid)) p.color = *provided_color;
  const ComponentSize size = effective_size(p.size, app);
  const SelectMetrics& m = select_metrics(size);

  // 2. Open flag and values.
  auto [resolved_open, open_setter] = resolve_open(p, window, app);
  auto [selected, values_setter] = resolve_values(p, window, app);
  // Disabling hides the popup without writing the flag, so a select whose flag is still set opens
  // again once it is enabled.
  const bool open = resolved_open && !p.disabled;

  // 3. Items.
  std::optional<fw::Entity<ItemsQueryState<ListboxItem>>> query_state;
  if (p.items_query) {
    query_state = use_items_query_state(*p.items_query, id, window, app);
    ItemsSnapshot<ListboxItem> snapshot = items_query_snapshot(*query_state, app);
    p.items = {ListboxGroup(snapshot.items->begin(), snapshot.items->end())};
    // shared_items wins over items further down, so leaving it in place would hide the query's
    // result.
    p.shared_items.reset();
    if (snapshot.is_loading) {
      p.list_loading = true;
      // Any loading shows in the list, but a pending query also sets p.loading for the trigger.
      // This must happen before the icons are resolved below, since they read that flag.
      if (snapshot.is_pending) p.loading = true;
    }
  }

  // 4, 5. Colours and icons.
  const fw::Hsla accent = menu_role_color(theme, p.color);
  const SelectFrame frame = select_frame_colors(theme, p.variant, accent, p.highlight);
  const ComponentIcons icons = resolve_component_icons(
      ComponentIconsInput{p.icon, p.leading_icon, p.trailing_icon, p.loading_icon, p.loading,
                          p.leading, p.trailing});

  // 7. Popup state, focus, search.
  fw::Entity<PopupState> popup =
      window.with_keyed_state<PopupState>(fw::child_id(id, "popup"), app, PopupState{});
  fw::Entity<FloatingLayout> layout = use_floating_layout(id, window, app);
  const fw::FocusHandle trigger_focus = use_keyed_focus_handle(fw::child_id(id, "focus"), window, app);
  // Set at each render, so the Tab order follows a change of the disabled state.
  trigger_focus.tab_stop(!p.disabled);
  if (p.autofocus && !p.disabled) use_autofocus(id, trigger_focus, p.autofocus_delay, window, app);

  const bool caller_field = p.search.has_value();
  // A field exists even for a select without search; p.searchable decides whether its text is used
  // and whether it is drawn.
  fw::Entity<InputState> search_field =
      caller_field ? p.search->state
                   : window
                         .with_keyed_state<KeyedInput>(
                             fw::child_id(id, "search"), app,
                             [&](fw::Context<KeyedInput>& cx) {
                               const std::string placeholder =
                                   p.search_placeholder
                                       ? *p.search_placeholder
                                       : translate_in_current_locale("selectMenu.search", {},
                                                                     cx.app())
                                             .str();
                               KeyedInput field{new_input_state_with_str(cx.app(), placeholder)};
                               // The list's own filter: the arrows and Escape work it, not Tab.
                               field.state.read(cx.app()).focus_handle.tab_stop(false);
                               return field;
                             })
                         .read(app)
                         .state;
  window.depend_on(search_field.id());
  const fw::FocusHandle field_focus = search_field.read(app).focus_handle;
  std::string search_text;
  // With a caller's field the term is the text in the props, not the one in the field's entity, so
  // the list follows what the caller passed. Without search the term stays empty.
  if (p.searchable) search_text = caller_field ? p.search->text : *search_field.read(app).text;
  // The query hears the term just while the popup is open, so a closed select does not change its
  // query.
  if (open && query_state) set_items_query_term(*query_state, search_text, app);

  // Built only when the create entry can appear. The entry itself exists regardless, with an empty
  // label, and select_shown_refs then leaves it out.
  const std::string create_label = [&] {
    if (!p.searchable || search_text.empty() || p.create_mode == SelectCreateMode::Off) {
      return std::string();
    }
    const std::pair<std::string_view, std::string_view> param{"label", search_text};
    // The parameters are a view of one pair that in turn views search_text, so both must stay
    // alive until the translated string has been taken.
    return translate_in_current_locale("selectMenu.create", validate::LocaleParams(&param, 1),
                                       app)
        .str();
  }();
  // A plain select never filters and never offers to create.
  SelectShownInput wanted{
      p.shared_items ? std::move(p.shared_items)
                     : std::make_shared<const std::vector<ListboxGroup>>(std::move(p.items)),
      search_text,
      p.no_filter || !p.searchable,
      p.searchable ? p.create_mode : SelectCreateMode::Off,
      p.create_at_end,
      create_label};
  // Taken from the unfiltered items, so typing in the search field does not change what the
  // trigger shows. With a value_element it stays empty, and the accessibility value is then left
  // out too.
  std::string trigger_text =
      p.value_element ? std::string() : select_trigger_text(*wanted.items, selected);
  const std::shared_ptr<const ListboxShownGroups> shown = select_shown(wanted);
  std::vector<const ListboxItem*> navigable;
  std::size_t shown_entries = 0;
  for (const ListboxItemRefs& g : shown->groups) {
    // All shown rows count towards the estimated height, whereas the highlight indexes just the
    // navigable ones.
    shown_entries += g.size();
    for (const ListboxItem* e : g) {
      if (e->navigable()) navigable.push_back(e);
    }
  }
  // The position among the navigable entries of the first one that is selected, in list order.
  // With a heading, a and b in the list and b chosen, it is 1, because the heading is not counted.
  std::optional<std::size_t> selected_index;
  for (std::size_t i = 0; i < navigable.size() && !selected_index; ++i) {
    if (std::ranges::find(selected, navigable[i]->value) != selected.end()) selected_index = i;
  }

  // Open-change step: written without notifying, this render already draws the result.
  const PopupState before = popup.read(app);
  // The state the previous render drew. Comparing against it finds a change whoever made it: a
  // listener, the binding or the open prop.
  const bool was_open = before.was_open;
  if (open != was_open) {
    popup.update(app, [&](PopupState& s, fw::Context<PopupState>&) {
      s.was_open = open;
      // Opening starts at the first selected entry, or at the top. For an empty list this stores
      // 0, which the range check below turns into no highlight.
      s.highlighted = open ? std::optional<std::size_t>(selected_index.value_or(0)) : std::nullopt;
    });
    if (open && p.searchable) {
      // Waits for the draw, because the popup that contains the field is not on screen before this
      // render is finished.
      window.defer_after_draw([field_focus](fw::Window& w, fw::App&) { w.focus(field_focus); });
    }
    if (!open) {
      const bool field_empty = search_field.read(app).text->empty();
      // A caller's field that is already empty is left untouched, so the caller hears nothing for
      // a close without a search. The own field is reset at each close.
      if (!(caller_field && field_empty)) {
        if (caller_field && p.on_search_change) {
          // Deferred so that the caller's code, which may change state, does not run in the middle
          // of this render.
          window.defer_after_draw([cb = p.on_search_change](fw::Window& w, fw::App& a) {
            (*cb)(std::string(), w, a);
          });
        }
        select_clear_search(search_field, app);
      }
      // The field goes away with the popup, so a focus still in it returns to the trigger. A focus
      // that has already moved elsewhere is not taken back.
      if (field_focus.is_focused(window)) {
        window.defer_after_draw(
            [trigger_focus](fw::Window& w, fw::App&) { w.focus(trigger_focus); });
      }
    }
  }
  const std::optional<std::size_t> stored_highlight = popup.read(app).highlighted;
  // A search can shorten the list under a stored highlight: with index 4 and three entries left
  // there is no highlight for this render, while the stored index stays as it is.
  const std::optional<std::size_t> highlight =
      stored_highlight && *stored_highlight < navigable.size() ? stored_highlight : std::nullopt;

  // Focus keeper step.
  auto keeper = window.with_keyed_state<std::optional<FocusKeeper>>(
      fw::child_id(id, "focus-keeper"), app,
      [](fw::Context<std::optional<FocusKeeper>>&) { return std::optional<FocusKeeper>(); });
  // Asks for the live open flag in the same order as resolve_open: the binding, then the own
  // entity. For a plain open prop there is nothing to ask, the function stays empty, and the cell
  // alone decides.
  std::function<std::optional<bool>(fw::App&)> source;
  if (p.open_binding) {
    source = [read = p.open_binding->read](fw::App& a) -> std::optional<bool> { return (*read)(a); };
  } else if (open_setter.owned) {
    source = [owned = *open_setter.owned](fw::App& a) -> std::optional<bool> {
      return owned.read(a);
    };
  }
  const fw::FocusHandle keep_target = p.searchable ? field_focus : trigger_focus;
  keeper.update(app, [&](std::optional<FocusKeeper>& k, fw::Context<std::optional<FocusKeeper>>&) {
    // With the same target the subscription is kept and its cell refreshed in place, which the
    // listener sees because it shares the cell. Writing the drawn flag also corrects a close that
    // set_open noted but the flag's owner did not accept.
    if (k && k->target == keep_target) {
      k->open_cell->open = open;
      k->open_cell->source = source;
      return;
    }
    // The old subscription has to end before the new one starts, or its listener could still pull
    // the focus to the former target.
    k.reset();
    // One cell shared by the listener and the keeper: what set_open writes through the keeper is
    // what the listener reads at the blur.
    auto cell = std::make_shared<SelectOpenCell>(SelectOpenCell{open, source});
    fw::Subscription sub =
        window.on_focus_out(keep_target, keep_focus_on_blur(cell, keep_target));
    k = FocusKeeper{std::move(sub), keep_target, std::move(cell)};
  });

  // The fields are filled by position, so this list must follow the order of declaration in
  // SelectRenderContext. navigable is moved out here and must not be used below.
  auto c = std::make_shared<const SelectRenderContext>(SelectRenderContext{
      open_setter, values_setter, keeper, popup, layout, trigger_focus, open, highlight, shown,
      std::move(navigable), selected, search_text, p.on_create, p.multiple, p.loop,
      p.searchable ? std::optional<fw::FocusHandle>(field_focus) : std::nullopt});

  // 8. Trigger text.
  fw::AnyElement value_shown = [&]() -> fw::AnyElement {
    if (p.value_element) return std::move(*p.value_element);
    // A copy, because trigger_text is still needed as the accessibility value further down, where
    // an empty string and not the placeholder must mean nothing chosen.
    std::string text = trigger_text;
    // The zero minimum width lets the box shrink below its text, without which a long label would
    // push the trigger wider instead of being cut off.
    fw::Div box = fw::div().flex_1().min_w(fw::px(0)).overflow_hidden().truncate();
    if (text.empty()) {
      box.text_color(theme.text_faint);
      // A no-break space keeps the line's height.
      text = p.placeholder ? *p.placeholder : std::string("\u00a0");
    }
    return fw::AnyElement(std::move(box).child(std::move(text)));
  }();

  // 6. Paddings.
  const bool leading_visual = icons.is_leading || p.avatar || p.leading_element ||
                              (p.leading_for_values && !selected.empty());
  const bool clear_shown = p.clear && !p.disabled && !selected.empty();
  const float start_padding = leading_visual ? m.wide_padding : m.padding;
  // Depends on p.clear and not on clear_shown, so the text does not shift when the selection
  // becomes empty and the clear button disappears. The caller's own end_padding overrides both
  // cases.
  const float end_padding =
      p.end_padding.value_or(!p.clear && !icons.is_trailing ? m.padding : m.wide_padding);

  // 9. Trigger.
  const bool focused = !p.disabled && trigger_focus.is_focused(window);
  fw::Div trigger = fw::div()
                        .id(fw::child_id(id, "trigger"))
                        .relative()
                        .flex()
                        .flex_row()
                        .items_center()
                        .h(fw::px(m.height))
                        .padding_start(fw::px(start_padding - 1))
                        .padding_end(fw::px(end_padding - 1))
                        .font_family(theme.sans_font)
                        .text_size(fw::px(m.font_size))
                        .line_height({fw::LineHeight::Unit::Px, m.line_height})
                        .text_color(theme.text_strong)
                        .cursor(p.disabled ? fw::Cursor::NotAllowed : fw::Cursor::Arrow);
  // An explicit width wins over full_width.
  if (p.width) {
    trigger.w(fw::px(*p.width));
  } else if (p.full_width) {
    trigger.w(fw::percent(100));
  }
  trigger = fw::Div(std::move(trigger).track_focus(trigger_focus));
  ColorTransitions transitions{fw::child_id(id, "focus-transition")};
  trigger = style_control_frame(std::move(trigger), frame.colors, transitions, p.disabled,
                                theme.radius_px);
  // Must come after style_control_frame, so that the corners of a select inside a group replace
  // the ones it was given there.
  trigger.style().corner_radii =
      group_corner_radii(theme.radius_px, p.group_orientation, p.group_position);
  if (frame.hover && !p.disabled) {
    fw::StyleRefinement hovered;
    hovered.background = fw::Fill(*frame.hover);
    trigger = fw::Div(std::move(trigger).hover(std::move(hovered)));
  }
  trigger.child(std::move(value_shown));

  const float icon_size = std::max(m.icon_size, 1.0f);
  // The key separates the spin state of the leading icon from that of the trailing one, since both
  // can belong to the same select.
  auto side_icon = [&](const std::string& name, bool spins, const char* key) {
    if (spins) {
      return fw::AnyElement(
          Icon(name).size(icon_size).color(theme.text_faint).spin_key(fw::child_id(id, key)));
    }
    return fw::AnyElement(Icon(name).size(icon_size).color(theme.text_faint));
  };
  std::optional<fw::AnyElement> leading_content;
  // One thing fills the leading side, in this order: the caller's element, the element made for
  // the chosen values, an icon, the avatar.
  if (p.leading_element) {
    leading_content = std::move(*p.leading_element);
  } else if (p.leading_for_values && !selected.empty()) {
    leading_content = (*p.leading_for_values)(selected);
  } else if (icons.is_leading && icons.leading_name) {
    leading_content = side_icon(*icons.leading_name, p.loading, "leading-spin");
  } else if (p.avatar) {
    leading_content = render_control_avatar(*p.avatar, icon_size, window, app);
  }
  if (leading_content) {
    trigger.child(select_side_box(std::move(*leading_content), true, m.padding - 1));
  }
  if (clear_shown || icons.is_trailing) {
    fw::Div end = fw::div().flex().flex_row().items_center().gap(fw::px(4));
    if (clear_shown) {
      // The hover flag lives in a keyed entity because the button is built anew at each render and
      // could not remember it.
      auto hover = window.with_keyed_state<bool>(fw::child_id(id, "clear-hover"), app, false);
      fw::accessibility::Properties clear_a11y;
      clear_a11y.role = fw::accessibility::Role::Button;
      clear_a11y.name = "Clear";
      end.child(fw::AnyElement(
          fw::div()
              .id(fw::child_id(id, "clear"))
              .flex()
              .items_center()
              .cursor(fw::Cursor::PointingHand)
              .accessibility(std::move(clear_a11y))
              .on_hover([hover](bool over, fw::Window&, fw::App& a) {
                hover.update(a, [&](bool& h, fw::Context<bool>& cx) {
                  if (h == over) return;
                  h = over;
                  cx.notify();
                });
              })
              .on_mouse_down(fw::MouseButton::Left,
                             [c](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                               // The button sits inside the trigger, so without this the same
                               // press would also reach the trigger and toggle the popup.
                               w.stop_propagation();
                               set_values(*c, {}, w, a);
                             })
              .child(Icon(p.clear_icon)
                         .size(icon_size)
                         .color(hover.read(app) ? theme.text_body : theme.text_muted))));
    }
    if (icons.is_trailing && icons.trailing_name) {
      // Loading spins one icon: the leading one if there is one, otherwise the trailing one. A
      // spinning trailing icon also skips the open and close turn, which would compete for its
      // rotation.
      const bool spins = p.loading && !icons.is_leading;
      if (p.trailing_turn && !spins) {
        end.child(fw::AnyElement(Icon(*icons.trailing_name)
                                     .size(icon_size)
                                     .color(theme.text_faint)
                                     .rotation(open ? 0.5f : 0.0f)
                                     .rotation_key(fw::child_id(id, "trailing-turn"))));
      } else {
        end.child(side_icon(*icons.trailing_name, spins, "trailing-spin"));
      }
    }
    trigger.child(select_side_box(fw::AnyElement(std::move(end)), false, m.padding - 1));
  }

  fw::accessibility::Properties trigger_a11y;
  trigger_a11y.role = fw::accessibility::Role::ComboBox;
  // Its own label first, then its field's, as the other form controls are named.
  trigger_a11y.name = p.label                     ? *p.label
                      : p.field && p.field->label ? *p.field->label
                      : p.placeholder             ? *p.placeholder
                                                  : std::string("Select");
  trigger_a11y.expanded = open;
  // A screen reader reads the chosen labels as the combo box's value.
  if (!trigger_text.empty()) trigger_a11y.value = std::move(trigger_text);
  trigger_a11y.disabled = p.disabled;
  trigger_a11y.focusable = !p.disabled;
  trigger = fw::Div(std::move(trigger).accessibility(std::move(trigger_a11y)));
  trigger = form_control_apply_field(std::move(trigger), p.field);

  // Disabling works by leaving the listeners out, so none of them has to test for it.
  if (!p.disabled) {
    trigger = fw::Div(std::move(trigger)
                          .on_key_down(trigger_key_down(c))
                          .on_mouse_down(fw::MouseButton::Left, trigger_mouse_down(c)));
  }
  // Applied last among the trigger's own settings, so a provided base can override what was set
  // above.
  if (base) trigger = (*base)(std::move(trigger));
  transitions.active = focused;
  fw::AnyElement trigger_element =
      with_press_tint(transitions, fw::AnyElement(std::move(trigger)), app);

  // Root: the trigger first (its bounds are recorded), then the popup while present.
  fw::Div root = fw::div().id(id).relative().flex().flex_none().on_children_bounds(
      record_trigger_bounds(layout, open));
  // The trigger's 100 percent refers to this box, so the root has to stretch as well.
  if (p.full_width) root.w(fw::percent(100));
  root = fw::Div(std::move(root).on_key_down(popup_escape(c)));
  root.child(std::move(trigger_element));

  // Called at each render, also while closed, because it has to see the flag change to time the
  // fade.
  const OverlayPresence presence = use_presence_state(fw::child_id(id, "appear"), open,
                                                      kSelectFadeNs, true, true, window, app);
  // Closed and fully faded: the root holds just the trigger. While fading, open is already false
  // but the popup below is still built.
  if (!presence.mounted) return fw::AnyElement(std::move(root));

  // Placement.
  const FloatingLayout measured = layout.read(app);
  const bool search_shown = p.searchable;
  const float estimate = select_estimated_height(m.height, shown_entries, search_shown);
  // A size measured at an earlier opening is not trusted on the first open render: the height
  // is the estimate, the width the one the width rule gives.
  const bool measured_now = was_open && measured.content;
  const float popup_height = measured_now ? measured.content->height : estimate;
  // The width used for placement, in order of preference: the fixed width, the measured one, the
  // trigger's. It stays 0 when none of them is known yet.
  float popup_width = 0;
  if (p.content_width) {
    popup_width = *p.content_width;
  } else if (measured_now) {
    popup_width = measured.content->width;
  } else if (measured.trigger) {
    popup_width = measured.trigger->size.width;
  }
  // The measured layout with the content size replaced by the one chosen above, so the fit is
  // worked out even before the popup has been measured.
  FloatingLayout fit = measured;
  fit.content = fw::Size{popup_width, popup_height};
  FloatingPlacement placement{p.side_offset, 0, p.side, p.align};
  // Lays the selected row over the trigger, taking rows to be as high as the trigger. With a
  // height of 32 and index 2 the offset is -(64 + 4) - 32 = -100 from the trigger's bottom; the
  // row starts 68 into the popup and so lands on the trigger's top edge. This placement is not
  // fitted to the window.
  if (p.item_aligned) {
    const float index = static_cast<float>(selected_index.value_or(0));
    const float trigger_h = measured.trigger ? measured.trigger->size.height : m.height;
    placement = {-(index * trigger_h + 4) - trigger_h, 0, FloatingSide::Bottom,
                 FloatingAlign::Start};
    placement = mirror_floating_alignment(placement, window.layout_direction());
  } else {
    // Mirrored before the fit, so that the window's edges are tested against the side the popup
    // will really use.
    placement = mirror_floating_alignment(placement, window.layout_direction());
    placement = resolve_floating_placement(placement, fit, floating_boundary(window));
  }

  // Popup content.
  fw::Div content =
      fw::div()
          .id(fw::child_id(id, "content"))
          .relative()
          .flex()
          .flex_col()
          .bg(theme.surface)
          .border(1)
          .border_color(theme.line)
          .rounded(theme.radius_px)
          .max_h(fw::px(kSelectMaxPopupHeight));
  // Follows the same order as popup_width above; the two must agree, or the popup would be placed
  // for a width it does not have.
  if (p.content_width) {
    content.w(fw::px(*p.content_width));
  } else if (measured.trigger) {
    // With the minimum rule long labels may widen the popup beyond the trigger; otherwise it keeps
    // exactly the trigger's width.
    if (p.content_min_trigger_width) {
      content.min_w(fw::px(measured.trigger->size.width));
    } else {
      content.w(fw::px(measured.trigger->size.width));
    }
  }

  Listbox box(fw::child_id(id, "listbox"));
  box.shown_groups = shown;
  // The groups were filtered in select_shown already. Filtering them again could drop the create
  // entry, whose label need not match the term.
  box.ignore_filter = true;
  box.value = selected;
  box.highlighted = highlight;
  // Writes the same entity as the trigger's movement keys, so pointer and keyboard share one
  // highlight.
  box.on_highlight = std::make_shared<const ListboxHighlightCallback>(
      [popup](std::size_t i, fw::Window&, fw::App& a) { set_popup_highlight(popup, i, a); });
  SelectChangeRoute route;
  route.search_text = search_text;
  route.multiple = p.multiple;
  // Goes through set_open and not the bare setter, so the keeper's cell is cleared here as well.
  route.close = [c](fw::Window& w, fw::App& a) { set_open(*c, false, w, a); };
  if (p.on_create) {
    route.on_create = [cb = p.on_create](const std::string& text, fw::Window& w, fw::App& a) {
      (*cb)(text, w, a);
    };
  }
  route.on_change = [c](const SelectValues& v, fw::Window& w, fw::App& a) {
    set_values(*c, v, w, a);
  };
  // The listbox reports through route_select_change, which gets the term, the multiple flag and
  // the callbacks it may need, so a choice made in the list reaches the same setters as one made
  // on the trigger.
  box.on_change = std::make_shared<const ListboxChange>(
      [route = std::move(route)](const SelectValues& v, fw::Window& w, fw::App& a) {
        route_select_change(route, v, w, a);
      });
  if (p.searchable) {
    box.search_input = search_field;
    box.search_term = search_text;
    box.search_loading = p.list_loading;
    box.on_search_change = search_change_hook(p.on_search_change, caller_field);
  }
  if (p.on_end_reached) {
    box.on_end_reached = std::make_shared<const ListboxEndReached>(
        [cb = p.on_end_reached](fw::Window& w, fw::App& a) { (*cb)(w, a); });
  }
  box.locale_prefix = "selectMenu";
  box.loading = p.list_loading;
  box.embedded = true;
  box.empty_padding = m.empty_padding;
  // The search row and one further pixel come off the cap so that field and list fit together: at
  // a height of 32 the list gets 240 - 33 = 207.
  box.max_height = search_shown ? kSelectMaxPopupHeight - (m.height + 1) : kSelectMaxPopupHeight;
  box.multiple = p.multiple;
  box.loop = p.loop;
  box.virtualize = p.virtualize;
  box.size = size;
  // Marks the size as explicitly chosen, as the select's own _set flags do, so the list keeps the
  // size of its trigger. The colour below is handled the same way.
  box.size_set = true;
  box.color = p.color;
  box.color_set = true;
  box.aria_label = p.label;
  content.child(std::move(box).render(window, app));
  // Needs the final placement, since the fit may have changed it from the one the caller asked
  // for.
  if (auto arrow = render_floating_arrow(p.arrow, placement, theme, measured)) {
    content.child(std::move(*arrow));
  }
  // Attached just while open: during the fade a press elsewhere must not report another close.
  if (open) {
    content = fw::Div(std::move(content).on_mouse_down_out(close_on_outside_press(c)));
  } else {
    // Fading out: nothing in it answers.
    content = fw::Div(std::move(content).block_mouse());
  }
  content = fw::Div(std::move(content).on_key_down(popup_escape(c)));

  fw::AnyElement moving = animate_overlay_content(presence, fw::AnyElement(std::move(content)),
                                                  fw::child_id(id, "content-motion"),
                                                  {0, 0, 1, 0, 0, 0}, false);
  // Stays empty until the trigger's bounds have been recorded, which is how the layer is told that
  // no size is known.
  std::optional<fw::Size> trigger_size;
  if (measured.trigger) trigger_size = measured.trigger->size;
  root.child(render_trigger_anchored_layer(placement, kLayerPopover, std::move(moving), layout,
                                           trigger_size));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components

/*
 * Builds the command palette's element tree anew for each render: a search row, the result rows or
 * an empty text, and a footer. The render first settles the selected values, the palette's state
 * and the search term, then searches either the declared groups or the children of the innermost
 * open sub-level. The resulting rows are flattened into one shared context, where a row's index is
 * its position for highlighting and bounds. That list has to be complete before the highlight is
 * synced, and the highlight settled before rows are drawn. Listeners hold the context and the
 * state entity by shared handle, because they run after the render has returned.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/render_alone.h"
#include "framework/window/view.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/items_query/items_query.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/palette.h"
#include "ui-library/components/menu/palette_rows.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/virtual_list.h"

namespace vorl::components {

namespace {

// One row per size, smallest first, filled by position in the field order of PaletteSizeMetrics,
// so reordering that struct changes the meaning of these numbers. The third row reads: search
// height 48, search padding 10, icon 20, label padding 6, label text 12 on a 16 line, empty
// padding 24, empty text 14 on a 20 line.
constexpr std::array<PaletteSizeMetrics, 5> kPaletteSizes = {{
    {40, 8, 16, 4, 10, 12, 12, 12, 16},
    {44, 10, 16, 6, 10, 12, 16, 12, 16},
    {48, 10, 20, 6, 12, 16, 24, 14, 20},
    {52, 12, 20, 8, 12, 16, 28, 14, 20},
    {56, 12, 24, 8, 14, 20, 32, 16, 24},
}};

fw::LineHeight palette_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

using SharedPaletteContext = std::shared_ptr<const PaletteContext>;

// Where the selected values live this render, and how a change reaches them.
struct PaletteValues {
  // A copy taken for this render. A call to `change` does not alter it.
  std::vector<std::string> current;
  PaletteValuesCallback change;
};

// Picks between the binding, the controlled value and the default through
// resolve_controllable_value, and wraps the setter it gives back so that callers need not know
// which of them is in use.
PaletteValues palette_values(const CommandPalette& p, fw::Window& window, fw::App& app) {
  using Values = std::vector<std::string>;
  // Stays null when the host gave no callback, so that no empty function is wrapped and passed on
  // as if there were a listener.
  std::shared_ptr<const Controllable<Values>::OnChange> told;
  if (p.on_values_change) {
    told = std::make_shared<const Controllable<Values>::OnChange>(p.on_values_change);
  }
  auto [current, setter] = resolve_controllable_value<Values>(
      p.id, p.value_binding, p.value, p.default_value, std::move(told), window, app);
  PaletteValues out;
  out.current = std::move(current);
  // Only a change is written and told: choosing the one selected row again is none.
  out.change = [setter = std::move(setter)](const Values& values, fw::Window& w, fw::App& a) {
    set_controllable_value(setter, values, w, a);
  };
  return out;
}

fw::Entity<InputState> palette_input_state(const CommandPalette& p, fw::Window& window,
                                           fw::App& app) {
  // A state given by the host wins, and then nothing is stored under the palette's id.
  if (p.input_state) return *p.input_state;
  return window.with_element_state<fw::Entity<InputState>>(
      fw::child_id(p.id, "search-input"),
      [&](std::optional<fw::Entity<InputState>> existing, fw::Window&) {
        // Created only when the element state holds none yet. Later renders get the same entity
        // back, which is what keeps the typed text from one frame to the next.
        if (!existing) existing.emplace(new_input_state_with_str(app));
        // Two handles to one entity are needed: one is the result of the call, the other goes back
        // into the element state.
        fw::Entity<InputState> copy = *existing;
        return std::pair<fw::Entity<InputState>, fw::Entity<InputState>>(std::move(copy),
                                                                         std::move(*existing));
      });
}

// A label-less button of the search row; its colour, variant and size are the palette's own,
// never an enclosing default.
Button palette_icon_button(fw::ElementId id, const PaletteButtonSettings& settings,
                           ComponentSize size, std::string_view label_key, fw::App& app) {
  Button button = new_button(std::move(id), std::string{});
  button.icon = settings.icon;
  button.color = settings.color;
  button.variant = settings.variant;
  button.color_set = button.variant_set = button.size_set = true;
  button.size = size;
  // The button has no visible text, so this translated label is the name it has for a screen
  // reader.
  button.accessible_label = translate_in_current_locale(label_key, {}, app);
  return button;
}

// An unnamed group at index 2 becomes "group-2". The id also keys the group's items query, so the
// position must be the index in the declared list; an unnamed group that moves takes on another
// key.
std::string palette_group_id(const CommandPaletteGroup& group, std::size_t position) {
  return group.id.empty() ? "group-" + std::to_string(position) : group.id;
}

// Looks for a renderer in two passes, named then unnamed, and falls back to the plain label.
// Returns none when there is neither, and the caller relies on that to know whether the group's
// first child is a label or a row.
std::optional<fw::AnyElement> palette_group_label(const CommandPalette& p,
                                                  const CommandPaletteGroup& group,
                                                  const PaletteSizeMetrics& m,
                                                  const theme::ResolvedTheme& theme,
                                                  fw::Window& window, fw::App& app) {
  const PaletteLabelSlot* chosen = nullptr;
  // Without this test a group with no slot would match a nameless renderer here, since two unset
  // optionals compare equal; those belong to the second pass.
  if (group.slot) {
    for (const PaletteLabelSlot& s : p.label_slots) {
      if (s.name == group.slot && s.render) {
        chosen = &s;
        break;
      }
    }
  }
  // Reached also when the group names a slot that no entry with a render function carries. The
  // first nameless entry that can render is taken.
  if (!chosen) {
    for (const PaletteLabelSlot& s : p.label_slots) {
      if (!s.name && s.render) {
        chosen = &s;
        break;
      }
    }
  }
  fw::AnyElement content;
  if (chosen) {
    // A renderer is used even when the group's label is empty; the text is looked at only without
    // one.
    content = chosen->render(group, window, app);
  } else if (!group.label.empty()) {
    content = fw::AnyElement(fw::text(group.label));
  } else {
    return std::nullopt;
  }
  return fw::AnyElement(fw::div()
                            .p(fw::px(m.label_padding))
                            .font_weight(600)
                            .text_color(theme.text_strong)
                            .text_size(fw::px(m.label_text))
                            .line_height(palette_line(m.label_line))
                            .child(std::move(content)));
}

}  // namespace

const PaletteSizeMetrics& palette_size_metrics(ComponentSize size) {
  // The index is clamped to the last row, so a size value of 7 would read row 4 rather than run
  // past the table. The returned reference is to static data and stays valid.
  return kPaletteSizes[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

fw::AnyElement CommandPalette::render(fw::Window& window, fw::App& app) && {
  return render_command_palette(std::move(*this), window, app);
}

// Takes the palette by value because it is used up on the way: the groups are moved out in step 6
// when no sub-level is open, and the item slots in step 9. Code after those steps must read
// `groups` and `row_props` instead.
fw::AnyElement render_command_palette(CommandPalette p, fw::Window& window, fw::App& app) {
  // 1. Theme and sizes.
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const PaletteSizeMetrics& m = palette_size_metrics(p.size);
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;

  // 2-3. Selected values and the palette's state.
  PaletteValues values = palette_values(p, window, app);
  const fw::Entity<PaletteState> state = new_palette_state(p.id, window, app);

  // 4. The field and the term, never trimmed.
  const fw::Entity<InputState> input_state = palette_input_state(p, window, app);
  std::string term;
  if (p.search_term) {
    // The field is written only when its text differs, so a render with an unchanged controlled
    // term does not update the entity.
    if (*input_state.read(app).text != *p.search_term) {
      update_input_text(input_state, app, *p.search_term);
    }
    term = *p.search_term;
  } else {
    term = *input_state.read(app).text;
  }

  // 5. Groups that load their items: the query holds what they show now.
  bool loading = p.loading;
  // Runs inside a sub-level too, although the declared groups are not listed there: their queries
  // still receive the term, and one that is loading still sets `loading`.
  for (std::size_t g = 0; g < p.groups.size(); ++g) {
    CommandPaletteGroup& group = p.groups[g];
    if (!group.items_query) continue;
    const auto query = use_items_query_state<CommandPaletteItem>(
        *group.items_query, fw::child_id(p.id, palette_group_id(group, g)), window, app);
    // The term is set before the snapshot is taken, so that the snapshot is read from a query that
    // already knows this render's term.
    set_items_query_term(query, term, app);
    const ItemsSnapshot<CommandPaletteItem> snapshot = items_query_snapshot(query, app);
    // palette_group_items prefers this list over `items`. If the snapshot's pointer is null, the
    // group's own items are listed.
    group.shared_items = snapshot.items;
    loading = loading || snapshot.is_loading;
  }

  // 6. The groups searched: the declared ones, or the innermost sub-level's children.
  const PaletteState& s0 = state.read(app);
  const bool in_sub_level = !s0.history.empty();
  // Shared because the virtual list's row builder keeps the groups after this function has
  // returned.
  auto groups = std::make_shared<std::vector<CommandPaletteGroup>>();
  std::optional<std::string> level_placeholder;
  if (in_sub_level) {
    // The entry still belongs to the state, so its label, children and slot are copied, not moved;
    // going back or rendering again needs them intact.
    const PaletteHistoryEntry& entry = s0.history.back();
    CommandPaletteGroup group;
    // Numbered by depth: with two levels open the innermost is "history-1".
    group.id = "history-" + std::to_string(s0.history.size() - 1);
    group.label = entry.label;
    group.items = entry.children;
    group.slot = entry.slot;
    groups->push_back(std::move(group));
    level_placeholder = entry.placeholder;
  } else {
    *groups = std::move(p.groups);
    // Writes the fallback ids into the groups, with the same positions as in step 5, so the ids
    // agree with the keys of the queries.
    for (std::size_t g = 0; g < groups->size(); ++g) {
      (*groups)[g].id = palette_group_id((*groups)[g], g);
    }
  }

  // 7. Search.
  std::vector<PaletteResultGroup> results =
      search_palette_items(*groups, term, p.search_options, p.preserve_group_order);
  // Filled by position, in the field order of PaletteContext. The empty first field is the item
  // list, which the loops below fill in display order.
  auto context = std::make_shared<PaletteContext>(PaletteContext{
      {}, values.current, state, input_state, values.change, p.on_search_term_change, p.on_back,
      p.multiple, p.disabled, p.virtualize, p.loop});
  std::vector<std::string> visible_values;
  for (const PaletteResultGroup& r : results) {
    for (const PaletteResultRow& row : r.rows) {
      // The index in this list is the row's position across all groups: after a first group of 2
      // rows, the second group starts at position 2. The values are collected in the same order.
      context->items.push_back(row.item);
      visible_values.push_back(row.item.value);
    }
  }

  // 8. Highlight sync and the first focus.
  const bool focus_within = state.read(app).focus_handle.contains_focused(window);
  const bool first = sync_palette_highlight(state, focus_within, visible_values, context->items,
                                            values.current, p.disabled, app);
  // The flag in the state limits this to one time. It is set even when no focus is taken, so
  // turning `autofocus` on later does not pull the focus into a palette already shown.
  if (first && !state.read(app).autofocus_done) {
    const bool take = p.autofocus && !p.disabled;
    state.update(app, [&](PaletteState& s, fw::Context<PaletteState>&) {
      s.autofocus_done = true;
      s.had_focus = take;
    });
    if (take) {
      // Without a search row there is no field to focus, so the palette's own handle takes the
      // focus and with it the keys.
      focus_palette_deferred(window, p.input ? input_state.read(app).focus_handle
                                             : state.read(app).focus_handle);
    }
  }

  // 9. What the listeners and rows share.
  const SharedPaletteContext shared_context = context;
  auto row_props = std::make_shared<PaletteRowShared>(
      PaletteRowShared{std::move(p.item_slots), p.id, p.selected_icon, p.children_icon,
                       p.loading_icon, p.size});
  // Read again, since the highlight sync and the autofocus step may have changed the state since
  // step 6.
  const PaletteState& s = state.read(app);
  const fw::FocusHandle field_focus = input_state.read(app).focus_handle;

  fw::Div root = fw::div()
                     .id(p.id)
                     .w_full()
                     .h_full()
                     .min_w(fw::px(0))
                     .min_h(fw::px(0))
                     .flex()
                     .flex_col();

  // 10. Search row.
  if (p.input) {
    std::string placeholder;
    // The first one set wins: the sub-level's, the palette's, the field state's own, then the
    // translated default. The first two count as set even when they hold an empty string; the
    // field state's does not.
    if (level_placeholder) {
      placeholder = *level_placeholder;
    } else if (p.placeholder) {
      placeholder = *p.placeholder;
    } else if (!input_state.read(app).placeholder->empty()) {
      placeholder = *input_state.read(app).placeholder;
    } else {
      placeholder = translate_in_current_locale("commandPalette.placeholder", {}, app);
    }

    fw::Div row = fw::div()
                      .flex()
                      .items_center()
                      .h(fw::px(m.search_height))
                      .px_(fw::px(m.search_padding))
                      .flex_none();
    const auto icon_of = [&](const std::string& name) {
      return Icon(name).size(m.icon_size).color(theme.text_faint);
    };
    const auto toward_field = [rtl](fw::Div wrapper, bool leading) {
      // Left to right, the leading icon gets the right margin (true != false) and the trailing one
      // the left. Right to left, both swap. The negative margin draws the icon closer to the
      // field.
      const bool start_side = leading != rtl;  // the margin faces the field
      return start_side ? fw::Div(std::move(wrapper).mr(fw::px(-4)))
                        : fw::Div(std::move(wrapper).ml(fw::px(-4)));
    };
    std::optional<fw::AnyElement> leading;
    // Inside a sub-level the back button takes the place of the search icon. When the host has
    // unset `back`, the icon stays.
    if (in_sub_level && p.back) {
      Button back = palette_icon_button(format_element_id(p.id, "back", 0), *p.back, p.size,
                                        "commandPalette.back", app);
      back.on_click = std::make_shared<const ButtonClick>(
          [shared_context](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            go_back_in_palette(*shared_context, w, a);
          });
      leading = fw::AnyElement(std::move(back));
    } else if (p.icon) {
      leading = loading ? fw::AnyElement(icon_of(p.loading_icon).spin_key(
                              format_element_id(p.id, "input-loading", 0)))
                        : fw::AnyElement(icon_of(*p.icon));
    }
    if (leading) {
      row.child(toward_field(fw::div().flex_none(), true).child(std::move(*leading)));
    }

    Input field = new_input(format_element_id(p.id, "input", 0), input_state);
    // The cast relies on InputSize and ComponentSize giving equal numbers to equal sizes; a change
    // to one enumeration must be made in the other.
    field.size = static_cast<InputSize>(p.size);
    field.variant = InputVariant::none;
    field.placeholder = placeholder;
    // The placeholder is also the field's accessible name, so inside a sub-level with its own
    // placeholder the name changes with it.
    field.aria_label = placeholder;
    field.full_width = true;
    field.disabled = p.disabled;
    field.large_text = p.enlarge_input_text;
    field.on_change = std::make_shared<const InputChangeCallback>(
        [state, told = p.on_search_term_change](const SharedText& text, fw::Window& w,
                                                 fw::App& a) {
          on_palette_input_changed(state, told, *text, w, a);
        });
    row.child(fw::div().flex_1().min_w(fw::px(0)).child(std::move(field)));

    std::optional<fw::AnyElement> trailing;
    // With `icon` set, loading is the leading place's concern. Without it the loading icon goes at
    // the end, where it hides `trailing_icon` for as long as loading lasts.
    if (loading && !p.icon) {
      trailing = fw::AnyElement(
          icon_of(p.loading_icon).spin_key(format_element_id(p.id, "input-loading", 1)));
    } else if (p.trailing_icon) {
      trailing = fw::AnyElement(icon_of(*p.trailing_icon));
    }
    if (trailing) {
      row.child(toward_field(fw::div().flex_none(), false).child(std::move(*trailing)));
    }

    if (p.close) {
      Button close = palette_icon_button(format_element_id(p.id, "close", 0), *p.close, p.size,
                                         "commandPalette.close", app);
      close.style = p.close_style;
      close.on_click = std::make_shared<const ButtonClick>(
          [told = p.on_close](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            // Only tells the host, which decides whether the palette goes away. The test is needed
            // because calling an empty std::function throws.
            if (told) told(true, w, a);
          });
      row.child(fw::div().flex_none().child(std::move(close)));
    }
    root.child(std::move(row));
  }

  // 11. Results: groups in a viewport, one virtual list, or the empty state.
  fw::Div area = fw::div().relative().flex_1().min_h(fw::px(0)).flex().flex_col();
  // The line separates the results from the search row, so it is left out when there is no such
  // row.
  if (p.input) area = fw::Div(std::move(area).border_t(1).border_color(theme.line));
  const MenuSizeMetrics& rows_m = menu_size_metrics(p.size);
  if (results.empty()) {
    if (p.empty) {
      area.child(p.empty(term, window, app));
    } else {
      // Holds views of `term` and is itself passed by address, so both must live until the
      // translation call returns.
      const std::pair<std::string_view, std::string_view> param{"searchTerm", term};
      const std::string text =
          term.empty() ? translate_in_current_locale("commandPalette.noData", {}, app)
                       : translate_in_current_locale("commandPalette.noMatch",
                                                     validate::LocaleParams(&param, 1), app);
      area.child(fw::div()
                     .py(fw::px(m.empty_padding))
                     .text_align(fw::TextAlign::Center)
                     .text_color(theme.text_muted)
                     .text_size(fw::px(m.empty_text))
                     .line_height(palette_line(m.empty_line))
                     .child(fw::text(text)));
    }
  } else if (p.virtualize) {
    // One flat list lets the virtual list find a row by index alone; the group's index travels
    // with each row because the group can no longer be told from the nesting.
    auto flat = std::make_shared<std::vector<std::pair<std::size_t, PaletteResultRow>>>();
    // One described row makes all rows tall. With a row padding of 6 and a line height of 20, rows
    // are 32 px high, or 52 px as soon as any item has a description, even an empty one.
    bool two_lines = false;
    // The rows move into the list: nothing reads the results after this.
    for (PaletteResultGroup& r : results) {
      for (PaletteResultRow& row : r.rows) {
        // Must come before the row is moved on the next line, since it reads the row's item.
        two_lines = two_lines || row.item.description.has_value();
        flat->emplace_back(r.group, std::move(row));
      }
    }
    // One height for every row: padding and one line, or two when any row has a description.
    const float row_height =
        2 * rows_m.row_padding + rows_m.line_height * (two_lines ? 2.0f : 1.0f);
    // Taken before `flat` is moved into the range below, after which the pointer is null.
    const std::size_t count = flat->size();
    PaletteRowRange range{values.current, shared_context, std::move(flat), groups, row_props};
    // The list scrolls a framework handle, so the wheel moves it with the library's spring like
    // every other list; only the rows in view are built.
    state.update(app, [&](PaletteState& st, fw::Context<PaletteState>&) {
      // The same height goes into `estimate_size` below, so the state and the list agree on where
      // each row lies.
      st.virtual_row_height = row_height;
    });
    VirtualItems items;
    // The handle must be the one the list element tracks and the spring moves; otherwise the rows
    // built would not be those scrolled into view.
    items.reading = s.list_scroll;
    items.main_padding_start = kPaletteListPadding;
    // The padding of both ends together, matching the padding set on the list element below;
    // `main_padding_start` is the first end alone.
    items.main_padding = 2 * kPaletteListPadding;
    items.count = count;
    items.options.estimate_size = row_height;
    // Asks the range for the single row [i, i + 1). An empty answer becomes an empty element, as
    // the list needs one for each index. The closure owns the range, and through it the rows,
    // groups and context.
    items.build = [range = std::move(range)](std::size_t i, fw::Window& w, fw::App& a) {
      std::vector<fw::AnyElement> row = range(i, i + 1, w, a);
      return row.empty() ? fw::AnyElement(fw::div()) : std::move(row.front());
    };
    fw::Div list = fw::div()
                       .id(format_element_id(p.id, "virtual-list", 0))
                       .flex_1()
                       .min_h(fw::px(0))
                       .p(fw::px(kPaletteListPadding))
                       .track_scroll(s.list_scroll);
    list.style().overflow_y = fw::layout::Overflow::Scroll;
    list = attach_spring_scroll(std::move(list), s.list_scroll, 0, window);
    list.child(virtual_items_element(std::move(items)));
    area.child(fw::div()
                   .id(format_element_id(p.id, "virtual-viewport", 0))
                   .flex_1()
                   .min_h(fw::px(0))
                   .flex()
                   .flex_col()
                   .child(std::move(list)));
  } else {
    fw::Div viewport = fw::div()
                           .id(format_element_id(p.id, "viewport", 0))
                           .flex_1()
                           .min_h(fw::px(0))
                           .flex()
                           .flex_col()
                           .track_scroll(s.viewport_scroll);
    viewport.style().overflow_y = fw::layout::Overflow::Scroll;
    viewport = attach_spring_scroll(std::move(viewport), s.viewport_scroll, 0, window);
    // Runs on across the groups without a reset, so that it matches the index in the context's
    // items and the highlighted position.
    std::size_t position = 0;
    for (std::size_t n = 0; n < results.size(); ++n) {
      const PaletteResultGroup& r = results[n];
      // `r.group` is the index in the searched groups, while `n` is the place on screen; the two
      // need not be equal. The element id uses `n`, the label and slot come from the group.
      const CommandPaletteGroup& group = (*groups)[r.group];
      fw::Div container = fw::div()
                              .id(format_element_id(p.id, "group", n))
                              .role(fw::accessibility::Role::Group)
                              .accessible_name(group.label)
                              .p(fw::rems(0.25f))
                              .flex()
                              .flex_col();
      if (n > 0) container = fw::Div(std::move(container).border_t(1).border_color(theme.line));
      std::size_t skip = 0;
      if (auto label = palette_group_label(p, group, m, theme, window, app)) {
        container.child(std::move(*label));
        // The label is the container's first child, so the rows start at child 1.
        skip = 1;
      }
      // Kept apart from `position`, which has moved past this group by the time the bounds
      // listener is made.
      const std::size_t first_position = position;
      for (const PaletteResultRow& row : r.rows) {
        const bool selected = std::find(values.current.begin(), values.current.end(),
                                        row.item.value) != values.current.end();
        container.child(render_palette_row(row, position, &group, *row_props, shared_context,
                                           s.highlighted == position, selected, window, app));
        ++position;
      }
      container = fw::Div(std::move(container).on_children_bounds(
          [state, first_position, skip](std::span<const fw::Bounds> children, fw::Window&,
                                        fw::App& a) {
            // The children's bounds include the label's, hence `skip`. For a labelled group whose
            // first row has position 3, child 1 is row 3 and child 2 is row 4.
            record_palette_row_bounds(state, first_position, skip, children, a);
          }));
      viewport.child(std::move(container));
    }
    area.child(std::move(viewport));
  }
  root.child(std::move(area));

  // 12. Footer.
  if (p.footer) {
    // Added to the root beside the results area and kept from shrinking, so it stays in place
    // while the rows scroll.
    root.child(fw::div()
                   .flex_none()
                   .p(fw::rems(0.25f))
                   .border_t(1)
                   .border_color(theme.line)
                   .child(p.footer(window, app)));
  }

  // 13. Root: the list box, its focus, the pointer leaving, keys and the field's actions.
  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::ListBox;
  a11y.name = translate_in_current_locale("commandPalette.results", {}, app);
  a11y.disabled = p.disabled;
  root = fw::Div(
      std::move(root)
          .accessibility(std::move(a11y))
          .track_focus(s.focus_handle)
          .on_hover([shared_context](bool hovered, fw::Window&, fw::App& a) {
            clear_palette_highlight_on_leave(*shared_context, hovered, a);
          })
          .on_key_down([shared_context, field_focus](const fw::KeyDownEvent& e, fw::Window& w,
                                                     fw::App& a) {
            // A key the palette has used stops here, so that no element further out acts on it
            // too; other keys travel on.
            if (handle_palette_key_down(*shared_context, field_focus, e, w, a)) {
              w.stop_propagation();
            }
          }));
  // Makes one listener per action. The context and the focus handle are captured by value because
  // the listeners outlive this call.
  const auto field_action = [shared_context, field_focus](PaletteFieldAction what) {
    return [shared_context, field_focus, what](const fw::Action&, fw::Window& w, fw::App& a) {
      // Only the palette's own field: a field in a slot or the footer keeps its keys.
      if (!field_focus.is_focused(w) ||
          !handle_palette_field_action(*shared_context, what, w, a)) {
        w.propagate();
      }
    };
  };
  // Captured rather than bubbled, so the palette gets these actions before the field inside it
  // does. The strings must match the names of the text input's actions exactly.
  root = fw::Div(std::move(root)
                     .capture_action("vorl_text_input::Up", field_action(PaletteFieldAction::Up))
                     .capture_action("vorl_text_input::Down",
                                     field_action(PaletteFieldAction::Down))
                     .capture_action("vorl_text_input::Enter",
                                     field_action(PaletteFieldAction::Enter))
                     .capture_action("vorl_text_input::Backspace",
                                     field_action(PaletteFieldAction::Backspace)));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components

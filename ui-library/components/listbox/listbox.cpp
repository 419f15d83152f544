/*
 * Draws a choice list and turns pointer, key and search-field input into highlight moves and value
 * changes. Each render settles the value, models the entries to draw and reads the highlight from
 * state kept under the listbox's id; its listeners hold shared contexts from that render.
 * Highlight, clicks and row spans share one index, the position among navigable items across the
 * groups, so rows must be counted in the same order as the model counts them. A move writes the
 * state and notifies. Scrolling is settled before rows are built, because the virtual window is
 * cut from the scroll offset.
 */
#include "ui-library/components/listbox/listbox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/listbox/avatar.h"
#include "ui-library/components/listbox/geometry.h"
#include "ui-library/components/listbox/keys.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/palette_rows.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {

namespace {

// Must equal the group padding the height model counts; otherwise the computed spans drift away
// from the drawn rows.
constexpr float kListboxGroupPad = 4;  // rem 0.25
// Vertical padding around the loading icon and the empty text, indexed by the component size.
constexpr std::array<float, 5> kListboxStatePadding = {12, 16, 24, 28, 32};

fw::LineHeight listbox_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

// The cursor as this render drew it: an index only when inside the list.
struct EffectiveHighlight {
  bool valid = false;
  // Meaningful only with `valid`: it is 0 when nothing was wanted, and may lie past the end, as
  // with a stored 7 in a list of 5.
  std::size_t index = 0;
  std::optional<std::size_t> as_optional() const {
    return valid ? std::optional<std::size_t>(index) : std::nullopt;
  }
};

struct HighlightContext {
  fw::Entity<HighlightState> state;
  std::shared_ptr<const ListboxHighlightCallback> on_highlight;
};

// What the height model and the navigation need of the list, worked out at every render.
struct ListboxListModel {
  std::shared_ptr<const ListboxShownGroups> groups;  // as drawn: one group in virtual mode
  // Plain addresses; the entries live as long as `groups` is held, through its `keep`.
  std::shared_ptr<const std::vector<const ListboxItem*>> navigable;  // in list order
  bool any_item = false;
  std::vector<ListboxRowSpan> spans;  // of the navigable rows
  ListboxFlatModel flat;              // virtual mode only
};

// Entries and spans are gathered over the same groups in the same order, so `navigable[i]` and
// `spans[i]` describe the same row. Keyboard scrolling depends on that pairing.
ListboxListModel listbox_list_model(std::shared_ptr<const ListboxShownGroups> groups,
                                    ComponentSize size, bool embedded, bool virtualize) {
  ListboxListModel m;
  auto navigable = std::make_shared<std::vector<const ListboxItem*>>();
  for (const ListboxItemRefs& g : groups->groups) {
    for (const ListboxItem* e : g) {
      m.any_item = m.any_item || e->kind == ListboxItemKind::Item;
      if (e->navigable()) navigable->push_back(e);
    }
  }
  m.navigable = std::move(navigable);
  m.spans = listbox_navigable_spans(groups->groups, size, embedded);
  // Reads the first group without a check, so virtual mode needs the caller to pass exactly one
  // group, even for an empty list.
  if (virtualize) m.flat = listbox_flat_model(groups->groups.front(), size, embedded);
  // Moved last, since the lines above still read through the pointer.
  m.groups = std::move(groups);
  return m;
}

// What a choice needs after the render has ended. Holding `groups` keeps the entries alive that
// `navigable` points at, for as long as a listener exists.
struct SelectionContext {
  // The groups as drawn, shared by every listener, and their navigable entries in order.
  std::shared_ptr<const ListboxShownGroups> groups;
  std::shared_ptr<const std::vector<const ListboxItem*>> navigable;
  // The values as this render saw them; a choice toggles against this copy.
  ListboxValues selected;
  ControllableSetter<ListboxValues> setter;
  bool multiple = false;
};

// Writes the state first and then tells the callback. The callback also runs when the index has
// not changed, as with Home pressed on the first row, though the state then notifies nobody.
void move_listbox_highlight(const HighlightContext& h, std::size_t index, fw::Window& window,
                            fw::App& app) {
  set_highlight(h.state, index, app);
  if (h.on_highlight) (*h.on_highlight)(index, window, app);
}

// Takes a navigable index, not a row position, and ignores one past the end. In a multiple listbox
// holding a and b, choosing b leaves a, and choosing c gives a, b, c; in a single one the result
// is just the chosen value.
void choose_navigable(const SelectionContext& s, std::size_t index, fw::Window& window,
                      fw::App& app) {
  if (index >= s.navigable->size()) return;
  set_controllable_value(s.setter,
                         toggle_value(s.selected, (*s.navigable)[index]->value, s.multiple), window,
                         app);
}

// Raw keys while the listbox itself holds the focus: movement keys move the highlight, Enter and
// Space choose it. Keys typed into the search field go the action route instead.
fw::EventHandler<fw::KeyDownEvent> listbox_key_down(
    EffectiveHighlight effective, std::size_t count, bool loop,
    std::optional<fw::FocusHandle> field_focus, std::shared_ptr<const HighlightContext> highlight,
    std::shared_ptr<const SelectionContext> selection) {
  return [=](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
    // With the field focused, Home, End and Space belong to its text; Up, Down and Enter have an
    // action route of their own, so handling them here too would give them two.
    if (field_focus && field_focus->is_focused(w)) return;
    const std::string_view key = e.keystroke.key;
    // An empty list or a key that moves nothing gives none, and the event travels on. On the last
    // of 5 rows, Down leads to 0 with `loop` and to 4 without; both count as handled and stop the
    // event.
    if (auto next = highlight_for_key(key, effective.as_optional(), count, loop)) {
      move_listbox_highlight(*highlight, *next, w, a);
      w.stop_propagation();
      return;
    }
    if ((key == "enter" || key == "space") && effective.valid) {
      choose_navigable(*selection, effective.index, w, a);
      w.stop_propagation();
    }
  };
}

// The search field's Up or Down, before the field sees it; the action stops here even without
// items, so the field's caret never moves on these keys.
fw::ActionListener capture_highlight_step(std::string_view key, EffectiveHighlight effective,
                                          std::size_t count, bool loop,
                                          std::shared_ptr<const HighlightContext> highlight) {
  return [=](const fw::Action&, fw::Window& w, fw::App& a) {
    if (count == 0) return;
    if (auto next = highlight_for_key(key, effective.as_optional(), count, loop)) {
      move_listbox_highlight(*highlight, *next, w, a);
    }
  };
}

fw::ActionListener capture_highlight_up(EffectiveHighlight effective, std::size_t count, bool loop,
                                        std::shared_ptr<const HighlightContext> highlight) {
  return capture_highlight_step("up", effective, count, loop, std::move(highlight));
}

fw::ActionListener capture_highlight_down(EffectiveHighlight effective, std::size_t count,
                                          bool loop,
                                          std::shared_ptr<const HighlightContext> highlight) {
  return capture_highlight_step("down", effective, count, loop, std::move(highlight));
}

// The search field's Enter: chooses the highlight and goes no further in any case.
fw::ActionListener capture_choose(EffectiveHighlight effective,
                                  std::shared_ptr<const SelectionContext> selection) {
  return [=](const fw::Action&, fw::Window& w, fw::App& a) {
    if (effective.valid) choose_navigable(*selection, effective.index, w, a);
  };
}

// A pointer move over a row highlights it, unless it already is or the keyboard was used last.
fw::EventHandler<fw::MouseMoveEvent> highlight_row_on_hover(
    std::size_t index, EffectiveHighlight effective,
    std::shared_ptr<const HighlightContext> highlight) {
  return [=](const fw::MouseMoveEvent&, fw::Window& w, fw::App& a) {
    // After a key has moved the highlight and scrolled the rows, a move event on the row that now
    // lies under the pointer must not take the highlight away.
    if (w.last_input_kind() != fw::InputKind::Pointer) return;
    // Spares a state update and a callback for every further move within the same row.
    if (effective.valid && effective.index == index) return;
    move_listbox_highlight(*highlight, index, w, a);
  };
}

fw::EventHandler<fw::ClickEvent> choose_row_on_click(
    std::size_t index, std::shared_ptr<const SelectionContext> selection) {
  return [=](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
    choose_navigable(*selection, index, w, a);
  };
}

// What every row of one render shares.
struct RowEnvironment {
  ComponentSize size = ComponentSize::Md;
  // This pointer, `theme` and `selected` refer to things the running render holds, so the
  // environment must not outlive it. Listeners are given the shared contexts instead.
  const ListboxRowMetrics* metrics = nullptr;
  const theme::ResolvedTheme* theme = nullptr;
  bool disabled = false;
  bool embedded = false;
  const ListboxValues* selected = nullptr;
  EffectiveHighlight highlight;
  std::shared_ptr<const HighlightContext> highlight_context;
  std::shared_ptr<const SelectionContext> selection_context;
  fw::ElementId listbox_id{"listbox"};
  std::string selected_icon;
  float description_text_size = 14;
};

// The zero minimum width lets the box shrink below its text inside a flex row; without it the text
// would push the row wider instead of being truncated.
fw::Div listbox_one_line() { return fw::div().min_w(fw::px(0)).overflow_hidden().truncate(); }

fw::AnyElement render_listbox_leading(const ItemLeading& leading, const RowEnvironment& env,
                                      bool active, fw::Window& window, fw::App& app) {
  const ListboxRowMetrics& m = *env.metrics;
  const theme::ResolvedTheme& theme = *env.theme;
  if (const auto* icon = std::get_if<ItemLeading::Icon>(&leading.visual)) {
    return fw::AnyElement(
        fw::div().flex_none().child(Icon(icon->name)
                                        .size(std::max(m.icon_size, 1.0f))
                                        .color(active ? theme.text_body : theme.text_faint)));
  }
  if (const auto* avatar = std::get_if<ItemLeading::Avatar>(&leading.visual)) {
    return render_list_row_avatar(avatar->avatar, m.avatar_size, theme, window, app);
  }
  if (const auto* chip = std::get_if<ItemLeading::Chip>(&leading.visual)) {
    // A chip colour above 6 is drawn as 6, so a 9 cannot become a value outside the seven roles
    // listed with the chip.
    const auto role = static_cast<theme::ColorRole>(std::min<std::uint8_t>(chip->color, 6));
    return chip_dot_element(m.icon_size, m.chip_size, menu_role_color(theme, role));
  }
  // A glyph-sized text (an emoji, a flag): 1.25 rem square, 1.125 rem text on a 1.75 rem line.
  // In the two smallest sizes the row's line is shorter than the box, and the box takes the
  // line's height there, so the row keeps the height the list lays it out with.
  const auto& text = std::get<ItemLeading::Text>(leading.visual);
  fw::Div box = fw::div()
                    .w(fw::rems(1.25f))
                    .h(fw::rems(1.25f))
                    .flex_none()
                    .flex()
                    .items_center()
                    .text_size(fw::rems(1.125f))
                    .line_height({fw::LineHeight::Unit::Rem, 1.75f})
                    .child(text.text.str());
  if (env.size == ComponentSize::Xs || env.size == ComponentSize::Sm) {
    box.max_h(fw::px(m.line_height));
  }
  return fw::AnyElement(std::move(box));
}

// Two counts come in. `position` is the row's place in its drawn group, headings and separators
// included, and goes to accessibility; `navigable_index` runs across groups and drives highlight
// and clicks. In heading, A, disabled B, C, the row C has position 3 and navigable index 1. For a
// row that is not navigable, the index passed belongs to the next navigable one, so it must be
// used only together with `navigable`.
fw::AnyElement render_listbox_row(const RowEnvironment& env, std::string_view row_id,
                                  std::size_t position, std::size_t set_size, const ListboxItem& item,
                                  bool navigable, std::size_t navigable_index, fw::Window& window,
                                  fw::App& app) {
  const ListboxRowMetrics& m = *env.metrics;
  const theme::ResolvedTheme& theme = *env.theme;
  // Headings and separators return before the option part, so they get no id, role or listeners.
  // With the default metrics a heading is 6 + 16 + 6 = 28 px high.
  if (item.kind == ListboxItemKind::Label) {
    return fw::AnyElement(fw::div()
                              .flex()
                              .items_center()
                              .p(fw::px(m.padding_y))
                              .gap(fw::px(m.gap))
                              .text_size(fw::px(m.label_text_size))
                              .line_height(listbox_line(m.label_line_height))
                              .font_weight(600)
                              .text_color(theme.text_strong)
                              // One line, never cut: it keeps the height the list lays it out with.
                              .whitespace_nowrap()
                              .child(item.label.str()));
  }
  if (item.kind == ListboxItemKind::Separator) {
    return fw::AnyElement(fw::div()
                              .h(fw::px(1))
                              .mt(fw::px(4))
                              .mb(fw::px(4))
                              .ml(fw::px(-4))
                              .mr(fw::px(-4))
                              .bg(theme.line));
  }

  // `item.navigable()` does not know about a disabled listbox, so a row can be navigable and
  // disabled at once. Active colours and listeners therefore test both.
  const bool disabled = env.disabled || item.disabled;
  // Selection goes by value: two items with the same value both show as selected.
  const bool selected = std::ranges::find(*env.selected, item.value) != env.selected->end();
  const bool highlighted =
      navigable && env.highlight.valid && env.highlight.index == navigable_index;
  const bool active = highlighted && !disabled;
  const fw::Hsla text_color = active ? theme.text_strong : theme.text_body;

  fw::Div content = fw::div()
                        .relative()
                        .w_full()
                        .flex()
                        .flex_row()
                        .items_start()
                        .gap(fw::px(m.gap))
                        .p(fw::px(m.padding_y))
                        .text_size(fw::px(m.text_size))
                        .line_height(listbox_line(m.line_height))
                        .text_color(text_color);
  if (disabled) content.opacity(0.75f);
  // The layer is positioned absolutely within the row, so it takes no room and an active row keeps
  // the height of a resting one.
  if (active) {
    fw::Hsla layer = theme.surface_raised;
    layer.a *= 0.5f;
    content.child(fw::div().absolute().inset(fw::px(1)).rounded(theme.radius_px).bg(layer));
  }
  if (item.leading) content.child(render_listbox_leading(*item.leading, env, active, window, app));

  fw::Div column = fw::div().flex_1().min_w(fw::px(0)).flex().flex_col();
  // Beside a suffix the label keeps its full width and the suffix is what gets cut; alone, the
  // label is cut.
  if (item.suffix) {
    column.child(fw::div()
                     .flex()
                     .flex_row()
                     .min_w(fw::px(0))
                     .gap(fw::px(listbox_suffix_gap(env.size)))
                     .child(fw::div().flex_none().whitespace_nowrap().child(item.label.str()))
                     .child(listbox_one_line().text_color(theme.text_muted).child(item.suffix->str())));
  } else {
    column.child(listbox_one_line().child(item.label.str()));
  }
  if (item.description) {
    fw::Div description = listbox_one_line().text_color(theme.text_muted);
    // A description of the row's own size inherits size and line height from `content`. Both
    // values come from the geometry functions, so the drawn height stays in step with the model.
    if (env.description_text_size != m.text_size) {
      description.text_size(fw::px(env.description_text_size))
          .line_height(listbox_line(listbox_description_line_height(env.size, env.embedded)));
    }
    content.child(std::move(column).child(std::move(description).child(item.description->str())));
  } else {
    content.child(std::move(column));
  }

  // Added even when it holds no icon, so the row's gap before it is present in selected and
  // unselected rows alike. The automatic start margin pushes it to the row's end.
  fw::Div trailing = fw::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(fw::rems(0.375f))
                         .flex_none()
                         .margin_start(fw::layout::auto_length());
  if (selected) {
    trailing.child(Icon(env.selected_icon).size(std::max(m.icon_size, 1.0f)).color(text_color));
  }
  content.child(std::move(trailing));

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Option;
  a11y.name = item.label;
  // Counted from 1 for accessibility: the row at position 0 is reported as 1.
  a11y.position_in_set = static_cast<int>(position + 1);
  a11y.set_size = static_cast<int>(set_size);
  a11y.disabled = disabled;
  a11y.selected = selected;
  fw::Div option = fw::div()
                       .id(fw::child_id(env.listbox_id, row_id))
                       .cursor(disabled ? fw::Cursor::NotAllowed : fw::Cursor::Arrow)
                       .accessibility(std::move(a11y));
  // Without listeners a disabled row can be neither highlighted by the pointer nor chosen by a
  // click.
  if (navigable && !disabled) {
    option = fw::Div(std::move(option)
                         .on_mouse_move(highlight_row_on_hover(navigable_index, env.highlight,
                                                               env.highlight_context))
                         .on_click(choose_row_on_click(navigable_index, env.selection_context)));
  }
  option.child(std::move(content));
  return fw::AnyElement(std::move(option));
}

}  // namespace

// Notifies only on a real change, so repeating an index asks for no new render. A state without a
// highlight differs from every index, so a first 0 is stored too.
void set_highlight(const fw::Entity<HighlightState>& state, std::size_t index, fw::App& app) {
  state.update(app, [&](HighlightState& s, fw::Context<HighlightState>& cx) {
    if (s.highlighted == index) return;
    s.highlighted = index;
    cx.notify();
  });
}

// Runs on an expiring listbox, because step 4 may move `items` out of it. The order of the steps
// matters: the model gives the count that validates the highlight, the valid highlight decides the
// scrolling, and the settled scroll offset decides which rows a virtual list builds.
fw::AnyElement Listbox::render(fw::Window& window, fw::App& app) && {
  // 1. Provided defaults.
  std::optional<ComponentSize> provided_size;
  std::optional<theme::ColorRole> provided_color;
  // Size and colour are settled separately, each by the first visited default that has one: one
  // may give the size and a later one the colour.
  visit_component_defaults<ListboxDefaults>(app, [&](const ListboxDefaults& d) {
    if (!provided_size) provided_size = d.size;
    if (!provided_color) provided_color = d.color;
  });
  // A size or colour set on the listbox itself beats the provided one. A field marked invalid also
  // keeps the provided colour out.
  if (provided_size && !size_set) size = *provided_size;
  if (provided_color && !color_set && !(field && field->invalid)) color = *provided_color;

  // 2. Theme and metrics.
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const fw::Hsla accent = menu_role_color(theme, color);
  const ListboxRowMetrics& metrics = listbox_row_metrics(size);
  const auto size_index = static_cast<std::size_t>(size);

  // 3. Value.
  auto [selected, setter] = resolve_controllable_value<ListboxValues>(
      id, value_binding, value, default_value, on_change, window, app);

  // 4. Items, by address: copying ten thousand entries every render costs more than the rest of
  // the frame.
  std::shared_ptr<const ListboxListModel> model;
  {
    // The sources are tried in order: groups already shown, shared items, then the listbox's own
    // items. Only the last are filtered here; the other two are drawn as they come, whatever
    // `search_term` says.
    ListboxShownGroups drawn;
    std::shared_ptr<const ListboxShownGroups> as_given;
    // Groups that already have the needed shape are shared as they are, without even copying their
    // addresses. Virtual mode needs exactly one group for that.
    if (shown_groups && (!virtualize || shown_groups->groups.size() == 1)) {
      as_given = shown_groups;
    } else if (shown_groups) {
      drawn = *shown_groups;
    } else if (shared_items) {
      drawn = {shared_items, listbox_group_refs(*shared_items)};
    } else {
      std::vector<ListboxGroup> groups = std::move(items);
      if (!ignore_filter) groups = filter_and_rank_groups(std::move(groups), search_term);
      // The entries go into shared storage before their addresses are taken; that storage becomes
      // `keep`, so the addresses outlive this render within the listeners.
      auto owned = std::make_shared<const std::vector<ListboxGroup>>(std::move(groups));
      drawn = {owned, listbox_group_refs(*owned)};
    }
    // Virtual mode draws one flat list: groups of 3 and 2 entries become one of 5, without group
    // borders. No groups at all become one empty group, which the model and the drawing below rely
    // on when they take the first.
    if (!as_given && virtualize && drawn.groups.size() != 1) {
      ListboxItemRefs flat;
      for (const ListboxItemRefs& g : drawn.groups) flat.insert(flat.end(), g.begin(), g.end());
      drawn.groups.assign(1, std::move(flat));
    }
    if (!as_given) as_given = std::make_shared<const ListboxShownGroups>(std::move(drawn));
    model = std::make_shared<const ListboxListModel>(
        listbox_list_model(std::move(as_given), size, embedded, virtualize));
  }
  const std::shared_ptr<const ListboxShownGroups>& shared_groups = model->groups;
  const std::vector<ListboxItemRefs>& shown = shared_groups->groups;
  // A pointer of its own, because step 9 moves it into the selection context; the count is taken
  // before that.
  std::shared_ptr<const std::vector<const ListboxItem*>> navigable = model->navigable;
  const bool any_item = model->any_item;
  const std::size_t count = navigable->size();

  // 5. States.
  fw::Entity<HighlightState> highlight_state =
      window.with_keyed_state<HighlightState>(fw::child_id(id, "highlight"), app, HighlightState{});
  fw::Entity<ScrollState> scroll_state =
      window.with_keyed_state<ScrollState>(fw::child_id(id, "scroll"), app, ScrollState{});
  const fw::FocusHandle focus = use_keyed_focus_handle(fw::child_id(id, "focus"), window, app);
  // With a search field the field takes the focus, so the root is a tab stop only when it stands
  // alone, enabled and without one.
  focus.tab_stop(!search_input && !embedded && !disabled);
  // A `highlighted` given from outside wins over the stored one; moves still write the state and
  // call the callback.
  const std::optional<std::size_t> wanted =
      highlighted ? highlighted : highlight_state.read(app).highlighted;
  // The stored index is not clamped. If a filter leaves 3 of 10 rows, a stored 7 counts as no
  // highlight, Down starts again at 0, and the 7 is valid once more when the rows return.
  const EffectiveHighlight effective{wanted && *wanted < count, wanted.value_or(0)};

  // 6. Focus.
  std::optional<fw::FocusHandle> field_focus;
  if (search_input) field_focus = search_input->read(app).focus_handle;
  const bool field_focused = field_focus && field_focus->is_focused(window);
  // A click on a row alone does not light the frame: the focus must be in the search field, or be
  // inside the listbox with the keyboard used last.
  const bool active = !disabled && focus.contains_focused(window) &&
                      (field_focused || window.last_input_kind() == fw::InputKind::Keyboard);

  // 7. Autofocus.
  if (autofocus && !disabled) {
    use_autofocus(id, field_focus ? *field_focus : focus,
                  autofocus_delay, window, app);
  }

  // 8. Scrolling: keep the highlight in view, then report the end of the list.
  fw::Div content = fw::div().id(fw::child_id(id, "content"));
  fw::ScrollHandle scroll;
  content = make_scrollable(std::move(content), 0, window, &scroll);
  // While the scroll area has no measured height, `max_height` stands in for it.
  const float view = scroll.bounds().size.height > 0 ? scroll.bounds().size.height : max_height;
  // Render-time writes: they ask for no new frame.
  scroll_state.update(app, [&](ScrollState& s, fw::Context<ScrollState>&) {
    // Scrolls only when the highlight differs from the one last handled. Otherwise each render
    // would pull the list back to the highlight after the user had scrolled away.
    if (s.last_scrolled != effective.as_optional()) {
      s.last_scrolled = effective.as_optional();
      if (effective.valid) {
        const std::vector<ListboxRowSpan>& spans = model->spans;
        if (effective.index < spans.size()) {
          // Spans and positions count downwards from 0 while the scroll offset is zero or
          // negative, so the sign is turned both ways: a returned position of 52 is set as the
          // offset -52.
          if (auto to = listbox_keep_in_view(spans[effective.index], -scroll.offset().y, view)) {
            scroll.set_offset({0, -*to});
          }
        }
      }
    }
    const float max = scroll.max_offset().height;
    // A list that fits has a maximum of 0 and reports nothing. With a maximum of 300 the end
    // counts as reached from 299. Each count of navigable rows is reported once, so staying at the
    // end does not repeat the call, while rows loaded later make it possible again.
    if (on_end_reached && !loading && max > 0 && -scroll.offset().y >= max - 1 &&
        s.last_end_count != count) {
      s.last_end_count = count;
      // Runs after the draw, outside this state update, and captures the callback itself because
      // the listbox is gone by then.
      window.defer_after_draw([cb = on_end_reached](fw::Window& w, fw::App& a) { (*cb)(w, a); });
    }
  });

  // 9. Contexts.
  auto highlight_context =
      std::make_shared<const HighlightContext>(HighlightContext{highlight_state, on_highlight});
  auto selection_context = std::make_shared<const SelectionContext>(
      SelectionContext{shared_groups, std::move(navigable), selected, setter, multiple});

  // 10. Root.
  fw::accessibility::Properties list_a11y;
  list_a11y.role = fw::accessibility::Role::ListBox;
  list_a11y.name =
      aria_label ? *aria_label : (field && field->label ? *field->label : std::string("Options"));
  list_a11y.disabled = disabled;
  list_a11y.multi_selectable = multiple;

  fw::Div root =
      fw::div().id(id).flex().flex_col().min_w(fw::px(0)).min_h(fw::px(0)).overflow_hidden();
  root = fw::Div(std::move(root).track_focus(focus));
  ColorTransitions transitions{fw::child_id(id, "focus-transition")};
  if (!embedded) {
    root.border(1).rounded(8).bg(theme.surface);
    // `highlight` holds the frame at the accent colour; without it the border moves between the
    // line colour and the accent as the frame becomes active.
    root.border_color(highlight ? accent : begin_color_transition(transitions, theme.line, accent));
    if (!disabled) {
      fw::Hsla ring = accent;
      ring.a *= 0.25f;
      // Fades in with the border while the frame is active, from transparent at rest.
      root.shadow({fw::BoxShadow{{0, 0}, 0, 3, begin_color_transition(transitions, {}, ring), false}});
    }
  }
  if (disabled) root.opacity(0.75f);

  // A disabled listbox registers no key or action listeners, matching its rows, which leave out
  // theirs.
  if (!disabled) {
    root = fw::Div(
        std::move(root)
            .on_key_down(listbox_key_down(effective, count, loop, field_focus, highlight_context,
                                          selection_context))
            .capture_action("vorl_text_input::Up",
                            capture_highlight_up(effective, count, loop, highlight_context))
            .capture_action("vorl_text_input::Down",
                            capture_highlight_down(effective, count, loop, highlight_context))
            .capture_action("vorl_text_input::Enter",
                            capture_choose(effective, selection_context)));
  }

  // 12. Children: search header, then the content area.
  if (search_input) {
    Input input = new_input(fw::child_id(id, "filter"), *search_input);
    input.placeholder =
        search_placeholder
            ? *search_placeholder
            : translate_in_current_locale(std::string(locale_prefix) + ".search", {}, app).str();
    input.aria_label = "Search";
    input.icon = search_icon;
    input.loading = search_loading;
    input.disabled = disabled;
    input.size = static_cast<InputSize>(size);
    input.size_set = true;
    input.variant = InputVariant::none;
    input.full_width = true;
    input.on_change = on_search_change;
    root.child(fw::div().border_b(1).border_color(theme.line).child(std::move(input)));
    // Beside a search field the list role and the field's properties go on the content area, since
    // the root then holds the input as well as the options. Without one the root is the list.
    content = fw::Div(std::move(content).accessibility(list_a11y));
    content = form_control_apply_field(std::move(content), field);
  } else {
    root = fw::Div(std::move(root).accessibility(list_a11y));
    root = form_control_apply_field(std::move(root), field);
  }

  // Basis auto, not 0: a root of no set height would otherwise lay the list out at nothing.
  content.flex_grow(1).flex_shrink(1).min_h(fw::px(0)).max_h(fw::px(max_height)).flex().flex_col();
  const float state_padding = kListboxStatePadding[std::min<std::size_t>(size_index, 4)];
  if (loading) {
    content.child(fw::div()
                      .id(fw::child_id(id, "loading"))
                      .py(fw::px(state_padding))
                      .flex()
                      .items_center()
                      .justify_center()
                      .child(Icon(loading_icon)
                                 .size(std::max(metrics.line_height, 1.0f))
                                 .spin_key(fw::child_id(id, "loading-spin"))));
  } else if (count == 0 && !any_item) {
    // 11. The empty text.
    std::string text;
    if (!search_term.empty()) {
      const std::pair<std::string_view, std::string_view> param{"searchTerm", search_term};
      text = translate_in_current_locale(std::string(locale_prefix) + ".noMatch",
                                         validate::LocaleParams(&param, 1), app);
    } else {
      text = translate_in_current_locale(std::string(locale_prefix) + ".noData", {}, app);
    }
    fw::Div empty = fw::div()
                        .id(fw::child_id(id, "empty"))
                        .text_align(fw::TextAlign::Center)
                        .text_color(theme.text_muted)
                        .text_size(fw::px(metrics.text_size))
                        .line_height(listbox_line(metrics.line_height));
    // A given padding applies on all four sides, the default only above and below.
    if (empty_padding) {
      empty.p(fw::px(*empty_padding));
    } else {
      empty.py(fw::px(state_padding));
    }
    content.child(std::move(empty).child(std::move(text)));
  } else {
    RowEnvironment env;
    env.size = size;
    env.metrics = &metrics;
    env.theme = &theme;
    env.disabled = disabled;
    env.embedded = embedded;
    env.selected = &selected;
    env.highlight = effective;
    env.highlight_context = highlight_context;
    env.selection_context = selection_context;
    env.listbox_id = id;
    env.selected_icon = selected_icon;
    env.description_text_size = listbox_description_text_size(size, embedded);

    std::size_t next_navigable = 0;
    if (virtualize) {
      const ListboxItemRefs& flat = shown.front();
      // Uses the offset as step 8 left it, so a highlight just scrolled to is already inside the
      // window.
      const ListboxWindow win = listbox_virtual_window(model->flat, scroll.offset().y, view);
      // Counting resumes after the rows left out above: if 40 of them are navigable, the first
      // navigable row drawn is number 40. Starting at 0 would make clicks choose the wrong items.
      next_navigable = win.first_navigable;
      fw::Div list = fw::div().flex().flex_col().flex_none().py(fw::px(kListboxGroupPad));
      // The two spacers take the height of the rows left out, so the scroll range and the place of
      // each drawn row match the full list. They must not shrink, hence `flex_none`.
      list.child(fw::div().flex_none().h(fw::px(win.top_spacer)));
      for (std::size_t i = win.start; i < win.end; ++i) {
        const bool nav = flat[i]->navigable();
        // The id uses the row's index in the whole list, not in the window, so a row keeps its id
        // while the window slides over it.
        list.child(render_listbox_row(env, "0-" + std::to_string(i), i, flat.size(), *flat[i], nav,
                                      next_navigable, window, app));
        if (nav) ++next_navigable;
      }
      list.child(fw::div().flex_none().h(fw::px(win.bottom_spacer)));
      content.child(std::move(list));
    } else {
      for (std::size_t g = 0; g < shown.size(); ++g) {
        fw::Div box = fw::div().flex().flex_col().py(fw::px(kListboxGroupPad));
        // Padding and border must follow the height model: from the last row of one group to the
        // first of the next lie 4 + 1 + 4 = 9 px.
        if (g > 0) box.border_t(1).border_color(theme.line);
        for (std::size_t i = 0; i < shown[g].size(); ++i) {
          const bool nav = shown[g][i]->navigable();
          box.child(render_listbox_row(env, std::to_string(g) + "-" + std::to_string(i), i,
                                       shown[g].size(), *shown[g][i], nav, next_navigable, window,
                                       app));
          // Goes up after the row is built and only for navigable rows, and is not reset between
          // groups, which keeps it equal to the index in the model's list.
          if (nav) ++next_navigable;
        }
        content.child(std::move(box));
      }
    }
  }
  root.child(std::move(content));
  // The colour transitions were begun while the frame was built; the flag must be set before they
  // are handed on with the finished tree.
  transitions.active = active;
  return with_press_tint(transitions, fw::AnyElement(std::move(root)), app);
}

}  // namespace vorl::components

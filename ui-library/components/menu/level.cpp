/*
 * Draws one level of a menu as a panel holding an optional search field, a scrolling list of
 * grouped rows and the key, pointer and focus listeners that drive it. What lasts between frames
 * (highlight, open child, search text) sits in a state entity found by the level's id, while a
 * context rebuilt in each render carries the flat item list that the listeners index into. An open
 * row yields another level, floated beside the row or, in a sheet, drawn in place of the list.
 * Laid-out row heights are kept per app under a hash of what sizes them, so a later render can
 * scroll a highlighted row into view.
 */
#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <utility>

#include "base/hash/fnv.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/menu/level.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {

namespace {

// A floor for panels outside a sheet: a level asking for 90 still gets 128, one asking for 200
// gets 200.
constexpr float kMenuPanelMinWidth = 128;
// Added above and below the row's content, so a sheet row ends up 12 px taller than the same row
// in a floating panel.
constexpr float kSheetRowExtraPadding = 6;
constexpr float kSubLevelSideOffset = 3;
constexpr float kSubLevelAlignOffset = -4;
// Keeps a squeezed sub-level usable: the space computed beside a trigger near the window's edge
// can be close to zero or negative.
constexpr float kSubLevelMinHeight = 64;

using SharedLevelContext = std::shared_ptr<const LevelContext>;

fw::LineHeight menu_px_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

// Scales the alpha that is already there instead of replacing it, so a colour at 0.5 with factor
// 0.5 ends at 0.25.
fw::Hsla with_alpha_factor(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// Whether this level's own search field has the focus (a sub-level's field lies inside the
// panel too, and its keys belong to the sub-level).
bool menu_field_focused(const LevelContext& context, fw::Window& window, fw::App& app) {
  // The field is created by the level's first render with a search, so a level without one has an
  // empty search_input and counts as not focused.
  const MenuLevelState& s = context.state.read(app);
  return s.search_input && s.search_input->read(app).focus_handle.is_focused(window);
}

// The first-render sync: highlight the first item when asked, drop a highlight beyond the list.
bool sync_menu_level(const fw::Entity<MenuLevelState>& state, bool highlight_first,
                     const std::vector<bool>& selectable, std::size_t item_count, fw::App& app) {
  // Carries the answer out of the update callback, because the flag it is read from is set in the
  // same step.
  bool first = false;
  state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>&) {
    first = !s.initialized;
    s.initialized = true;
    if (first && highlight_first) {
      // Labels and other rows that can't be selected are passed over. If no row is selectable the
      // highlight stays empty.
      s.highlighted.reset();
      for (std::size_t i = 0; i < selectable.size(); ++i) {
        if (selectable[i]) {
          s.highlighted = i;
          break;
        }
      }
    }
    // Runs in every render, not only the first: with row 7 highlighted and a filter that leaves 3
    // rows, the index would point past the list.
    if (s.highlighted && *s.highlighted >= item_count) s.highlighted.reset();
  });
  // True once per state entity; the caller uses it to move the focus a single time, not on each
  // redraw.
  return first;
}

struct RowColors {
  fw::Hsla text;
  fw::Hsla highlight;
};

// Text and highlight colours for one row. An active row gets its strong colours directly and
// starts no transitions, so hovering doesn't change these two; other rows get colours that move
// between the resting and the strong value.
RowColors menu_row_colors(const MenuItem& item, bool active, const theme::ResolvedTheme& theme,
                          ColorTransitions& transitions) {
  fw::Hsla normal = theme.text_body;
  fw::Hsla strong = theme.text_strong;
  fw::Hsla background = with_alpha_factor(theme.surface_raised, 0.5f);
  fw::Hsla active_background = theme.surface_raised;
  if (item.color) {
    // A coloured item uses the same colour for both text states, so only its background reacts, a
    // 10 percent tint of that colour.
    normal = strong = menu_role_color(theme, *item.color);
    background = active_background = with_alpha_factor(normal, 0.1f);
  }
  if (active) return {strong, active_background};
  return {begin_color_transition(transitions, normal, strong),
          begin_color_transition(transitions, fw::Hsla{}, background)};
}

// Labels and separators are drawn by their own functions and don't come through here, so the
// default covers the remaining kinds that act as plain entries.
fw::accessibility::Role menu_row_role(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::Checkbox:
      return fw::accessibility::Role::MenuItemCheckbox;
    case MenuItemKind::Radio:
      return fw::accessibility::Role::MenuItemRadio;
    default:
      return fw::accessibility::Role::MenuItem;
  }
}

// Everything a row needs from the level's render.
struct RowScope {
  // The references are good only while the level is being rendered. A listener outlives that, so
  // it has to capture a copy of the shared context pointer and not the scope.
  const MenuLevel& level;
  const MenuLevelState& state;
  const SharedLevelContext& context;
  const theme::ResolvedTheme& theme;
  const MenuSizeMetrics& metrics;
  MenuRowLook look;
  bool show_kbds = false;
  bool rtl = false;
};

// Uses the same content builder as an item row but passes no transitions and no id, and attaches
// no hover or click listener, so a label stays inert. Its index is still a flat index into the
// level's items.
fw::AnyElement render_label_row(const RowScope& scope, const MenuItem& item, std::size_t index,
                                fw::Window& window, fw::App& app) {
  const MenuSizeMetrics& m = scope.metrics;
  fw::Div row = fw::div()
                    .id(fw::ElementId("menu-label", static_cast<std::int64_t>(index)))
                    .role(fw::accessibility::Role::Label)
                    .accessible_name(item.label)
                    .w_full()
                    .flex()
                    .items_center()
                    .p(fw::px(m.row_padding))
                    .gap(fw::px(m.row_padding))
                    .font_weight(600)
                    .text_color(scope.theme.text_strong)
                    .text_size(fw::px(m.text_size))
                    .line_height(menu_px_line(m.line_height));
  const MenuItemContext ctx{index, scope.look.size, false};
  for (auto& c : render_menu_item_content(item, ctx, scope.look, scope.theme, nullptr,
                                          scope.show_kbds, std::nullopt, window, app)) {
    row.child(std::move(c));
  }
  return row;
}

// The negative side margins stretch the line across the group's padding. The bounds recorded for
// the row leave margins out, so the scroll computation in render_menu_level adds the two 0.25 rem
// margins itself; change both together.
fw::AnyElement render_separator_row(const theme::ResolvedTheme& theme) {
  return fw::div()
      .h(fw::px(1))
      .flex_none()
      .mt(fw::rems(0.25f))
      .mb(fw::rems(0.25f))
      .ml(fw::px(-4))
      .mr(fw::px(-4))
      .bg(theme.line);
}


// Builds an entry row and, for a row with children outside a sheet, a wrapper that also holds the
// floating sub-level while it is open. The index is the flat position in the level's items, the
// same numbering that the highlight and the open child use.
fw::AnyElement render_item_row(const RowScope& scope, const MenuItem& item, std::size_t index,
                               fw::Window& window, fw::App& app) {
  const MenuLevel& level = scope.level;
  const MenuSizeMetrics& m = scope.metrics;
  // The state may hold the index of a disabled row, so the check is repeated here and such a row
  // isn't drawn as highlighted. An empty highlight equals no index.
  const bool highlighted = scope.state.highlighted == index && !item.disabled;
  const bool open = scope.state.open_child == index;
  const bool active = item.active || (item.to && link_is_active(*item.to, false, nullptr, window, app));

  ColorTransitions transitions{format_element_id(level.id, "highlight", index)};
  const RowColors colors = menu_row_colors(item, active, scope.theme, transitions);
  const MenuItemContext ctx{index, scope.look.size, highlighted || active};

  fw::Div row = fw::div().id(fw::ElementId("menu-item", static_cast<std::int64_t>(index)));
  fw::accessibility::Properties props;
  props.role = menu_row_role(item.kind);
  props.name = item.label;
  props.description = item.description.value_or(std::string{});
  if (item.kind == MenuItemKind::Checkbox || item.kind == MenuItemKind::Radio) {
    props.checked = item.checked ? fw::accessibility::Toggle::True : fw::accessibility::Toggle::False;
  }
  // Set only for rows with children, so a plain entry isn't announced as something that can
  // expand.
  if (!item.children.empty()) props.expanded = open;
  props.key_shortcuts = menu_key_shortcut(item.kbds);
  if (item.to) props.value = router::fmt_link_target(*item.to);
  props.disabled = item.disabled;
  const float vertical = m.row_padding + (level.sheet ? kSheetRowExtraPadding : 0);
  row = fw::Div(std::move(row)
                    .accessibility(std::move(props))
                    .relative()
                    .w_full()
                    .flex()
                    .items_start()
                    .px_(fw::px(m.row_padding))
                    .py(fw::px(vertical))
                    .gap(fw::px(m.row_padding))
                    .text_color(colors.text)
                    .text_size(fw::px(m.text_size))
                    .line_height(menu_px_line(m.line_height)));
  if (item.disabled) row = fw::Div(std::move(row).opacity(0.75f).cursor(fw::Cursor::NotAllowed));

  // The highlight is a layer of its own, out of the flex flow, so it takes no room from the
  // content. It is added first so that the content lies over it.
  row.child(fw::div()
                .absolute()
                .inset(fw::px(1))
                .rounded(scope.theme.radius_px)
                .bg(colors.highlight));
  // A custom slot replaces the whole content of the row; the highlight layer, listeners and
  // accessibility properties stay.
  if (const MenuSlot* slot = find_menu_slot(scope.look.slots, MenuItemPart::Item, item)) {
    row.child(slot->render(item, ctx, window, app));
  } else {
    for (auto& c : render_menu_item_content(item, ctx, scope.look, scope.theme,
                                            &transitions, scope.show_kbds,
                                            level.id, window, app)) {
      row.child(std::move(c));
    }
  }

  const SharedLevelContext& context = scope.context;
  const bool sheet = level.sheet;
  // The lambda copies the shared pointer, which keeps the level's items and state handle alive for
  // as long as the listener exists. Disabled rows report hovering too; only the click below is
  // withheld from them.
  row = fw::Div(std::move(row).on_hover([context, index, sheet](bool hovered, fw::Window& w,
                                                                fw::App& a) {
    hover_menu_item(*context, index, sheet, hovered, w, a);
  }));
  if (!item.disabled) {
    row = fw::Div(std::move(row).on_click(
        [context, index](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
          activate_menu_item(*context, index, e.from_keyboard, w, a);
        }));
  }
  // Set before the tint takes the transitions. Counting an open child keeps the trigger lit while
  // the highlight moves about inside the sub-level.
  transitions.active = highlighted || open;
  fw::AnyElement tinted = with_press_tint(transitions, fw::AnyElement(std::move(row)), app);
  // In a sheet a row with children is finished here as well, since render_menu_level swaps the
  // whole list for the child level.
  if (item.children.empty() || level.sheet) return tinted;

  // A sub-menu trigger: the row, and its sub-level floating beside it while open.
  fw::Entity<FloatingLayout> layout =
      use_floating_layout(format_element_id(level.id, "sub-layout", index), window, app);
  // The bounds listener is attached while the sub-level is closed too, so the trigger's place can
  // already be known on the frame that opens it.
  fw::Div wrapper =
      fw::div().relative().w_full().on_children_bounds(record_trigger_bounds(layout, open));
  wrapper.child(std::move(tinted));
  if (!open) return wrapper;

  const FloatingLayout& l = layout.read(app);
  // This is only the wish: the resolver may answer with another side when it weighs the boundary,
  // and everything below reads the resolved placement.
  FloatingPlacement request{kSubLevelSideOffset, kSubLevelAlignOffset,
                            scope.rtl ? FloatingSide::Left : FloatingSide::Right,
                            FloatingAlign::Start};
  const fw::Bounds boundary = floating_boundary(window);
  const FloatingPlacement placement = resolve_floating_placement(request, l, boundary);
  std::optional<float> max_height;
  if (auto trigger = trigger_in_window(l)) {
    // Beside the trigger the whole window height counts; above or below it only the gap does. With
    // a boundary from 0 to 800 and a trigger at 600 that is 32 high, the space below is 800 - 632
    // - 3 = 165 and the panel gets 157 after the 8 px margin. Without known trigger bounds the
    // height stays unlimited.
    float available = window.viewport_size().height;
    if (placement.side == FloatingSide::Top) {
      available = trigger->origin.y - boundary.origin.y - placement.side_offset;
    } else if (placement.side == FloatingSide::Bottom) {
      available = boundary.origin.y + boundary.size.height -
                  (trigger->origin.y + trigger->size.height) - placement.side_offset;
    }
    max_height = std::max(available - 8, kSubLevelMinHeight);
  }
  // The id is built from the parent's id and the row index, so the sub-level finds the same state
  // again in each frame. Filter settings the item leaves open fall back to this level's.
  MenuLevel sub(format_element_id(level.id, "sub", index));
  sub.groups = item.children;
  sub.filter_fields = item.child_filter_fields.value_or(level.filter_fields);
  sub.max_height = max_height;
  sub.width = item.child_width ? item.child_width : level.shared->sub_level_width;
  sub.min_width = level.shared->min_width;
  sub.search = item.child_search;
  sub.label = item.label;
  sub.shared = level.shared;
  sub.depth = level.depth + 1;
  // Handed down so that the sub-level can close itself: the highlight returns to the trigger row,
  // the child is dropped and the focus comes back to this level. The captures are handles, not
  // references into this render.
  sub.close_child_level = [state = context->state, focus = context->focus_handle, index](
                              fw::Window& w, fw::App& a) {
    state.update(a, [&](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
      s.highlighted = index;
      s.open_child.reset();
      cx.notify();
    });
    focus.focus(w);
  };
  sub.ignore_filter = item.child_ignore_filter.value_or(level.ignore_filter);
  // Read in the sub-level's first render only. A child opened by pointer starts without a
  // highlight.
  sub.highlight_first = scope.state.child_opened_by_keyboard;
  std::optional<fw::Size> trigger_size;
  if (l.trigger) trigger_size = l.trigger->size;
  wrapper.child(render_trigger_anchored_layer(placement, kLayerPopover,
                                              fw::AnyElement(std::move(sub)), layout,
                                              trigger_size));
  return wrapper;
}

// The sheet's form of an open child: a back button with the item's label, and under it the child
// level. It stands in for the parent's whole panel, including its search field and listeners.
fw::AnyElement render_sheet_header_form(const RowScope& scope, const MenuItem& item,
                                        std::size_t index, fw::Window&, fw::App& app) {
  const MenuLevel& level = scope.level;
  const MenuSizeMetrics& m = scope.metrics;
  // Shared by the button and by the child's close_child_level. Unlike the floating case it clears
  // the highlight as well, so the parent list comes back with no row marked.
  auto back = [state = scope.context->state](fw::Window&, fw::App& a) {
    state.update(a, [](MenuLevelState& s, fw::Context<MenuLevelState>& cx) {
      s.open_child.reset();
      s.highlighted.reset();
      cx.notify();
    });
  };
  Button button = new_button(format_element_id(level.id, "sheet-back", index),
                             translate_in_current_locale("commandPalette.back", {}, app));
  button.icon = scope.rtl ? "i-lucide-arrow-right" : "i-lucide-arrow-left";
  button.color = theme::ColorRole::Neutral;
  button.variant = theme::ColorVariant::Ghost;
  button.color_set = button.variant_set = true;
  button.on_click = std::make_shared<const ButtonClick>(
      [back](const fw::ClickEvent&, fw::Window& w, fw::App& a) { back(w, a); });

  fw::Div header = fw::div()
                       .flex()
                       .items_center()
                       .gap(fw::rems(0.375f))
                       .pr(fw::rems(0.25f))
                       .pb(fw::rems(0.25f))
                       .pl(fw::rems(0.25f));
  header.child(std::move(button));
  header.child(fw::div()
                   .min_w(fw::px(0))
                   .overflow_hidden()
                   .truncate()
                   .font_weight(600)
                   .text_color(scope.theme.text_strong)
                   .text_size(fw::px(m.text_size))
                   .line_height(menu_px_line(m.line_height))
                   .child(fw::text(item.label)));

  MenuLevel sub(format_element_id(level.id, "sub", index));
  sub.groups = item.children;
  sub.filter_fields = item.child_filter_fields.value_or(level.filter_fields);
  sub.max_height = level.max_height;
  sub.search = item.child_search;
  sub.label = item.label;
  sub.shared = level.shared;
  sub.depth = level.depth + 1;
  sub.close_child_level = back;
  sub.ignore_filter = item.child_ignore_filter.value_or(level.ignore_filter);
  sub.highlight_first = scope.state.child_opened_by_keyboard;
  // Passed on so that deeper children are swapped in the same way instead of floating out of the
  // sheet.
  sub.sheet = true;

  fw::Div column = fw::div().w_full().flex().flex_col();
  column.child(std::move(header));
  column.child(fw::AnyElement(std::move(sub)));
  return column;
}


// Everything that sizes the rows and the panel around them: a level whose signature is unchanged
// lays its rows out as it did before.
std::uint64_t menu_rows_signature(const std::vector<MenuGroup>& groups, const MenuLevel& level,
                                  const MenuShared& shared, bool show_kbds, bool rtl,
                                  fw::Window& window) {
  using velpra::hash::fnv1a64_text;
  // Anything new that can change a row's height has to be hashed below. Otherwise two different
  // layouts share one entry and the heights of the earlier one are used until the next layout
  // overwrites them.
  std::uint64_t h = velpra::hash::kFnv1a64OffsetBasis;
  const auto number = [&h](float v) {
    // Hashes the exact bit pattern, low byte first whatever the machine's byte order: 1.0f is
    // 0x3F800000 and goes in as 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                           static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
    h = velpra::hash::fnv1a64(std::string_view(bytes, 4), h);
  };
  const auto text = [&h](std::string_view t) { h = fnv1a64_text(t, h); };
  const auto maybe = [&](const std::optional<std::string>& t) {
    // The presence flag goes in before the text, so that a missing description and an empty one
    // hash differently.
    number(t ? 1.0f : 0.0f);
    if (t) text(*t);
  };
  number(static_cast<float>(shared.size));
  number(level.sheet ? 1 : 0);
  number(show_kbds ? 1 : 0);
  number(rtl ? 1 : 0);
  number(window.rem_size());
  number(window.viewport_size().width);
  text(window.text_style().font_family);  // the rows' font is inherited
  number(window.text_style().font_weight);
  // Stands for "not set", a value no real width has.
  number(level.min_width.value_or(-1));
  number(level.width.value_or(-1));
  number(level.search ? 1 : 0);
  if (level.search) {
    maybe(level.search->placeholder);
    maybe(level.search->icon);
  }
  number(shared.content_top ? 1 : 0);
  number(shared.content_bottom ? 1 : 0);
  number(level.extra ? 1 : 0);
  number(shared.external_icon ? 1 : 0);
  number(static_cast<float>(groups.size()));
  for (const MenuGroup& group : groups) {
    // With the size in front, rows a, b | c and a | b, c differ although their items are the same
    // in the same order.
    number(static_cast<float>(group.size()));
    for (const MenuItem& item : group) {
      number(static_cast<float>(item.kind));
      text(item.label);
      maybe(item.description);
      maybe(item.icon);
      number(item.avatar ? 1 : 0);
      if (item.avatar) {
        text(item.avatar->text);
        maybe(item.avatar->source);
      }
      number(static_cast<float>(item.kbds.size()));
      for (const std::string& k : item.kbds) text(k);
      // Only the presence of children counts: it changes the row itself, while the child level has
      // a signature of its own.
      number(item.children.empty() ? 0 : 1);
      maybe(item.slot);
      // Each flag has its own power of two, so every combination gives a different number;
      // external and checked together give 5.
      number((item.external ? 1 : 0) + (item.loading ? 2 : 0) + (item.checked ? 4 : 0));
    }
  }
  return h;
}

// What levels laid out of their rows, by the signature of everything that sizes them: a key that
// moves the highlight scrolls its row into view from these, also on the frame a menu opens
// again. Per app, the last few signatures.
struct MenuRowMeasure {
  std::uint64_t signature = 0;
  std::vector<float> heights;  // per flat index, as laid out
  std::vector<bool> measured;
  // Equals the number of false entries in measured. The heights may be used only when it is 0,
  // which holds at once for a level without rows.
  std::size_t unmeasured = 0;
  // The clock value of the last use; the smallest one marks the entry to be replaced.
  std::uint64_t used = 0;
};
struct MenuRowMeasures {
  std::vector<MenuRowMeasure> entries;
  std::uint64_t clock = 0;
};
constexpr std::size_t kMenuRowMeasuresKept = 32;

// The pointer refers into the vector, so it must not be kept across a call that may add or replace
// an entry.
MenuRowMeasure* find_menu_row_measure(fw::App& app, std::uint64_t signature) {
  for (MenuRowMeasure& e : app.global_or_default<MenuRowMeasures>().entries) {
    if (e.signature == signature) return &e;
  }
  return nullptr;
}

// The entry of `signature`, made (in the place of the least recently used) when there is none.
MenuRowMeasure& use_menu_row_measure(fw::App& app, std::uint64_t signature, std::size_t rows) {
  // An entry whose row count differs is reset where it stands. A new signature is appended while
  // fewer than 32 are kept; after that it takes over the entry with the lowest use stamp. In all
  // three cases the heights start at 0 and count as unmeasured.
  MenuRowMeasures& all = app.global_or_default<MenuRowMeasures>();
  MenuRowMeasure* e = find_menu_row_measure(app, signature);
  if (!e || e->heights.size() != rows) {
    if (!e && all.entries.size() < kMenuRowMeasuresKept) {
      e = &all.entries.emplace_back();
    } else if (!e) {
      e = &*std::min_element(
          all.entries.begin(), all.entries.end(),
          [](const MenuRowMeasure& a, const MenuRowMeasure& b) { return a.used < b.used; });
    }
    *e = MenuRowMeasure{signature, std::vector<float>(rows, 0.0f), std::vector<bool>(rows, false),
                        rows, 0};
  }
  // Stamped on each call, so a level that keeps rendering isn't the one to be replaced.
  e->used = ++all.clock;
  return *e;
}

// Records the laid-out heights of one group's rows; the group's children are its rows from flat
// index `first` on.
fw::ChildrenBoundsCallback record_menu_row_heights(std::uint64_t signature, std::size_t first) {
  // Captures the signature and not the entry, because by the time the layout reports, the entry
  // may have moved or been replaced; then the heights are dropped. With first = 3, two children
  // fill the heights at 3 and 4.
  return [signature, first](std::span<const fw::Bounds> children, fw::Window&, fw::App& a) {
    MenuRowMeasure* e = find_menu_row_measure(a, signature);
    if (!e) return;
    for (std::size_t k = 0; k < children.size() && first + k < e->heights.size(); ++k) {
      e->heights[first + k] = children[k].size.height;
      // The height is refreshed by every layout, but the count falls only the first time;
      // otherwise the unsigned counter would wrap below zero.
      if (!e->measured[first + k]) {
        e->measured[first + k] = true;
        --e->unmeasured;
      }
    }
  };
}

}  // namespace

fw::AnyElement MenuLevel::render(fw::Window& window, fw::App& app) && {
  return render_menu_level(std::move(*this), window, app);
}

// The steps depend on their order: state and search text first, then the filtered groups and the
// flat context, then the first-render sync, and only after that the rows, the panel and its
// listeners, which all read the synced state.
fw::AnyElement render_menu_level(MenuLevel level, fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  // Gives a level used on its own a default set of options, so the reference below has something
  // to refer to. Sub-levels receive the same pointer.
  if (!level.shared) level.shared = std::make_shared<const MenuShared>();
  const MenuShared& shared = *level.shared;
  const MenuSizeMetrics& m = menu_size_metrics(shared.size);
  const fw::Entity<MenuLevelState> state = use_menu_level_state(level.id, window, app);
  const fw::FocusHandle focus = level.focus_handle.value_or(state.read(app).focus_handle);

  // Made once and then kept in the state, so the typed text and the cursor survive redraws.
  if (level.search && !state.read(app).search_input) {
    const std::string placeholder = level.search->placeholder.value_or(
        translate_in_current_locale("dropdownMenu.search", {}, app));
    fw::Entity<InputState> input = new_input_state_with_str(app, placeholder);
    // The menu's own filter: the arrows and Escape work it, not Tab.
    input.read(app).focus_handle.tab_stop(false);
    state.update(app, [&](MenuLevelState& s, fw::Context<MenuLevelState>&) {
      s.search_input = std::move(input);
    });
  }
  // Only the root can have its term dictated from outside; a sub-level with a search keeps its own
  // term.
  const bool controlled = level.depth == 0 && shared.search_term.has_value();
  std::string term;
  if (controlled) {
    term = *shared.search_term;
    if (const auto& input = state.read(app).search_input;
        input && *input->read(app).text != term) {
      // Written only when the texts differ, so a field that already shows the term is left alone.
      update_input_text(*input, app, term);
    }
  } else {
    term = state.read(app).search_term;
  }

  // With ignore_filter the field and the term remain but the groups are shown as given, for lists
  // that the caller narrows itself.
  const bool filtering = level.search && !level.ignore_filter && !term.empty();
  // Without a filter the groups are moved out of the level, so from here on the local groups are
  // the ones to read.
  const std::vector<MenuGroup> groups =
      filtering ? filter_menu_groups(level.groups, term, level.filter_fields)
                : std::move(level.groups);

  // Items and selectable start empty and are filled just below, before any listener gets hold of
  // the context.
  auto context = std::make_shared<LevelContext>(LevelContext{
      {}, {}, focus, level.shared, state, level.close_child_level,
      level.search.has_value(), window.layout_direction() == fw::layout::Direction::Rtl});
  bool has_items = false;
  for (const MenuGroup& g : groups) {
    for (const MenuItem& item : g) {
      // Labels and separators are counted too. For the groups (label, B) and (separator, C), C has
      // flat index 3, and highlight, open child and row heights all use that number.
      context->items.push_back(item);
      context->selectable.push_back(is_selectable_menu_item(item));
      has_items = has_items || is_menu_entry(item);
    }
  }

  const bool first = sync_menu_level(state, level.highlight_first, context->selectable,
                                     context->items.size(), app);
  if (first) {
    // After the draw, and after an overlay's own focus move of the same frame.
    std::optional<fw::FocusHandle> target;
    // The search field comes first; otherwise the focus moves only into a sub-level that was
    // opened with its first row highlighted. A root without a field leaves the focus where it is.
    if (const auto& input = state.read(app).search_input; level.search && input) {
      target = input->read(app).focus_handle;
    } else if (level.depth > 0 && level.highlight_first) {
      target = focus;
    }
    if (target) {
      window.defer_after_draw([handle = *target](fw::Window& w, fw::App&) { handle.focus(w); });
    }
  }
  // A key moved the highlight: its row is brought into view below.
  const bool reveal = state.read(app).reveal_highlight;
  // The request is used up by this render. Left standing, it would pull the list back to the row
  // on later redraws, after the user had scrolled away.
  if (reveal) {
    state.update(app, [](MenuLevelState& st, fw::Context<MenuLevelState>&) {
      st.reveal_highlight = false;
    });
  }
  const SharedLevelContext shared_context = context;
  const bool show_kbds = reached_breakpoint_width(window) >= 1024;
  RowScope scope{level, state.read(app), shared_context, theme, m, shared.row_look(), show_kbds,
                 context->rtl};

  // The stored index may come from a longer or different list, as after filtering, so both its
  // range and the presence of children are checked before the child form is drawn.
  if (level.sheet && scope.state.open_child && *scope.state.open_child < context->items.size() &&
      !context->items[*scope.state.open_child].children.empty()) {
    return render_sheet_header_form(scope, context->items[*scope.state.open_child],
                                    *scope.state.open_child, window, app);
  }

  // Needs a term, so a menu that is merely empty keeps its viewport. Labels alone may remain and
  // still count as no match, since has_items looks at entries only.
  const bool no_match = !term.empty() && !has_items;
  std::optional<fw::Div> viewport;
  fw::ScrollHandle handle;
  if (!no_match) {
    // Taking the free height with a minimum of 0 lets the list shrink below its content under the
    // panel's maximum height, so the rows scroll while the search field stays in place.
    viewport = make_scrollable(fw::div()
                                   .id(fw::child_id(level.id, "viewport"))
                                   .flex_1()
                                   .min_h(fw::px(0))
                                   .rounded(theme.radius_px)
                                   .flex()
                                   .flex_col(),
                               0, window, &handle);
  }

  // Rows as last laid out: a key that moved the highlight brings its row into view.
  const std::size_t row_count = context->items.size();
  const std::uint64_t signature =
      menu_rows_signature(groups, level, shared, show_kbds, context->rtl, window);
  // The reference holds until another entry is added; its last use is in the scrolling step below,
  // before any row is built.
  MenuRowMeasure& row_measure = use_menu_row_measure(app, signature, row_count);
  // False on the first render of a new signature, since the heights arrive with that frame's
  // layout.
  const bool measured = viewport && row_measure.unmeasured == 0;

  // The viewport moves so that the row a key highlighted lies inside it.
  if (reveal && measured) {
    const std::optional<std::size_t> h = scope.state.highlighted;
    const float view = handle.bounds().size.height;
    if (h && *h < row_count && view > 0) {
      // The row's top in the viewport's content, as the groups stack them.
      const float group_padding = 0.25f * window.rem_size();
      const float separator_margins = 2 * 0.25f * window.rem_size();
      float top = 0;
      std::size_t i = 0;
      bool found = false;
      for (std::size_t g = 0; g < groups.size() && !found; ++g) {
        // Must mirror the group containers built below: a 1 px border on each group after the
        // first, then the padding. With rem 16 and two groups of two 30 px rows, row 3 starts at 4
        // + 60 + 4 + 1 + 4 + 30 = 103.
        top += (g > 0 ? 1.0f : 0.0f) + group_padding;
        for (const MenuItem& item : groups[g]) {
          if (i == *h) {
            found = true;
            break;
          }
          top += row_measure.heights[i++] +
                 (item.kind == MenuItemKind::Separator ? separator_margins : 0.0f);
        }
        if (!found) top += group_padding;
      }
      const float bottom = top + row_measure.heights[*h];
      fw::Point offset = handle.offset();
      // Offsets run from 0 downwards, so -offset.y is the first visible pixel of the content. A
      // row from 103 to 133 in a view of 100 at offset 0 sticks out below, and the offset becomes
      // 100 - 133 = -33. A row already in full view moves nothing.
      if (top < -offset.y) {
        offset.y = -top;
      } else if (bottom > -offset.y + view) {
        offset.y = view - bottom;
      }
      // Keeps the result between the end of the content and its start.
      offset.y = std::clamp(offset.y, -handle.max_offset().height, 0.0f);
      handle.set_offset(offset);
    }
  }

  // The groups with every row built in full.
  std::vector<fw::AnyElement> group_elements;
  // Counts in the same order as the loop that filled the context, which keeps a row's index equal
  // to its item's index there.
  std::size_t flat = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    fw::Div container = fw::div()
                            .id(fw::ElementId("menu-group", static_cast<std::int64_t>(g)))
                            .role(fw::accessibility::Role::Group)
                            .flex()
                            .flex_col()
                            .p(fw::rems(0.25f));
    if (g > 0) container = fw::Div(std::move(container).border_t(1).border_color(theme.line));
    const std::size_t first = flat;
    for (const MenuItem& item : groups[g]) {
      const std::size_t i = flat++;
      // Each case adds exactly one child to the container. The height recorder pairs the k-th
      // child with flat index first + k, so an extra or skipped child would shift the heights of
      // the rows after it.
      switch (item.kind) {
        case MenuItemKind::Label:
          container.child(render_label_row(scope, item, i, window, app));
          break;
        case MenuItemKind::Separator:
          container.child(render_separator_row(theme));
          break;
        default:
          container.child(render_item_row(scope, item, i, window, app));
          break;
      }
    }
    if (viewport) {
      container = fw::Div(
          std::move(container).on_children_bounds(record_menu_row_heights(signature, first)));
    }
    group_elements.emplace_back(std::move(container));
  }
  const MenuLevelState& s = scope.state;

  fw::Div panel = fw::div()
                      .id(level.id)
                      .relative()
                      .flex()
                      .flex_col()
                      .role(fw::accessibility::Role::Menu)
                      .accessible_name(level.label.value_or(std::string{}))
                      .opacity(level.opacity);
  if (level.max_height) panel = fw::Div(std::move(panel).max_h(fw::px(*level.max_height)));
  // In a sheet the level only fills the width; background, border, shadow and fixed width belong
  // to free-standing panels.
  if (level.sheet) {
    panel = fw::Div(std::move(panel).w_full());
  } else {
    const fw::Hsla shade{0, 0, 0, 0.1f};
    panel = fw::Div(
        std::move(panel)
            .min_w(fw::px(std::max(kMenuPanelMinWidth, level.min_width.value_or(0.0f))))
            .bg(theme.surface)
            .rounded(theme.radius_px)
            .border(1)
            .border_color(theme.line)
            .shadow({fw::BoxShadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
                     fw::BoxShadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade}}));
    if (level.width) panel = fw::Div(std::move(panel).w(fw::px(*level.width)));
  }

  // Search field.
  if (level.search && s.search_input) {
    Input input = new_input(format_element_id(level.id, "filter", 0), *s.search_input);
    input.size = static_cast<InputSize>(shared.size);
    input.variant = InputVariant::none;
    input.full_width = true;
    input.leading_icon = level.search->icon;
    input.loading = level.search->loading;
    input.aria_label = *s.search_input->read(app).placeholder;
    // Whether the term is controlled is captured with the callback, so the handler can treat a
    // dictated term differently from the level's own.
    input.on_change = std::make_shared<const InputChangeCallback>(
        [shared_context, controlled](const SharedText& text, fw::Window& w, fw::App& a) {
          change_menu_search(*shared_context, controlled, *text, w, a);
        });
    panel.child(fw::div().border_b(1).border_color(theme.line).child(std::move(input)));
  }
  if (shared.content_top) panel.child(shared.content_top(level.depth > 0, window, app));
  if (viewport) {
    for (auto& g : group_elements) viewport->child(std::move(g));
    viewport->child(
        Scrollbar{handle, fw::child_id(level.id, "scrollbar"), std::nullopt, 0}.into_element());
    panel.child(std::move(*viewport));
  } else if (shared.empty) {
    panel.child(shared.empty(term, window, app));
  } else {
    // Holds a view of the local term, which lives until the translated text has been built.
    const std::pair<std::string_view, std::string_view> param{"searchTerm", term};
    panel.child(fw::div()
                    .p(fw::px(m.no_match_padding))
                    .text_align(fw::TextAlign::Center)
                    .text_color(theme.text_muted)
                    .text_size(fw::px(m.text_size))
                    .line_height(menu_px_line(m.line_height))
                    .child(fw::text(translate_in_current_locale(
                        "dropdownMenu.noMatch", validate::LocaleParams(&param, 1), app))));
  }
  if (shared.content_bottom) panel.child(shared.content_bottom(level.depth > 0, window, app));
  // Moved out, so anything that asks whether the level has an extra, as the row signature does,
  // has to run before this.
  if (level.extra) panel.child(std::move(*level.extra));

  // Listeners.
  panel = fw::Div(std::move(panel).track_focus(focus).on_key_down(
      [shared_context](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
        const LevelContext& c = *shared_context;
        // A key the open sub-level (which lies inside this panel) left alone is not ours.
        if (c.state.read(a).open_child && !c.focus_handle.is_focused(w) &&
            !menu_field_focused(c, w, a)) {
          return;
        }
        // Only a handled key is stopped; any other goes on to the elements around the panel.
        if (handle_menu_level_key(c, e, w, a)) w.stop_propagation();
      }));
  // The search field turns Up, Down and Enter into its own actions, which run before any key
  // listener; the panel takes them first, so the highlight moves once per key.
  auto field_action = [shared_context](int what) {
    return [shared_context, what](const fw::Action&, fw::Window& w, fw::App& a) {
      const LevelContext& c = *shared_context;
      if (!menu_field_focused(c, w, a)) {
        // A sub-level's field lies inside this panel, so its actions pass through here first and
        // have to be let on to reach it.
        w.propagate();
        return;
      }
      if (what != 0) {
        move_highlight(c, what, a);
      } else if (auto h = c.state.read(a).highlighted) {
        // Enter acts on the highlighted row as a keyboard activation, and does nothing when no row
        // is highlighted.
        activate_menu_item(c, *h, true, w, a);
      }
    };
  };
  panel = fw::Div(std::move(panel)
                      .capture_action("vorl_text_input::Up", field_action(-1))
                      .capture_action("vorl_text_input::Down", field_action(1))
                      .capture_action("vorl_text_input::Enter", field_action(0)));
  if (shared.close_menu) {
    // Tab does not leave an open menu.
    auto keep = [](const fw::Action&, fw::Window&, fw::App&) {};
    panel = fw::Div(std::move(panel)
                        .on_action(std::string(kFocusNextAction), keep)
                        .on_action(std::string(kFocusPreviousAction), keep));
  }
  if (level.outside_press && shared.close_menu) {
    panel = fw::Div(std::move(panel).on_mouse_down_out(
        [trigger = level.outside_press->trigger, close = shared.close_menu,
         registry = shared.registry](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
          // A press on the trigger is left to the trigger itself.
          if (trigger && trigger->contains(e.position)) return;
          // Floating sub-levels reach beyond this panel, so a press inside one arrives here as an
          // outside press. The registry of level bounds keeps it from closing the menu.
          if (registry && menu_registry_contains(registry->read(a), e.position)) return;
          close(w, a);
        }));
  }

  // Exists to measure the panel: its only child is the panel, so the first reported bounds are the
  // panel's, and they are filed under the level's depth.
  fw::Div wrapper = fw::div();
  if (shared.registry) {
    wrapper = fw::Div(std::move(wrapper).on_children_bounds(
        [registry = *shared.registry, depth = level.depth](std::span<const fw::Bounds> children,
                                                           fw::Window&, fw::App& a) {
          if (children.empty()) return;
          registry.update(a, [&](MenuRegistry& r, fw::Context<MenuRegistry>&) {
            record_menu_level_bounds(r, depth, children.front());
          });
        }));
  }
  wrapper.child(std::move(panel));
  return wrapper;
}

}  // namespace vorl::components

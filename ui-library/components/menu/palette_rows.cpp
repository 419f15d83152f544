/*
 * Turns search results into row elements. PaletteRowRange is called with a range of flattened
 * positions; it reads the highlighted position from the shared context, works out each row's group
 * and selection, and calls render_palette_row for it. That function picks the colours, then fills
 * the row from left to right, asking find_palette_slot before each part whether a caller's
 * renderer replaces the built-in drawing. The position in the flattened list ties things together:
 * it is part of the element ids and is what the hover and click listeners pass back with the
 * context.
 */
#include "ui-library/components/menu/palette_rows.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/menu/items.h"

namespace vorl::components {

namespace {

// Indexed by the numeric value of ComponentSize; palette_chip_dot_size keeps the index within
// these five entries.
constexpr std::array<float, 5> kPaletteChipDot = {7, 7, 8, 8, 9};
constexpr float kPaletteKbdGap = 2;

// Multiplies the alpha rather than setting it, so a colour that is already translucent stays so in
// proportion: 0.8 with factor 0.5 gives 0.4.
fw::Hsla palette_alpha_scaled(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

fw::LineHeight palette_px_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

// A box that cuts its one line with "…".
fw::Div palette_truncating() { return fw::div().min_w(fw::px(0)).overflow_hidden().truncate(); }

// Converts the snippet's byte ranges to pairs. Without a snippet the list is empty, and the
// segment is then drawn in its plain colour alone.
std::vector<std::pair<std::size_t, std::size_t>> palette_snippet_ranges(
    const std::optional<MatchSnippet>& snippet) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (snippet) {
    for (const SnippetRange& r : snippet->ranges) out.emplace_back(r.start, r.end);
  }
  return out;
}

// One segment of the label line: the snippet when the row has one, else the plain text.
void append_palette_segment(std::string& combined, std::vector<fw::HighlightRun>& runs,
                            const std::optional<MatchSnippet>& snippet, const std::string& plain,
                            fw::Hsla plain_color, fw::Hsla match_color, bool first) {
  // The ranges index into the snippet's text, which may be shortened at the front, so text and
  // ranges must come from the same source: both from the snippet, or the plain text with no
  // ranges.
  const auto ranges = palette_snippet_ranges(snippet);
  append_highlighted_field(
      combined, runs,
      HighlightedField{snippet ? std::string_view(snippet->text) : std::string_view(plain), ranges},
      plain_color, match_color, first);
}

}  // namespace

const PaletteSlot* find_palette_slot(std::span<const PaletteSlot> slots, PalettePart part,
                                     const CommandPaletteItem& item,
                                     const CommandPaletteGroup* group) {
  // The item's own name hides the group's and there is no second try. An item named "a" in a group
  // named "b" gets nullptr when only a "b" slot exists.
  std::optional<std::string> name = item.slot;
  if (!name && group) name = group->slot;
  for (const PaletteSlot& slot : slots) {
    if (slot.part != part || !slot.render) continue;
    // Compares two optionals, so a slot without a name fits only a row without one and is no
    // catch-all for named rows.
    if (slot.name == name) return &slot;
  }
  return nullptr;
}

float palette_chip_dot_size(ComponentSize size) {
  // Any size value above 4 uses the last entry instead of reading past the array.
  return kPaletteChipDot[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

// The outer box takes the full icon size although the dot is smaller, so labels start at the same
// x in rows with a chip and rows with an icon. The radius of 9999 exceeds half the dot's side,
// which makes it a circle.
fw::AnyElement chip_dot_element(float icon_size, float dot, fw::Hsla color) {
  return fw::AnyElement(
      fw::div()
          .w(fw::px(icon_size))
          .h(fw::px(icon_size))
          .flex_none()
          .flex()
          .items_center()
          .justify_center()
          .child(fw::div().w(fw::px(dot)).h(fw::px(dot)).rounded(9999).bg(color)));
}

// Builds the row in paint order: highlight layer first, then the content, then the listeners, with
// the colour easing wrapped around the finished element. `highlighted` and `selected` are decided
// by the caller; `group` may be null, in which case the group's slot name and icon are not looked
// at.
fw::AnyElement render_palette_row(const PaletteResultRow& row, std::size_t position,
                                  const CommandPaletteGroup* group, const PaletteRowShared& props,
                                  const std::shared_ptr<const PaletteContext>& context,
                                  bool highlighted, bool selected, fw::Window& window,
                                  fw::App& app) {
  const CommandPaletteItem& item = row.item;
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const MenuSizeMetrics& m = menu_size_metrics(props.size);

  // 1. Flags.
  const bool disabled = item.disabled || context->disabled;
  // A disabled row can still be the highlighted one, but it does not ease toward the highlighted
  // look.
  const bool tint_on = highlighted && !disabled;
  const bool active = item.active || (item.to && link_is_current_page(*item.to, window, app));
  // For slot renderers "active" also covers the highlighted row, which is wider than the local
  // `active` that fixes the colours below.
  const PaletteItemContext item_context{position, props.size, highlighted || active};

  // 2-3. Colours: fixed while active, else eased toward the highlighted look.
  ColorTransitions transitions{format_element_id(props.palette_id, "highlight", position)};
  fw::Hsla text_color, highlight_bg, icon_color;
  if (active) {
    // No transition is started on this path, so `transitions` has no recorded colours when it
    // reaches with_press_tint.
    text_color = theme.text_strong;
    highlight_bg = theme.surface_raised;
    icon_color = theme.text_body;
  } else {
    text_color = begin_color_transition(transitions, theme.text_body, theme.text_strong);
    // Starts from a fully transparent colour, so a row that is not highlighted shows no
    // background, and ends at half the alpha of the raised surface.
    highlight_bg = begin_color_transition(transitions, fw::Hsla{0, 0, 0, 0},
                                          palette_alpha_scaled(theme.surface_raised, 0.5f));
    icon_color = begin_color_transition(transitions, theme.text_faint, theme.text_body);
  }

  fw::Div element = fw::div()
                        .id(format_element_id(props.palette_id, "item", position))
                        .relative()
                        .w_full()
                        .flex()
                        .flex_row()
                        .items_start()
                        .p(fw::px(m.row_padding))
                        .gap(fw::px(m.row_padding))
                        .text_color(text_color)
                        .text_size(fw::px(m.text_size))
                        .line_height(palette_px_line(m.line_height));
  if (disabled) element = fw::Div(std::move(element).opacity(0.75f).cursor(fw::Cursor::NotAllowed));

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Option;
  a11y.name = item.label;
  // The suffix wins over the description when an item has both, and with neither the text is
  // empty.
  a11y.description = item.suffix ? *item.suffix : item.description.value_or(std::string{});
  a11y.selected = selected;
  a11y.disabled = disabled;
  a11y.key_shortcuts = menu_key_shortcut(item.kbds);
  element = fw::Div(std::move(element).accessibility(std::move(a11y)));

  // 10. The highlight layer paints beneath the content.
  element.child(fw::div().absolute().inset(fw::px(1)).rounded(theme.radius_px).bg(highlight_bg));

  const auto slot = [&](PalettePart part) {
    return find_palette_slot(props.item_slots, part, item, group);
  };
  // A slot for the whole item replaces only the content. The padding, highlight layer,
  // accessibility data and listeners of the row remain.
  if (const PaletteSlot* whole = slot(PalettePart::Item)) {
    element.child(whole->render(row, item_context, window, app));
  } else {
    // 5. Leading element.
    if (const PaletteSlot* s = slot(PalettePart::Leading)) {
      element.child(s->render(row, item_context, window, app));
    } else if (item.loading) {
      // The order of these branches is the precedence: slot, loading, icon, avatar, chip. An item
      // with both `loading` and `icon` shows just the loading icon until it stops loading.
      element.child(Icon(props.loading_icon)
                        .size(m.icon_size)
                        .color(icon_color)
                        .spin_key(format_element_id(props.palette_id, "loading", position)));
    } else if (item.icon) {
      element.child(
          fw::div().flex_none().child(Icon(*item.icon).size(m.icon_size).color(icon_color)));
    } else if (item.avatar) {
      element.child(avatar_element(*item.avatar, item.avatar_image, m.icon_size,
                                   m.avatar_fallback_size, theme));
    } else if (item.chip) {
      const float dot = palette_chip_dot_size(props.size);
      element.child(chip_dot_element(m.icon_size, dot, menu_role_color(theme, *item.chip)));
    }

    // 6. Label line.
    fw::Div label_box = palette_truncating();
    if (const PaletteSlot* s = slot(PalettePart::Label)) {
      label_box.child(s->render(row, item_context, window, app));
    } else {
      // Prefix, label and suffix are joined into one string with coloured runs, so the line is cut
      // once at its end instead of each piece being cut on its own.
      std::string combined;
      std::vector<fw::HighlightRun> runs;
      const fw::Hsla match =
          theme::role_color(theme, theme::ColorRole::Primary).value_or(theme.text_strong);
      if (item.prefix) {
        // Rows carry no snippet for the prefix, so a match found there is not marked.
        append_palette_segment(combined, runs, std::nullopt, *item.prefix, theme.text_body, match,
                               true);
      }
      // The label opens the line only when there is no prefix; the flag tells
      // append_highlighted_field which case it is.
      append_palette_segment(combined, runs, row.label, item.label, theme.text_strong, match,
                             !item.prefix);
      if (item.suffix) {
        append_palette_segment(combined, runs, row.suffix, *item.suffix, theme.text_faint, match,
                               false);
      }
      label_box.child(fw::styled_text(std::move(combined), std::move(runs)));
    }

    // 8. Text column.
    fw::Div column = fw::div().flex_1().min_w(fw::px(0)).flex().flex_col();
    column.child(fw::div().flex().items_center().min_w(fw::px(0)).child(std::move(label_box)));
    // 7. Description line.
    if (const PaletteSlot* s = slot(PalettePart::Description)) {
      column.child(s->render(row, item_context, window, app));
    } else if (item.description) {
      std::string text;
      std::vector<fw::HighlightRun> runs;
      const fw::Hsla match =
          theme::role_color(theme, theme::ColorRole::Primary).value_or(theme.text_strong);
      append_palette_segment(text, runs, row.description, *item.description, theme.text_muted,
                             match, true);
      column.child(palette_truncating()
                       .text_color(theme.text_muted)
                       .child(fw::styled_text(std::move(text), std::move(runs))));
    }
    element.child(std::move(column));

    // 9. Trailing group.
    std::optional<fw::AnyElement> trailing;
    if (const PaletteSlot* s = slot(PalettePart::Trailing)) {
      trailing = s->render(row, item_context, window, app);
    } else if (!item.children.empty()) {
      // A single trailing element is chosen: the slot, else the chevron for children, else key
      // hints, else the group's icon on the highlighted row.
      trailing = Icon(props.children_icon).size(m.icon_size).color(theme.text_body);
    } else if (!item.kbds.empty() && reached_breakpoint_width(window) >= 1024) {
      // Reached only at a breakpoint width of 1024 or more. In a narrower window an item with keys
      // falls through, so its highlighted row can show the group's icon instead.
      fw::Div keys = fw::div().flex_none().flex().items_center().gap(fw::px(kPaletteKbdGap));
      for (const std::string& key : item.kbds) keys.child(kbd_hint_element(key, m.kbd_size, theme));
      trailing = fw::AnyElement(std::move(keys));
    } else if (highlighted && group && group->highlighted_icon) {
      trailing = Icon(*group->highlighted_icon).size(m.icon_size).color(theme.text_faint);
    }
    std::optional<fw::AnyElement> check;
    // A row with children gets no check mark even when its value is among the selected ones.
    if (selected && item.children.empty()) {
      check = Icon(props.selected_icon).size(m.icon_size).color(theme.text_body);
    }
    // The box is added only when it has content, because an empty one would still take up a flex
    // gap. The automatic left margin pushes it to the far edge.
    if (trailing || check) {
      fw::Div end = fw::div()
                        .ml(fw::auto_length())
                        .flex_none()
                        .flex()
                        .items_center()
                        .gap(fw::px(m.row_padding));
      if (trailing) end.child(std::move(*trailing));
      if (check) end.child(std::move(*check));
      element.child(std::move(end));
    }
  }

  // 12. Listeners.
  element = fw::Div(
      std::move(element).on_hover([context, position](bool hovered, fw::Window&, fw::App& a) {
        // Hover is wired for disabled rows too, while the click below is not. The listener keeps
        // the shared context and the position by value, since it runs after this call has
        // returned.
        highlight_palette_row_on_hover(*context, position, hovered, a);
      }));
  if (!disabled) {
    element = fw::Div(std::move(element).on_click(
        [context, position](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
          select_palette_item(*context, position, w, a);
        }));
  }
  // 13. The press tint eases the recorded colours while the row is highlighted.
  transitions.active = tint_on;
  // Comes last because it needs the colours recorded above, the final `active` flag and the
  // complete element.
  return with_press_tint(transitions, fw::AnyElement(std::move(element)), app);
}

std::vector<fw::AnyElement> PaletteRowRange::operator()(std::size_t start, std::size_t end,
                                                        fw::Window& window, fw::App& app) const {
  std::vector<fw::AnyElement> out;
  // An empty or reversed range, or missing shared data, gives no rows. Missing `groups` is allowed
  // and only leaves each row without its group.
  if (end <= start || !rows || !context || !props) return out;
  const std::optional<std::size_t> highlighted = context->state.read(app).highlighted;
  // The end is clipped to the list: with 10 rows, a request for [8, 12) yields two elements.
  for (std::size_t p = start; p < end && p < rows->size(); ++p) {
    const auto& [group_position, row] = (*rows)[p];
    const CommandPaletteGroup* group =
        groups && group_position < groups->size() ? &(*groups)[group_position] : nullptr;
    // Selection goes by the item's value, so two rows with equal values are both drawn selected.
    const bool is_selected =
        std::find(selected.begin(), selected.end(), row.item.value) != selected.end();
    // With nothing highlighted the optional is empty and equals no position, so no row is drawn as
    // highlighted.
    out.push_back(render_palette_row(row, p, group, *props, context, highlighted == p,
                                     is_selected, window, app));
  }
  return out;
}

}  // namespace vorl::components

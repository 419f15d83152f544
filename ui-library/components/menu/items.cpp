/*
 * Narrows menu groups to the entries whose text contains a search term, and builds the elements of
 * a single menu row. Both filter entry points lower-case the term and hand it to one helper, which
 * scores entries field by field and sorts them between labels and separators. Row drawing takes
 * its pixel sizes from a constant table, settles the icon colours, then adds the leading part, the
 * text column and the trailing group in that order, asking for a caller slot before using built-in
 * content. Nothing is kept between calls: the group cursor and the colour transition record belong
 * to the caller.
 */
#include "ui-library/components/menu/items.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/text/case_mapping.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/helpers.h"

namespace vorl::components {

namespace {

// Indexed by the numeric value of `ComponentSize`, so the rows must follow the enum's order. The
// values fill `MenuSizeMetrics` by position: the third row means padding 6, text 14, line height
// 20, icon 20, avatar fallback 10, no-match padding 10, key gap 2 and key size step 2. Reordering
// the struct's fields without this table would silently mix them up.
constexpr std::array<MenuSizeMetrics, 5> kMenuSizes = {{
    {4, 12, 16, 16, 8, 8, 2, 1},
    {6, 12, 16, 16, 8, 10, 2, 1},
    {6, 14, 20, 20, 10, 10, 2, 2},
    {8, 14, 20, 20, 10, 12, 4, 2},
    {8, 16, 24, 24, 12, 12, 4, 4},
}};

// `match_menu_text` with the term already lower-cased.
std::optional<std::uint8_t> match_lowered_term(std::string_view lowered_term,
                                               std::string_view text) {
  const std::string lowered = velpra::text::lowercase(text);
  const std::size_t at = lowered.find(lowered_term);
  // An empty term is found at position 0 of any text, so it rejects nothing here: it scores 1, or
  // 0 when the text is empty too.
  if (at == std::string::npos) return std::nullopt;
  // The term is known to occur in the text by now, so equal lengths mean equal strings. For the
  // term "ab", "ab" gives 0, "abc" gives 1 and "cab" gives 2.
  if (lowered.size() == lowered_term.size()) return 0;
  return at == 0 ? 1 : 2;
}

// Takes the lowest score over the fields, whatever their order: a label "cab" (2) with a
// description "ab" (0) scores 0 for "ab". With no fields, or no matching text, there is no score
// and the entry is dropped.
std::optional<std::uint8_t> best_field_score(const MenuItem& item, std::string_view lowered_term,
                                             std::span<const std::string> fields) {
  std::optional<std::uint8_t> best;
  for (const std::string& field : fields) {
    const std::optional<std::string> text = menu_item_text(item, field);
    if (!text) continue;
    if (auto score = match_lowered_term(lowered_term, *text); score && (!best || *score < *best)) {
      best = score;
    }
  }
  return best;
}

// The group filtered and ordered; none when no entry is left.
std::optional<MenuGroup> filter_one_group(const MenuGroup& group, std::string_view lowered_term,
                                          std::span<const std::string> fields) {
  struct Kept {
    // Points into the caller's group, so sorting moves small records and only the surviving items
    // are copied at the end.
    const MenuItem* item;
    std::optional<std::uint8_t> score;  // none: a label or separator
  };
  std::vector<Kept> kept;
  bool has_entry = false;
  for (const MenuItem& item : group) {
    if (!is_menu_entry(item)) {
      kept.push_back({&item, std::nullopt});
      continue;
    }
    if (auto score = best_field_score(item, lowered_term, fields)) {
      kept.push_back({&item, score});
      has_entry = true;
    }
  }
  // Headings and separators alone do not keep a group alive.
  if (!has_entry) return std::nullopt;
  auto run_start = kept.begin();
  for (auto it = kept.begin();; ++it) {
    // The loop visits the end position as well, because the last run has no label or separator to
    // close it. The end test must come first, as `it->score` may not be read there.
    if (it == kept.end() || !it->score) {
      // The range holds scored entries only, which is what lets the comparison dereference both
      // scores. Stability keeps equal scores in the caller's order.
      std::stable_sort(run_start, it,
                       [](const Kept& a, const Kept& b) { return *a.score < *b.score; });
      if (it == kept.end()) break;
      // The next run starts after the label or separator, so that item keeps its place between the
      // runs.
      run_start = it + 1;
    }
  }
  MenuGroup out;
  out.reserve(kept.size());
  for (const Kept& k : kept) out.push_back(*k.item);
  return out;
}

fw::AnyElement truncating_text(std::string text) {
  // The zero minimum width lets the box shrink below the width of its text inside a flex row;
  // otherwise long text would push its neighbours instead of being cut.
  return fw::AnyElement(fw::div().overflow_hidden().truncate().min_w(fw::px(0)).child(
      fw::text(std::move(text))));
}

fw::Hsla scaled_alpha(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

}  // namespace

fw::ElementId format_element_id(const fw::ElementId& parent, std::string_view name,
                                std::uint64_t number) {
  std::string text(name);
  text += '-';
  text += std::to_string(number);
  return fw::child_id(parent, text);
}

MenuItem menu_item(std::string label, std::string value) {
  MenuItem item;
  item.label = std::move(label);
  item.value = std::move(value);
  return item;
}

MenuItem menu_checkbox_item(std::string label, bool checked, std::string value) {
  MenuItem item = menu_item(std::move(label), std::move(value));
  item.kind = MenuItemKind::Checkbox;
  item.checked = checked;
  return item;
}

MenuItem menu_radio_item(std::string label, bool checked, std::string value) {
  // Goes through the checkbox constructor to set the checked flag, then replaces the kind.
  MenuItem item = menu_checkbox_item(std::move(label), checked, std::move(value));
  item.kind = MenuItemKind::Radio;
  return item;
}

MenuItem menu_label(std::string label) {
  MenuItem item = menu_item(std::move(label));
  item.kind = MenuItemKind::Label;
  return item;
}

MenuItem menu_separator() {
  MenuItem item;
  item.kind = MenuItemKind::Separator;
  return item;
}

bool is_menu_entry(const MenuItem& item) {
  return item.kind == MenuItemKind::Action || item.kind == MenuItemKind::Checkbox ||
         item.kind == MenuItemKind::Radio;
}

bool is_selectable_menu_item(const MenuItem& item) { return is_menu_entry(item) && !item.disabled; }

const MenuSlot* find_menu_slot(std::span<const MenuSlot> slots, MenuItemPart part,
                               const MenuItem& item) {
  for (const MenuSlot& slot : slots) {
    // A slot without a renderer is passed over, so it cannot hide a later usable one, and callers
    // may invoke the result's `render` without testing it.
    if (slot.part != part || !slot.render) continue;
    // An item that names a slot does not fall back to keyless slots. The returned pointer refers
    // into `slots` and is valid only as long as that storage.
    if (item.slot ? slot.key == item.slot : !slot.key) return &slot;
  }
  return nullptr;
}

const MenuSizeMetrics& menu_size_metrics(ComponentSize size) {
  // Sizes beyond the table use its last row.
  return kMenuSizes[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

std::optional<std::uint8_t> match_menu_text(std::string_view term, std::string_view text) {
  return match_lowered_term(velpra::text::lowercase(term), text);
}

std::optional<std::string> menu_item_text(const MenuItem& item, std::string_view field) {
  if (field == "label") return item.label;
  if (field == "description") return item.description;
  // The value is returned even when empty, unlike a description that was not set, which gives
  // none.
  if (field == "value" || field == "id") return item.value;
  if (field == "to" && item.to && !std::holds_alternative<router::History>(*item.to)) {
    return router::fmt_link_target(*item.to);
  }
  return std::nullopt;
}

std::optional<MenuGroup> next_filtered_menu_group(std::span<const MenuGroup> groups,
                                                  std::size_t& cursor, std::string_view term,
                                                  std::span<const std::string> fields) {
  const std::string lowered = velpra::text::lowercase(term);
  while (cursor < groups.size()) {
    // The cursor advances before the group is tested, so a skipped group is not examined again.
    // Start it at 0 and keep the groups, term and fields the same between steps to get the same
    // result as `filter_menu_groups`.
    if (auto group = filter_one_group(groups[cursor++], lowered, fields)) return group;
  }
  return std::nullopt;
}

std::vector<MenuGroup> filter_menu_groups(std::span<const MenuGroup> groups, std::string_view term,
                                          std::span<const std::string> fields) {
  const std::string lowered = velpra::text::lowercase(term);
  std::vector<MenuGroup> out;
  for (const MenuGroup& group : groups) {
    if (auto kept = filter_one_group(group, lowered, fields)) out.push_back(std::move(*kept));
  }
  return out;
}

fw::Hsla menu_role_color(const theme::ResolvedTheme& theme, theme::ColorRole role) {
  // A role without a colour of its own in the theme falls back to the strongest text colour.
  return theme::role_color(theme, role).value_or(theme.text_strong);
}

std::string menu_key_shortcut(std::span<const std::string> kbds) {
  std::string out;
  for (const std::string& key : kbds) {
    if (!out.empty()) out += '+';
    out += kbd_key_label(key);
  }
  return out;
}

std::vector<fw::AnyElement> render_menu_item_content(const MenuItem& item,
                                                     const MenuItemContext& context,
                                                     const MenuRowLook& look,
                                                     const theme::ResolvedTheme& theme,
                                                     ColorTransitions* transitions, bool show_kbds,
                                                     const std::optional<fw::ElementId>& level_id,
                                                     fw::Window& window, fw::App& app) {
  const MenuSizeMetrics& m = menu_size_metrics(look.size);
  fw::Hsla normal = theme.text_faint;
  fw::Hsla target = theme.text_body;
  if (item.color) {
    target = menu_role_color(theme, *item.color);
    // The resting colour is the role's colour at three quarters of its alpha: 1.0 becomes 0.75.
    normal = scaled_alpha(target, 0.75f);
  }
  fw::Hsla icon_color = normal;
  // Both flags are needed to go straight to the target, and no transition is then recorded.
  // Without a transition record the icon stays at its resting colour. This runs before the leading
  // part is chosen, so a row that draws no icon also registers its transition.
  if (context.highlighted && item.active) {
    icon_color = target;
  } else if (transitions) {
    icon_color = begin_color_transition(*transitions, normal, target);
  }

  std::vector<fw::AnyElement> out;
  // Leading part.
  if (const MenuSlot* slot = find_menu_slot(look.slots, MenuItemPart::Leading, item)) {
    out.push_back(slot->render(item, context, window, app));
  } else if (item.loading) {
    // The index is made unique within the level by placing the key under the level's id: row 3
    // spins under the child "loading-3".
    const fw::ElementId spin = level_id ? format_element_id(*level_id, "loading", context.index)
                                        : fw::ElementId("menu-loading",
                                                        static_cast<std::int64_t>(context.index));
    out.emplace_back(Icon(std::string(look.loading_icon))
                         .size(m.icon_size)
                         .color(icon_color)
                         .spin_key(spin));
  } else if (item.icon) {
    out.emplace_back(fw::div().flex_none().child(
        Icon(*item.icon).size(m.icon_size).color(icon_color)));
  } else if (item.avatar) {
    out.push_back(avatar_element(item.avatar->text, item.avatar->source, m.icon_size,
                                 m.avatar_fallback_size, theme));
  }

  // Text column.
  fw::Div first_line = fw::div().flex().flex_row().items_start().min_w(fw::px(0));
  if (const MenuSlot* slot = find_menu_slot(look.slots, MenuItemPart::Label, item)) {
    first_line.child(slot->render(item, context, window, app));
  } else {
    first_line.child(truncating_text(item.label));
  }
  // Tested outside the label branch, so the link icon also follows a label drawn by a caller slot.
  if (item.external && look.external_icon) {
    first_line.child(fw::div().flex_none().child(
        Icon(std::string(*look.external_icon)).size(12).color(theme.text_faint)));
  }
  // The column takes the width left by the other parts, and its zero minimum passes the shrinking
  // on to the truncated texts.
  fw::Div column = fw::div().flex_1().min_w(fw::px(0)).flex().flex_col();
  column.child(std::move(first_line));
  // The slot is consulted before the description itself, so it is drawn for items that have none.
  if (const MenuSlot* slot = find_menu_slot(look.slots, MenuItemPart::Description, item)) {
    column.child(slot->render(item, context, window, app));
  } else if (item.description) {
    column.child(fw::div().text_color(theme.text_muted).child(truncating_text(*item.description)));
  }
  out.emplace_back(std::move(column));

  // Trailing group.
  std::vector<fw::AnyElement> trailing;
  if (const MenuSlot* slot = find_menu_slot(look.slots, MenuItemPart::Trailing, item)) {
    trailing.push_back(slot->render(item, context, window, app));
  } else if (!item.children.empty()) {
    // The chevron points toward the side text runs to, left in a right-to-left window.
    const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
    trailing.emplace_back(Icon(rtl ? "i-lucide-chevron-left" : "i-lucide-chevron-right")
                              .size(m.icon_size)
                              .color(icon_color));
  } else if (!item.kbds.empty() && show_kbds) {
    fw::Div keys = fw::div().flex().flex_row().flex_none().items_center().gap(fw::px(m.kbd_gap));
    for (const std::string& key : item.kbds) keys.child(kbd_hint_element(key, m.kbd_size, theme));
    trailing.emplace_back(std::move(keys));
  }
  // Kept apart from the chain above: the check mark is added after a trailing slot, chevron or key
  // hints rather than replaced by them.
  if ((item.kind == MenuItemKind::Checkbox || item.kind == MenuItemKind::Radio) && item.checked) {
    const fw::Hsla check = item.color ? menu_role_color(theme, *item.color) : theme.text_body;
    trailing.emplace_back(Icon(std::string(look.checked_icon)).size(m.icon_size).color(check));
  }
  // A row with nothing trailing gets no empty group. Otherwise the automatic left margin takes up
  // the free space before the group. The result therefore has one to three elements, the text
  // column always among them.
  if (!trailing.empty()) {
    fw::Div group = fw::div()
                        .flex()
                        .flex_row()
                        .ml(fw::auto_length())
                        .flex_none()
                        .items_center()
                        .gap(fw::rems(0.375f));
    for (auto& t : trailing) group.child(std::move(t));
    out.emplace_back(std::move(group));
  }
  return out;
}

}  // namespace vorl::components

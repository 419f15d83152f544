#include "ui-library/components/navigation/menu_item_pieces.h"

#include <string>

#include "framework/element/text.h"
#include "ui-library/components/action/chip.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/navigation/menu_state.h"

namespace vorl::components {
namespace {

bool nav_descendant_active(const NavigationMenuItem& item,
                           const std::optional<std::string>& active_value) {
  for (const auto& child : item.children) {
    if (child.active) return true;
    if (active_value && !child.value.empty() && child.value == *active_value) return true;
    if (nav_descendant_active(child, active_value)) return true;
  }
  return false;
}

fw::Hsla nav_role_color(const theme::ResolvedTheme& theme, theme::ColorRole role,
                        fw::Hsla neutral) {
  switch (role) {
    case theme::ColorRole::Primary:
      return theme.primary;
    case theme::ColorRole::Secondary:
      return theme.secondary;
    case theme::ColorRole::Neutral:
      return neutral;
    case theme::ColorRole::Success:
      return theme.success;
    case theme::ColorRole::Warning:
      return theme.warning;
    case theme::ColorRole::Error:
      return theme.error;
    case theme::ColorRole::Info:
      return theme.info;
  }
  return theme.primary;
}

fw::LineHeight nav_px_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

}  // namespace

std::string nav_item_value(std::string_view own, std::size_t index, std::string_view parent_value,
                           std::size_t depth, std::size_t group_index, std::size_t group_count) {
  if (!own.empty()) return std::string(own);
  if (depth > 0 && !parent_value.empty()) {
    std::string out(parent_value);
    out += '-';
    out += std::to_string(index);
    return out;
  }
  std::string out;
  if (group_count > 1) out = "group-" + std::to_string(group_index) + "-";
  out += "item-";
  if (depth != 0) out += std::to_string(depth) + "-";
  out += std::to_string(index);
  return out;
}

fw::ElementId nav_child_id(const NavMenuContext& ctx, std::string_view part, std::string_view key) {
  // One buffer for the name: every row makes several of these ids each render (UI thread only).
  static thread_local std::string name;
  name.assign(part);
  name += '-';
  name += key;
  return fw::child_id(ctx.id, name);
}

NavSlotRenderer nav_slot_renderer(const NavSlots& slots, const NavigationMenuItem& item,
                                  NavSlotPart part) {
  if (slots.empty()) return nullptr;
  auto it = slots.find({item.slot, part});
  return it == slots.end() ? nullptr : it->second;
}

bool nav_item_is_active(const NavMenuContext& ctx, const NavigationMenuItem& item,
                        const std::string& value) {
  if (item.active) return true;
  if (ctx.active_value && *ctx.active_value == value) return true;
  return nav_descendant_active(item, ctx.active_value);
}

NavAction nav_item_select_handler(const NavSelectCallback& menu_on_select,
                                  const NavigationMenuItem& item, const std::string& value) {
  return std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
      [to = item.to, value, own = item.on_select, menu = menu_on_select](
          fw::Window& w, fw::App& a) { select_nav_item(to, value, own, menu, w, a); });
}

NavItemSlotProps nav_item_slot_props(const NavMenuContext& ctx,
                                     std::shared_ptr<const NavigationMenuItem> item,
                                     std::size_t index, bool active, bool open, bool hovered,
                                     const std::string& value) {
  NavItemSlotProps props;
  props.item = std::move(item);
  props.close = std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
      [handle = ctx.handle, value, horizontal = !ctx.vertical()](fw::Window& w, fw::App& a) {
        nav_menu_emit_value(handle, value, horizontal, w, a);
      });
  props.index = index;
  props.active = active;
  props.open = open;
  props.hovered = hovered;
  props.value = value;
  return props;
}

std::vector<fw::AnyElement> nav_item_row_parts(const NavMenuContext& ctx,
                                               const NavigationMenuItem& item,
                                               const NavItemSlotProps* props,
                                               std::size_t index, fw::Hsla icon_color,
                                               bool open, const NavTrailingClick& trailing_click,
                                               fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& t = ctx.theme;
  // The chevron and trailing group go by the item's own value, else its place and label.
  const std::string key =
      item.value.empty() ? std::to_string(index) + "-" + item.label : item.value;
  const NavSlots& slots = *ctx.slots;
  std::vector<fw::AnyElement> out;

  if (auto leading = nav_slot_renderer(slots, item, NavSlotPart::Leading)) {
    out.push_back((*leading)(*props, window, app));
  } else if (item.avatar_text) {
    out.push_back(fw::AnyElement(fw::div()
                                     .size(fw::px(16))
                                     .rounded(9999)
                                     .bg(t.surface_raised)
                                     .flex_shrink(0)
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .text_size(fw::px(8))
                                     .line_height(nav_px_line(8))
                                     .font_weight(500)
                                     .text_color(t.text_muted)
                                     .child(fw::AnyElement(fw::text(*item.avatar_text)))));
  } else if (item.icon) {
    fw::AnyElement icon(Icon(*item.icon).size(20).color(icon_color));
    if (item.chip.value_or(false)) {
      Chip chip = Chip(fw::AnyElement(fw::div().flex_shrink(0).flex().child(std::move(icon))))
                      .with_color(item.chip_color)
                      .with_size(ChipSize::Sm)
                      .with_position(ChipPosition::TopRight)
                      .with_inset(true)
                      .with_show(true);
      if (item.chip_text) chip.text = *item.chip_text;
      out.push_back(fw::AnyElement(std::move(chip)));
    } else {
      // The icon's own box keeps its size in the row: a box around it would add nothing.
      out.push_back(std::move(icon));
    }
  }

  const bool show_label = !ctx.collapsed || ctx.layout.compact_labels;
  auto label_renderer = nav_slot_renderer(slots, item, NavSlotPart::Label);
  if (show_label && (label_renderer || !item.label.empty())) {
    const bool compact = ctx.layout.compact_labels;
    // The label is cut on one line in both looks: a compact label under an icon too.
    fw::Div label = fw::div().min_w(fw::px(0)).truncate();
    if (label_renderer) {
      label.child((*label_renderer)(*props, window, app));
    } else {
      label.child(fw::AnyElement(fw::text(item.label)));
    }
    // Without the external mark the label is the group's only child and as large as the group:
    // one box then serves for both, except in the compact look, whose group centres the label.
    const bool external = item.external && ctx.external_icon;
    const bool own_group = external || compact;
    fw::Div group =
        own_group ? fw::div().flex().flex_row().items_start().min_w(fw::px(0)) : std::move(label);
    if (compact) {
      group.justify_center().text_size(fw::px(10)).line_height(nav_px_line(12));
    } else {
      group.truncate();
    }
    if (ctx.layout.label_font_weight) {
      group.font_weight(static_cast<std::uint16_t>(*ctx.layout.label_font_weight));
    }
    if (own_group) group.child(fw::AnyElement(std::move(label)));
    if (external) {
      group.child(fw::AnyElement(Icon(*ctx.external_icon).size(12).color(t.text_faint)));
    }
    out.push_back(fw::AnyElement(std::move(group)));
  }

  if (ctx.collapsed) return out;

  const bool chevron = !item.children.empty() ||
                       (nav_slot_renderer(slots, item, NavSlotPart::Content) && !ctx.vertical());
  auto trailing_renderer = nav_slot_renderer(slots, item, NavSlotPart::Trailing);
  if (!chevron && !item.badge && !item.trailing_icon && !trailing_renderer) return out;

  fw::Div group = fw::div()
                      .id(nav_child_id(ctx, "trailing", key))
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(fw::px(6))
                      .margin_start(fw::auto_length());
  if (trailing_renderer) {
    group.child((*trailing_renderer)(*props, window, app));
  } else {
    if (item.badge) {
      group.child(fw::AnyElement(Badge{}
                                     .with_label(*item.badge)
                                     .with_color(theme::ColorRole::Neutral)
                                     .with_variant(theme::ColorVariant::Outline)
                                     .with_size(1)));
    }
    if (chevron) {
      group.child(fw::AnyElement(Icon(item.trailing_icon.value_or(ctx.trailing_icon))
                                     .size(20)
                                     .color(icon_color)
                                     .rotation(open ? 0.5f : 0.0f)
                                     .rotation_key(nav_child_id(ctx, "chevron", key))));
    } else if (item.trailing_icon) {
      group.child(fw::AnyElement(Icon(*item.trailing_icon).size(20).color(icon_color)));
    }
  }
  if (trailing_click) {
    group =
        fw::Div(std::move(group)
                    .cursor(ctx.pointer_cursor ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
                    .on_click([trailing_click](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                      w.stop_propagation();
                      (*trailing_click)(w, a);
                    }));
  }
  out.push_back(fw::AnyElement(std::move(group)));
  return out;
}

void with_focus_ring(fw::Div& element, fw::Hsla color) {
  fw::StyleRefinement ring;
  ring.box_shadow = std::vector<fw::BoxShadow>{
      fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 3, .color = color}};
  (void)std::move(element).focus_visible(std::move(ring));
}

fw::Hsla nav_active_color(const theme::ResolvedTheme& theme, theme::ColorRole role) {
  return nav_role_color(theme, role, theme.text_strong);
}
fw::Hsla nav_indicator_color(const theme::ResolvedTheme& theme, theme::ColorRole role) {
  return nav_role_color(theme, role, theme.surface_inverse);
}
fw::Hsla nav_ring_color(const theme::ResolvedTheme& theme, theme::ColorRole role) {
  return nav_role_color(theme, role, theme.line_inverse);
}

}  // namespace vorl::components

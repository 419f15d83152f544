/*
 * Turns one menu item into an element, whatever its level and the menu's layout. render_nav_item
 * reads the item's state from the context, picks what a press does, builds the link and wraps it
 * in a popover or tooltip where one applies. An item that expands in place goes on to
 * nav_child_list, which calls render_nav_item for each child, so nesting follows the item tree.
 * Listeners report through the menu handle or its state rather than changing the row. One key per
 * row ties this together: it names the row in element ids, focus handles, hover state and the open
 * lists.
 */
#include "ui-library/components/navigation/menu_item_list.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "framework/element/text.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/navigation/menu_item_pieces.h"
#include "ui-library/components/navigation/menu_keyboard.h"
#include "ui-library/components/navigation/menu_state.h"
#include "ui-library/components/overlay/popover.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/router/preload_intent.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;

constexpr fw::Duration kNavExpandDuration = 200ms;

// The shared pointer lets one action serve several listeners, such as click and key, without
// copying its captures.
NavAction nav_action(std::function<void(fw::Window&, fw::App&)> f) {
  return std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(std::move(f));
}

bool nav_values_have(const NavValues& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

fw::Cursor nav_cursor(const NavMenuContext& ctx) {
  return ctx.pointer_cursor ? fw::Cursor::PointingHand : fw::Cursor::Arrow;
}

fw::LineHeight nav_line_px(float px) { return {fw::LineHeight::Unit::Px, px}; }
fw::LineHeight nav_line_rem(float rem) { return {fw::LineHeight::Unit::Rem, rem}; }

// Multiplies the color's own alpha rather than replacing it: 0.8 with factor 0.5 gives 0.4.
fw::Hsla nav_scaled_alpha(fw::Hsla c, float factor) { return fw::with_alpha(c, c.a * factor); }

// What a row's hover and key listeners read.
struct NavRowListeners {
  NavItemKeys keys;
  // Null for a row that has no target, is disabled or is an Action.
  std::shared_ptr<router::IntentState> intent;
};

// The slot props of a row, made only for a menu with custom renderers: nothing else reads them.
std::optional<NavItemSlotProps> nav_row_slot_props(
    const NavMenuContext& ctx, const std::shared_ptr<const NavigationMenuItem>& item,
    std::size_t index, bool active, bool open, bool hovered, const std::string& value) {
  if (ctx.slots->empty()) return std::nullopt;
  return nav_item_slot_props(ctx, item, index, active, open, hovered, value);
}

// The collapsed rail's popover list: a header with the parent's label, then one link per direct
// child, keyed by the parent's key, "/" and the child's index whatever its own value.
fw::AnyElement nav_popover_list(const NavMenuContext& ctx, const NavigationMenuItem& item,
                                const std::string& key, fw::App& app) {
  const theme::ResolvedTheme& t = ctx.theme;
  fw::Div list =
      fw::div().id(nav_child_id(ctx, "popover-list", key)).role(Role::List).flex().flex_col();
  list.child(fw::AnyElement(fw::div()
                                .px_(fw::px(6))
                                .py(fw::px(2))
                                .text_size(fw::rems(0.75f))
                                .line_height(nav_line_rem(1))
                                .text_color(t.text_strong)
                                .child(fw::AnyElement(fw::text(item.label)))));
  const fw::Hsla ring = nav_scaled_alpha(nav_ring_color(t, ctx.color), 0.25f);
  for (std::size_t i = 0; i < item.children.size(); ++i) {
    const NavigationMenuItem& child = item.children[i];
    // Built from the position, so children with equal or empty values keep separate hover and
    // focus entries.
    const std::string child_key = key + "/" + std::to_string(i);
    // Selection reports the child's own value; the positional key stands in when that is empty.
    // Under key "a", child 1 without a value reports "a/1".
    const std::string select_value = child.value.empty() ? child_key : child.value;
    // The active value may be in either form, so both the positional key and the child's own value
    // are tried.
    const bool active = nav_item_is_active(ctx, child, child_key) ||
                        (ctx.active_value && *ctx.active_value == child.value);
    const bool hovered = !active && ctx.hovered_link == child_key;
    fw::Hsla text = t.text_body, icon = t.text_faint;
    if (active || hovered) {
      text = t.text_strong;
      icon = t.text_body;
    }
    fw::accessibility::Properties props;
    props.role = Role::Link;
    props.name = child.label;
    if (child.to) props.value = router::fmt_link_target(*child.to);
    props.disabled = child.disabled;
    props.current = active;
    fw::Div link = fw::div()
                       .id(nav_child_id(ctx, "popover-link", child_key))
                       .relative()
                       .w_full()
                       .flex()
                       .flex_row()
                       .items_start()
                       .gap(fw::px(6))
                       .p(fw::px(6))
                       .rounded(t.radius_px)
                       .text_size(fw::rems(0.875f))
                       .line_height(nav_line_rem(1.25f))
                       .text_color(text)
                       .accessibility(std::move(props))
                       .on_hover_without_render(
                           [state = ctx.handle.state, child_key](bool on, fw::Window&, fw::App& a) {
                             on_link_hover(state, child_key, on, a);
                           });
    if (active) {
      link.bg(t.surface_raised);
    } else if (hovered) {
      link.bg(nav_scaled_alpha(t.surface_raised, 0.5f));
    }
    const fw::FocusHandle focus = focus_handle_for(ctx.handle.state, child_key, app);
    // A disabled child keeps its place in the list and still reports hover, but gets no focus stop
    // and no click.
    if (child.disabled) {
      link.opacity(0.75f);
    } else {
      NavAction select = nav_item_select_handler(ctx.handle.on_select, child, select_value);
      (void)std::move(link)
          .track_focus(focus.tab_stop(true))
          .cursor(nav_cursor(ctx))
          .on_click(
              [select, state = ctx.handle.state](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                (*select)(w, a);
                // Dismissed after the action has run, so choosing a link also closes the popover.
                dismiss_popover(state, a);
              });
    }
    if (child.icon) link.child(fw::AnyElement(Icon(*child.icon).size(20).color(icon)));
    fw::Div label = fw::div().flex().flex_col().min_w(fw::px(0)).truncate();
    label.child(fw::AnyElement(fw::text(child.label)));
    if (child.external && ctx.external_icon) {
      label.child(fw::AnyElement(Icon(*ctx.external_icon).size(12).color(t.text_faint)));
    }
    link.child(fw::AnyElement(std::move(label)));
    with_focus_ring(link, ring);
    list.child(fw::AnyElement(fw::div()
                                  .id(nav_child_id(ctx, "child-item", child_key))
                                  .role(Role::ListItem)
                                  .child(fw::AnyElement(std::move(link)))));
  }
  return fw::AnyElement(std::move(list));
}

// The animated list of an item that expands in place: clipped to progress × its measured height
// while the 200 ms tween runs, at its natural height when open, gone (or hidden) when closed.
fw::AnyElement nav_child_list(const NavMenuContext& ctx,
                              const std::shared_ptr<const NavigationMenuItem>& shared_item,
                              const std::string& key, bool open, std::size_t depth,
                              std::size_t group_index, fw::Window& window, fw::App& app) {
  const NavigationMenuItem& item = *shared_item;
  const fw::ElementId accordion = nav_child_id(ctx, "accordion", key);
  // The tween is asked for on each render, closed or open. On closing its target goes from 1 to 0,
  // and p falls over the 200 ms while the rows are still being built.
  const float target = open ? 1.0f : 0.0f;
  const float p = motion::use_tween(fw::child_id(accordion, "progress"), std::span(&target, 1),
                                    kNavExpandDuration, window, app)
                      .front();
  // Kept while closed too, so opening again starts from the last measured height.
  auto height = window.with_keyed_state<motion::CollapseHeight>(
      fw::child_id(accordion, "height"), app,
      [](fw::Context<motion::CollapseHeight>&) { return motion::CollapseHeight{}; });
  // p is 0 once the closing tween has ended, so the rows stay until the animation is over and only
  // then give way to an empty element. Both keyed states above have been touched by this point, so
  // leaving here does not skip them.
  if (p <= 0 && ctx.unmount_on_hide) return {};

  // The values of all children are made before the first row is rendered, because each row gets
  // the whole sibling list and finds its own key in it by index.
  auto values = std::make_shared<NavValues>();
  values->reserve(item.children.size());
  for (std::size_t i = 0; i < item.children.size(); ++i) {
    values->push_back(
        nav_item_value(item.children[i].value, i, key, depth + 1, group_index, ctx.group_count));
  }
  SharedNavValues siblings = std::move(values);
  fw::Div list = fw::div()
                     .id(nav_child_id(ctx, "child-list", key))
                     .role(Role::List)
                     .flex()
                     .flex_col()
                     .margin_start(fw::px(20))
                     .border_color(ctx.theme.line);
  // The line stays on the start side, next to the margin, in both reading directions.
  if (ctx.right_to_left) {
    list.border_r(1);
  } else {
    list.border_l(1);
  }
  for (std::size_t i = 0; i < item.children.size(); ++i) {
    // An aliasing shared_ptr: it points at the child but shares ownership of the parent item.
    // Whoever keeps a row's item therefore keeps the whole parent alive, and no child is copied.
    list.child(render_nav_item(
        ctx, std::shared_ptr<const NavigationMenuItem>(shared_item, &item.children[i]), i,
        depth + 1, group_index, siblings, window, app));
  }
  // Reached only when closed lists are kept. The rows stay in the tree but outside the measuring
  // clip, so the stored height is left as it was.
  if (p <= 0) return fw::AnyElement(fw::div().hidden().child(fw::AnyElement(std::move(list))));

  fw::Div outer = fw::div().overflow_hidden().on_children_bounds(
      [height](std::span<const fw::Bounds> children, fw::Window&, fw::App& a) {
        motion::set_collapse_height(height, children, a);
      });
  // With 120 px stored, p = 0.25 clips the list to 30 px. A height not measured yet counts as 0
  // until set_collapse_height stores one and notifies. At p = 1 no height is set, so the list can
  // grow freely, for instance when a nested list opens.
  if (p < 1) outer.h(fw::px(p * height.read(app).height.value_or(0)));
  // The inner element never shrinks: it keeps the list's natural height inside the clip, which
  // measures it.
  outer.child(fw::AnyElement(fw::div().flex_shrink(0).child(fw::AnyElement(std::move(list)))));
  return fw::AnyElement(std::move(outer));
}

}  // namespace

// Only the collapsed rail uses the menu's settings; elsewhere an item without its own tooltip has
// none. When both exist they merge field by field, so an item that sets just a delay still takes
// the menu's text.
std::optional<NavTooltipSettings> nav_item_tooltip(const NavMenuContext& ctx,
                                                   const NavigationMenuItem& item) {
  if (!ctx.collapsed) return item.tooltip;
  if (!item.tooltip) return ctx.tooltip;
  if (!ctx.tooltip) return item.tooltip;
  const NavTooltipSettings& own = *item.tooltip;
  const NavTooltipSettings& menu = *ctx.tooltip;
  NavTooltipSettings out;
  out.delay = own.delay ? own.delay : menu.delay;
  out.text = own.text ? own.text : menu.text;
  out.kbds = own.kbds.empty() ? menu.kbds : own.kbds;
  // Either side can turn the arrow on, so an item cannot remove the one the menu asks for.
  out.arrow = own.arrow || menu.arrow;
  out.placement = own.placement ? own.placement : menu.placement;
  return out;
}

// Merges like the tooltip settings but without looking at the collapsed state. The result is none
// only when neither the item nor the menu has settings, and render_nav_item then tries a tooltip
// instead.
std::optional<NavPopoverSettings> nav_item_popover(const NavMenuContext& ctx,
                                                   const NavigationMenuItem& item) {
  if (!item.popover) return ctx.popover;
  if (!ctx.popover) return item.popover;
  const NavPopoverSettings& own = *item.popover;
  const NavPopoverSettings& menu = *ctx.popover;
  NavPopoverSettings out;
  // Tests whether the field is set, not its value, so a delay of zero on the item still wins over
  // the menu's.
  out.open_delay = own.open_delay ? own.open_delay : menu.open_delay;
  out.close_delay = own.close_delay ? own.close_delay : menu.close_delay;
  out.placement = own.placement ? own.placement : menu.placement;
  out.arrow = own.arrow || menu.arrow;
  out.hover = own.hover ? own.hover : menu.hover;
  return out;
}

// `index` has to be valid both among the siblings and in `*sibling_values`, which is read without
// a bounds check to get the row's key. The order of the steps matters: the press action needs the
// open state, the link needs the press action, and the wrappers take the finished link.
fw::AnyElement render_nav_item(const NavMenuContext& ctx,
                               std::shared_ptr<const NavigationMenuItem> shared_item,
                               std::size_t index, std::size_t depth, std::size_t group_index,
                               const SharedNavValues& sibling_values, fw::Window& window,
                               fw::App& app) {
  const NavigationMenuItem& item = *shared_item;
  const theme::ResolvedTheme& t = ctx.theme;
  // The caller made the values of the row and its siblings for the keyboard and the toggles.
  const std::string& key = (*sibling_values)[index];
  const bool vertical = ctx.vertical();
  const bool horizontal = !vertical;
  const bool collapsed = ctx.collapsed;
  const bool has_children = !item.children.empty();
  // A Content renderer counts as content even without children, so such an item still opens the
  // panel of a horizontal menu.
  const bool has_content =
      has_children || nav_slot_renderer(*ctx.slots, item, NavSlotPart::Content) != nullptr;
  // The two ways of opening exclude each other. A collapsed vertical rail has neither, and its
  // items with children can get a popover instead.
  const bool expands_in_place = vertical && !collapsed && has_children;
  const bool opens_viewport = horizontal && has_content;
  bool open = false;
  // In a horizontal menu only the first open value counts, so at most one panel is open. Vertical
  // rows look in the open list at depth 0 and in the expanded values below that, the same split
  // the toggle action uses.
  if (horizontal) {
    open = !ctx.open->empty() && ctx.open->front() == key;
  } else if (depth == 0) {
    open = nav_values_have(*ctx.open, key);
  } else {
    open = nav_values_have(*ctx.expanded_values, key);
  }
  const bool active = nav_item_is_active(ctx, item, key);
  const bool hovered = ctx.hovered_link == key;
  // `disable_triggers` affects only rows that expand in place; plain links in the same menu stay
  // usable.
  const bool disabled = item.disabled || (expands_in_place && ctx.disable_triggers);

  // 2. The item wrapper.
  fw::Div wrapper = fw::div()
                        .id(nav_child_id(ctx, "item", key))
                        .role(Role::ListItem)
                        .min_w(fw::px(0))
                        .py(fw::px(ctx.layout.item_padding_y.value_or(horizontal ? 8 : 0)));
  // The -1 px margin lays a nested row over its list's 1 px line, and the 6 px padding is the
  // distance the indicator bar reaches back to meet that line.
  if (vertical && !collapsed && depth > 0) {
    wrapper.padding_start(fw::px(6)).margin_start(fw::px(-1));
  }

  // 3. Label rows: a heading, never a link.
  if (item.kind == NavItemKind::Label) {
    // Headings show only in an expanded vertical menu. Elsewhere the empty wrapper is returned, so
    // the item still gives one list element.
    if (horizontal || collapsed) return fw::AnyElement(std::move(wrapper));
    const std::optional<NavItemSlotProps> props =
        nav_row_slot_props(ctx, shared_item, index, false, false, false, key);
    fw::Div row = fw::div()
                      .id(nav_child_id(ctx, "label", key))
                      .role(Role::Label)
                      .w_full()
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(fw::px(6))
                      .py(fw::px(6))
                      .px_(fw::px(10))
                      .text_size(fw::px(12))
                      .line_height(nav_line_px(20))
                      .font_weight(600)
                      .text_color(t.text_strong);
    for (auto& part : nav_item_row_parts(ctx, item, props ? &*props : nullptr, index, t.text_faint,
                                         false, nullptr, window, app)) {
      row.child(std::move(part));
    }
    return fw::AnyElement(std::move(wrapper).child(fw::AnyElement(std::move(row))));
  }

  // 4. The look.
  fw::Hsla icon_color = t.text_faint, text_color = t.text_muted;
  // Active is tested before disabled, so a disabled active row keeps the active color and is only
  // dimmed by the opacity set later.
  if (active) {
    icon_color = text_color = nav_active_color(t, ctx.color);
  } else if (!disabled && (hovered || (horizontal && open))) {
    icon_color = t.text_body;
    text_color = t.text_strong;
  }

  // 5. The background layer.
  float bg_factor = 0;
  // The first match wins. The Link variant has no fill, an active row gets the full one unless a
  // highlight bar marks it, and a disabled row gets no hover fill. An active row with a highlight
  // can still take the half-strength fill when hovered.
  if (ctx.variant == NavMenuVariant::Link) {
    bg_factor = 0;
  } else if (active && !ctx.highlight) {
    bg_factor = 1;
  } else if (disabled) {
    bg_factor = 0;
  } else if ((horizontal && open) || hovered) {
    bg_factor = 0.5f;
  }
  fw::Div background = fw::div().absolute().rounded(t.radius_px);
  if (horizontal) {
    // The fill is inset by 1 px along the menu's direction, which leaves a gap between the fills
    // of neighbouring rows.
    background.top(fw::px(0)).bottom(fw::px(0)).left(fw::px(1)).right(fw::px(1));
  } else {
    background.left(fw::px(0)).right(fw::px(0)).top(fw::px(1)).bottom(fw::px(1));
  }
  if (bg_factor > 0) background.bg(nav_scaled_alpha(t.surface_raised, bg_factor));

  // 8. The press action.
  const bool has_target = item.to && item.kind != NavItemKind::Action && !opens_viewport;
  NavAction toggle;
  if (expands_in_place) {
    // `key` is a reference into the sibling list, but the capture copies the string, so the action
    // does not depend on that reference. It also holds the open list of this render; the next
    // render makes a new action with its own list.
    toggle =
        nav_action([handle = ctx.handle, frame_list = depth == 0 ? ctx.open : ctx.expanded_values,
                    key, siblings = sibling_values, depth, multiple = ctx.multiple,
                    collapsible = ctx.collapsible](fw::Window& w, fw::App& a) {
          toggle_nav_item(handle, *frame_list, key, *siblings, depth, multiple, collapsible, w, a);
        });
  }
  NavAction press;
  // A null action means no click listener is attached below. The order of the cases decides what a
  // parent does: a horizontal trigger works the panel even if it has a target, while a vertical
  // parent with a target goes to the select handler and leaves expanding to its trailing part.
  if (disabled) {
    press = nullptr;
  } else if (opens_viewport) {
    // With click toggling off the press stays null rather than falling through to selection, so
    // the trigger does not follow its target either.
    if (!ctx.disable_click_toggle) {
      press = nav_action([handle = ctx.handle, key](fw::Window& w, fw::App& a) {
        nav_menu_state_listener(handle, key, w, a);
      });
    }
  } else if (expands_in_place && (!item.to || item.kind == NavItemKind::Action)) {
    press = toggle;
  } else {
    press = nav_item_select_handler(ctx.handle.on_select, item, key);
  }

  // 7. The link.
  const fw::ElementId link_id = nav_child_id(ctx, "link", key);
  const std::optional<NavItemSlotProps> props =
      nav_row_slot_props(ctx, shared_item, index, active, open, hovered, key);
  auto item_renderer = nav_slot_renderer(*ctx.slots, item, NavSlotPart::Item);
  // A renderer on an item without label, content or children supplies the whole row. The link
  // around it then gets no accessibility properties, focus stop or pointer cursor of its own.
  const bool bare = item_renderer && item.label.empty() && !has_content && !has_children;
  const bool compact = ctx.layout.compact_labels;
  fw::Div link = fw::div()
                     .id(link_id)
                     .relative()
                     .w_full()
                     .flex()
                     .items_center()
                     .gap(fw::px(compact ? 4 : 6))
                     .rounded(t.radius_px)
                     .text_size(fw::rems(0.875f))
                     .line_height(nav_line_rem(1.25f))
                     .font_weight(500)
                     .text_color(text_color);
  if (compact) {
    link.flex_col();
  } else {
    link.flex_row();
  }
  if (item.padded) {
    link.px_(fw::px(ctx.layout.link_padding_x.value_or(collapsed ? 6 : 10)))
        .py(fw::px(ctx.layout.link_padding_y.value_or(6)));
  }
  link.child(fw::AnyElement(std::move(background)));
  // 6. The indicator bar.
  if (ctx.highlight && (horizontal || depth > 0)) {
    fw::Div bar = fw::div().absolute().rounded(9999);
    if (horizontal) {
      // Lies 8 px below the link, which is the wrapper's default vertical padding, so by default
      // the bar ends at the wrapper's lower edge. It does not follow a different `item_padding_y`.
      bar.left(fw::px(10)).right(fw::px(10)).bottom(fw::px(-8)).h(fw::px(1));
    } else {
      // Reaches back over the wrapper's 6 px start padding. As the wrapper itself starts 1 px
      // early, the 1 px bar covers the child list's line.
      bar.inset_inline_start(fw::px(-6)).top(fw::px(2)).bottom(fw::px(2)).w(fw::px(1));
    }
    // Inactive rows carry the bar too, fully transparent, so becoming active changes only its
    // color.
    bar.bg(active ? nav_indicator_color(t, ctx.highlight_color) : fw::Hsla{0, 0, 0, 0});
    link.child(fw::AnyElement(std::move(bar)));
  }
  if (item_renderer) {
    // `props` can be dereferenced because a renderer comes from the slots, and nav_row_slot_props
    // returns none only when the slots are empty.
    link.child((*item_renderer)(*props, window, app));
  } else {
    // Pressing such a row follows its target, so the trailing part gets the toggle. Where the
    // row's own press already toggles, the trailing part gets no action.
    const NavAction trailing_click =
        !disabled && expands_in_place && item.to && item.kind != NavItemKind::Action ? toggle
                                                                                     : nullptr;
    for (auto& part : nav_item_row_parts(ctx, item, props ? &*props : nullptr, index, icon_color,
                                         open, trailing_click, window, app)) {
      link.child(std::move(part));
    }
  }

  if (!bare) {
    fw::accessibility::Properties& a11y = link.accessibility_in_place();
    // A row that only opens something is a button, and one that leads somewhere is a link.
    // `has_target` is false for horizontal triggers, so those are buttons even when the item has a
    // `to`.
    a11y.role =
        !has_target && (opens_viewport || (vertical && has_children)) ? Role::Button : Role::Link;
    a11y.name = item.label;
    if (has_target) a11y.value = router::fmt_link_target(*item.to);
    a11y.disabled = disabled;
    a11y.current = item.active || (ctx.active_value && *ctx.active_value == key);
    // Left unset on plain links, so that they are not presented as something that could be
    // expanded.
    if (has_children || opens_viewport) a11y.expanded = open;
  }
  if (disabled) {
    link.opacity(0.75f).cursor(fw::Cursor::NotAllowed);
  } else if (!bare) {
    (void)std::move(link)
        .track_focus(focus_handle_for(ctx.handle.state, key, app).tab_stop(true))
        .cursor(nav_cursor(ctx));
  }
  with_focus_ring(link, nav_scaled_alpha(nav_ring_color(t, ctx.color), 0.25f));

  std::shared_ptr<router::IntentState> intent;
  // Depends on the item's target, not on the press action, so a horizontal trigger that opens a
  // panel can still have an intent for its own `to`.
  if (item.to && !disabled && item.kind != NavItemKind::Action) {
    intent = use_link_intent(link_id, *item.to, router::PreloadMode::RouterDefault, nullptr,
                             ctx.window_id, window, app);
  }
  if (press) {
    (void)std::move(link).on_click(
        [press](const fw::ClickEvent&, fw::Window& w, fw::App& a) { (*press)(w, a); });
  }
  // One record for the hover and key listeners, each of which then holds only a pointer to it.
  auto row = std::make_shared<const NavRowListeners>(NavRowListeners{
      NavItemKeys{press,
                  opens_viewport ? nav_action([handle = ctx.handle](fw::Window& w, fw::App& a) {
                    // Only triggers of the horizontal panel get a close action and a panel key;
                    // other rows pass none for both.
                    close_nav_menu(handle, w, a);
                  })
                                 : nullptr,
                  ctx.keyboard, opens_viewport ? std::optional(key) : std::nullopt, key, ctx.handle,
                  vertical},
      std::move(intent)});
  (void)std::move(link)
      .on_hover_without_render([row](bool on, fw::Window&, fw::App& a) {
        on_intent_link_hover(row->keys.handle.state, row->keys.own_value, row->intent, on, a);
      })
      .on_key_down([row = std::move(row)](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
        // The pointer is moved into this listener only after the hover listener has copied it:
        // since C++17 the object of a chained call is evaluated before the call's arguments.
        on_nav_item_key(row->keys, e, w, a);
      });

  // 9-11. What wraps the link.
  fw::AnyElement trigger(std::move(link));
  // A row gets at most one wrapper. A collapsed parent takes the popover if there are settings for
  // it and otherwise falls back to the tooltip; an expanded vertical row gets neither.
  const std::optional<NavPopoverSettings> popover =
      collapsed && has_children ? nav_item_popover(ctx, item) : std::nullopt;
  const std::optional<NavTooltipSettings> tooltip =
      (horizontal || (collapsed && !popover)) ? nav_item_tooltip(ctx, item) : std::nullopt;
  if (popover) {
    Popover pop(nav_child_id(ctx, "popover", key));
    pop.trigger = std::move(trigger);
    pop.open = ctx.popover_value == key;
    pop.on_open_change = [state = ctx.handle.state, key](bool on, fw::Window&, fw::App& a) {
      on_popover_hover(state, key, on, a);
    };
    pop.disabled = disabled;
    // Unset delays become zero, so the popover then opens and closes without waiting.
    pop.open_delay = popover->open_delay.value_or(fw::Duration::zero());
    pop.close_delay = popover->close_delay.value_or(fw::Duration::zero());
    pop.placement = popover->placement.value_or(
        FloatingPlacement{8, 2, FloatingSide::Right, FloatingAlign::Start});
    pop.arrow = popover->arrow;
    if (popover->hover.value_or(false)) pop.mode = PopoverMode::Hover;
    if (auto content = nav_slot_renderer(*ctx.slots, item, NavSlotPart::Content)) {
      pop.children.push_back((*content)(
          nav_item_slot_props(ctx, shared_item, index, active, open, hovered, key), window, app));
    } else {
      pop.children.push_back(fw::AnyElement(
          fw::div().min_h(fw::px(24)).p(fw::px(4)).child(nav_popover_list(ctx, item, key, app))));
    }
    trigger = fw::AnyElement(std::move(pop));
  } else if (tooltip) {
    Tooltip tip(nav_child_id(ctx, "tooltip", key), std::move(trigger));
    // The item's label is the fallback, so a tooltip whose settings give no text still names the
    // row.
    tip.text = tooltip->text.value_or(item.label);
    tip.kbds = tooltip->kbds;
    tip.delay = tooltip->delay;
    tip.placement = tooltip->placement;
    // Assigned only when asked for, which leaves the tooltip's own default in place otherwise.
    if (tooltip->arrow) tip.arrow = true;
    tip.open = ctx.tooltip_value == key;
    tip.on_open_change = [state = ctx.handle.state, key](bool on, fw::Window&, fw::App& a) {
      on_tooltip_hover(state, key, on, a);
    };
    tip.disabled = disabled;
    trigger = fw::AnyElement(std::move(tip));
  }
  wrapper.child(std::move(trigger));

  // 13. The inline child list.
  if (expands_in_place) {
    // Called for closed items too, because nav_child_list runs the closing tween and decides
    // itself when the rows go.
    wrapper.child(nav_child_list(ctx, shared_item, key, open, depth, group_index, window, app));
  }

  // 14. Hover opening of horizontal triggers.
  if (opens_viewport && !disabled && !ctx.disable_hover_open) {
    (void)std::move(wrapper).on_hover_without_render(
        [handle = ctx.handle, key, delay = ctx.open_delay, schedules = !ctx.keep_open_on_leave](
            bool on, fw::Window& w, fw::App& a) {
          // The listener sits on the wrapper, not the link, so the padding around the link counts
          // as part of the trigger. `schedules` is the inverse of `keep_open_on_leave`.
          nav_menu_state_update(handle, key, delay, schedules, on, w, a);
        });
  }
  return fw::AnyElement(std::move(wrapper));
}

}  // namespace vorl::components

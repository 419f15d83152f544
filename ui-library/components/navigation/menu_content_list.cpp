/*
 * Builds the panel content of a horizontal menu one entry at a time. next_nav_content walks the
 * entries, takes a custom Content renderer's element or the built-in link grid, and records the
 * ids of the entry's enabled links in the menu state under the entry's value. The grid uses the
 * same ids for focus handles and hover tracking, so both sides must get them from content_link_id.
 * Callers repeat next_nav_content with the same walk until it returns none.
 */
#include "ui-library/components/navigation/menu_content_list.h"

#include <memory>
#include <utility>

#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/navigation/menu_item_pieces.h"
#include "ui-library/components/navigation/menu_keyboard.h"
#include "ui-library/components/navigation/menu_state.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;

fw::LineHeight content_line_rem(float rem) { return {fw::LineHeight::Unit::Rem, rem}; }

fw::AnyElement nav_content_grid(const NavMenuContext& ctx, const NavContentEntry& entry,
                                const SharedNavValues& enabled, fw::App& app) {
  const theme::ResolvedTheme& t = ctx.theme;
  const NavigationMenuItem& item = *entry.item;
  const bool one_column = ctx.content_orientation == NavMenuOrientation::Vertical;
  fw::Div list = fw::div()
                     .id(nav_child_id(ctx, "content-list", entry.value))
                     .role(Role::List)
                     .grid(one_column ? 1 : 2)
                     .gap(fw::px(one_column ? 4 : 8))
                     .p(fw::px(8));
  if (ctx.layout.content_width) list.w(fw::px(*ctx.layout.content_width));
  // The focus ring is the ring color at a quarter of its own alpha: 0.8 becomes 0.2.
  const fw::Hsla ring =
      fw::with_alpha(nav_ring_color(t, ctx.color), nav_ring_color(t, ctx.color).a * 0.25f);
  for (std::size_t i = 0; i < item.children.size(); ++i) {
    const NavigationMenuItem& child = item.children[i];
    // Each child has two keys: link_id names it in the menu's hover and focus state, while
    // child_key is compared with the active value and goes to the select handler. Link ids count
    // by position, so children with equal values stay distinct.
    const std::string link_id = content_link_id(entry.value, i);
    const std::string child_key = nav_item_value(child.value, i, "", 1, 0, 1);
    const bool active = child.active || (ctx.active_value && *ctx.active_value == child_key);
    // An active link does not count as hovered, so it keeps the full raised background instead of
    // the half-strength one.
    const bool hovered = !active && ctx.hovered_link == link_id;
    fw::Hsla label = t.text_body, icon = t.text_faint;
    if (active || hovered) {
      label = t.text_strong;
      icon = t.text_body;
    }
    const NavAction select = nav_item_select_handler(ctx.handle.on_select, child, child_key);
    const fw::FocusHandle focus = focus_handle_for(ctx.handle.state, link_id, app);

    fw::Div link = fw::div()
                       .id(nav_child_id(ctx, "content-link", link_id))
                       .relative()
                       .size_full()
                       .flex()
                       .flex_row()
                       .items_start()
                       .gap(fw::px(8))
                       .py(fw::px(8))
                       .px_(fw::px(12))
                       .rounded(t.radius_px)
                       .text_size(fw::rems(0.875f))
                       .line_height(content_line_rem(1.25f))
                       .text_color(label);
    fw::accessibility::Properties& props = link.accessibility_in_place();
    props.role = Role::Link;
    props.name = child.label;
    props.selected = active;
    props.disabled = child.disabled;
    if (active) {
      link.bg(t.surface_raised);
    } else if (hovered) {
      link.bg(fw::with_alpha(t.surface_raised, t.surface_raised.a * 0.5f));
    }
    // A disabled link takes no focus and no click, but it still reports hover.
    if (child.disabled) {
      link.opacity(0.75f).cursor(fw::Cursor::NotAllowed);
    } else {
      (void)std::move(link)
          .track_focus(focus.tab_stop(true))
          .cursor(ctx.pointer_cursor ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
          .on_click(
              [handle = ctx.handle, select](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                close_after(handle, select, w, a);
              });
    }
    (void)std::move(link)
        .on_hover_without_render(
            [state = ctx.handle.state, link_id](bool on, fw::Window&, fw::App& a) {
              on_link_hover(state, link_id, on, a);
            })
        .on_key_down([keys = NavContentKeys{select, enabled, entry.value, ctx.handle}](
                         const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
          // The listeners of all links in the grid share one list of enabled ids instead of each
          // holding a copy.
          on_nav_content_key(keys, e, w, a);
        });
    if (child.icon) {
      link.child(fw::AnyElement(
          fw::div().flex_shrink(0).child(fw::AnyElement(Icon(*child.icon).size(20).color(icon)))));
    }
    fw::Div label_row = fw::div().flex().flex_row().items_start().font_weight(500);
    // A minimum width of 0 lets the label shrink below its text's width, which truncation needs
    // inside a flex row.
    label_row.child(fw::AnyElement(
        fw::div().min_w(fw::px(0)).truncate().child(fw::AnyElement(fw::text(child.label)))));
    if (child.external && ctx.external_icon) {
      label_row.child(fw::AnyElement(Icon(*ctx.external_icon).size(12).color(t.text_faint)));
    }
    fw::Div column = fw::div().min_w(fw::px(0)).flex().flex_col();
    column.child(fw::AnyElement(std::move(label_row)));
    if (child.description) {
      fw::Div description = fw::div().text_color(t.text_muted);
      if (ctx.layout.description_lines) {
        description.line_clamp(*ctx.layout.description_lines).overflow_hidden();
      }
      description.child(fw::AnyElement(fw::text(*child.description)));
      column.child(fw::AnyElement(std::move(description)));
    }
    link.child(fw::AnyElement(std::move(column)));
    with_focus_ring(link, ring);
    list.child(fw::AnyElement(fw::div()
                                  .id(nav_child_id(ctx, "child-item", link_id))
                                  .role(Role::ListItem)
                                  .child(fw::AnyElement(std::move(link)))));
  }
  return fw::AnyElement(std::move(list));
}

}  // namespace

std::string content_link_id(const std::string& item_value, std::size_t index) {
  return item_value + "/" + std::to_string(index);
}

// `position` also moves past the disabled children it skips, so a caller can simply call again.
// With only child 1 of three enabled, the first call from 0 gives "item/1" and leaves position 2;
// the second gives none and leaves 3.
std::optional<std::string> next_enabled_link_id(const NavigationMenuItem& item,
                                                const std::string& item_value,
                                                std::size_t& position) {
  while (position < item.children.size()) {
    const std::size_t i = position++;
    if (!item.children[i].disabled) return content_link_id(item_value, i);
  }
  return std::nullopt;
}

std::optional<fw::AnyElement> next_nav_content(NavContentWalk& walk, const NavMenuContext& ctx,
                                               fw::Window& window, fw::App& app) {
  const NavContentEntry* found = nullptr;
  while (walk.next < ctx.content_entries.size()) {
    // Advanced before the test, so the next call starts behind this entry whether or not it was
    // taken.
    const NavContentEntry& entry = ctx.content_entries[walk.next++];
    if (walk.keep_all || entry.value == walk.wanted) {
      found = &entry;
      break;
    }
  }
  if (!found) return std::nullopt;
  const NavContentEntry& entry = *found;
  const NavigationMenuItem& item = *entry.item;
  fw::AnyElement content;
  NavValues links;
  // The links inside a custom renderer's element are not known here, so an empty list is stored
  // below and replaces an older one for the entry.
  if (auto renderer = nav_slot_renderer(*ctx.slots, item, NavSlotPart::Content)) {
    const bool active = nav_item_is_active(ctx, item, entry.value);
    // The renderer is told that the item is open and not hovered, even when the area ends up
    // hidden.
    content = (*renderer)(
        nav_item_slot_props(ctx, entry.item, entry.index, active, true, false, entry.value),
        window, app);
  } else {
    std::size_t position = 0;
    while (auto id = next_enabled_link_id(item, entry.value, position)) {
      links.push_back(std::move(*id));
    }
    // The grid gets its own copy because `links` is moved into the state afterwards.
    content = nav_content_grid(ctx, entry, std::make_shared<const NavValues>(links), app);
  }
  // Render-time bookkeeping for the keyboard: it draws nothing, so it does not notify.
  ctx.handle.state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    s.content_links.insert_or_assign(entry.value, std::move(links));
  });
  const bool visible = walk.shown && *walk.shown == entry.value;
  // Comes after the links are stored, since it is handed only the state and the entry's value, not
  // the links themselves.
  if (visible) focus_first_content_link(ctx.handle.state, entry.value, window, app);
  fw::Div area =
      fw::div().id(nav_child_id(ctx, "viewport-scroll", entry.value)).max_h(fw::px(walk.max_height));
  // Hidden entries are still built in full, so with `keep_all` the content of items not shown
  // stays in the tree.
  if (!visible) area.hidden();
  area.child(std::move(content));
  return fw::AnyElement(with_scrollbars(std::move(area), 0, window));
}

}  // namespace vorl::components

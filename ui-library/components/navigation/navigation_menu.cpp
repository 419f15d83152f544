/*
 * Turns a menu description into elements: it binds the value, fills in configured defaults, seeds
 * the persistent state, settles which items are open, and then builds the root, the item lists
 * and, for a horizontal menu, the viewport. Everything the rows and the viewport need travels in
 * one NavMenuContext filled step by step, so later steps rely on fields set by earlier ones.
 * Layout callbacks on the root and the horizontal lists write measured bounds into the keyed
 * state, where the viewport reads them. The tree helpers all name items through nav_item_value, so
 * an item has the same value in state, keyboard list and rows.
 */
#include "ui-library/components/navigation/navigation_menu.h"

#include <algorithm>
#include <utility>

#include "ui-library/components/action/link.h"
#include "ui-library/components/navigation/menu_item_list.h"
#include "ui-library/components/navigation/menu_item_pieces.h"
#include "ui-library/components/navigation/menu_state.h"
#include "ui-library/components/navigation/menu_viewport.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

bool nav_starts_open(const NavigationMenuItem& item) { return item.default_open || item.open; }

bool nav_in(const NavValues& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Step 2 of the render: fields the caller did not set come from the innermost scope's
// configuration; an outer scope's record is not consulted once an inner one exists.
void apply_nav_menu_defaults(NavigationMenu& menu, fw::App& app) {
  // The visitor has no way to stop the walk, so it runs through all records and keeps the first it
  // is given.
  std::optional<NavMenuDefaults> found;
  visit_component_defaults<NavMenuDefaults>(app, [&](const NavMenuDefaults& e) {
    if (!found) found = e;
  });
  if (!found) return;
  const NavMenuDefaults& d = *found;
  if (!menu.color_set && d.color) menu.color = *d.color;
  if (!menu.variant_set && d.variant) menu.variant = *d.variant;
  if (!menu.orientation_set && d.orientation) menu.orientation = *d.orientation;
  if (!menu.content_orientation_set && d.content_orientation) {
    menu.content_orientation = *d.content_orientation;
  }
  if (!menu.highlight_set && d.highlight) menu.highlight = *d.highlight;
  if (!menu.arrow_set && d.arrow) menu.arrow = *d.arrow;
  if (!menu.trailing_icon_set && d.trailing_icon) menu.trailing_icon = *d.trailing_icon;
  // This field is itself optional, so being empty already means that the caller did not set it. If
  // it stays empty, render falls back to the menu's colour.
  if (!menu.highlight_color && d.highlight_color) menu.highlight_color = d.highlight_color;
}

}  // namespace

NavigationMenu::NavigationMenu(fw::ElementId id, std::vector<NavigationMenuItem> items)
    : id(std::move(id)) {
  item_groups.push_back(std::move(items));
}

namespace {

// Asks the router about each item that has a target, unless its flag is fixed by the caller; an
// answer the router cannot give counts as inactive. Items without a target keep their flag.
// Children are visited in either case, so a fixed parent does not freeze its subtree.
void mark_active_in(std::vector<NavigationMenuItem>& items, router::WindowId window, fw::App& app) {
  for (auto& item : items) {
    if (item.to && !item.active_fixed) {
      item.active =
          router::link_target_is_active(*item.to, item.exact, nullptr, window, app).value_or(false);
    }
    mark_active_in(item.children, window, app);
  }
}

}  // namespace

void mark_active_nav_items(std::vector<NavigationMenuItem>& items, fw::Window& window,
                           fw::App& app) {
  // The window is looked up once for the whole tree, not once for every link in it.
  mark_active_in(items, link_window_id(window, app), app);
}

// Values of the siblings flagged to start open. Without multiple just the first counts: with the
// second and third of three items flagged, only the second is returned. The index runs over
// unflagged items too, so each value matches the item's position.
NavValues default_open_child_values(const std::vector<NavigationMenuItem>& items,
                                    const std::string& parent_value, std::size_t depth,
                                    std::size_t group_index, std::size_t group_count,
                                    bool multiple) {
  NavValues out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!nav_starts_open(items[i])) continue;
    out.push_back(nav_item_value(items[i].value, i, parent_value, depth, group_index, group_count));
    if (!multiple) break;
  }
  return out;
}

// Opens the flagged children of each parent the first time that parent is seen. Recording it in
// seeded_parents is what lets a user's collapse last: without it the next render would expand the
// children again.
void seed_nested_open_items(const std::vector<NavigationMenuItem>& items,
                            const std::string& parent_value, std::size_t depth,
                            std::size_t group_index, std::size_t group_count, bool multiple,
                            NavMenuState& state) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const NavigationMenuItem& item = items[i];
    if (item.children.empty()) continue;
    const std::string value =
        nav_item_value(item.value, i, parent_value, depth, group_index, group_count);
    if (!nav_in(state.seeded_parents, value)) {
      state.seeded_parents.push_back(value);
      for (auto& v : default_open_child_values(item.children, value, depth + 1, group_index,
                                               group_count, multiple)) {
        state.expanded_values.push_back(std::move(v));
      }
    }
    // Outside the check above, so a nested parent that appears in a later render is still found
    // and seeded under one that was seeded long ago.
    seed_nested_open_items(item.children, value, depth + 1, group_index, group_count, multiple,
                           state);
  }
}

// Lists the reachable items depth first, in the order they are drawn: Docs open with A and B,
// followed by a closed Blog, gives Docs, A, B, Blog. A label or disabled item is left out together
// with its subtree, but still uses up its index.
void collect_nav_tree_items(const std::vector<NavigationMenuItem>& items,
                            const std::string& parent_value, std::size_t depth,
                            std::size_t group_index, std::size_t group_count, bool vertical,
                            bool collapsed, const NavValues& open, const NavValues& expanded,
                            NavValues& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const NavigationMenuItem& item = items[i];
    if (item.kind == NavItemKind::Label) continue;
    if (item.disabled) continue;
    const std::string value =
        nav_item_value(item.value, i, parent_value, depth, group_index, group_count);
    out.push_back(value);
    // Top-level items go by the open list, deeper ones by the expanded list. In a horizontal or
    // collapsed menu the walk stays on the top level.
    const bool visit =
        depth == 0 ? vertical && !collapsed && nav_in(open, value) : nav_in(expanded, value);
    if (visit) {
      collect_nav_tree_items(item.children, value, depth + 1, group_index, group_count, vertical,
                             collapsed, open, expanded, out);
    }
  }
}

// Returns the next item of one group whose content is to be built, and leaves index just past it
// so the next call resumes there. With unmounting that is the item equal to content_value, and
// none if that is empty; otherwise it is each item with children or a content renderer.
std::optional<NavContentEntry> next_nav_item_match(const SharedNavGroups& groups,
                                                  std::size_t group_index, std::size_t& index,
                                                  bool unmount_on_hide,
                                                  const std::optional<std::string>& content_value,
                                                  const NavSlots& slots) {
  const std::vector<NavigationMenuItem>& items = (*groups)[group_index];
  while (index < items.size()) {
    const std::size_t i = index++;
    const NavigationMenuItem& item = items[i];
    std::string value = nav_item_value(item.value, i, "", 0, group_index, groups->size());
    const bool yield = unmount_on_hide
                           ? content_value && value == *content_value
                           : !item.children.empty() ||
                                 nav_slot_renderer(slots, item, NavSlotPart::Content) != nullptr;
    if (yield) {
      // This pointer shares ownership of the whole group list while pointing at one item, so an
      // entry keeps the tree alive without copying it.
      return NavContentEntry{std::shared_ptr<const NavigationMenuItem>(groups, &item),
                             std::move(value), i};
    }
  }
  return std::nullopt;
}

// Carries the search on from group to group. The index restarts at 0 with each new group, and the
// cursor stays at the end once all are used up, so further calls return nothing as well.
std::optional<NavContentEntry> next_nav_item(const SharedNavGroups& groups, NavItemCursor& cursor,
                                            bool unmount_on_hide,
                                            const std::optional<std::string>& content_value,
                                            const NavSlots& slots) {
  while (cursor.group < groups->size()) {
    if (auto entry = next_nav_item_match(groups, cursor.group, cursor.index, unmount_on_hide,
                                         content_value, slots)) {
      return entry;
    }
    ++cursor.group;
    cursor.index = 0;
  }
  return std::nullopt;
}

// Consumes the menu: items, slots, leading and trailing are moved out along the way, so it can be
// rendered once.
fw::AnyElement NavigationMenu::render(fw::Window& window, fw::App& app) && {
  // 1. The value binding.
  if (model) {
    // A model overrides a value set by the caller and makes the menu controlled. The new callback
    // copies the caller's before replacing it, and writes the model first, so the caller's
    // callback finds the model up to date.
    value = (*model->read)(app);
    on_change =
        std::make_shared<const NavChangeFn>([write = model->write, caller = on_change](
                                                const NavValues& list, fw::Window& w, fw::App& a) {
          (*write)(list, a);
          if (caller) (*caller)(list, w, a);
        });
  }
  // 2-4. Configuration, active flags, theme.
  apply_nav_menu_defaults(*this, app);
  const router::WindowId window_id = link_window_id(window, app);
  for (auto& group : item_groups) mark_active_in(group, window_id, app);

  const bool vertical = orientation == NavMenuOrientation::Vertical;
  // Read before step 8 moves item_groups away.
  const std::size_t group_count = item_groups.size();

  // 5. State: seeded once, new parents seeded as they appear. Render-time writes draw nothing
  // new, so they never notify.
  fw::Entity<NavMenuState> state = window.with_keyed_state<NavMenuState>(
      fw::child_id(id, "navigation-state"), app,
      [](fw::Context<NavMenuState>&) { return NavMenuState{}; });
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    if (!s.initialized) {
      s.initialized = true;
      // An explicit default wins, even an empty one. Otherwise the items' own flags open a
      // vertical menu, while a horizontal one starts closed whatever its top-level flags say.
      if (default_value) {
        s.values = *default_value;
      } else if (vertical) {
        s.values.clear();
        for (std::size_t g = 0; g < group_count; ++g) {
          for (auto& v :
               default_open_child_values(item_groups[g], "", 0, g, group_count, multiple)) {
            s.values.push_back(std::move(v));
          }
        }
      }
    }
    for (std::size_t g = 0; g < group_count; ++g) {
      seed_nested_open_items(item_groups[g], "", 0, g, group_count, multiple, s);
    }
  });

  // 6. The open list of the frame.
  NavMenuContext ctx(id, NavMenuHandle{state, on_change, on_select, value.has_value()});
  NavValues open = value ? *value : state.read(app).values;
  // A horizontal menu has a single panel, so {item-0, item-2} is cut to item-0. This changes the
  // frame's copy, not the stored values.
  if (!vertical && open.size() > 1) open.resize(1);
  std::optional<std::string> last_open;
  state.update(app, [&](NavMenuState& s, fw::Context<NavMenuState>&) {
    s.open_values = open;
    // Not cleared on closing: the viewport needs the last item's value to go on showing its
    // content while it fades out.
    if (!vertical && !open.empty()) s.last_open_value = open.front();
    ctx.expanded_values = std::make_shared<const NavValues>(s.expanded_values);
    ctx.hovered_link = s.hovered_link;
    ctx.tooltip_value = s.tooltip_value;
    ctx.popover_value = s.popover_value;
    last_open = s.last_open_value;
  });
  ctx.open = std::make_shared<const NavValues>(std::move(open));

  // 7. The keyboard list.
  ctx.collapsed = vertical && collapsed;
  {
    // Needs the open list, the expanded values and the collapsed flag from the steps above, and
    // has to run before the items are moved into the shared copy.
    auto keyboard = std::make_shared<NavValues>();
    for (std::size_t g = 0; g < group_count; ++g) {
      collect_nav_tree_items(item_groups[g], "", 0, g, group_count, vertical, ctx.collapsed,
                             *ctx.open, *ctx.expanded_values, *keyboard);
    }
    ctx.keyboard = std::move(keyboard);
  }

  // 8. Content entries. From here on the items are only read: rows, slot props and content
  // entries point into one shared copy rather than copying items and their subtrees.
  const SharedNavGroups groups =
      std::make_shared<const std::vector<std::vector<NavigationMenuItem>>>(std::move(item_groups));
  ctx.slots = std::make_shared<const NavSlots>(std::move(slots));
  if (!vertical) {
    // While closed this is the last open item, so its entry is still built for the exit. Before
    // anything has been open it is empty, and an unmounting menu then gets no entries.
    const std::optional<std::string> content_value =
        ctx.open->empty() ? last_open : std::optional(ctx.open->front());
    NavItemCursor cursor;
    while (auto entry = next_nav_item(groups, cursor, unmount_on_hide, content_value, *ctx.slots)) {
      ctx.content_entries.push_back(std::move(*entry));
    }
  }

  // 9. Tooltips of a vertical menu show at once, to the right of the item.
  ctx.tooltip = tooltip;
  if (ctx.tooltip && vertical) {
    // Only gaps are filled; a delay or placement given by the caller stays.
    if (!ctx.tooltip->delay) ctx.tooltip->delay = std::chrono::milliseconds(0);
    if (!ctx.tooltip->placement) {
      ctx.tooltip->placement = FloatingPlacement{8, 0, FloatingSide::Right, FloatingAlign::Center};
    }
  }

  // 10. The context.
  ctx.layout = layout;
  ctx.popover = popover;
  ctx.open_delay = open_delay;
  ctx.trailing_icon = trailing_icon;
  ctx.external_icon = external_icon;
  ctx.active_value = active_value;
  ctx.orientation = orientation;
  ctx.content_orientation = content_orientation;
  ctx.variant = variant;
  ctx.viewport_align = viewport_align;
  ctx.highlight = highlight;
  ctx.multiple = multiple;
  ctx.collapsible = collapsible;
  ctx.disable_triggers = disable_triggers;
  ctx.disable_click_toggle = disable_click_toggle;
  ctx.disable_hover_open = disable_hover_open;
  ctx.keep_open_on_leave = keep_open_on_leave;
  ctx.unmount_on_hide = unmount_on_hide;
  ctx.arrow = arrow;
  ctx.color = color;
  ctx.highlight_color = highlight_color.value_or(color);
  ctx.group_count = group_count;
  ctx.theme = theme::current_resolved_theme(app);
  ctx.right_to_left = window.layout_direction() == fw::layout::Direction::Rtl;
  ctx.pointer_cursor = theme::pointer_cursor_enabled(app);
  ctx.window_id = window_id;

  // 11. The root.
  fw::Div root = fw::div()
                     .id(id)
                     .role(fw::accessibility::Role::Navigation)
                     .relative()
                     .flex()
                     .gap(fw::px(6))
                     .min_w(fw::px(0));
  if (vertical) {
    root.flex_col();
  } else {
    root.flex_row().items_center().justify_between();
  }
  root.refine_style(style);

  // 12. Its children.
  root.child(fw::AnyElement(fw::div().absolute().size_full().on_bounds(
      [state](const fw::Bounds& b, fw::Window&, fw::App& a) { store_root_bounds(state, b, a); })));
  if (leading) root.child(std::move(*leading));
  for (std::size_t g = 0; g < group_count; ++g) {
    const std::vector<NavigationMenuItem>& items = (*groups)[g];
    // One value per item, labels and disabled ones included, because measure_triggers receives the
    // bounds of the list's children with nothing but their order to identify them. The loop
    // further down therefore has to add exactly one child per item, in the same order.
    auto values = std::make_shared<NavValues>();
    values->reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      values->push_back(nav_item_value(items[i].value, i, "", 0, g, group_count));
    }
    SharedNavValues group_values = std::move(values);
    fw::Div list = fw::div()
                       .id(nav_child_id(ctx, "list", std::to_string(g)))
                       .role(fw::accessibility::Role::List)
                       .flex()
                       .min_w(fw::px(0));
    if (vertical) {
      list.flex_col();
    } else {
      (void)std::move(list).flex_row().items_center().on_children_bounds(
          [state, group_values](std::span<const fw::Bounds> bounds, fw::Window&, fw::App& a) {
            measure_triggers(state, bounds, *group_values, a);
          });
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      list.child(render_nav_item(ctx, std::shared_ptr<const NavigationMenuItem>(groups, &items[i]),
                                 i, 0, g, group_values, window, app));
    }
    root.child(fw::AnyElement(std::move(list)));
    // Lines go between groups, so none follows the last one.
    if (vertical && g + 1 < group_count) {
      root.child(fw::AnyElement(fw::div()
                                    .id(nav_child_id(ctx, "separator", std::to_string(g)))
                                    .w_full()
                                    .h(fw::px(1))
                                    .bg(ctx.theme.line)));
    }
  }
  if (trailing) root.child(std::move(*trailing));
  // Comes after ctx is complete and after the other children. Its wrapper is placed absolutely, so
  // it takes no part in spreading them along the bar.
  if (!vertical) root.child(render_nav_viewport(ctx, window, app));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components

#pragma once
// The pieces every navigation-menu render shares: item values, part ids, the custom renderer
// lookup, the active test, the select handler, the row parts (leading, label, trailing), the slot
// props and the focus ring. Called during a render; nothing here keeps state. UI thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/navigation/menu_model.h"

namespace vorl::components {

// An item's value: its own when given; else "item-<index>" at the top level and, for a child,
// its parent's value, "-" and its index, so that children of different parents never share one
// ("item-1" → "item-1-0" → "item-1-0-2"). With several groups a top-level value starts with
// "group-<g>-".
std::string nav_item_value(std::string_view own, std::size_t index, std::string_view parent_value,
                           std::size_t depth, std::size_t group_index, std::size_t group_count);

// The id of a named part of the menu: the menu's id with the child name "<part>-<key>".
fw::ElementId nav_child_id(const NavMenuContext& ctx, std::string_view part, std::string_view key);

// The renderer registered under exactly the item's slot name (or none) and `part`.
NavSlotRenderer nav_slot_renderer(const NavSlots& slots, const NavigationMenuItem& item,
                                  NavSlotPart part);

// Whether the item counts as current: its own flag, `active_value` naming it or a descendant (by
// the descendant's own non-empty value), or an active descendant.
bool nav_item_is_active(const NavMenuContext& ctx, const NavigationMenuItem& item,
                        const std::string& value);

// The shared select action of an item: its own callback, the menu's, then its link target.
NavAction nav_item_select_handler(const NavSelectCallback& menu_on_select,
                                  const NavigationMenuItem& item, const std::string& value);

// The item is shared with the props as it is, not copied.
NavItemSlotProps nav_item_slot_props(const NavMenuContext& ctx,
                                     std::shared_ptr<const NavigationMenuItem> item,
                                     std::size_t index, bool active, bool open, bool hovered,
                                     const std::string& value);

// A click handler of the trailing group (it stops the row's own click first).
using NavTrailingClick = NavAction;

// The row's elements in order: leading part, label group, trailing group (each when there is one).
// `index` is the item's place among its siblings; `props` its slot props, which only a menu with
// custom renderers needs (null otherwise).
std::vector<fw::AnyElement> nav_item_row_parts(const NavMenuContext& ctx,
                                               const NavigationMenuItem& item,
                                               const NavItemSlotProps* props,
                                               std::size_t index, fw::Hsla icon_color,
                                               bool open, const NavTrailingClick& trailing_click,
                                               fw::Window& window, fw::App& app);

// The element's keyboard focus ring: a 3 px ring in `color`. In place: a row is not moved for it.
void with_focus_ring(fw::Div& element, fw::Hsla color);

// Colours of a colour index: the active text and icon colour, the indicator and the focus ring
// (the neutral index takes the strong text, the inverse surface and the inverse line).
fw::Hsla nav_active_color(const theme::ResolvedTheme& theme, theme::ColorRole role);
fw::Hsla nav_indicator_color(const theme::ResolvedTheme& theme, theme::ColorRole role);
fw::Hsla nav_ring_color(const theme::ResolvedTheme& theme, theme::ColorRole role);

}  // namespace vorl::components

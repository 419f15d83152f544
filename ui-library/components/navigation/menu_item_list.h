#pragma once
// One navigation-menu item as elements: a list item holding the item's link (inside a tooltip or
// a popover when collapsed), and in the expanded vertical form its animated list of children,
// drawn by the same function. UI thread only, during the menu's render.

#include <cstddef>
#include <memory>
#include <string>

#include "ui-library/components/navigation/menu_model.h"

namespace vorl::components {

// The element of `item` at `index` among its siblings, at `depth` (0 for a group's items).
// `sibling_values` holds the values of the siblings in order (`nav_item_value`), the item's own
// at `index`. The item is shared, not copied: its row's slot props and its children's rows point
// into it.
fw::AnyElement render_nav_item(const NavMenuContext& ctx,
                               std::shared_ptr<const NavigationMenuItem> shared_item,
                               std::size_t index, std::size_t depth, std::size_t group_index,
                               const SharedNavValues& sibling_values, fw::Window& window,
                               fw::App& app);

// The tooltip settings an item uses: when collapsed the item's merged over the menu's field by
// field; horizontal menus the item's own.
std::optional<NavTooltipSettings> nav_item_tooltip(const NavMenuContext& ctx,
                                                   const NavigationMenuItem& item);
// The popover settings of a collapsed item: the item's merged over the menu's.
std::optional<NavPopoverSettings> nav_item_popover(const NavMenuContext& ctx,
                                                   const NavigationMenuItem& item);

}  // namespace vorl::components

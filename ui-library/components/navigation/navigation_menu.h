#pragma once
// The navigation menu component: `NavigationMenu` (menu_model.h) rendered once per frame. The
// render applies the value binding and the providers' defaults, marks active items through the
// router, seeds and reads the menu's state, and draws the groups (separated in the vertical form)
// and, in the horizontal form, the content viewport. Also the walks the render is built from.
// UI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/navigation/menu_model.h"

namespace vorl::components {

// The values of the items that start open (`default_open` or `open`), in order; only the first
// unless `multiple`.
NavValues default_open_child_values(const std::vector<NavigationMenuItem>& items,
                                    const std::string& parent_value, std::size_t depth,
                                    std::size_t group_index, std::size_t group_count,
                                    bool multiple);

// Registers every item with children not seen before and expands its children that start open,
// once per parent, at any depth.
void seed_nested_open_items(const std::vector<NavigationMenuItem>& items,
                            const std::string& parent_value, std::size_t depth,
                            std::size_t group_index, std::size_t group_count, bool multiple,
                            NavMenuState& state);

// Appends the keyboard-reachable values in display order: no label rows, no disabled items,
// children only of items that are open (top level: vertical, not collapsed and in `open`; deeper:
// in `expanded`).
void collect_nav_tree_items(const std::vector<NavigationMenuItem>& items,
                            const std::string& parent_value, std::size_t depth,
                            std::size_t group_index, std::size_t group_count, bool vertical,
                            bool collapsed, const NavValues& open, const NavValues& expanded,
                            NavValues& out);

// Where a walk over the content entries of a horizontal menu stands: the group, then the item.
struct NavItemCursor {
  std::size_t group = 0;
  std::size_t index = 0;
};

// The next content entry of group `group_index` from `index` on (advanced past it): with
// `unmount_on_hide` only the item whose value is `content_value`; otherwise every item with
// children or with a Content renderer. None once the group is done.
std::optional<NavContentEntry> next_nav_item_match(const SharedNavGroups& groups,
                                                  std::size_t group_index, std::size_t& index,
                                                  bool unmount_on_hide,
                                                  const std::optional<std::string>& content_value,
                                                  const NavSlots& slots);

// The same over every group in order; none once the last group is done.
std::optional<NavContentEntry> next_nav_item(const SharedNavGroups& groups, NavItemCursor& cursor,
                                            bool unmount_on_hide,
                                            const std::optional<std::string>& content_value,
                                            const NavSlots& slots);

}  // namespace vorl::components

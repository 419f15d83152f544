#pragma once
// What a horizontal navigation menu's panel shows for one item: a grid of the item's children as
// links (icon, label, external mark, description), or the menu's Content renderer for the item,
// inside a vertically scrolling area that is hidden unless its item is the one shown. UI thread
// only, during the menu's render.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/navigation/menu_model.h"

namespace vorl::components {

// The link id of the item's child at `index` (every child counted, disabled ones too).
std::string content_link_id(const std::string& item_value, std::size_t index);

// The link ids of the enabled children, in order.
NavValues enabled_content_links(const NavigationMenuItem& item, const std::string& item_value);

// One scroll area per accepted entry, in entry order: every entry with `keep_all`, else those
// whose value is `wanted`. Each is at most `max_height` px high and hidden unless its entry's
// value is `shown`.
std::vector<fw::AnyElement> nav_content_elements(const NavMenuContext& ctx, bool keep_all,
                                                 const std::string& wanted, float max_height,
                                                 const std::optional<std::string>& shown,
                                                 fw::Window& window, fw::App& app);

}  // namespace vorl::components

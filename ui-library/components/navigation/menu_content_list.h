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

// The link id of the next enabled child from `position` on (advanced past it), or none once
// the children are done.
std::optional<std::string> next_enabled_link_id(const NavigationMenuItem& item,
                                                const std::string& item_value,
                                                std::size_t& position);

// One walk over the context's content entries: every entry with `keep_all`, else those whose
// value is `wanted`. Each content element is at most `max_height` px high and hidden unless its
// entry's value is `shown`. `next` is where the walk stands.
struct NavContentWalk {
  bool keep_all = false;
  std::string wanted;
  float max_height = 0;
  std::optional<std::string> shown;
  std::size_t next = 0;
};

// The scroll area of the next accepted entry, or none once the entries are done.
std::optional<fw::AnyElement> next_nav_content(NavContentWalk& walk, const NavMenuContext& ctx,
                                               fw::Window& window, fw::App& app);

}  // namespace vorl::components

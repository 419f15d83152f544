#pragma once
// The records of the command palette: its items (commands, possibly opening a level of their
// own) and the groups they are listed in. Plain values: copying an item copies its children.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/router/location.h"
#include "ui-library/theme/design.h"

namespace fw {
class Window;
class App;
}  // namespace fw

namespace vorl::components {

template <class Item>
struct ItemsQuery;

using PaletteSelectCallback = std::function<void(const std::string& value, fw::Window&, fw::App&)>;

struct CommandPaletteItem {
  std::string value;  // identity: selected values, post-filter matching, visible values
  std::string label;
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;  // shown after the label
  std::optional<std::string> description;
  std::optional<router::LinkTarget> to;      // followed when the item is run
  std::vector<CommandPaletteItem> children;  // non-empty: running the item opens them
  std::vector<std::string> kbds;             // key names of the hint ("ctrl", "k")
  std::optional<std::string> icon;
  std::optional<std::string> avatar;        // the avatar's text; no avatar when unset
  std::optional<std::string> avatar_image;  // drawn in the avatar in place of its text
  std::optional<theme::ColorRole> chip;
  std::optional<std::string> slot;         // name of a caller row renderer
  std::optional<std::string> placeholder;  // search placeholder while the children are shown
  PaletteSelectCallback on_select;
  bool active = false;
  bool loading = false;
  bool disabled = false;    // never highlighted, never run
  bool keep_value = false;  // running it leaves the selected values as they are
};

// Given the term as typed and the rows' items, gives the items to show, in their order.
using PalettePostFilter = std::function<std::vector<CommandPaletteItem>(
    std::string_view term, std::vector<CommandPaletteItem> items)>;

struct CommandPaletteGroup {
  std::string id;  // empty: "group-" and the group's position
  std::string label;
  std::vector<CommandPaletteItem> items;
  // Listed in place of `items` when set: a long list its owner keeps is shared, not copied into
  // the palette on every render.
  std::shared_ptr<const std::vector<CommandPaletteItem>> shared_items;
  std::optional<std::string> slot;              // renderer of items without their own
  std::optional<std::string> highlighted_icon;  // drawn at the end of the highlighted row
  PalettePostFilter post_filter;
  bool ignore_filter = false;  // never searched; always lists every item
  // Loaded items replace `items` (the palette keeps the query's state under the group's id).
  std::shared_ptr<const ItemsQuery<CommandPaletteItem>> items_query;
};

// The items with every level of their children, in a new list that shares none with them.
inline std::vector<CommandPaletteItem> collect_nested_items(
    std::span<const CommandPaletteItem> items) {
  return {items.begin(), items.end()};
}

inline const std::vector<CommandPaletteItem>& palette_group_items(
    const CommandPaletteGroup& group) {
  return group.shared_items ? *group.shared_items : group.items;
}

}  // namespace vorl::components

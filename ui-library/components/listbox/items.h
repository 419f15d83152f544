#pragma once
// The entries of a choice list (items, group headings and separators) in ordered groups, and the
// list operations every choice control runs on them each render: the search filter that drops
// what does not match and orders the rest (equal before prefix before substring, never across a
// heading or separator), the reachable items and the flat list of all entries. Also the value of
// the select menu's synthetic create entry and the routing of a change that carries it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/text/shared_string.h"
#include "framework/app/app.h"
#include "framework/style/style.h"
#include "framework/window/window.h"

namespace vorl::components {

// Entry texts are shared, so copying an entry (every frame) copies no text.
using SharedString = velpra::text::SharedString;

// A small round avatar: a picture, else an icon, else initials of `name` on a disc.
struct AvatarSpec {
  std::optional<SharedString> image;
  std::optional<SharedString> icon;
  SharedString name;
  std::optional<fw::Hsla> background;  // the disc's fill
  std::optional<fw::Hsla> color;       // initials and icon
};

enum class ListboxItemKind : std::uint8_t { Item = 0, Label = 1, Separator = 2 };

// What is drawn before an entry's label.
struct ItemLeading {
  struct Icon {
    SharedString name;
  };
  struct Avatar {
    AvatarSpec avatar;
  };
  struct Chip {
    std::uint8_t color = 0;  // primary, secondary, neutral, success, warning, error, info
  };
  struct Text {
    SharedString text;
  };
  std::variant<Icon, Avatar, Chip, Text> visual;
};

struct ListboxItem {
  std::vector<SharedString> keywords;
  std::optional<ItemLeading> leading;
  SharedString value;
  SharedString label;
  std::optional<SharedString> description;
  std::optional<SharedString> suffix;
  bool disabled = false;
  ListboxItemKind kind = ListboxItemKind::Item;

  ListboxItem(SharedString v, SharedString l) : value(std::move(v)), label(std::move(l)) {}

  static ListboxItem heading(SharedString text) {
    ListboxItem item({}, std::move(text));
    item.kind = ListboxItemKind::Label;
    return item;
  }
  static ListboxItem separator() {
    ListboxItem item({}, {});
    item.kind = ListboxItemKind::Separator;
    return item;
  }
  bool navigable() const { return kind == ListboxItemKind::Item && !disabled; }
};

using ListboxGroup = std::vector<ListboxItem>;

// The create entry's value: a NUL and "select-menu-create-item", 24 bytes; nothing a user types.
inline const SharedString& listbox_create_value() {
  static const SharedString value(std::string_view("\0select-menu-create-item", 24));
  return value;
}

// How well `text` matches `term` (lower-cased with the full Unicode mapping): 0 equal, 1 prefix,
// 2 substring; none without a match.
std::optional<int> listbox_match_rank(std::string_view text, std::string_view term);

// The groups without the items that miss `term`, runs between headings and separators ordered by
// rank (stable); groups left without an item dropped. An empty term changes nothing.
std::vector<ListboxGroup> filter_and_rank_groups(std::vector<ListboxGroup> groups,
                                                 std::string_view term);

// The run and group rules of every choice list's search: items for which `rank` gives none are
// dropped, the others ordered by rank (0 first, at most 2; stable) within each run between
// headings and separators; groups left without an item are dropped.
using ListboxItemRank = std::function<std::optional<int>(const ListboxItem&)>;
std::vector<ListboxGroup> rank_groups_by(std::vector<ListboxGroup> groups,
                                         const ListboxItemRank& rank);

// Entries by address, grouped as shown: what a search keeps of groups that someone else holds,
// so a list of thousands is filtered and drawn without copying its entries.
using ListboxItemRefs = std::vector<const ListboxItem*>;
struct ListboxShownGroups {
  std::shared_ptr<const void> keep;  // holds what `groups` points at
  std::vector<ListboxItemRefs> groups;
};

// Every entry of `groups`, by address.
std::vector<ListboxItemRefs> listbox_group_refs(const std::vector<ListboxGroup>& groups);
// `filter_and_rank_groups` and `rank_groups_by` over groups kept by the caller: the same entries
// in the same order, by address. An empty term keeps everything.
std::vector<ListboxItemRefs> filter_and_rank_group_refs(const std::vector<ListboxGroup>& groups,
                                                        std::string_view term);
std::vector<ListboxItemRefs> rank_group_refs_by(const std::vector<ListboxGroup>& groups,
                                                const ListboxItemRank& rank);

// The entries of kind Item that are not disabled, in list order.
std::vector<ListboxItem> navigable_items(const std::vector<ListboxGroup>& groups);
// Every entry of every group, in list order.
std::vector<ListboxItem> iterate_group_items(const std::vector<ListboxGroup>& groups);
// All groups as one.
ListboxGroup flatten_groups(std::vector<ListboxGroup> groups);

// What the select's change handler around its listbox holds.
struct SelectChangeRoute {
  using Values = std::vector<std::string>;
  std::string search_text;
  std::function<void(fw::Window&, fw::App&)> close;
  std::function<void(const std::string&, fw::Window&, fw::App&)> on_create;
  std::function<void(const Values&, fw::Window&, fw::App&)> on_change;
  bool multiple = false;
};

// The select's change handler: a change carrying the create value only asks for the create
// callback; any other is reported, and a single-value select then closes.
void route_select_change(const SelectChangeRoute& route, const SelectChangeRoute::Values& values,
                         fw::Window& window, fw::App& app);

}  // namespace vorl::components

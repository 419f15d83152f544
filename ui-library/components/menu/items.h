#pragma once
// The entries of dropdown and context menus: the item record and its groups, the per-size
// constants of menu rows, the caller slots that replace parts of a row, the content of one row
// (icon, avatar or spinner, label and description, external-link icon, chevron or key hints,
// check mark) and the search filter a level applies to its groups. Row ids are made with
// `format_element_id` under the id of the level that draws them. UI thread only, except the
// filter, which is pure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/router/location.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// The child of `parent` whose text is `name`, "-" and `number` in decimal ("item-3"): distinct
// from the plain text id "item-3" and from the same child of another parent.
fw::ElementId format_element_id(const fw::ElementId& parent, std::string_view name,
                                std::uint64_t number);

enum class MenuItemKind : std::uint8_t { Action = 0, Checkbox = 1, Radio = 2, Label = 3, Separator = 4 };

// Which part of a row a caller slot replaces.
enum class MenuItemPart : std::uint8_t {
  Item = 0,  // the whole row's content
  Leading = 1,
  Label = 2,
  Description = 3,
  Trailing = 4,
};

// A search field of a menu level.
struct MenuSearchOptions {
  std::optional<std::string> placeholder;  // none: "dropdownMenu.search" in the current locale
  std::optional<std::string> icon;
  bool loading = false;
};

struct MenuAvatar {
  std::string text;                   // the fallback text
  std::optional<std::string> source;  // an image or icon
};

struct MenuItem;
using MenuGroup = std::vector<MenuItem>;

using MenuSelectCallback = std::function<void(const std::string& value, fw::Window&, fw::App&)>;
using MenuCheckedCallback = std::function<void(bool checked, fw::Window&, fw::App&)>;

struct MenuItem {
  MenuItemKind kind = MenuItemKind::Action;
  std::string label;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  std::optional<MenuAvatar> avatar;  // shown when there is no icon
  std::vector<std::string> kbds;     // key names of the shortcut hint ("ctrl", "k")
  std::vector<MenuGroup> children;   // non-empty: the item opens a sub-level
  std::optional<std::vector<std::string>> child_filter_fields;  // none: the level's
  std::optional<bool> child_ignore_filter;                      // none: the level's
  std::optional<float> child_width;  // none: the menu's sub-level width
  std::optional<MenuSearchOptions> child_search;
  std::optional<router::LinkTarget> to;
  std::string value;
  std::optional<std::string> slot;  // picks the caller slots with this key
  std::optional<theme::ColorRole> color;
  bool checked = false;
  bool disabled = false;
  bool loading = false;
  bool active = false;
  bool external = false;
  bool keep_open = false;  // activating it leaves the menu open
  MenuSelectCallback on_select;
  MenuCheckedCallback on_checked_change;  // checkbox and radio items
};

// Item constructors: every other field at its default.
MenuItem menu_item(std::string label, std::string value = {});
MenuItem menu_checkbox_item(std::string label, bool checked, std::string value = {});
MenuItem menu_radio_item(std::string label, bool checked, std::string value = {});
MenuItem menu_label(std::string label);
MenuItem menu_separator();

// Action, checkbox and radio items.
bool is_menu_entry(const MenuItem& item);
// An entry that is not disabled: it can be highlighted and activated.
bool is_selectable_menu_item(const MenuItem& item);

// What a slot renderer is told about the row it draws.
struct MenuItemContext {
  std::size_t index = 0;  // flat index in the level
  ComponentSize size = ComponentSize::Md;
  bool highlighted = false;  // highlighted, or drawn active
};

using MenuSlotRenderer = std::function<fw::AnyElement(const MenuItem&, const MenuItemContext&,
                                                      fw::Window&, fw::App&)>;

// A caller renderer for one part of the rows. It applies to an item when the part matches and
// either its key equals the item's slot name, or neither has one; the first that applies wins.
struct MenuSlot {
  std::optional<std::string> key;
  MenuItemPart part = MenuItemPart::Item;
  MenuSlotRenderer render;
};

const MenuSlot* find_menu_slot(std::span<const MenuSlot> slots, MenuItemPart part,
                               const MenuItem& item);

// The px values of one menu size (text size and line height in px at 16 px per rem).
struct MenuSizeMetrics {
  float row_padding;  // all four sides, and the row's gap
  float text_size;
  float line_height;
  float icon_size;
  float avatar_fallback_size;
  float no_match_padding;
  float kbd_gap;
  std::uint8_t kbd_size;  // size step of the key hints
};
const MenuSizeMetrics& menu_size_metrics(ComponentSize size);

// ---- Search filter ----

// Whether `text` contains `term`, both lower-cased with full Unicode mapping, and the score
// (0 equal, 1 prefix, 2 elsewhere; lower is better); none when it does not.
std::optional<std::uint8_t> match_menu_text(std::string_view term, std::string_view text);

// The item's text for a filter field: "label", "description", "value" and "id" (both the
// value), "to" (the link target's text, except history steps); none for other names or an
// absent text.
std::optional<std::string> menu_item_text(const MenuItem& item, std::string_view field);

// One step of the filter: from `cursor` on, the next group that keeps an entry under `term`,
// filtered and ordered (labels and separators stay in place; each run between them is sorted by
// score, stably), with `cursor` moved past it; none when the groups are exhausted. A group left
// with only labels and separators is skipped.
std::optional<MenuGroup> next_filtered_menu_group(std::span<const MenuGroup> groups,
                                                  std::size_t& cursor, std::string_view term,
                                                  std::span<const std::string> fields);

// Every group the filter keeps, in order.
std::vector<MenuGroup> filter_menu_groups(std::span<const MenuGroup> groups, std::string_view term,
                                          std::span<const std::string> fields);

// ---- Row content ----

// What the row content reads of the menu (the rest of `MenuShared` is the level's).
struct MenuRowLook {
  ComponentSize size = ComponentSize::Md;
  std::span<const MenuSlot> slots;
  std::string_view checked_icon = "i-lucide-check";
  std::string_view loading_icon = "i-lucide-loader-circle";
  std::optional<std::string_view> external_icon = "i-lucide-arrow-up-right";
};

// The children of a row: the leading part (slot, spinner, icon or avatar), the text column and
// the trailing group (slot, chevron or key hints, then the check mark). Labels pass no
// transition record and no level id.
std::vector<fw::AnyElement> render_menu_item_content(const MenuItem& item,
                                                     const MenuItemContext& context,
                                                     const MenuRowLook& look,
                                                     const theme::ResolvedTheme& theme,
                                                     ColorTransitions* transitions, bool show_kbds,
                                                     const std::optional<fw::ElementId>& level_id,
                                                     fw::Window& window, fw::App& app);

// The colour of a colour role on menu rows (the neutral role is the strongest text).
fw::Hsla menu_role_color(const theme::ResolvedTheme& theme, theme::ColorRole role);

// The accessible shortcut of key names: their labels joined by "+" ("Ctrl+K").
std::string menu_key_shortcut(std::span<const std::string> kbds);

}  // namespace vorl::components

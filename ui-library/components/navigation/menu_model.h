#pragma once
// The navigation menu's records: the props `NavigationMenu` a caller builds every frame, its items,
// the providers' `NavMenuDefaults`, the per-instance state entity `NavMenuState`, and the per-frame
// `NavMenuContext` the root render hands to the item, content and viewport renders. Also the
// once-a-frame active marking through the router. UI thread only.
//
// A menu is a horizontal bar whose items open a floating content panel, or a vertical list whose
// items expand their children in place (an accordion), or, collapsed to icons, show them in
// popovers and tooltips.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class NavMenuOrientation : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class NavMenuVariant : std::uint8_t { Pill = 0, Link = 1 };
enum class NavViewportAlign : std::uint8_t { Start = 0, Center = 1, End = 2 };
// Label: a heading row, never a link, unreachable by keyboard with its children. Action: selects
// on press but is never a link (no target on its element, no preload).
enum class NavItemKind : std::uint8_t { Link = 0, Label = 1, Action = 2 };
// The part of an item a custom renderer replaces.
enum class NavSlotPart : std::uint8_t {
  Item = 0,
  Leading = 1,
  Label = 2,
  Trailing = 3,
  Content = 4
};

using NavValues = std::vector<std::string>;
using SharedNavValues = std::shared_ptr<const NavValues>;

using NavChangeFn = std::function<void(const NavValues&, fw::Window&, fw::App&)>;
using NavChangeCallback = std::shared_ptr<const NavChangeFn>;
using NavSelectFn = std::function<void(const std::string& value, fw::Window&, fw::App&)>;
using NavSelectCallback = std::shared_ptr<const NavSelectFn>;
using NavAction = std::shared_ptr<const std::function<void(fw::Window&, fw::App&)>>;

// Tooltip settings of a menu or an item; handed to the `Tooltip` component. A vertical menu fills
// an unset delay and placement.
struct NavTooltipSettings {
  std::optional<std::string> text;  // none: the item's label
  std::vector<std::string> kbds;
  std::optional<std::chrono::milliseconds> delay;
  std::optional<FloatingPlacement> placement;
  bool arrow = false;
};

// Popover settings of a menu or an item, for the children of a collapsed item.
struct NavPopoverSettings {
  std::optional<fw::Duration> open_delay, close_delay;
  std::optional<FloatingPlacement> placement;  // none: beside the item (right, start, 8 and 2 px)
  bool arrow = false;
  std::optional<bool> hover;  // opens on hover instead of on press
};

struct NavigationMenuItem;

// What custom renderers and the row parts get for one item.
struct NavItemSlotProps {
  std::shared_ptr<const NavigationMenuItem> item;
  NavAction close;  // horizontal: closes the menu; vertical: the item's popover
  std::size_t index = 0;
  bool active = false, open = false, hovered = false;
  std::string value;  // the item's value, generated when it has none
};

using NavSlotRenderFn =
    std::function<fw::AnyElement(const NavItemSlotProps&, fw::Window&, fw::App&)>;
using NavSlotRenderer = std::shared_ptr<const NavSlotRenderFn>;
// Keyed by (slot name or none, part).
using NavSlots = std::map<std::pair<std::optional<std::string>, NavSlotPart>, NavSlotRenderer>;

struct NavigationMenuItem {
  std::vector<NavigationMenuItem> children;
  std::string label;
  std::string value;  // empty: generated from the item's place
  std::optional<router::LinkTarget> to;
  bool external = false;
  std::optional<std::string> icon;
  std::optional<std::string> avatar_text;
  std::optional<bool> chip;
  std::optional<std::string> chip_text;
  theme::ColorRole chip_color = theme::ColorRole::Primary;
  std::optional<std::string> badge;
  std::optional<std::string> trailing_icon;
  std::optional<std::string> description;
  std::optional<std::string> slot;
  NavSelectCallback on_select;
  std::optional<NavTooltipSettings> tooltip;
  std::optional<NavPopoverSettings> popover;
  NavItemKind kind = NavItemKind::Link;
  bool default_open = false;
  bool open = false;  // read like `default_open` when the state is seeded
  bool disabled = false;
  bool active = false;        // recomputed every frame unless `active_fixed`
  bool active_fixed = false;  // `active` is the caller's
  bool exact = false;
  bool padded = true;
};

// Size overrides of items and content; absent fields take the form's defaults.
struct NavMenuLayout {
  std::optional<std::uint32_t> description_lines;
  std::optional<float> item_padding_y;  // 8 horizontal, 0 vertical
  std::optional<float> link_padding_x;  // 10, 6 when collapsed
  std::optional<float> link_padding_y;  // 6
  std::optional<float> label_font_weight;
  std::optional<float> content_width;
  bool compact_labels = false;  // collapsed labels stay, centred, 10 px on 12 px lines
  bool viewport_fit_content = false;
};

// The providers' navigation-menu configuration; fields the caller did not set come from here.
struct NavMenuDefaults {
  std::optional<std::string> trailing_icon;
  std::optional<theme::ColorRole> color, highlight_color;
  std::optional<NavMenuVariant> variant;
  std::optional<NavMenuOrientation> orientation, content_orientation;
  std::optional<bool> highlight, arrow;
};

using NavBounds = fw::Bounds;

// One menu instance's state, kept under the menu id's "navigation-state". Pointer-driven fields
// that draw nothing never notify.
struct NavMenuState {
  NavValues values;           // own open list (uncontrolled menus)
  NavValues open_values;      // the effective open list
  NavValues expanded_values;  // nested open items of the vertical form
  NavValues seeded_parents;
  fw::Task<void> pending_timer;  // the one open or close delay; dropping it cancels it
  std::optional<std::string> hovered_link, tooltip_value, popover_value, hovered_trigger,
      click_closed, last_open_value;
  std::unordered_map<std::string, fw::FocusHandle> focus_handles;
  std::unordered_map<std::string, NavBounds> trigger_bounds;
  std::optional<NavBounds> root_bounds;
  // The enabled links of each drawn content, in order (written by the content render).
  std::unordered_map<std::string, NavValues> content_links;
  // Down on a trigger asked for focus in this item's content once it is drawn.
  std::optional<std::string> content_focus_request;
  bool initialized = false;
  bool pointer_in_viewport = false;
};

// What every handler that changes the open list carries.
struct NavMenuHandle {
  fw::Entity<NavMenuState> state;
  NavChangeCallback on_change;
  NavSelectCallback on_select;
  bool controlled = false;
};

// An item whose content a horizontal menu draws.
// A menu's item groups as one shared value its rows point into while it renders.
using SharedNavGroups = std::shared_ptr<const std::vector<std::vector<NavigationMenuItem>>>;

struct NavContentEntry {
  std::shared_ptr<const NavigationMenuItem> item;
  std::string value;
  std::size_t index = 0;
};

// The per-frame render context; built by the root render, borrowed by the other renders.
struct NavMenuContext {
  NavMenuContext(fw::ElementId id, NavMenuHandle handle)
      : id(std::move(id)), handle(std::move(handle)) {}

  fw::ElementId id;
  NavMenuLayout layout;
  std::optional<NavTooltipSettings> tooltip;
  std::optional<NavPopoverSettings> popover;
  fw::Duration open_delay{};
  std::string trailing_icon;
  std::optional<std::string> external_icon;
  std::optional<std::string> active_value;
  std::shared_ptr<const NavSlots> slots;
  NavMenuOrientation orientation = NavMenuOrientation::Horizontal;
  NavMenuOrientation content_orientation = NavMenuOrientation::Horizontal;
  NavMenuVariant variant = NavMenuVariant::Pill;
  NavViewportAlign viewport_align = NavViewportAlign::Center;
  bool collapsed = false;  // vertical and collapsed
  bool highlight = false, multiple = true, collapsible = true, disable_triggers = false,
       disable_click_toggle = false, disable_hover_open = false, keep_open_on_leave = false,
       unmount_on_hide = true, arrow = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  theme::ColorRole highlight_color = theme::ColorRole::Primary;
  // This frame's open list (horizontal: at most one value) and expanded children, never null:
  // shared, since every toggle listener of the frame holds them.
  SharedNavValues open = std::make_shared<const NavValues>();
  SharedNavValues expanded_values = std::make_shared<const NavValues>();
  std::optional<std::string> hovered_link, tooltip_value, popover_value;
  std::vector<NavContentEntry> content_entries;
  SharedNavValues keyboard;  // values reachable by keyboard, in order
  std::size_t group_count = 0;
  NavMenuHandle handle;
  theme::ResolvedTheme theme;
  bool right_to_left = false;
  bool pointer_cursor = false;
  router::WindowId window_id{0};  // the router's id of the window the menu draws in

  bool vertical() const { return orientation == NavMenuOrientation::Vertical; }
};

// The props; one value per menu per frame. Setting `color`, `variant`, `orientation`,
// `content_orientation`, `highlight`, `arrow` or `trailing_icon` through the builder marks it set
// by the caller, so the providers' configuration leaves it alone.
struct NavigationMenu {
  NavigationMenu(fw::ElementId id, std::vector<NavigationMenuItem> items);

  fw::ElementId id;
  std::vector<std::vector<NavigationMenuItem>> item_groups;
  std::optional<fw::AnyElement> leading, trailing;
  NavSlots slots;
  fw::StyleRefinement style;

  std::optional<NavValues> value;
  std::optional<NavValues> default_value;
  std::optional<SignalBinding<NavValues>> model;
  NavChangeCallback on_change;
  NavSelectCallback on_select;
  std::optional<std::string> active_value;

  NavMenuOrientation orientation = NavMenuOrientation::Horizontal;
  bool collapsed = false;
  NavMenuOrientation content_orientation = NavMenuOrientation::Horizontal;
  NavViewportAlign viewport_align = NavViewportAlign::Center;
  NavMenuVariant variant = NavMenuVariant::Pill;
  bool highlight = false;
  bool arrow = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  std::optional<theme::ColorRole> highlight_color;
  std::string trailing_icon = "i-lucide-chevron-down";
  std::optional<std::string> external_icon = std::string("i-lucide-arrow-up-right");
  bool multiple = true;
  bool collapsible = true;
  bool disable_triggers = false;
  bool disable_click_toggle = false;
  bool disable_hover_open = false;
  bool keep_open_on_leave = false;
  fw::Duration open_delay{};
  bool unmount_on_hide = true;
  std::optional<NavTooltipSettings> tooltip;
  std::optional<NavPopoverSettings> popover;
  NavMenuLayout layout;

  bool color_set = false, variant_set = false, orientation_set = false,
       content_orientation_set = false, highlight_set = false, arrow_set = false,
       trailing_icon_set = false;

  NavigationMenu&& with_tooltip(NavTooltipSettings s) && {
    return (tooltip = std::move(s), std::move(*this));
  }
  NavigationMenu&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  NavigationMenu&& with_variant(NavMenuVariant v) && {
    return (variant = v, variant_set = true, std::move(*this));
  }
  NavigationMenu&& with_orientation(NavMenuOrientation o) && {
    return (orientation = o, orientation_set = true, std::move(*this));
  }
  NavigationMenu&& with_content_orientation(NavMenuOrientation o) && {
    return (content_orientation = o, content_orientation_set = true, std::move(*this));
  }
  NavigationMenu&& with_highlight(bool on) && {
    return (highlight = on, highlight_set = true, std::move(*this));
  }
  NavigationMenu&& with_arrow(bool on) && {
    return (arrow = on, arrow_set = true, std::move(*this));
  }
  NavigationMenu&& with_trailing_icon(std::string name) && {
    return (trailing_icon = std::move(name), trailing_icon_set = true, std::move(*this));
  }
  NavigationMenu&& with_highlight_color(theme::ColorRole c) && {
    return (highlight_color = c, std::move(*this));
  }
  NavigationMenu&& with_groups(std::vector<std::vector<NavigationMenuItem>> groups) && {
    return (item_groups = std::move(groups), std::move(*this));
  }
  NavigationMenu&& with_collapsed(bool on) && { return (collapsed = on, std::move(*this)); }
  NavigationMenu&& with_value(NavValues v) && { return (value = std::move(v), std::move(*this)); }
  NavigationMenu&& with_default_value(NavValues v) && {
    return (default_value = std::move(v), std::move(*this));
  }
  NavigationMenu&& bind_value(SignalBinding<NavValues> b) && {
    return (model = std::move(b), std::move(*this));
  }
  NavigationMenu&& with_on_change(NavChangeFn f) && {
    return (on_change = std::make_shared<const NavChangeFn>(std::move(f)), std::move(*this));
  }
  NavigationMenu&& with_on_select(NavSelectFn f) && {
    return (on_select = std::make_shared<const NavSelectFn>(std::move(f)), std::move(*this));
  }
  NavigationMenu&& with_active_value(std::string v) && {
    return (active_value = std::move(v), std::move(*this));
  }
  NavigationMenu&& with_layout(NavMenuLayout l) && { return (layout = l, std::move(*this)); }
  NavigationMenu&& with_open_delay(fw::Duration d) && { return (open_delay = d, std::move(*this)); }
  NavigationMenu&& with_multiple(bool on) && { return (multiple = on, std::move(*this)); }
  NavigationMenu&& with_collapsible(bool on) && { return (collapsible = on, std::move(*this)); }
  NavigationMenu&& with_unmount_on_hide(bool on) && {
    return (unmount_on_hide = on, std::move(*this));
  }
  NavigationMenu&& with_disable_triggers(bool on) && {
    return (disable_triggers = on, std::move(*this));
  }
  NavigationMenu&& with_popover(NavPopoverSettings s) && {
    return (popover = std::move(s), std::move(*this));
  }
  NavigationMenu&& with_slot(std::optional<std::string> name, NavSlotPart part,
                             NavSlotRenderFn f) && {
    slots[{std::move(name), part}] = std::make_shared<const NavSlotRenderFn>(std::move(f));
    return std::move(*this);
  }

  // The root render (navigation_menu.cpp).
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Switches the menu-wide tooltips of a collapsed vertical menu: on gives options that set nothing
// of their own (each item then shows its label, at once, on its right), off leaves none.
inline NavigationMenu set_navigation_tooltips(NavigationMenu props, bool on) {
  props.tooltip = on ? std::optional(NavTooltipSettings{}) : std::nullopt;
  return props;
}

// Sets `active` of every item with a link target and no `active_fixed` from the router's answer
// (no navigator, or an outside address: not active), children after their parent.
void mark_active_nav_items(std::vector<NavigationMenuItem>& items, fw::Window& window,
                           fw::App& app);

}  // namespace vorl::components

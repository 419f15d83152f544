#pragma once
// `DashboardSidebar`: the navigation sidebar of a dashboard. From a 1024 px breakpoint width it is
// an inline column (resizable and collapsible, its size remembered in the group's storage); below
// it, a menu opened over the page as a side panel, a whole-window panel or a bottom sheet, with a
// dimming overlay, a close toggle, a bounded Tab trap and Escape. Rebuilt every frame; its
// surviving state is keyed under its id ("menu", "menu-focus", "resize"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/time/instant.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/resize_actions.h"
#include "ui-library/components/dashboard/sidebar_buttons.h"

namespace vorl::components {

enum class DashboardSide : std::uint8_t { Left = 0, Right = 1 };
enum class SidebarMenuMode : std::uint8_t { Slideover = 0, Full = 1, Drawer = 2 };

// Builds a slot's content from (collapsed, in_menu).
using SidebarSlot = std::function<fw::AnyElement(bool collapsed, bool in_menu, fw::Window&, fw::App&)>;

struct SidebarSectionsInput {
  SidebarSlot header_builder;
  SidebarSlot body_builder;
  SidebarSlot footer_builder;
  std::vector<fw::AnyElement> items;
  std::optional<fw::AnyElement> toggle;
  fw::ElementId sidebar_id;
  float padding = 16;  // px, left and right of every section
  bool show_collapsed = false;
  bool in_menu = false;
  bool footer_separator = false;
  bool separators = false;
  bool toggle_at_end = false;
};

// The header row (with a toggle or a header builder), the scrolling body (always; "menu-body" in
// the menu, "body" inline, under the sidebar's id) and the footer row (with a footer builder).
std::vector<fw::AnyElement> sidebar_menu_sections(SidebarSectionsInput input, fw::Window& window,
                                                  fw::App& app);

// A progress under `id` running linearly towards `target` (0 or 1) over `duration` on the
// animation clock (at once when motion is off); the first call gives the target. Asks for a frame
// while it runs. The sidebar menu eases it when drawing; the search fades with it as it is.
float use_dashboard_progress(const fw::ElementId& id, float target, fw::Duration duration,
                             fw::Window& window, fw::App& app);

// The menu's opening time by mode: 200 ms, none, 500 ms.
fw::Duration sidebar_menu_duration(SidebarMenuMode mode);
// The drawn progress for the linear progress `p`: the sheet follows cubic-bezier(0.32, 0.72, 0, 1).
float sidebar_menu_eased(SidebarMenuMode mode, float p);

struct DashboardSidebar {
  fw::ElementId id;
  DashboardSide side = DashboardSide::Left;
  DashboardSide toggle_side = DashboardSide::Left;
  SidebarMenuMode mode = SidebarMenuMode::Slideover;
  bool toggle = true;
  bool resizable = false;
  bool collapsible = false;
  bool footer_border = false;
  std::optional<bool> open;       // none: the group's
  std::optional<bool> collapsed;  // none: the group's
  std::optional<float> size;      // in the group's unit
  float min_size = 10;
  float max_size = 20;
  float default_size = 15;
  float collapsed_size = 0;
  DashboardFlagSetter on_update_open;
  std::shared_ptr<const CollapseCallback> on_update_collapsed;
  std::shared_ptr<const ResizeCallback> on_resize;
  SidebarSlot header;
  SidebarSlot body;
  SidebarSlot footer;
  SidebarSlot menu_content;  // the whole menu panel's content
  std::function<DashboardSidebarToggle(DashboardSidebarToggle)> toggle_with;
  std::function<DashboardResizeHandle(DashboardResizeHandle)> handle_with;
  std::vector<fw::AnyElement> children;
  std::optional<fw::StyleRefinement> style;  // last, on the inline column only

  explicit DashboardSidebar(fw::ElementId sidebar_id) : id(std::move(sidebar_id)) {}

  DashboardSidebar& child(fw::AnyElement element) & {
    children.push_back(std::move(element));
    return *this;
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;

 private:
  fw::AnyElement render_inline(const DashboardContext& context, fw::Window& window, fw::App& app);
  fw::AnyElement render_menu(const DashboardContext& context, fw::Window& window, fw::App& app);
};

}  // namespace vorl::components

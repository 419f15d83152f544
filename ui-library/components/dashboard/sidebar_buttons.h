#pragma once
// The two icon buttons that drive the dashboard sidebar: `DashboardSidebarToggle` opens and
// closes the drawer sidebar (shown below a 1024 px breakpoint width by default) and
// `DashboardSidebarCollapse` collapses and expands the inline one (shown from 1024 px). Their state
// is the enclosing group's, or the caller's when it passes a value and a callback. UI thread only.

#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button_size.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

// Colour, variant and size of the sidebar buttons; a field marked set keeps its value whatever
// the providers say.
struct SidebarButtonLook {
  theme::ColorRole color = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Ghost;
  ButtonSize size = ButtonSize::Md;
  bool color_set = false, variant_set = false, size_set = false;
};

struct DashboardSidebarToggle {
  std::optional<fw::StyleRefinement> button_style;
  fw::ElementId id;
  std::optional<std::string> icon;  // replaces the icon of the state
  DashboardFlagSetter on_toggle;    // replaces the group's setter
  bool side = false;                // false left, true right (where a navbar puts it)
  bool hide_when_wide = true;
  theme::ColorRole color = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Ghost;
  ButtonSize size = ButtonSize::Md;
  bool color_set = false, variant_set = false, size_set = false;  // kept whatever providers say
  std::optional<bool> open;  // replaces the group's flag

  explicit DashboardSidebarToggle(fw::ElementId button_id) : id(std::move(button_id)) {}
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

struct DashboardSidebarCollapse {
  DashboardFlagSetter on_collapse;  // replaces the group's setter
  std::optional<std::string> icon;
  fw::ElementId id;
  theme::ColorRole color = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Ghost;
  ButtonSize size = ButtonSize::Md;
  bool color_set = false, variant_set = false, size_set = false;  // kept whatever providers say
  std::optional<bool> collapsed;  // replaces the group's flag
  bool hide_when_narrow = true;

  explicit DashboardSidebarCollapse(fw::ElementId button_id) : id(std::move(button_id)) {}
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The look after the providers' button defaults and the app-wide size floor.
SidebarButtonLook resolve_sidebar_button_look(SidebarButtonLook look, fw::App& app);

}  // namespace vorl::components

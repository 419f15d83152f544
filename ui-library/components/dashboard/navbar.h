#pragma once
// `DashboardNavbar`, the 64 px bar at the top of a dashboard page (sidebar toggle, icon or leading
// elements, title, trailing elements, a centre group on wide windows, a right-hand group), and
// `DashboardToolbar`, the thinner bar under it that scrolls sideways when its content is wider
// than the window. Both read only the breakpoint width of the enclosing group. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/sidebar_buttons.h"

namespace vorl::components {

struct DashboardNavbar {
  std::optional<std::uint32_t> heading_level = 1;  // none or 0: the title is no heading
  std::vector<fw::AnyElement> leading;             // replaces the icon when not empty
  std::vector<fw::AnyElement> trailing;
  std::vector<fw::AnyElement> right;
  std::vector<fw::AnyElement> center;                    // shown from a 1024 px breakpoint width
  std::optional<std::vector<fw::AnyElement>> title_area;  // replaces icon, title and the rest
  fw::ElementId id;
  std::optional<std::string> title;
  std::optional<std::string> icon;
  std::optional<fw::AnyElement> title_element;  // shown instead of the title text
  std::function<DashboardSidebarToggle(DashboardSidebarToggle)> customize_toggle;
  std::optional<fw::AnyElement> toggle_element;  // shown instead of the built-in toggle
  bool show_toggle = true;
  bool toggle_on_right = false;

  explicit DashboardNavbar(fw::ElementId bar_id) : id(std::move(bar_id)) {}
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

struct DashboardToolbar {
  std::vector<fw::AnyElement> left;
  std::vector<fw::AnyElement> right;
  std::vector<fw::AnyElement> children;  // when not empty, replaces both groups
  fw::ElementId id;

  explicit DashboardToolbar(fw::ElementId bar_id) : id(std::move(bar_id)) {}
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components

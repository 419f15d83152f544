#pragma once
// `DashboardGroup`: the outermost box of a dashboard. It lays its children side by side and hands
// them the state the dashboard's pieces share (the sidebar-open, sidebar-collapsed and search-open
// flags with their setters, the group's width, the breakpoint width reached, the size unit and
// where sizes are stored) as a `DashboardContext`. The context is pushed while the group's content
// is laid out, which is when the components inside render: they read it with
// `current_dashboard_context` and copy what they need. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/resize_actions.h"
#include "ui-library/components/dashboard/storage.h"

namespace vorl::components {

// From this breakpoint width the sidebar is inline, panels take their size and show their handle.
inline constexpr float kDashboardWideWidth = 1024;

// Changes one of the group's flags (or tells the caller who controls it).
using DashboardFlagSetter = std::shared_ptr<const std::function<void(bool, fw::Window&, fw::App&)>>;

struct DashboardContext {
  std::shared_ptr<DashboardStorage> storage;  // none: sizes are not remembered
  DashboardFlagSetter set_sidebar_open;       // none only outside any group
  DashboardFlagSetter set_sidebar_collapsed;
  DashboardFlagSetter set_search_open;
  std::string storage_key = "dashboard";
  float width = 0;           // px: the group's measured width, else the override, else the window's
  float viewport_width = 0;  // px: the breakpoint reached, or the group's override
  DashboardSizeUnit unit = DashboardSizeUnit::Percent;
  bool sidebar_open = false;
  bool sidebar_collapsed = false;
  bool search_open = false;
};

// The contexts of the groups being laid out, innermost last (an app global).
struct DashboardContextStack {
  std::vector<DashboardContext> entries;
};

// The innermost group's context; outside any group, one with no storage and no setters whose
// widths are both the window's viewport width.
DashboardContext current_dashboard_context(fw::Window& window, fw::App& app);

struct DashboardGroup {
  std::vector<fw::AnyElement> children;
  std::optional<float> viewport_width;  // replaces the breakpoint width reached
  fw::ElementId id = "dashboard";
  std::string storage_key = "dashboard";
  DashboardFlagSetter on_sidebar_open_change;
  DashboardFlagSetter on_sidebar_collapsed_change;
  DashboardFlagSetter on_search_open_change;
  std::shared_ptr<DashboardStorage> storage;  // none: the application's
  bool persistent = true;                     // off: no size is remembered
  DashboardSizeUnit unit = DashboardSizeUnit::Rem;
  // Given: the flag follows the caller, and its setter is the change callback (or does nothing).
  std::optional<bool> sidebar_open;
  std::optional<bool> sidebar_collapsed;
  std::optional<bool> search_open;

  DashboardGroup& child(fw::AnyElement element) & {
    children.push_back(std::move(element));
    return *this;
  }
  DashboardGroup&& child(fw::AnyElement element) && { return std::move(child(std::move(element))); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The width the group keeps: a change of 0.5 px or less is ignored. True when `stored` changed.
bool store_group_width(float& stored, float measured);

}  // namespace vorl::components

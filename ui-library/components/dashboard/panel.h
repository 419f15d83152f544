#pragma once
// `DashboardPanel`: a column of a dashboard (every page is one) with a header, a body that
// scrolls vertically with responsive padding, a footer, an end border and, when resizable, a
// width the user drags on its `DashboardResizeHandle` and that the group's storage remembers.
// From a 1024 px breakpoint width the panel takes its size and shows its handle; below it fills
// the width. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/resize_actions.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"

namespace vorl::components {

struct DashboardPanel {
  std::optional<SectionedScroll> body_scroll;  // replaces the default scrolling body
  std::vector<fw::AnyElement> header;
  std::vector<fw::AnyElement> body;
  std::vector<fw::AnyElement> footer;
  std::vector<fw::AnyElement> children;  // when not empty, the only content
  std::optional<float> controlled_size;
  fw::ElementId id;
  std::shared_ptr<const ResizeCallback> on_resize;
  std::function<DashboardResizeHandle(DashboardResizeHandle)> customize_handle;
  float min_size = 15;
  float max_size = 100;
  float default_size = 0;
  bool resizable = false;
  bool hide_end_border = true;

  explicit DashboardPanel(fw::ElementId panel_id) : id(std::move(panel_id)) {}

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The padding and gap of a panel's body (and the side padding of the navbar and toolbar): 24 px
// from a 640 px breakpoint width, else 16 px.
float dashboard_side_padding(float viewport_width);

// Draws an element that is already built in the window's deferred layer at `priority`, above the
// normal content, where it also takes the pointer: the resize handle's hit area, the sidebar menu
// and the search use it to reach over their neighbours.
fw::AnyElement wrap_element_in_deferred_layer(fw::AnyElement element, std::uint32_t priority);

}  // namespace vorl::components

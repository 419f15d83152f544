#pragma once
// The per-render side of a resizable dashboard element: its `ResizeState` (kept under "resize"
// below the element's id), loading and saving its size through the group's storage, and the
// invisible measuring element that records the element's width and, while a drag lasts, follows
// the pointer over the whole window. UI thread only, inside render.

#include <memory>
#include <optional>
#include <string>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/resize_actions.h"
#include "ui-library/components/dashboard/storage.h"

namespace vorl::components {

// Where one element's size is remembered.
struct ResizeStorageBinding {
  std::string key;
  std::shared_ptr<DashboardStorage> storage;
};

struct ResizeRequest {
  ResizeConfig config;
  std::optional<float> controlled_size;
  std::shared_ptr<const ResizeCallback> on_resize;  // the caller's
  bool collapsed = false;
  std::shared_ptr<const CollapseCallback> on_collapse;
  float container_width = 0;  // px
  std::optional<ResizeStorageBinding> binding;
};

// Once per render of the owner, before it sizes its box: the control for this render. The first
// render with a binding loads the stored record (and writes nothing); later renders outside a
// drag write a changed (size, collapsed) pair once. A stored collapsed record collapses an
// expanded collapsible owner through `on_collapse`, called after the frame.
ResizeControl dashboard_resize_state(const fw::ElementId& id, const ResizeRequest& request,
                                     fw::Window& window, fw::App& app);

// The `on_resize` of an owner without a controlled size: keeps the size in the state, tells the
// caller's callback and draws the window again.
std::shared_ptr<const ResizeCallback> uncontrolled_resize_callback(
    const fw::Entity<ResizeState>& state, std::shared_ptr<const ResizeCallback> caller);

// The owner's first child: covers its border box (`border`: the owner's border widths, which an
// absolute box would leave out), records its width before painting and, while a drag lasts,
// shows the resize cursor over the whole window and hears every move and release.
fw::AnyElement resize_measure_element(const ResizeControl& control,
                                      const fw::Edges<float>& border = {});

// Draws a 1 px border in `color` on the box's end edge (the right, or the left in right-to-left
// windows) and gives the border widths for `resize_measure_element`.
fw::Edges<float> end_edge_border(fw::Div& box, fw::Hsla color, const fw::Window& window);

}  // namespace vorl::components

#pragma once
// The arithmetic and actions of a resizable dashboard element (a panel, the sidebar): a pointer
// drag on its handle, keyboard steps, the reset to the default size, and the collapse forwarding
// a collapsible sidebar reports through. Apart from starting and ending a drag they change nothing
// themselves: they report the wanted size and collapse state to the element's callbacks, and the
// element decides what to keep. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/app/app.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/window/input.h"
#include "framework/window/window.h"

namespace vorl::components {

// The unit of a dashboard's panel and sidebar sizes. A rem is always 16 px here.
enum class DashboardSizeUnit : std::uint8_t { Percent = 0, Rem = 1, Pixels = 2 };

// 0 percent, 1 rem, anything else pixels.
DashboardSizeUnit dashboard_size_unit(std::uint8_t unit);

// `size` in px inside a container `container_width` px wide.
float dashboard_size_in_px(float size, DashboardSizeUnit unit, float container_width);

// Per resizable element, kept under "resize" below its id.
struct ResizeState {
  std::optional<float> own_size;                      // chosen by a drag or loaded, in the unit
  std::optional<std::pair<float, float>> drag_start;  // pointer x and measured width at the press
  std::optional<std::pair<float, bool>> last_saved;   // last written to or read from the storage
  float measured_width = 0;                           // px; 0 until first laid out
  bool loaded = false;
};

using CollapseCallback = std::function<void(bool collapse, fw::Window&, fw::App&)>;
using ResizeCallback = std::function<void(float size, fw::Window&, fw::App&)>;

// What the owner asks for on every render. Sizes are in the unit; a limit that is not a number
// is absent.
struct ResizeConfig {
  float min_size = 0;
  float max_size = 0;
  float default_size = 0;
  float collapsed_size = 0;
  DashboardSizeUnit unit = DashboardSizeUnit::Percent;
  bool mirrored = false;  // the resize edge is on the element's start side
  bool collapsible = false;
};

// One render's view of a resizable element, copied into its handle's callbacks and the drag
// listeners.
struct ResizeControl {
  fw::Entity<ResizeState> state;
  std::shared_ptr<const CollapseCallback> on_collapse;
  std::shared_ptr<const ResizeCallback> on_resize;
  float effective_size = 0;
  float container_width = 0;  // px; what percent is of
  float min_size = 0;
  float max_size = 0;
  float default_size = 0;
  float collapsed_size = 0;
  DashboardSizeUnit unit = DashboardSizeUnit::Percent;
  bool mirrored = false;
  bool collapsible = false;
  bool collapsed = false;  // the owner's flag, as given
  bool right_to_left = false;
};

// The collapsed size while collapsed and collapsible, else the effective size.
float shown_resize_size(const ResizeControl& control);

// What a step, a drag move or a reset asks of the element, in this order: collapse or expand,
// then a size.
struct ResizeOutcome {
  std::optional<bool> collapse;
  std::optional<float> size;
  friend bool operator==(const ResizeOutcome&, const ResizeOutcome&) = default;
};

// What `step` keyboard steps ask (±1 a step), for an element measured at `measured_px`.
ResizeOutcome panel_step_outcome(const ResizeControl& control, float measured_px, float step);
// What a reset asks.
ResizeOutcome panel_reset_outcome(const ResizeControl& control);
// What a drag that started at (`start_x`, `start_width`) asks with the pointer at `pointer_x`.
ResizeOutcome drag_outcome(const ResizeControl& control, float start_x, float start_width,
                           float pointer_x);

// Tells the element's callbacks what the outcome asks.
void apply_resize_outcome(const ResizeControl& control, const ResizeOutcome& outcome,
                          fw::Window& window, fw::App& app);

// The handle's keyboard step: the outcome of `step` steps from the measured width.
void step_panel_resize(const ResizeControl& control, float step, fw::Window& window, fw::App& app);
// Expands a collapsed element and goes back to the default size.
void reset_panel_size(const ResizeControl& control, fw::Window& window, fw::App& app);
// Starts a drag at the press when the element has been measured; redraws the window.
void begin_dashboard_resize(const fw::Entity<ResizeState>& state, const fw::MouseDownEvent& press,
                            fw::Window& window, fw::App& app);
// A pointer move while dragging (bubble phase only): ends the drag when the primary button is no
// longer held, else resizes or collapses.
void drag_dashboard_resize(const ResizeControl& control, std::pair<float, float> start,
                           const fw::MouseMoveEvent& move, fw::DispatchPhase phase,
                           fw::Window& window, fw::App& app);
// Any release in the window (bubble phase) ends the drag.
void end_dashboard_resize(const fw::Entity<ResizeState>& state, fw::DispatchPhase phase,
                          fw::Window& window, fw::App& app);

// The properties of a resize handle.
struct DashboardResizeHandle {
  struct ValueRange {
    float value = 0, min = 0, max = 0;
  };
  std::optional<ValueRange> value_range;  // the separator's accessibility value
  fw::ElementId id = "handle";
  std::shared_ptr<const std::string> label = std::make_shared<const std::string>("Resize");
  std::shared_ptr<const std::function<void(const fw::MouseDownEvent&, fw::Window&, fw::App&)>>
      on_pointer_down;
  std::shared_ptr<const std::function<void(const fw::MouseDownEvent&, fw::Window&, fw::App&)>>
      on_reset;
  std::shared_ptr<const std::function<void(float step, fw::Window&, fw::App&)>> on_step;
  bool show_line = false;
  bool active = false;  // a drag is in progress

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The handle's properties for a control whose `ResizeState` exists.
DashboardResizeHandle build_resize_handle(const ResizeControl& control, fw::ElementId id,
                                          std::string label, fw::App& app);

// The on-collapse callback a collapsible sidebar puts into its configuration.
struct CollapseForwarding {
  std::shared_ptr<const CollapseCallback> on_collapse;             // the sidebar's own
  std::shared_ptr<const std::function<void(bool)>> set_collapsed;  // the dashboard's state
  bool controlled = false;  // the program passed a collapsed value
};

// Tells the sidebar's own callback, then (unless controlled) the dashboard's state. Every report
// is passed on, also one that equals the current state.
void forward_collapse_change(const CollapseForwarding& forwarding, bool collapse,
                             fw::Window& window, fw::App& app);

}  // namespace vorl::components

#pragma once
// The actions of a resizable panel's handle: start a drag, step by the keyboard, reset to the
// default size; and the collapse forwarding a collapsible sidebar reports through. Apart from the
// drag start they change nothing themselves: they report the wanted size and collapse state to
// the panel's callbacks, and the panel decides what to keep. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/app/app.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/window/input.h"
#include "framework/window/window.h"

namespace vorl::components {

// A panel's size as measured and its drag, kept by the dashboard shell.
struct ResizeState {
  float measured_px = 0;  // 0 until the panel was first laid out
  bool dragging = false;
  float drag_start_x = 0;     // the press's horizontal position
  float drag_start_size = 0;  // the measured size at the press
};

using CollapseCallback = std::function<void(bool collapse, fw::Window&, fw::App&)>;
using ResizeCallback = std::function<void(float size, fw::Window&, fw::App&)>;

enum class ResizeUnit : std::uint8_t { Percent = 0, Rem = 1, Pixels = 2 };

// The unit of a configuration's unit number: 0 percent, 1 rem, anything else pixels.
ResizeUnit resize_unit_from_number(std::uint8_t unit);

// Sizes are in the unit unless named px; a bound that is not a number is absent.
struct ResizeConfig {
  fw::Entity<ResizeState> state;
  std::shared_ptr<const CollapseCallback> on_collapse;
  std::shared_ptr<const ResizeCallback> on_resize;
  float current_size = 0;
  float container_px = 0;  // what percent is of
  float min_size = 0;
  float max_size = 0;
  float default_size = 0;
  float collapsed_size = 0;
  ResizeUnit unit = ResizeUnit::Pixels;
  bool reverse_a = false;  // each flag set reverses the direction of a step
  bool reverse_b = false;
  bool collapsible = false;
  bool collapsed = false;
};

// What a step or a reset asks of the panel, in this order: collapse or expand, then a size.
struct ResizeOutcome {
  std::optional<bool> collapse;
  std::optional<float> size;
  friend bool operator==(const ResizeOutcome&, const ResizeOutcome&) = default;
};

// What `n` keyboard steps ask, for a panel measured at `measured_px`.
ResizeOutcome panel_step_outcome(const ResizeConfig& config, float measured_px, int n);
// What a reset asks.
ResizeOutcome panel_reset_outcome(const ResizeConfig& config);

// Calls the panel's callbacks for `n` steps (the handle passes -1 or +1).
void step_panel_resize(const ResizeConfig& config, int n, fw::Window& window, fw::App& app);
// Expands a collapsed panel and goes back to the default size.
void reset_panel_size(const ResizeConfig& config, fw::Window& window, fw::App& app);
// Starts a drag at the press when the panel has been measured; redraws the window.
void begin_dashboard_resize(const fw::Entity<ResizeState>& state, const fw::MouseDownEvent& press,
                            fw::Window& window, fw::App& app);

using HandleAction = std::shared_ptr<const std::function<void(fw::Window&, fw::App&)>>;

struct ResizeHandleProps {
  fw::ElementId id;
  std::string label;  // "Resize panel", "Resize sidebar"
  float value = 0;
  float min_size = 0;
  float max_size = 0;
  bool dragging = false;
  std::shared_ptr<const std::function<void(const fw::MouseDownEvent&, fw::Window&, fw::App&)>>
      start;
  std::shared_ptr<const std::function<void(int, fw::Window&, fw::App&)>> step;
  HandleAction reset;
};

// The handle's properties for a configuration; its `ResizeState` must exist.
ResizeHandleProps build_resize_handle(const ResizeConfig& config, fw::ElementId id,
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

/*
 * Does the arithmetic of resizing and applies its results. Pointer moves, key steps and resets
 * each become a `ResizeOutcome`, which holds a collapse change, a new size, both or neither, and
 * `apply_resize_outcome` passes it to the owner's callbacks. The size itself is not stored here;
 * the state changed here is `drag_start`, set by a press and cleared by a release or by a move
 * without the left button. `build_resize_handle` wires these actions to the handle.
 */
#include "ui-library/components/dashboard/resize_actions.h"

#include <algorithm>
#include <cmath>

namespace vorl::components {
namespace {

constexpr float kF32Epsilon = 1.1920929e-7f;
constexpr float kStepPx = 16;
constexpr float kRemPx = 16;

// A NaN on one side gives way to the other. A panel laid out wider than its size steps from the
// width on screen, and a measured width of 0 leaves the base in force.
float larger_than_base(float measured, float base) {
  if (std::isnan(base)) return measured;
  if (std::isnan(measured)) return base;
  return std::max(measured, base);
}

// A NaN limit means no limit. With a minimum of 30 and a maximum of 20, a size of 25 goes up to 30
// and then down to 20.
float clamp_to_bounds(float size, float min_size, float max_size) {
  if (!std::isnan(min_size)) size = std::max(size, min_size);
  if (!std::isnan(max_size)) size = std::min(size, max_size);  // the maximum wins
  return size;
}

// Empty means there is nothing to report, which spares the owner a callback. A NaN size also ends
// up here, as its comparison is false.
std::optional<float> changed_size(float size, float current) {
  if (std::fabs(size - current) > kF32Epsilon) return size;
  return std::nullopt;
}

// +1 or -1: the direction a positive pointer or key movement grows the element.
float growth_sign(const ResizeControl& control) {
  // The two flags cancel out: a mirrored element in a right-to-left window grows with a movement
  // to the right.
  float sign = 1;
  if (control.right_to_left) sign = -sign;
  if (control.mirrored) sign = -sign;
  return sign;
}

// The collapse rule, the limits and the epsilon, shared by keys and drags.
ResizeOutcome settle_wanted_size(const ResizeControl& control, float wanted) {
  ResizeOutcome outcome;
  if (control.collapsible) {
    // The margin of 4 is in the control's unit. With a collapsed size of 4 and a minimum of 15, a
    // wanted 7 collapses, while 10 expands a collapsed element and gives it size 15. Collapsing
    // sets no size, so the expanded one is kept for later.
    if (wanted < control.collapsed_size + 4) {
      if (!control.collapsed) outcome.collapse = true;
      return outcome;
    }
    if (control.collapsed) outcome.collapse = false;
  }
  outcome.size = changed_size(clamp_to_bounds(wanted, control.min_size, control.max_size),
                              control.effective_size);
  return outcome;
}

float px_to_unit(const ResizeControl& control, float px) {
  switch (control.unit) {
    case DashboardSizeUnit::Percent:
      // The floor of 1 px avoids a division by zero in a container without width. 340 of 1200 px
      // gives about 28.33.
      return px / std::max(control.container_width, 1.0f) * 100;
    case DashboardSizeUnit::Rem:
      return px * 0.0625f;
    case DashboardSizeUnit::Pixels:
      break;
  }
  return px;
}

void clear_drag(const fw::Entity<ResizeState>& state, fw::Window& window, fw::App& app) {
  (void)state.downgrade().update(app, [](ResizeState& s, fw::Context<ResizeState>& cx) {
    // While this is set, no size is saved and paints register the drag listener, so the refresh
    // below is what stops the listening and allows the save.
    s.drag_start.reset();
    cx.notify();
  });
  window.refresh();
}

}  // namespace

// Any value other than 0 and 1 means pixels, so no input is rejected.
DashboardSizeUnit dashboard_size_unit(std::uint8_t unit) {
  if (unit == 0) return DashboardSizeUnit::Percent;
  if (unit == 1) return DashboardSizeUnit::Rem;
  return DashboardSizeUnit::Pixels;
}

float dashboard_size_in_px(float size, DashboardSizeUnit unit, float container_width) {
  switch (unit) {
    case DashboardSizeUnit::Percent:
      return size / 100 * container_width;
    case DashboardSizeUnit::Rem:
      return size * 16;
    case DashboardSizeUnit::Pixels:
      break;
  }
  return size;
}

// `collapsed` counts only together with `collapsible`.
float shown_resize_size(const ResizeControl& control) {
  return control.collapsible && control.collapsed ? control.collapsed_size : control.effective_size;
}

// In percent, a step is 1 % of the container: at 1200 px and 25 %, one step goes from 300 to 312
// px, which is 26. In the other units it is 16 px: 20 rem are 320 px, and 336 px give 21.
ResizeOutcome panel_step_outcome(const ResizeControl& control, float measured_px, float step) {
  const float base = shown_resize_size(control);
  const float steps = step * growth_sign(control);
  float wanted = 0;
  switch (control.unit) {
    case DashboardSizeUnit::Percent: {
      const float delta = steps * 0.01f * control.container_width;
      const float start = larger_than_base(measured_px, base / 100 * control.container_width);
      wanted = (start + delta) / std::max(control.container_width, 1.0f) * 100;
      break;
    }
    case DashboardSizeUnit::Rem: {
      const float start = larger_than_base(measured_px, base * kRemPx);
      wanted = (start + steps * kStepPx) * 0.0625f;
      break;
    }
    case DashboardSizeUnit::Pixels:
      wanted = larger_than_base(measured_px, base) + steps * kStepPx;
      break;
  }
  return settle_wanted_size(control, wanted);
}

// Expands a collapsed element even when its size is already the default. The default is used as it
// is, without the collapse rule and limits of `settle_wanted_size`.
ResizeOutcome panel_reset_outcome(const ResizeControl& control) {
  ResizeOutcome outcome;
  if (control.collapsible && control.collapsed) outcome.collapse = false;
  outcome.size = changed_size(control.default_size, control.effective_size);
  return outcome;
}

// Works from the press and not from the last size, so moving past a limit and back leaves no
// offset. From 300 px, a pointer going from 304 to 344 wants 340 px.
ResizeOutcome drag_outcome(const ResizeControl& control, float start_x, float start_width,
                           float pointer_x) {
  const float delta = (pointer_x - start_x) * growth_sign(control);
  return settle_wanted_size(control, px_to_unit(control, start_width + delta));
}

void apply_resize_outcome(const ResizeControl& control, const ResizeOutcome& outcome,
                          fw::Window& window, fw::App& app) {
  // The collapse change goes first, so an owner that expands and resizes in one outcome hears of
  // the expansion before the size.
  if (outcome.collapse && control.on_collapse) {
    (*control.on_collapse)(*outcome.collapse, window, app);
  }
  if (outcome.size && control.on_resize) (*control.on_resize)(*outcome.size, window, app);
}

void step_panel_resize(const ResizeControl& control, float step, fw::Window& window, fw::App& app) {
  const float measured = control.state.read(app).measured_width;
  apply_resize_outcome(control, panel_step_outcome(control, measured, step), window, app);
}

void reset_panel_size(const ResizeControl& control, fw::Window& window, fw::App& app) {
  apply_resize_outcome(control, panel_reset_outcome(control), window, app);
}

void begin_dashboard_resize(const fw::Entity<ResizeState>& state, const fw::MouseDownEvent& press,
                            fw::Window& window, fw::App& app) {
  bool started = false;
  (void)state.downgrade().update(app, [&](ResizeState& s, fw::Context<ResizeState>& cx) {
    // Written as a negation so that NaN is refused along with 0: without a measured width a drag
    // has nothing to start from.
    if (!(s.measured_width > 0)) return;
    s.drag_start = std::pair(press.position.x, s.measured_width);
    cx.notify();
    started = true;
  });
  if (started) window.refresh();
}

void drag_dashboard_resize(const ResizeControl& control, std::pair<float, float> start,
                           const fw::MouseMoveEvent& move, fw::DispatchPhase phase,
                           fw::Window& window, fw::App& app) {
  // The listener is called with a dispatch phase; acting in one phase handles a move once.
  if (phase != fw::DispatchPhase::Bubble) return;
  // A release outside the window may not be heard, so a move without the button ends the drag and
  // leaves the last size as it is.
  if (!move.held.has(fw::MouseButton::Left)) {
    clear_drag(control.state, window, app);
    return;
  }
  apply_resize_outcome(control, drag_outcome(control, start.first, start.second, move.position.x),
                       window, app);
}

void end_dashboard_resize(const fw::Entity<ResizeState>& state, fw::DispatchPhase phase,
                          fw::Window& window, fw::App& app) {
  if (phase != fw::DispatchPhase::Bubble) return;
  // The release position is not used, as the last move has already set the size.
  clear_drag(state, window, app);
}

DashboardResizeHandle build_resize_handle(const ResizeControl& control, fw::ElementId id,
                                          std::string label, fw::App& app) {
  DashboardResizeHandle props;
  props.id = std::move(id);
  props.label = std::make_shared<const std::string>(std::move(label));
  // A collapsed element reports its collapsed size, which can lie below the minimum given here.
  props.value_range = DashboardResizeHandle::ValueRange{shown_resize_size(control),
                                                        control.min_size, control.max_size};
  props.active = control.state.read(app).drag_start.has_value();
  props.on_pointer_down =
      std::make_shared<const std::function<void(const fw::MouseDownEvent&, fw::Window&, fw::App&)>>(
          [state = control.state](const fw::MouseDownEvent& press, fw::Window& window, fw::App& a) {
            begin_dashboard_resize(state, press, window, a);
          });
  // Steps and resets use the control of this render, so the handle has to be built anew with each
  // one; a press needs just the state.
  props.on_step = std::make_shared<const std::function<void(float, fw::Window&, fw::App&)>>(
      [control](float step, fw::Window& window, fw::App& a) {
        step_panel_resize(control, step, window, a);
      });
  props.on_reset =
      std::make_shared<const std::function<void(const fw::MouseDownEvent&, fw::Window&, fw::App&)>>(
          [control](const fw::MouseDownEvent&, fw::Window& window, fw::App& a) {
            reset_panel_size(control, window, a);
          });
  return props;
}

void forward_collapse_change(const CollapseForwarding& forwarding, bool collapse,
                             fw::Window& window, fw::App& app) {
  // The caller hears of the change in both modes. A controlled owner changes its flag itself, so
  // `set_collapsed` is left for the uncontrolled one.
  if (forwarding.on_collapse) (*forwarding.on_collapse)(collapse, window, app);
  if (forwarding.controlled) return;
  if (forwarding.set_collapsed) (*forwarding.set_collapsed)(collapse);
}

}  // namespace vorl::components

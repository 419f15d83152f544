#include "ui-library/components/dashboard/resize_actions.h"

#include <algorithm>
#include <cmath>

namespace vorl::components {
namespace {

constexpr float kF32Epsilon = 1.1920929e-7f;
constexpr float kStepPx = 16;
constexpr float kRemPx = 16;

float larger_than_base(float measured, float base) {
  return std::isnan(base) ? measured : std::max(measured, base);
}

float clamp_to_bounds(float size, float min_size, float max_size) {
  if (!std::isnan(min_size)) size = std::max(size, min_size);
  if (!std::isnan(max_size)) size = std::min(size, max_size);
  return size;
}

std::optional<float> changed_size(float size, float current) {
  if (std::fabs(size - current) > kF32Epsilon) return size;
  return std::nullopt;
}

void apply(const ResizeConfig& config, const ResizeOutcome& outcome, fw::Window& window,
           fw::App& app) {
  if (outcome.collapse && config.on_collapse) (*config.on_collapse)(*outcome.collapse, window, app);
  if (outcome.size && config.on_resize) (*config.on_resize)(*outcome.size, window, app);
}

}  // namespace

ResizeUnit resize_unit_from_number(std::uint8_t unit) {
  if (unit == 0) return ResizeUnit::Percent;
  if (unit == 1) return ResizeUnit::Rem;
  return ResizeUnit::Pixels;
}

ResizeOutcome panel_step_outcome(const ResizeConfig& config, float measured_px, int n) {
  const bool folded = config.collapsible && config.collapsed;
  const float base = folded ? config.collapsed_size : config.current_size;
  float sign = 1;
  if (config.reverse_a) sign = -sign;
  if (config.reverse_b) sign = -sign;
  const float steps = static_cast<float>(n) * sign;
  float wanted = 0;
  switch (config.unit) {
    case ResizeUnit::Percent: {
      const float delta = steps * 0.01f * config.container_px;
      const float start = larger_than_base(measured_px, base / 100 * config.container_px);
      wanted = (start + delta) / std::max(config.container_px, 1.0f) * 100;
      break;
    }
    case ResizeUnit::Rem: {
      const float start = larger_than_base(measured_px, base * kRemPx);
      wanted = (start + steps * kStepPx) * 0.0625f;
      break;
    }
    case ResizeUnit::Pixels:
      wanted = larger_than_base(measured_px, base) + steps * kStepPx;
      break;
  }
  ResizeOutcome outcome;
  if (config.collapsible) {
    if (wanted < config.collapsed_size + 4) {
      if (!config.collapsed) outcome.collapse = true;
      return outcome;
    }
    if (config.collapsed) outcome.collapse = false;
  }
  outcome.size =
      changed_size(clamp_to_bounds(wanted, config.min_size, config.max_size), config.current_size);
  return outcome;
}

ResizeOutcome panel_reset_outcome(const ResizeConfig& config) {
  ResizeOutcome outcome;
  if (config.collapsible && config.collapsed) outcome.collapse = false;
  outcome.size = changed_size(config.default_size, config.current_size);
  return outcome;
}

void step_panel_resize(const ResizeConfig& config, int n, fw::Window& window, fw::App& app) {
  apply(config, panel_step_outcome(config, config.state.read(app).measured_px, n), window, app);
}

void reset_panel_size(const ResizeConfig& config, fw::Window& window, fw::App& app) {
  apply(config, panel_reset_outcome(config), window, app);
}

void begin_dashboard_resize(const fw::Entity<ResizeState>& state, const fw::MouseDownEvent& press,
                            fw::Window& window, fw::App& app) {
  const bool started = state.update(app, [&](ResizeState& s, fw::Context<ResizeState>& cx) {
    if (!(s.measured_px > 0)) return false;
    s.drag_start_x = press.position.x;
    s.drag_start_size = s.measured_px;
    s.dragging = true;
    cx.notify();
    return true;
  });
  if (started) window.refresh();
}

ResizeHandleProps build_resize_handle(const ResizeConfig& config, fw::ElementId id,
                                      std::string label, fw::App& app) {
  ResizeHandleProps props{.id = std::move(id)};
  props.label = std::move(label);
  props.value =
      config.collapsible && config.collapsed ? config.collapsed_size : config.current_size;
  props.min_size = config.min_size;
  props.max_size = config.max_size;
  props.dragging = config.state.read(app).dragging;
  props.start =
      std::make_shared<const std::function<void(const fw::MouseDownEvent&, fw::Window&, fw::App&)>>(
          [state = config.state](const fw::MouseDownEvent& press, fw::Window& window, fw::App& a) {
            begin_dashboard_resize(state, press, window, a);
          });
  props.step = std::make_shared<const std::function<void(int, fw::Window&, fw::App&)>>(
      [config](int n, fw::Window& window, fw::App& a) { step_panel_resize(config, n, window, a); });
  props.reset = std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
      [config](fw::Window& window, fw::App& a) { reset_panel_size(config, window, a); });
  return props;
}

void forward_collapse_change(const CollapseForwarding& forwarding, bool collapse,
                             fw::Window& window, fw::App& app) {
  if (forwarding.on_collapse) (*forwarding.on_collapse)(collapse, window, app);
  if (forwarding.controlled) return;
  if (forwarding.set_collapsed) (*forwarding.set_collapsed)(collapse);
}

}  // namespace vorl::components

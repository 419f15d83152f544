#include "ui-library/components/feedback/skeleton.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/element/div.h"
#include "framework/window/window_host.h"
#include "ui-library/components/motion/easing.h"

namespace vorl::components {
namespace {

// The eased dip of one period, 0 at the ends and 1 at mid-period; the track maps it from opacity
// 1 to 0.5.
float pulse_dip(float x) {
  const float w = x < 0.5f ? 2 * x : 2 * (1 - x);
  return motion::solve_cubic_bezier_easing(0.4f, 0, 0.6f, 1, w);
}

}  // namespace

float skeleton_pulse_value(float t) {
  float x = std::fmod(t, 1.0f);
  if (x < 0) x += 1;
  return -0.5f * pulse_dip(x);
}

float skeleton_contrast(const theme::ResolvedTheme& theme, bool has_children,
                        bool style_sets_background) {
  if (has_children || style_sets_background) return 1;
  const fw::Rgba a = fw::to_rgba(theme.surface_raised);
  const fw::Rgba b = fw::to_rgba(theme.surface);
  const auto channel = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  const float diff = std::max({std::abs(channel(a.r) - channel(b.r)),
                               std::abs(channel(a.g) - channel(b.g)),
                               std::abs(channel(a.b) - channel(b.b))});
  return std::max(diff, 1.0f / 255);
}

fw::AnyElement Skeleton::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  fw::Div box = fw::div()
                    .role(fw::accessibility::Role::Alert)
                    .accessible_name("loading")
                    .bg(th.surface_raised)
                    .rounded(rounded ? 9999.0f : th.radius_px);
  if (id) box.id(*id);
  if (width) box.w(fw::px(*width));
  if (height) box.h(fw::px(*height));
  for (auto& c : children) box.child(std::move(c));
  if (style) fw::refine(box.style(), *style);

  const std::uint64_t period = th.timings.pulse_period_ms;
  if (period == 0 || th.reduce_motion || fw::reduced_motion(app)) return fw::AnyElement(std::move(box));

  // Every skeleton without an id shares one key, and with it one start: the first time any of
  // them was drawn. A skeleton with an id pulses from its own first frame.
  static const fw::ElementId kSharedKey("skeleton-pulse");
  std::optional<fw::Instant> own_start;
  if (id) {
    own_start = window.with_element_state<fw::Instant>(
        fw::child_id(*id, "pulse-start"), [&](std::optional<fw::Instant> kept, fw::Window&) {
          const fw::Instant at = kept.value_or(fw::animation_now(app));
          return std::pair(at, at);
        });
  }
  fw::LayerHooks hooks;
  hooks.animation = [period, own_start](const fw::Bounds&, fw::Window&, fw::App& a) {
    struct PulseOrigin {
      std::optional<fw::Instant> at;
    };
    auto& shared = a.global_or_default<PulseOrigin>();
    if (!own_start && !shared.at) shared.at = fw::animation_now(a);
    fw::LayerAnimation layer;
    fw::MotionTrack& opacity = layer.tracks[3];
    opacity.easing = fw::TrackEasing::Function;
    opacity.function = &pulse_dip;
    opacity.duration = static_cast<float>(period) / 1000.0f;
    opacity.iterations = std::numeric_limits<float>::infinity();
    opacity.start = own_start ? *own_start : *shared.at;
    opacity.from = {1, 0};
    opacity.to = {0.5f, 0};
    return layer;
  };
  // The layer's own key is derived from the box's id so that the box keeps its id to itself.
  fw::ElementId key = id ? fw::child_id(*id, "pulse") : kSharedKey;
  return fw::AnyElement(
      fw::LayerElement(std::move(key), fw::AnyElement(std::move(box)), std::move(hooks)));
}

}  // namespace vorl::components

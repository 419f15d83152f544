/*
 * Builds the placeholder box and hands it to the repeating animation with a pulse curve, a period
 * in seconds and a contrast. The box takes its look from the theme first and from the caller last.
 * When motion is off or the period is zero, the plain box is returned and no animation is
 * attached.
 */
#include "ui-library/components/feedback/skeleton.h"

#include <algorithm>
#include <cmath>

#include "framework/element/div.h"
#include "framework/window/window_host.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/repeating.h"

namespace vorl::components {
namespace {

// The eased dip of one period, 0 at the ends and 1 at mid-period.
float pulse_dip(float x) {
  // Folds the period into a triangle: x = 0.25 and x = 0.75 both give w = 0.5, so the rise mirrors
  // the fall.
  const float w = x < 0.5f ? 2 * x : 2 * (1 - x);
  return motion::solve_cubic_bezier_easing(0.4f, 0, 0.6f, 1, w);
}

}  // namespace

float skeleton_pulse_value(float t) {
  // `fmod` keeps the sign of its argument: −0.25 stays −0.25, and adding 1 makes it 0.75.
  float x = std::fmod(t, 1.0f);
  if (x < 0) x += 1;
  return -0.5f * pulse_dip(x);
}

float skeleton_contrast(const theme::ResolvedTheme& theme, bool has_children,
                        bool style_sets_background) {
  if (has_children || style_sets_background) return 1;
  const fw::Rgba a = fw::to_rgba(theme.surface_raised);
  const fw::Rgba b = fw::to_rgba(theme.surface);
  // Clamped so that a channel outside 0 to 1 cannot inflate the difference.
  const auto channel = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  const float diff = std::max({std::abs(channel(a.r) - channel(b.r)),
                               std::abs(channel(a.g) - channel(b.g)),
                               std::abs(channel(a.b) - channel(b.b))});
  // Equal colours would give 0; the floor is one step of an 8-bit channel.
  return std::max(diff, 1.0f / 255);
}

fw::AnyElement Skeleton::render(fw::Window&, fw::App& app) && {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  const float contrast =
      skeleton_contrast(th, !children.empty(), style && style->background.has_value());
  fw::Div box = fw::div()
                    .role(fw::accessibility::Role::Alert)
                    .accessible_name("loading")
                    .bg(th.surface_raised)
                    .rounded(rounded ? 9999.0f : th.radius_px);
  if (id) box.id(*id);
  if (width) box.w(fw::px(*width));
  if (height) box.h(fw::px(*height));
  for (auto& c : children) box.child(std::move(c));
  // Comes after the size and colour setters, so a field the caller's style sets replaces theirs.
  if (style) fw::refine(box.style(), *style);

  const std::uint64_t period = th.timings.pulse_period_ms;
  if (period == 0 || th.reduce_motion || fw::reduced_motion(app)) return fw::AnyElement(std::move(box));
  // Keyed by the box's id; skeletons without one share the key of this call.
  return motion::with_repeating_animation(fw::AnyElement(std::move(box)), &skeleton_pulse_value,
                                          static_cast<float>(period) / 1000.0f, contrast);
}

}  // namespace vorl::components

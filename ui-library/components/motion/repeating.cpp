#include "ui-library/components/motion/repeating.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/window/window.h"
#include "ui-library/components/motion/easing.h"

namespace vorl::motion {
namespace {

constexpr float kChannelStep = 1.0f / 255;

// The track counts periods up to this many, then from 0 again: a value function that repeats
// every period never shows it, and a float still tells the frames of one period apart there.
constexpr float kPeriodsPerLap = 1 << 20;

}  // namespace

float repeating_opacity_step(float contrast) {
  return kChannelStep / std::clamp(contrast, kChannelStep, 1.0f);
}

float repeating_opacity_at_contrast(float opacity, float contrast) {
  const float step = repeating_opacity_step(contrast);
  // A hair over the step count keeps a change that lands on a step from falling below it.
  const float steps = std::floor((1 - opacity) / step + 1e-4f);
  return std::clamp(1 - steps * step, 0.0f, 1.0f);
}

fw::AnyElement with_repeating_animation(fw::AnyElement element, RepeatingValue value,
                                        float period_s, float contrast,
                                        std::optional<fw::ElementId> key,
                                        std::source_location site) {
  if (!(period_s > 0) || !std::isfinite(period_s)) return element;  // nothing to repeat
  if (!key && element) {
    if (const fw::ElementId* own = element.get()->id()) key = *own;
  }
  if (!key) key = fw::ElementId(site.file_name(), static_cast<std::int64_t>(site.line()));
  fw::LayerHooks hooks;
  hooks.animation = [value, period_s, contrast](const fw::Bounds&, fw::Window& window,
                                                fw::App& app) {
    // Kept under the layer while it is drawn in consecutive frames: the first frame starts it.
    static const fw::ElementId kStart("start");
    const fw::Instant start = window.with_element_state<fw::Instant>(
        kStart, [&](std::optional<fw::Instant> kept, fw::Window&) {
          const fw::Instant at = kept.value_or(fw::animation_now(app));
          return std::pair(at, at);
        });
    auto binding = std::make_shared<fw::ChannelBinding>();
    binding->track.easing = fw::TrackEasing::Function;
    binding->track.function = &linear;
    binding->track.duration = period_s * kPeriodsPerLap;
    binding->track.iterations = std::numeric_limits<float>::infinity();
    binding->track.start = start;
    binding->track.to = {kPeriodsPerLap, 0};
    binding->map = [value, contrast](fw::Vec2 progress) {
      return fw::Vec2{repeating_opacity_at_contrast(1 + value(progress.x), contrast), 0};
    };
    fw::LayerAnimation layer;
    layer.bindings[3] = std::move(binding);
    return layer;
  };
  // The layer's own id is derived from the key, so that the element keeps its id to itself.
  return fw::AnyElement(
      fw::LayerElement(fw::child_id(*key, "repeating"), std::move(element), std::move(hooks)));
}

}  // namespace vorl::motion

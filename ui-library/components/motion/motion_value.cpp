#include "ui-library/components/motion/motion_value.h"

#include <memory>
#include <utility>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/window/window.h"
#include "ui-library/components/motion/mod.h"

namespace vorl::motion {

MotionValueHandle owned_motion_value(const fw::ElementId& id, const Transition& transition,
                                     fw::Window& window, fw::App& app) {
  return window
      .with_keyed_state<OwnedMotionValue>(id, app, OwnedMotionValue{{}, {0, 0}, transition})
      .downgrade();
}

fw::TrackSample motion_value_now(const MotionValueHandle& value, fw::App& app) {
  const std::optional<fw::Entity<OwnedMotionValue>> held = value.upgrade();
  if (!held) return {};
  const OwnedMotionValue& v = held->read(app);
  return fw::sample_track_with_velocity(v.track, v.target, fw::animation_now(app));
}

void jump_motion_value(const MotionValueHandle& value, fw::Vec2 point, fw::Window& window,
                       fw::App& app) {
  const auto changed = value.update(app, [&](OwnedMotionValue& v, auto& cx) {
    if (v.track.easing == fw::TrackEasing::Idle && v.target == point) return false;
    v.track = {};
    v.target = point;
    cx.notify();
    return true;
  });
  if (changed && *changed) window.request_animation_frame();
}

void animate_motion_to_rest(const MotionValueHandle& value, const Transition& transition,
                            fw::Window& window, fw::App& app) {
  const Transition used = motion_allowed(app) ? transition : Transition(Instant{});
  const fw::Instant now = fw::animation_now(app);
  const auto run = value.update(app, [&](OwnedMotionValue& v, auto& cx) {
    const fw::TrackSample from = fw::sample_track_with_velocity(v.track, v.target, now);
    v.track = start_transition(used, from.value, {0, 0}, from.velocity, now);
    v.target = {0, 0};
    cx.notify();
  });
  if (run) window.request_animation_frame();
}

fw::AnyElement animated_wrapper(fw::ElementId id, fw::AnyElement child, MotionValueHandle value,
                                PointMapping mapping) {
  fw::LayerHooks hooks;
  // Read when laid out, so a value set earlier in the same frame (by a canvas laid out before the
  // wrapper) is drawn from this frame on.
  hooks.animation = [value = std::move(value), mapping = std::move(mapping)](
                        const fw::Bounds&, fw::Window&, fw::App& app) {
    fw::LayerAnimation layer;
    const std::optional<fw::Entity<OwnedMotionValue>> held = value.upgrade();
    if (!held) return layer;
    const OwnedMotionValue& v = held->read(app);
    auto binding = std::make_shared<fw::ChannelBinding>();
    binding->source = fw::ChannelBinding::Source::Track;
    binding->track = v.track;
    binding->map = mapping;
    layer.targets[0] = v.target;
    layer.bindings[0] = std::move(binding);
    return layer;
  };
  return fw::AnyElement(fw::LayerElement(std::move(id), std::move(child), std::move(hooks)));
}

}  // namespace vorl::motion

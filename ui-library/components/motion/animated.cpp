/*
 * Wraps a child in a layer element whose hooks do the animating. The animation hook loads the
 * keyed state, and `update_state` compares the new targets with the kept ones, starts tracks for
 * what changed and returns them for the layer. Prepaint then inserts a hitbox and paint registers
 * the mouse listeners, so paint needs what the two earlier hooks left in the shared block. Hover
 * and press listeners flip flags that the next update reads, which is why they ask for a redraw.
 * Drag listeners write the window's drag offset directly and need no new targets.
 */
#include "ui-library/components/motion/animated.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/diag/panic.h"
#include "framework/window/window.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/theme/design.h"

namespace vorl::motion {
namespace {

using fw::Vec2;

// Written by the mouse listeners and read by the next `update_state`. It is held by shared
// pointer, so listeners registered at one paint and the state used at the next see the same flags.
struct HoverPress {
  bool hovered = false;
  bool pressed = false;
};

// One drag gesture. The offset is worked out from the two start values on each move instead of
// being summed up step by step, so time spent beyond a limit leaves no error behind.
struct DragRecord {
  bool in_use = false;  // a listener is running on it
  bool dragging = false;
  fw::Point pointer_start;
  Vec2 offset_start;
  GestureRing ring;
};

// What an element keeps from one render to the next. `tracks` and `targets` share the channel
// index of `channels_of`; an idle track means that the channel stands on its target.
struct AnimatedState {
  bool first = true;
  std::array<fw::MotionTrack, fw::kLayerChannels> tracks{};
  std::array<Vec2, fw::kLayerChannels> targets{};
  bool curve_started = false;
  // Starts at 0, so a curve with a finite repeat count and key 0 does not start; any other key
  // does.
  std::uint64_t curve_key = 0;
  // Empty until the first update with layout animation, so the first placement does not slide in
  // from anywhere.
  std::optional<fw::Point> last_position;
  std::shared_ptr<HoverPress> hover_press;
  std::shared_ptr<DragRecord> drag;
};

// Last absolute bounds per layout id, app-wide.
struct LayoutIdRegistry {
  // An entry outlives the element that wrote it. That is what lets a successor start from the
  // place of one that is gone.
  std::unordered_map<std::string, fw::Bounds> bounds;
};

// The start of synchronized offset curves.
struct CurveEpoch {
  std::optional<fw::Instant> at;
};

// Fixes the channel order that the indices below rely on: 0 translation, 1 scale, 2 rotation, 3
// opacity, 4 effect. Single values sit in the first component with 0 in the second, so comparing
// two vectors compares the value.
std::array<Vec2, fw::kLayerChannels> channels_of(const MotionValues& v) {
  return {Vec2{v.x, v.y}, Vec2{v.scale, 0}, Vec2{v.rotate, 0}, Vec2{v.opacity, 0},
          Vec2{v.effect, 0}};
}

// Holds the drag record for one listener; a record already held is a broken invariant.
struct DragLease {
  DragRecord& record;
  explicit DragLease(DragRecord& r) : record(r) {
    if (record.in_use) fw::diag::panic("the drag record of an animated element is already in use");
    record.in_use = true;
  }
  // Frees the record on every way out of the listener, early returns included.
  ~DragLease() { record.in_use = false; }
};

// `next` is the slot to be written next, so the latest sample lies one before it. Adding the size
// before subtracting keeps the unsigned index from wrapping: with `next` 0 it gives the last slot.
// An empty slot counts as different.
bool same_as_latest(const GestureRing& ring, fw::Point position) {
  const auto& last = ring.samples[(ring.next + ring.samples.size() - 1) % ring.samples.size()];
  return last && last->position == position;
}

Vec2 mask_axis(Vec2 v, std::uint8_t axis) {
  if (axis == 0) return {0, v.y};
  if (axis == 1) return {v.x, 0};
  return v;
}

// The maximum is applied last and wins if the two limits cross. With a maximum x of 250, an x of
// 880 becomes 250.
Vec2 clamp_offset(Vec2 v, const DragConfig& drag) {
  if (drag.min) v = {std::max(v.x, drag.min->x), std::max(v.y, drag.min->y)};
  if (drag.max) v = {std::min(v.x, drag.max->x), std::min(v.y, drag.max->y)};
  return v;
}

// The element's settings, held apart from the `AnimatedElement` because the hooks run after that
// has been consumed. `into_element` fills it by position, so a field added or moved here must be
// added or moved there too.
struct Config {
  MotionValues animate;
  std::optional<MotionValues> initial;
  std::optional<Transition> transition;
  float delay = 0;
  Repeat repeat;
  ReducedMotionPolicy policy = ReducedMotionPolicy::Jump;
  fw::Point origin;
  std::optional<OffsetCurve> offset_curve;
  bool layout_animation = false;
  std::optional<std::string> layout_id;
  MotionVariant hover;
  float hover_delay = 0;
  MotionVariant press;
  std::optional<DragConfig> drag;
  std::optional<fw::LayerEffect> effect;
  std::array<std::shared_ptr<const fw::ChannelBinding>, fw::kLayerChannels> bindings{};
  bool rests_without_state = false;
};

// What the layer is given for `state`.
fw::LayerAnimation layer_animation(const AnimatedState& state, const Config& c) {
  fw::LayerAnimation out;
  out.tracks = state.tracks;
  out.targets = state.targets;
  out.origin = c.origin;
  out.effect = c.effect;
  out.bindings = c.bindings;
  // Set for the two features that make `update_state` read the bounds.
  out.placed = c.layout_animation || c.layout_id.has_value();
  return out;
}

// The state of an element resting on `kRestingLook`, as one that keeps no state has it.
AnimatedState resting_state() {
  AnimatedState s;
  // Not a first render: otherwise `update_state` would take the new targets as the starting look,
  // and the first step away from rest would jump instead of animate.
  s.first = false;
  s.targets = channels_of(kRestingLook);
  return s;
}

// Both tests are needed. While an element is still animating back, its targets are the resting
// look already but its tracks are running.
bool at_rest(const AnimatedState& s) {
  return s.targets == channels_of(kRestingLook) &&
         std::all_of(s.tracks.begin(), s.tracks.end(),
                     [](const fw::MotionTrack& t) { return t.easing == fw::TrackEasing::Idle; });
}

// The steps depend on their order. Channel targets are settled first, then an offset curve, a
// layout slide and a shared-layout start may each replace a track, using the targets just stored.
// Finished tracks are cleared last.
fw::LayerAnimation update_state(AnimatedState& state, const Config& c, const fw::Bounds& bounds,
                                fw::Window& window, fw::App& app) {
  fw::Instant now = fw::animation_now(app);
  bool allowed = motion_allowed(app);
  Transition chosen = c.transition
                          ? *c.transition
                          : timed_ms(std::max<std::uint64_t>(
                                theme::current_resolved_theme(app).timings.default_motion_ms, 1));
  // Governs the curve, the layout slide and the shared-layout start. `FadeOnly` counts as no
  // motion there; its fade is handled per channel in the loop below.
  bool animate_anyway = allowed || c.policy == ReducedMotionPolicy::Animate;

  // Shared layout: where an element of the same layout id was last.
  std::optional<std::pair<fw::Bounds, fw::Bounds>> shared;
  if (c.layout_id) {
    auto& registry = app.global_or_default<LayoutIdRegistry>().bounds;
    auto found = registry.find(*c.layout_id);
    // The old bounds are copied out before the next line overwrites them. That write happens on
    // each render, so the registry holds the latest place.
    if (found != registry.end() && found->second != bounds) shared.emplace(found->second, bounds);
    registry[*c.layout_id] = bounds;
  }

  // Remembered in a local because the flag is cleared here, while the shared-layout step at the
  // end still has to know.
  bool first = state.first;
  if (state.first) {
    state.first = false;
    state.tracks = {};
    // With `initial`, the stored targets differ from the goal and the loop below starts tracks
    // from them. Without it they are equal, and the element appears at its targets with no
    // animation.
    state.targets = channels_of(c.initial ? *c.initial : c.animate);
  }

  MotionValues goal = c.animate;
  float delay = c.delay;
  // Press is applied to the result of hover and so has the last word: if hover sets scale 1.05 and
  // press sets 0.9, the goal is 0.9. The hover delay counts only on the way in, and the longer of
  // the two delays is used, not their sum.
  if (state.hover_press && state.hover_press->hovered && c.hover) {
    goal = c.hover(goal);
    if (!std::isnan(c.hover_delay)) delay = std::max(delay, c.hover_delay);
  }
  if (state.hover_press && state.hover_press->pressed && c.press) goal = c.press(goal);
  auto targets = channels_of(goal);

  for (std::size_t ch = 0; ch < fw::kLayerChannels; ++ch) {
    // A bound channel runs no track of its own. Its target is still recorded, so when the binding
    // goes away the channel is on its target and no animation starts.
    if (c.bindings[ch]) {
      state.tracks[ch] = {};
      state.targets[ch] = targets[ch];
      continue;
    }
    // An unchanged target leaves a running track alone; without this, each render would start the
    // animation afresh.
    if (targets[ch] == state.targets[ch]) continue;
    // Sampled before the target is overwritten, since an idle track is read from its target.
    // Passing on value and velocity keeps a retargeted spring from jumping or stopping short.
    auto current = fw::sample_track_with_velocity(state.tracks[ch], state.targets[ch], now);
    Transition transition = chosen;
    if (!allowed) {
      switch (c.policy) {
        case ReducedMotionPolicy::Jump:
          transition = Instant{};
          break;
        case ReducedMotionPolicy::FadeOnly:
          // Only opacity, channel 3, fades here; the other channels, the effect strength among
          // them, jump to their targets.
          transition = ch == 3 ? Transition(Timed{&linear, std::chrono::milliseconds(150)})
                               : Transition(Instant{});
          break;
        case ReducedMotionPolicy::Animate:
          break;
      }
    }
    fw::MotionTrack track =
        start_transition(transition, current.value, targets[ch], current.velocity, now);
    track.delay = delay;
    track.iterations = c.repeat.iterations;
    track.alternate = c.repeat.alternate;
    state.tracks[ch] = track;
    state.targets[ch] = targets[ch];
  }

  if (c.offset_curve && animate_anyway) {
    const auto& curve = *c.offset_curve;
    // An endless curve starts by itself once; a finite one waits for its key to change. Later
    // renders with the same key leave the running curve as it is.
    bool start =
        (!state.curve_started && std::isinf(c.repeat.iterations)) || curve.key != state.curve_key;
    if (start) {
      std::size_t ch = 0;
      bool second = false;
      switch (curve.property) {
        // X and Y share channel 0 and differ in the component driven. A curve on either replaces
        // the whole translation track, and the other component stands still on its target.
        case MotionProperty::X:
          break;
        case MotionProperty::Y:
          second = true;
          break;
        case MotionProperty::Scale:
          ch = 1;
          break;
        case MotionProperty::Rotate:
          ch = 2;
          break;
        case MotionProperty::Opacity:
          ch = 3;
          break;
      }
      fw::MotionTrack track;
      track.easing = fw::TrackEasing::Function;
      track.function = curve.curve ? curve.curve : linear;
      track.duration = curve.duration;
      track.iterations = c.repeat.iterations;
      track.alternate = c.repeat.alternate;
      track.delay = delay;
      track.from = state.targets[ch];
      // Both ends are the target, then the driven component of the end is raised by one: a `y`
      // target of 30 runs from 30 to 31.
      track.to = state.targets[ch];
      (second ? track.to.y : track.to.x) += 1;
      // The first synchronized curve sets the epoch and later ones reuse it, so a curve may start
      // with its `start` in the past and join in the middle of a cycle.
      if (curve.synchronized) {
        auto& epoch = app.global_or_default<CurveEpoch>();
        if (!epoch.at) epoch.at = now;
        track.start = *epoch.at;
      } else {
        track.start = now;
      }
      state.tracks[ch] = track;
      state.curve_started = true;
      state.curve_key = curve.key;
    }
  }

  if (c.layout_animation) {
    // The place in the layout, without the offset of a scrolled or anchored ancestor: scrolling
    // moves the element with its content, never animates it.
    fw::Point position = bounds.origin - window.element_offset();
    if (state.last_position && *state.last_position != position && !c.bindings[0]) {
      auto current = fw::sample_track_with_velocity(state.tracks[0], state.targets[0], now);
      // Adds the way back to the old place, so that the element is first drawn where it was.
      // Moving from left 10 to 110 at rest gives 0 + (10 - 110) = -100, which then runs to the
      // target 0.
      Vec2 from{current.value.x + (state.last_position->x - position.x),
                current.value.y + (state.last_position->y - position.y)};
      state.tracks[0] = start_transition(animate_anyway ? chosen : Transition(Instant{}), from,
                                         state.targets[0], current.velocity, now);
    }
    state.last_position = position;
  }

  if (first && shared && !c.bindings[0]) {
    const auto& [old_b, new_b] = *shared;
    // Measures from centre to centre, because the sizes may differ. A 20 px box at (0, 0) followed
    // by a 40 px box at (100, 100) gives 10 - 120 = -110 on both axes.
    Vec2 delta{old_b.origin.x + old_b.size.width / 2 - (new_b.origin.x + new_b.size.width / 2),
               old_b.origin.y + old_b.size.height / 2 - (new_b.origin.y + new_b.size.height / 2)};
    Transition t = animate_anyway ? chosen : Transition(Instant{});
    state.tracks[0] = start_transition(
        t, {delta.x + state.targets[0].x, delta.y + state.targets[0].y}, state.targets[0], {}, now);
    // Guards the division against an empty width. For 20 px followed by 40 px the ratio is 0.5, so
    // the new element starts at half its target scale.
    if (new_b.size.width > 0 && !c.bindings[1]) {
      float ratio = old_b.size.width / new_b.size.width;
      state.tracks[1] =
          start_transition(t, {ratio * state.targets[1].x, 0}, state.targets[1], {}, now);
    }
  }

  // An idle track is what `at_rest` looks for, so a keyed state can be dropped only after this.
  // Paused tracks are kept even if their time has run out.
  for (auto& track : state.tracks) {
    if (track.easing != fw::TrackEasing::Idle && !track.paused && fw::track_finished(track, now)) {
      track = {};
    }
  }

  return layer_animation(state, c);
}

// Runs at each paint. The listeners hold the shared records, not copies, so a press or drag begun
// under one set of listeners goes on under the next.
void register_listeners(const std::shared_ptr<AnimatedState>& state, const Config& c,
                        fw::HitboxId hitbox, fw::Window& window) {
  auto view = window.current_view();
  fw::GlobalElementId gid = window.current_global_id();
  if (c.hover) {
    std::shared_ptr<HoverPress> hp = state->hover_press;
    window.on_mouse_event(
        [hp, hitbox, view](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w,
                           fw::App&) {
          if (!std::holds_alternative<fw::MouseMoveEvent>(input)) return;
          bool hovered = w.is_hovered(hitbox);
          // Only crossing the edge of the hitbox asks for a redraw; moves inside or outside cost
          // none.
          if (hovered == hp->hovered) return;
          hp->hovered = hovered;
          w.redraw_view(view);
        },
        std::nullopt, fw::DispatchPhase::Bubble);
  }
  if (c.press) {
    std::shared_ptr<HoverPress> hp = state->hover_press;
    window.on_mouse_event(
        [hp, hitbox, view](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w,
                           fw::App&) {
          const auto* down = std::get_if<fw::MouseDownEvent>(&input);
          if (!down || down->button != fw::MouseButton::Left || !w.is_hovered(hitbox)) return;
          if (hp->pressed) return;
          hp->pressed = true;
          w.redraw_view(view);
        },
        std::nullopt, fw::DispatchPhase::Bubble);
    // In the capture phase and without a hitbox test, so that a release away from the element ends
    // the press too.
    window.on_mouse_event(
        [hp, view](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w, fw::App&) {
          if (!std::holds_alternative<fw::MouseUpEvent>(input) || !hp->pressed) return;
          hp->pressed = false;
          w.redraw_view(view);
        },
        std::nullopt, fw::DispatchPhase::Capture);
  }
  if (c.drag) {
    std::shared_ptr<DragRecord> record = state->drag;
    DragConfig drag = *c.drag;
    window.on_mouse_event(
        [record, hitbox, gid](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w,
                              fw::App& app) {
          const auto* down = std::get_if<fw::MouseDownEvent>(&input);
          if (!down || down->button != fw::MouseButton::Left || !w.is_hovered(hitbox)) return;
          DragLease lease(*record);
          record->dragging = true;
          record->pointer_start = down->position;
          // The offset of this moment becomes the base of the gesture and is set again as a plain
          // offset, since the last release may still be animating it.
          record->offset_start = w.drag_offset(gid, app);
          w.set_drag_offset(gid, record->offset_start);
          // Samples of an earlier gesture would distort the release velocity of this one.
          clear_ring(record->ring);
          record_sample(record->ring, fw::animation_now(app), down->position);
          w.stop_propagation();
        },
        std::nullopt, fw::DispatchPhase::Bubble);
    window.on_mouse_event(
        [record, drag, gid](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w,
                            fw::App& app) {
          const auto* move = std::get_if<fw::MouseMoveEvent>(&input);
          if (!move || !record->dragging) return;
          DragLease lease(*record);
          // Measured from the press, not from the last move. From offset 100 with a maximum of
          // 250, a pointer 780 px to the right gives 880, clamped to 250; back at 100 px to the
          // right it gives 200.
          Vec2 delta = mask_axis({move->position.x - record->pointer_start.x,
                                  move->position.y - record->pointer_start.y},
                                 drag.axis);
          Vec2 offset = clamp_offset(
              {record->offset_start.x + delta.x, record->offset_start.y + delta.y}, drag);
          w.set_drag_offset(gid, offset);
          record_sample(record->ring, fw::animation_now(app), move->position);
        },
        std::nullopt, fw::DispatchPhase::Capture);
    window.on_mouse_event(
        [record, drag, gid](const fw::PlatformInput& input, fw::DispatchPhase, fw::Window& w,
                            fw::App& app) {
          const auto* up = std::get_if<fw::MouseUpEvent>(&input);
          if (!up || !record->dragging) return;
          DragLease lease(*record);
          record->dragging = false;
          fw::Instant now = fw::animation_now(app);
          // A release where the pointer already rested adds no sample: stamped now, it would
          // hide that the pointer held still before letting go.
          if (!same_as_latest(record->ring, up->position)) {
            record_sample(record->ring, now, up->position);
          }
          // Masked like the offset, so a flick across the axis gives no momentum there.
          Vec2 velocity = mask_axis(gesture_release_velocity(record->ring, now), drag.axis);
          Vec2 current = w.drag_offset(gid, app);
          // Only the end point of the inertia is used: it says where the element would come to
          // rest after momentum and snapping. The spring below does the actual moving.
          Vec2 rest =
              start_transition(Inertia{4.0f, drag.snap}, current, current, velocity, now).to;
          // Clamped after snapping, so a limit beats the grid: with a grid of 100 and a maximum of
          // 250, a rest of 300 becomes 250.
          rest = clamp_offset(rest, drag);
          Transition t = motion_allowed(app) ? Transition(Spring{0.5f, 0}) : Transition(Instant{});
          w.animate_drag_offset(gid, start_transition(t, current, rest, velocity, now), rest);
        },
        std::nullopt, fw::DispatchPhase::Capture);
  }
}

}  // namespace

AnimatedElement animated(fw::ElementId id, fw::AnyElement child) {
  AnimatedElement e;
  e.id = std::move(id);
  e.child = std::move(child);
  return e;
}

fw::AnyElement AnimatedElement::into_element() && {
  if (!id) fw::diag::panic("animated elements have an id");
  // One block for what the hooks share, which each hook then holds by one pointer small enough
  // to sit in the hook itself: every hover tint builds one of these on every frame.
  struct Shared {
    Config config;
    std::shared_ptr<AnimatedState> state;
    std::optional<fw::HitboxId> hitbox;
  };
  auto shared = std::make_shared<Shared>(Shared{
      // Moved, not copied: a hover tint's colour pairs were copied into a list of their own.
      Config{animate, initial, transition, delay, repeat, policy, origin, std::move(offset_curve),
             layout_animation, std::move(layout_id), std::move(hover), hover_delay,
             std::move(press), std::move(drag), std::move(effect), std::move(bindings),
             rests_without_state},
      nullptr, std::nullopt});
  const Config& config = shared->config;
  // Reads the config and not the members, whose `hover`, `press` and `drag` have just been moved
  // from.
  bool listens = config.hover || config.press || config.drag;
  fw::LayerHooks hooks;
  hooks.animation = [shared](const fw::Bounds& bounds, fw::Window& window, fw::App& app) {
    const Config& config = shared->config;
    using Kept = std::shared_ptr<AnimatedState>;
    static const fw::ElementId kKey("animated");
    const bool resting = config.rests_without_state && config.animate == kRestingLook;
    // The cheap path: an element at rest with no entry answers from constants and creates none.
    if (resting && !window.has_element_state<Kept>(kKey)) {
      return layer_animation(resting_state(), config);
    }
    return window.with_element_state<Kept>(
        kKey, [&](std::optional<Kept> existing, fw::Window& w) {
          const Config& c = shared->config;
          // Kept empty at rest: the entry stays while the element is drawn, the state does not.
          if (c.rests_without_state && (!existing || !*existing)) {
            // Returns an empty pointer for the entry, so no state is allocated until the target
            // leaves the resting look.
            if (resting) return std::pair(layer_animation(resting_state(), c), Kept());
            existing.emplace(std::make_shared<AnimatedState>(resting_state()));
          }
          if (!existing) existing.emplace(std::make_shared<AnimatedState>());
          auto& s = **existing;
          // Made only for elements that use them, and before `update_state` reads the flags. The
          // listeners dereference these records without a check, so they must exist by paint.
          if ((c.hover || c.press) && !s.hover_press) {
            s.hover_press = std::make_shared<HoverPress>();
          }
          if (c.drag && !s.drag) s.drag = std::make_shared<DragRecord>();
          // Hands the state to the paint hook. This second owner also keeps `s` alive when the
          // kept pointer is reset below.
          shared->state = *existing;
          auto out = update_state(s, c, bounds, w, app);
          if (c.rests_without_state && at_rest(s)) existing->reset();
          return std::pair(std::move(out), std::move(*existing));
        });
  };
  // Without listeners there is no hitbox and no paint hook, so a plain animated element adds
  // nothing to hit testing.
  if (listens) {
    hooks.prepaint = [shared](const fw::Bounds& bounds, fw::Window& window, fw::App&) {
      shared->hitbox = window.insert_hitbox(bounds, fw::HitboxBehavior::Normal);
    };
    hooks.paint = [shared](const fw::Bounds&, fw::Window& window, fw::App&) {
      if (shared->state && shared->hitbox) {
        register_listeners(shared->state, shared->config, *shared->hitbox, window);
      }
    };
  }
  return fw::AnyElement(fw::LayerElement(std::move(*id), std::move(child), std::move(hooks)));
}

}  // namespace vorl::motion

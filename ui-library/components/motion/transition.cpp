/*
 * Turns a transition description into a motion track and estimates how long one takes.
 * start_transition fills in a common track from base_track, then picks an easing, its parameters
 * and a duration by the kind of transition. Timed and spring transitions end at the `to` they are
 * given, while inertia works out its own end from the velocity. Springs run on progress from 0 to
 * 1, so a 2D velocity is first reduced to progress per second by projected_velocity.
 */
#include "ui-library/components/motion/transition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorl::motion {
namespace {

// ln(1000): the decay has 0.1 % left.
constexpr float kDecayLife = 6.9077554f;

float seconds_of(fw::Duration d) { return std::chrono::duration<float>(d).count(); }

fw::MotionTrack base_track(fw::Vec2 from, fw::Vec2 to, fw::Instant now) {
  fw::MotionTrack t;
  t.iterations = 1;
  t.start = now;
  t.from = from;
  t.to = to;
  return t;
}

// The duration is computed from the same velocity as the curve, so a spring that starts with speed
// gets a settling time that fits it.
void make_spring(fw::MotionTrack& track, SpringParams spring, float velocity) {
  track.easing = fw::TrackEasing::Parametric;
  track.callback = spring_progress;
  track.params = {spring.omega, spring.zeta, velocity, 0};
  track.duration = spring_settle_time(spring.omega, spring.zeta, velocity);
}

float snap_axis(const Snap& snap, float value) {
  if (const auto* grid = std::get_if<SnapGrid>(&snap)) {
    // A step of 0 or less would divide by zero or make no grid, so the value passes unchanged.
    // With a step of 10, 26 gives 2.6, rounds to 3 and lands on 30.
    if (grid->step <= 0) return value;
    return std::round(value / grid->step) * grid->step;
  }
  if (const auto* points = std::get_if<SnapPoints>(&snap)) {
    if (points->points.empty()) return value;
    float best = points->points.front();
    for (float p : points->points) {
      // The strict comparison keeps the earlier point in a tie: for points 0 and 10, a value of 5
      // goes to 0.
      if (std::abs(p - value) < std::abs(best - value)) best = p;
    }
    return best;
  }
  return value;
}

}  // namespace

Transition timed_ms(std::uint64_t ms, Easing easing) {
  return Timed{easing, std::chrono::milliseconds(ms)};
}

float projected_velocity(fw::Vec2 from, fw::Vec2 to, fw::Vec2 velocity) {
  float dx = to.x - from.x, dy = to.y - from.y;
  float len2 = dx * dx + dy * dy;
  // With the ends practically together there is no direction to project on, and the division below
  // would blow up.
  if (len2 < 1e-6f) return 0;
  // Divided by the squared length to give progress, not units: from (0, 0) to (100, 0) at (50, 0)
  // per second is 5000 / 10000 = 0.5 per second. Motion across the path adds nothing.
  return (dx * velocity.x + dy * velocity.y) / len2;
}

fw::MotionTrack start_transition(const Transition& transition, fw::Vec2 from, fw::Vec2 to,
                                 fw::Vec2 velocity, fw::Instant now) {
  fw::MotionTrack track = base_track(from, to, now);
  if (std::holds_alternative<Instant>(transition)) {
    track.easing = fw::TrackEasing::Function;
    track.function = linear;
    track.duration = 0;
  } else if (const auto* timed = std::get_if<Timed>(&transition)) {
    track.duration = seconds_of(timed->duration);
    if (const auto* f = std::get_if<fw::EasingFunction>(&timed->easing)) {
      track.easing = fw::TrackEasing::Function;
      // A null function pointer falls back to linear, so the track never holds one to call.
      track.function = *f ? *f : linear;
    } else if (const auto* b = std::get_if<CubicBezier>(&timed->easing)) {
      track.easing = fw::TrackEasing::Parametric;
      track.callback = bezier_progress;
      track.params = {b->x1, b->y1, b->x2, b->y2};
    } else {
      const auto& s = std::get<Steps>(timed->easing);
      track.easing = fw::TrackEasing::Parametric;
      track.callback = steps_progress;
      track.params = {static_cast<float>(s.count), static_cast<float>(s.jump), 0, 0};
    }
  } else if (const auto* spring = std::get_if<Spring>(&transition)) {
    make_spring(track, spring_params(spring->response, spring->bounce),
                projected_velocity(from, to, velocity));
  } else {
    const auto& inertia = std::get<Inertia>(transition);
    float rate = std::max(inertia.rate, 0.001f);
    // Where a speed decaying at `rate` comes to rest: 200 units per second at rate 4 travels 50
    // units. The floor on the rate keeps this finite when the rate is 0.
    fw::Vec2 rest{from.x + velocity.x / rate, from.y + velocity.y / rate};
    if (std::holds_alternative<SnapNone>(inertia.snap)) {
      track.easing = fw::TrackEasing::Parametric;
      track.callback = decay_progress;
      track.params = {rate, 0, 0, 0};
      track.duration = kDecayLife / rate;
      track.to = rest;
    } else {
      fw::Vec2 snapped;
      const auto* points = std::get_if<SnapPoints>(&inertia.snap);
      if (points && points->points.size() == 1) {
        snapped = {points->points.front(), points->points.front()};
      } else {
        snapped = {snap_axis(inertia.snap, rest.x), snap_axis(inertia.snap, rest.y)};
      }
      // A faster decay gives a quicker spring, within 0.2 to 0.8 s: rate 10 gives 0.4 s, rate 2 is
      // held at 0.8. The damping ratio of 1 brings it to the snap point without oscillating.
      float response = std::clamp(4 / rate, 0.2f, 0.8f);
      SpringParams spring{2 * std::numbers::pi_v<float> / std::max(response, 0.001f), 1};
      track.to = snapped;
      // The velocity is projected on the path to the snapped end, not to the caller's `to`, which
      // inertia does not use.
      make_spring(track, spring, projected_velocity(from, snapped, velocity));
    }
  }
  return track;
}

float transition_settle_time(const Transition& transition) {
  if (const auto* timed = std::get_if<Timed>(&transition)) return seconds_of(timed->duration);
  if (const auto* spring = std::get_if<Spring>(&transition)) {
    auto p = spring_params(spring->response, spring->bounce);
    // Taken from rest, as no velocity is known here; start_transition computes its own duration
    // from the real one.
    return spring_settle_time(p.omega, p.zeta, 0);
  }
  if (const auto* inertia = std::get_if<Inertia>(&transition)) {
    return kDecayLife / std::max(inertia->rate, 0.001f);
  }
  return 0;
}

}  // namespace vorl::motion

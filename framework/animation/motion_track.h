#pragma once
// One running animation of one property: a motion track, sampled at paint by the window's layer
// animation and at render by the animated element. Pure arithmetic over seconds (32-bit floats);
// the easing is a plain function or a parametric callback with four parameters, so easings defined
// above the framework plug in without the framework knowing them.

#include <array>
#include <cstdint>
#include <limits>

#include "framework/time/instant.h"

namespace fw {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

enum class TrackEasing : std::uint32_t { Function = 0, Parametric = 1, Idle = 2 };

using EasingFunction = float (*)(float progress);
// Eased progress from the track's parameters, the seconds elapsed within the cycle and the
// cycle's duration.
using EasingCallback = float (*)(const std::array<float, 4>& params, float elapsed, float duration);

struct MotionTrack {
  TrackEasing easing = TrackEasing::Idle;
  float duration = 0;
  EasingFunction function = nullptr;  // Function
  std::array<float, 4> params{};      // Parametric
  EasingCallback callback = nullptr;  // Parametric
  float iterations = 1;               // infinity repeats for ever
  bool alternate = false;             // odd cycles run backwards
  bool paused = false;                // sampled at its start; set by the framework only
  Instant start{};
  Vec2 from, to;
  float delay = 0;  // seconds after `start`
};

struct TrackSample {
  Vec2 value;
  Vec2 velocity;  // units per second
};

// Seconds from `from` to `to` as a 32-bit float (negative when `to` is earlier).
float seconds_between(Instant from, Instant to);

// The value at `t` seconds after the track's start (negative before it).
Vec2 sample_track(const MotionTrack& track, float t);

// The eased progress once every iteration is done.
float track_final_progress(const MotionTrack& track);

// The value and velocity at `now`; an idle or paused track rests on `target` with velocity 0.
TrackSample sample_track_with_velocity(const MotionTrack& track, Vec2 target, Instant now);

// The value paint shows at `now`: a paused track holds the value at its start instant, an idle
// one rests on `target`.
Vec2 sample_track_at_paint(const MotionTrack& track, Vec2 target, Instant now);

// The track still moves at `now` (not idle or paused, and infinite or not yet finished).
bool track_running(const MotionTrack& track, Instant now);

// The track has reached its end at `now` (finite iterations, all of them done).
bool track_finished(const MotionTrack& track, Instant now);

}  // namespace fw

/*
 * Evaluates a motion track at a given time: seconds since its start, less the delay, become an
 * eased progress, which blends `from` into `to`. Sampling and the finished test share one
 * timeline, so a track ends exactly where its last, possibly partial, iteration leaves it. Idle
 * tracks yield the caller's target instead.
 */
#include "framework/animation/motion_track.h"

#include <algorithm>
#include <cmath>

namespace fw {
namespace {

float ease_at(const MotionTrack& track, float elapsed) {
  if (track.easing == TrackEasing::Function) {
    float p = track.duration > 0 ? elapsed / track.duration : 1;
    if (elapsed >= track.duration) p = 1;
    if (elapsed <= 0 && track.duration > 0) p = 0;
    return track.function ? track.function(p) : p;
  }
  if (track.easing == TrackEasing::Parametric && track.callback) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    return track.callback(track.params, std::clamp(elapsed, 0.0f, std::max(track.duration, 0.0f)),
                          track.duration);
  }
  return 1;
}

float ease_start(const MotionTrack& track) {
  if (track.easing == TrackEasing::Function) return track.function ? track.function(0) : 0;
  if (track.easing == TrackEasing::Parametric && track.callback) {
    return track.callback(track.params, 0, track.duration);
  }
  return 0;
}

float ease_end(const MotionTrack& track) {
  if (track.easing == TrackEasing::Function) return track.function ? track.function(1) : 1;
  if (track.easing == TrackEasing::Parametric && track.callback) {
    return track.callback(track.params, track.duration, track.duration);
  }
  return 1;
}

Vec2 mix(const MotionTrack& track, float p) {
  return {track.from.x + p * (track.to.x - track.from.x),
          track.from.y + p * (track.to.y - track.from.y)};
}

}  // namespace

float seconds_between(Instant from, Instant to) {
  return std::chrono::duration<float>(to - from).count();
}

// Progress where the track comes to rest. With 2.5 iterations n is 3 and last is 0.5, so the
// easing is read halfway through the third cycle.
float track_final_progress(const MotionTrack& track) {
  float n = std::max(std::ceil(track.iterations), 1.0f);
  float last = track.iterations - (n - 1);
  float p;
  if (last >= 1) {
    p = ease_end(track);
  } else {
    float at = last * track.duration;
    if (track.easing == TrackEasing::Function) {
      float q = at >= track.duration ? 1 : at <= 0 ? 0 : at / track.duration;
      p = track.function ? track.function(q) : q;
    } else {
      p = ease_at(track, at);
    }
  }
  // An even count ends on a reversed cycle: 2 alternating iterations with a linear easing finish
  // at progress 0, back at `from`.
  if (track.alternate && std::fmod(n, 2.0f) == 0) p = 1 - p;
  return p;
}

Vec2 sample_track(const MotionTrack& track, float t) {
  float d = t - track.delay;
  float progress;
  if (track.duration <= 0) {
    // No cycle length to divide by: the value jumps from `from` to its final place once the delay
    // has passed.
    progress = d >= 0 ? track_final_progress(track) : 0;
  } else if (d <= 0) {
    progress = ease_start(track);
  } else {
    float cycles = d / track.duration;
    if (cycles >= track.iterations) {
      progress = track_final_progress(track);
    } else {
      float k = std::floor(cycles);
      // Time within the current cycle: d = 1.25 with duration 0.5 gives k = 2 and local = 0.25.
      // Cycles count from 0, so odd ones run backwards when alternating.
      float local = d - track.duration * k;
      progress = ease_at(track, local);
      if (track.alternate && std::fmod(k, 2.0f) == 1) progress = 1 - progress;
    }
  }
  return mix(track, progress);
}

bool track_finished(const MotionTrack& track, Instant now) {
  // Endless tracks never finish; returning early also avoids infinity times a zero duration, which
  // is NaN.
  if (!std::isfinite(track.iterations)) return false;
  float t = seconds_between(track.start, now);
  return t >= track.iterations * std::max(track.duration, 0.0f) + track.delay;
}

bool track_running(const MotionTrack& track, Instant now) {
  if (track.easing == TrackEasing::Idle || track.paused) return false;
  return !track_finished(track, now);
}

TrackSample sample_track_with_velocity(const MotionTrack& track, Vec2 target, Instant now) {
  if (track.easing == TrackEasing::Idle || track.paused) return {target, {}};
  float t = seconds_between(track.start, now);
  Vec2 value = sample_track(track, t);
  if (track_finished(track, now)) return {value, {}};
  // Velocity in units per second, from the change over the last millisecond.
  Vec2 before = sample_track(track, t - 0.001f);
  return {value, {(value.x - before.x) / 0.001f, (value.y - before.y) / 0.001f}};
}

Vec2 sample_track_at_paint(const MotionTrack& track, Vec2 target, Instant now) {
  // Time 0 still honours the delay: a delay of -0.25 s on a 1 s track holds it a quarter of the
  // way in.
  if (track.easing != TrackEasing::Idle && track.paused) return sample_track(track, 0);
  return sample_track_with_velocity(track, target, now).value;
}

}  // namespace fw

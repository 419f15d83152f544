#pragma once
// Transitions: how a property moves to a new target, and how one becomes a motion track.

#include <cstdint>
#include <variant>
#include <vector>

#include "framework/animation/motion_track.h"
#include "framework/time/instant.h"
#include "ui-library/components/motion/easing.h"

namespace vorl::motion {

struct CubicBezier {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  friend bool operator==(const CubicBezier&, const CubicBezier&) = default;
};
struct Steps {
  std::uint32_t count = 1;
  StepJump jump = StepJump::JumpEnd;
  friend bool operator==(const Steps&, const Steps&) = default;
};
using Easing = std::variant<fw::EasingFunction, CubicBezier, Steps>;

struct Instant {
  friend bool operator==(const Instant&, const Instant&) = default;
};
struct Timed {
  Easing easing = &linear;
  fw::Duration duration{};
  friend bool operator==(const Timed&, const Timed&) = default;
};
struct Spring {
  float response = 0.5f;  // seconds per period
  float bounce = 0;       // 0 no overshoot, towards 1 bouncier, below 0 over-damped
  friend bool operator==(const Spring&, const Spring&) = default;
};

struct SnapNone {
  friend bool operator==(const SnapNone&, const SnapNone&) = default;
};
struct SnapGrid {
  float step = 0;
  friend bool operator==(const SnapGrid&, const SnapGrid&) = default;
};
struct SnapPoints {
  std::vector<float> points;  // applied to each axis separately
  friend bool operator==(const SnapPoints&, const SnapPoints&) = default;
};
using Snap = std::variant<SnapNone, SnapGrid, SnapPoints>;

struct Inertia {
  float rate = 4;  // deceleration per second
  Snap snap;
  friend bool operator==(const Inertia&, const Inertia&) = default;
};

using Transition = std::variant<Instant, Timed, Spring, Inertia>;

// `Timed` with `ease_out_default` over `ms` milliseconds.
Transition timed_ms(std::uint64_t ms, Easing easing = &ease_out_default);

// How much of a 2-D velocity carries into a progress from `from` to `to` (0 for a tiny move).
float projected_velocity(fw::Vec2 from, fw::Vec2 to, fw::Vec2 velocity);

// The track that moves from `from` to `to` with `transition`, continuing `velocity` (units per
// second per axis), started at `now`.
fw::MotionTrack start_transition(const Transition& transition, fw::Vec2 from, fw::Vec2 to,
                                 fw::Vec2 velocity, fw::Instant now);

// How long the transition takes to come to rest, in seconds.
float transition_settle_time(const Transition& transition);

}  // namespace vorl::motion

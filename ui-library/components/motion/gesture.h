#pragma once
// Pointer gestures of the animated element: the 8-sample ring a drag records and the velocity
// it gives at release.

#include <array>
#include <optional>

#include "framework/animation/motion_track.h"
#include "framework/geometry/geometry.h"
#include "framework/time/instant.h"

namespace vorl::motion {

struct GestureSample {
  fw::Instant at{};
  fw::Point position;
};

struct GestureRing {
  std::array<std::optional<GestureSample>, 8> samples{};
  std::size_t next = 0;
};

void clear_ring(GestureRing& ring);
void record_sample(GestureRing& ring, fw::Instant at, fw::Point position);

// Pixels per second from the samples at most 0.1 s older than the latest; (0, 0) when the
// latest is more than 50 ms before `now`, or there is too little to go on.
fw::Vec2 gesture_release_velocity(const GestureRing& ring, fw::Instant now);

}  // namespace vorl::motion

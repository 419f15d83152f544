#include "ui-library/components/motion/gesture.h"

#include <gtest/gtest.h>

namespace vorl::motion {
namespace {

using namespace std::chrono_literals;

TEST(Gesture, ReleaseVelocity) {
  fw::Instant t0{};
  GestureRing ring;
  EXPECT_EQ(gesture_release_velocity(ring, t0), (fw::Vec2{0, 0}));
  // Ten samples 20 ms apart moving 10 px each: only the last 8 stay, and of those the ones
  // within 100 ms of the latest count.
  for (int i = 0; i < 10; ++i) record_sample(ring, t0 + i * 20ms, {i * 10.0f, i * -5.0f});
  fw::Instant latest = t0 + 180ms;
  auto v = gesture_release_velocity(ring, latest);
  EXPECT_NEAR(v.x, 500, 0.5);
  EXPECT_NEAR(v.y, -250, 0.5);
  EXPECT_NEAR(gesture_release_velocity(ring, latest + 50ms).x, 500, 0.5);
  EXPECT_EQ(gesture_release_velocity(ring, latest + 51ms), (fw::Vec2{0, 0}));
  // One sample, or samples at one instant, give nothing.
  clear_ring(ring);
  record_sample(ring, t0, {5, 5});
  record_sample(ring, t0, {50, 5});
  EXPECT_EQ(gesture_release_velocity(ring, t0), (fw::Vec2{0, 0}));
}

}  // namespace
}  // namespace vorl::motion

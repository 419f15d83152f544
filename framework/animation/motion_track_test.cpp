/*
 * Checks how a motion track turns time into a value, a velocity and a running state. One small
 * factory builds tracks with linear easing, so expected values follow by hand from elapsed time.
 * The first test samples by plain seconds, the others by instants counted from a shared start,
 * with a separate resting target passed in.
 */
#include "framework/animation/motion_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fw {
namespace {

float linear(float p) { return p; }

// Runs from (0, 0) to (100, 10), so with linear easing x is 100 times the progress. `start` keeps
// its default, which suffices for sampling by seconds; tests that sample by instant set it
// themselves.
MotionTrack linear_track(float duration, float iterations = 1, bool alternate = false,
                         float delay = 0) {
  MotionTrack t;
  t.easing = TrackEasing::Function;
  t.function = linear;
  t.duration = duration;
  t.iterations = iterations;
  t.alternate = alternate;
  t.delay = delay;
  t.from = {0, 0};
  t.to = {100, 10};
  return t;
}

TEST(MotionTrack, SampleTable) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    MotionTrack track;
    float t;
    float x;
  };
  // With alternation, 1.25 s lies a quarter into cycle 1, which is odd and runs backwards: 1 -
  // 0.25 = 0.75, so x is 75.
  Case cases[] = {
      {"delay holds the start", linear_track(1, 1, false, 0.5f), 0.4f, 0},
      {"after the delay", linear_track(1, 1, false, 0.5f), 1.0f, 50},
      {"half way", linear_track(1), 0.5f, 50},
      {"done", linear_track(1), 3, 100},
      {"2.5 iterations, third cycle", linear_track(1, 2.5f), 2.25f, 25},
      {"2.5 iterations end at half", linear_track(1, 2.5f), 9, 50},
      {"alternate runs odd cycles back", linear_track(1, 3, true), 1.25f, 75},
      {"alternate even count ends at 0", linear_track(1, 2, true), 5, 0},
      {"infinite keeps cycling", linear_track(1, inf), 7.25f, 25},
      {"zero duration jumps", linear_track(0), 0, 100},
      {"zero duration before start", linear_track(0), -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(sample_track(c.track, c.t).x, c.x, 1e-3) << c.name;
  }
}

TEST(MotionTrack, VelocityAndFinishing) {
  auto track = linear_track(1, std::numeric_limits<float>::infinity());
  Instant start{};
  track.start = start;
  // 20.5 s is the middle of a cycle, well away from the jump from 100 back to 0 that would spoil a
  // difference of two samples. The expected speed is 100 units over 1 s.
  auto s = sample_track_with_velocity(track, {}, start + std::chrono::milliseconds(20500));
  EXPECT_NEAR(s.velocity.x, 100, 2);  // never finishes, keeps a finite-difference velocity
  EXPECT_TRUE(track_running(track, start + std::chrono::seconds(100)));

  auto once = linear_track(1);
  once.start = start;
  auto done = sample_track_with_velocity(once, {}, start + std::chrono::seconds(2));
  EXPECT_EQ(done.velocity, (Vec2{0, 0}));
  EXPECT_FALSE(track_running(once, start + std::chrono::seconds(2)));

  MotionTrack idle;
  auto rest = sample_track_with_velocity(idle, {3, 4}, start);
  EXPECT_EQ(rest.value, (Vec2{3, 4}));
  EXPECT_EQ(rest.velocity, (Vec2{0, 0}));

  // A paused track rests on the stored target too, whatever time it is.
  auto paused = linear_track(1);
  paused.start = start;
  paused.paused = true;
  // A running track would be at (50, 5) here, so (7, 8) can only come from the target.
  auto held = sample_track_with_velocity(paused, {7, 8}, start + std::chrono::milliseconds(500));
  EXPECT_EQ(held.value, (Vec2{7, 8}));
  EXPECT_EQ(held.velocity, (Vec2{0, 0}));
  EXPECT_FALSE(track_running(paused, start + std::chrono::milliseconds(500)));
}

// Paint shows a paused track at its start instant, not at its stored target nor where the time
// has got to; anything else is painted as the element samples it.
TEST(MotionTrack, PaintSampling) {
  const Instant start{};
  const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
  auto track = [&](bool paused, float delay = 0, float duration = 1) {
    auto t = linear_track(duration, 1, false, delay);
    t.start = start;
    // Start, end and target all differ, so a value taken from the wrong one shows up. Half way is
    // 20 + 0.5 * 80 = 60 and 2 + 0.5 * 8 = 6.
    t.from = {20, 2};
    t.paused = paused;
    return t;
  };
  MotionTrack idle;
  struct Case {
    const char* name;
    MotionTrack track;
    int ms;
    Vec2 painted;
  };
  const Case cases[] = {
      {"paused half way shows the start", track(true), 500, {20, 2}},
      {"paused before its start", track(true), -200, {20, 2}},
      {"paused long after its end", track(true), 5000, {20, 2}},
      {"paused with a delay holds the start", track(true, 0.5f), 800, {20, 2}},
      {"paused with no duration is done at its start", track(true, 0, 0), 500, {100, 10}},
      {"running half way", track(false), 500, {60, 6}},
      {"idle rests on the target", idle, 500, {7, 8}},
  };
  for (const auto& c : cases) {
    const Vec2 v = sample_track_at_paint(c.track, {7, 8}, at(c.ms));
    EXPECT_NEAR(v.x, c.painted.x, 1e-3) << c.name;
    EXPECT_NEAR(v.y, c.painted.y, 1e-3) << c.name;
  }
}

}  // namespace
}  // namespace fw

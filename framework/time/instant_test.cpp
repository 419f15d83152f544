/*
 * Checks the duration split in both directions and the clamping at the upper end of the range.
 */
#include "framework/time/instant.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

using namespace std::chrono_literals;

TEST(Instant, SecondsAndNanoseconds) {
  struct Case {
    Duration d;
    std::uint64_t secs;
    std::uint32_t nanos;
  } cases[] = {
      {0ns, 0, 0}, {1500ms, 1, 500'000'000}, {30s, 30, 0}, {999ns, 0, 999}, {-5s, 0, 0},
  };
  for (const auto& c : cases) {
    auto split = to_secs_nanos(c.d);
    EXPECT_EQ(split.secs, c.secs);
    EXPECT_EQ(split.nanos, c.nanos);
    // A negative duration splits to zero, so -5s cannot come back and only the others are checked
    // for the round trip.
    if (c.d >= 0ns) {
      EXPECT_EQ(from_secs_nanos(split), c.d);
    }
  }
  EXPECT_EQ(from_secs_nanos({~std::uint64_t{0}, 0}), Duration::max());
}

TEST(Instant, AddingSaturatesAtTheEndOfTheClock) {
  Instant near_end = Instant::max() - 1s;
  EXPECT_EQ(saturating_add(near_end, 2s), Instant::max());
  EXPECT_EQ(saturating_add(Instant{} + 1s, 2s), Instant{} + 3s);
  // The sum lands exactly on the maximum, so this passes through the plain addition and not the
  // clamp.
  EXPECT_EQ(saturating_add(Instant{}, Duration::max()), Instant::max());
}

}  // namespace
}  // namespace fw

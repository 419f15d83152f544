#pragma once
// Time as the framework measures it. Every deadline of the framework and of the code above it is an
// `Instant` on the executor clock, a monotonic clock that the platform supplies and that tests move
// by hand. Wall-clock time is a separate source (`WallTime`) that tests control as well.

#include <chrono>
#include <cstdint>

namespace fw {

// A span of time, with nanosecond resolution.
using Duration = std::chrono::nanoseconds;

// The executor clock: monotonic, its origin is the platform's own. Only used to name the time-point
// type; "now" always comes from the platform or the test dispatcher, never from a static call.
struct ExecutorClock {
  using rep = Duration::rep;
  using period = Duration::period;
  using duration = Duration;
  using time_point = std::chrono::time_point<ExecutorClock, Duration>;
  static constexpr bool is_steady = true;
};

// A point on the executor clock.
using Instant = ExecutorClock::time_point;

// A point on the wall clock (UTC, since 1970-01-01).
using WallTime = std::chrono::system_clock::time_point;

// A duration split into whole seconds and the nanoseconds beyond them, as stored records hold it.
// Negative durations give zero.
struct SecsNanos {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
};
SecsNanos to_secs_nanos(Duration d);
Duration from_secs_nanos(SecsNanos value);

// `at + d`, held at the clock's last instant instead of overflowing.
Instant saturating_add(Instant at, Duration d);

}  // namespace fw

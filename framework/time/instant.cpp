/*
 * Converts durations to and from split seconds and nanoseconds, and adds to instants, clamping
 * where the signed 64-bit count would overflow.
 */
#include "framework/time/instant.h"

#include <limits>

namespace fw {

SecsNanos to_secs_nanos(Duration d) {
  if (d.count() <= 0) return {};
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  return {static_cast<std::uint64_t>(secs.count()), static_cast<std::uint32_t>((d - secs).count())};
}

Duration from_secs_nanos(SecsNanos value) {
  // One whole second is held back so that adding `nanos` below 1'000'000'000 cannot overflow.
  constexpr auto max_secs =
      static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max() / 1'000'000'000) - 1;
  if (value.secs > max_secs) return Duration::max();
  return std::chrono::seconds(static_cast<std::int64_t>(value.secs)) + Duration(value.nanos);
}

Instant saturating_add(Instant at, Duration d) {
  auto rep = at.time_since_epoch().count();
  auto add = d.count();
  // Comparing against the limit minus `add` keeps the check itself from overflowing; a negative
  // `add` is held at the earliest instant.
  if (add > 0 && rep > std::numeric_limits<Duration::rep>::max() - add) return Instant::max();
  if (add < 0 && rep < std::numeric_limits<Duration::rep>::min() - add) return Instant::min();
  return at + d;
}

}  // namespace fw

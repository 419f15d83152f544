#pragma once
// Times as the library keeps them: whole seconds since 1970-01-01 00:00 UTC, never negative
// (a clock set before 1970 gives 0), and days as whole UTC days since then.

#include <chrono>
#include <cstdint>
#include <limits>

namespace velpra::records {

// The instant in whole seconds since 1970, rounded down; 0 for an instant before 1970.
std::int64_t unix_seconds(std::chrono::system_clock::time_point instant);

// The system clock's current time in whole seconds since 1970 (0 before 1970).
std::int64_t unix_now_seconds();

// now − then in seconds, saturating at the 64-bit bounds: stored times may hold any value.
constexpr std::int64_t seconds_since(std::int64_t now, std::int64_t then) {
  const __int128 since = static_cast<__int128>(now) - then;
  if (since > INT64_MAX) return INT64_MAX;
  if (since < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(since);
}

// The day of a time: seconds divided by 86400, rounded towards minus infinity.
constexpr std::int64_t day_number(std::int64_t unix_seconds) {
  constexpr std::int64_t kDay = 86'400;
  return unix_seconds >= 0 ? unix_seconds / kDay : -((-(unix_seconds + 1)) / kDay) - 1;
}

}  // namespace velpra::records

/*
 * Holds the two default sets that unset options resolve against, and the time arithmetic that must
 * not overflow.
 */
#include "ui-library/query/options.h"

#include <algorithm>
#include <limits>

namespace vorl::query {

using std::chrono::seconds;

QueryDefaults network_query_defaults() {
  QueryDefaults d;
  d.gc_time = seconds(300);
  d.stream_cancel_delay = seconds(2);
  d.stale_time = StaleTime::after_duration(seconds(0));
  d.retry = 3;
  d.refetch_on_mount = RefetchTrigger::IfStale;
  d.refetch_on_window_focus = RefetchTrigger::IfStale;
  d.refetch_on_reconnect = RefetchTrigger::IfStale;
  d.network_mode = NetworkMode::Online;
  return d;
}

QueryDefaults local_query_defaults() {
  QueryDefaults d;
  d.gc_time = seconds(300);
  d.stream_cancel_delay = seconds(2);
  d.stale_time = StaleTime::never();
  d.retry = 0;
  d.refetch_on_mount = RefetchTrigger::IfStale;
  d.refetch_on_window_focus = RefetchTrigger::Never;
  d.refetch_on_reconnect = RefetchTrigger::Never;
  d.network_mode = NetworkMode::Always;
  return d;
}

fw::Duration default_retry_delay(std::uint32_t attempt) {
  // The cap keeps the shift defined for a huge attempt number: 1000 << 16 is 65,536,000, well
  // inside 64 bits. Attempt 4 gives 16,000 ms, and attempt 5 gives 32,000, cut to 30,000.
  const auto exponent = std::min<std::uint32_t>(attempt, 16);
  const std::int64_t ms = std::min<std::int64_t>(std::int64_t{1000} << exponent, 30'000);
  return std::chrono::milliseconds(ms);
}

std::optional<fw::Instant> checked_add(fw::Instant at, fw::Duration d) {
  const auto max = fw::Instant::max().time_since_epoch().count();
  const auto base = at.time_since_epoch().count();
  // Subtracts from the maximum instead of testing the sum, because signed overflow in the addition
  // would already be undefined behaviour.
  if (d.count() > 0 && base > max - d.count()) return std::nullopt;
  return at + d;
}

}  // namespace vorl::query

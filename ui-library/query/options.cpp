#include "ui-library/query/options.h"

#include <algorithm>
#include <limits>

namespace vorl::query {

using std::chrono::seconds;

QueryDefaults network_query_defaults() {
  QueryDefaults d;
  d.default_gc_time = seconds(300);
  d.default_linger_time = seconds(2);
  d.default_stale_time = StaleTime::after_duration(seconds(0));
  d.default_retry_count = 3;
  d.default_refetch_on_mount = RefetchMode::WhenStale;
  d.default_refetch_on_window_focus = RefetchMode::WhenStale;
  d.default_refetch_on_reconnect = RefetchMode::WhenStale;
  d.default_network_mode = NetworkMode::Online;
  return d;
}

QueryDefaults local_query_defaults() {
  QueryDefaults d;
  d.default_gc_time = seconds(300);
  d.default_linger_time = seconds(2);
  d.default_stale_time = StaleTime::never();
  d.default_retry_count = 0;
  d.default_refetch_on_mount = RefetchMode::WhenStale;
  d.default_refetch_on_window_focus = RefetchMode::Never;
  d.default_refetch_on_reconnect = RefetchMode::Never;
  d.default_network_mode = NetworkMode::Always;
  return d;
}

fw::Duration default_retry_delay(std::uint32_t attempt) {
  const auto exponent = std::min<std::uint32_t>(attempt, 16);
  const std::int64_t ms = std::min<std::int64_t>(std::int64_t{1000} << exponent, 30'000);
  return std::chrono::milliseconds(ms);
}

std::optional<fw::Instant> checked_add(fw::Instant at, fw::Duration d) {
  const auto max = fw::Instant::max().time_since_epoch().count();
  const auto base = at.time_since_epoch().count();
  if (d.count() > 0 && base > max - d.count()) return std::nullopt;
  return at + d;
}

}  // namespace vorl::query

/*
 * Turns the failed-host count and MangaDex's health into one state, then steps a caller-owned
 * ticker with it. The ticker carries the state and the elapsed time from tick to tick, so the same
 * one must be passed each time.
 */
#include "src/sources/connectivity.h"

namespace velpra::sources {

ConnectivityState connectivity_state(std::size_t failed_hosts,
                                     const std::optional<mangadex::MangaDexHealth>& health) {
  if (failed_hosts > 1) return ConnectivityState::Offline;
  if (!health) return ConnectivityState::Online;
  switch (health->kind) {
    case 2:
      return ConnectivityState::SourceSlowDown;
    case 3:
      return ConnectivityState::SourceNotResponding;
    default:
      return ConnectivityState::Online;
  }
}

ConnectivityTick connectivity_tick(ConnectivityTicker& ticker, std::size_t failed_hosts,
                                   const std::optional<mangadex::MangaDexHealth>& health) {
  ConnectivityTick tick{.state = connectivity_state(failed_hosts, health)};
  tick.changed = tick.state != ticker.state;
  ticker.state = tick.state;
  // The old value is tested, not the increased one: after a reset the ticks see 0, 5, 10, 15, 20
  // and then 25, so the sixth probes, 30 s later.
  auto before = ticker.elapsed;
  ticker.elapsed = before + kConnectivityTick;
  if (tick.state == ConnectivityState::Offline && before >= std::chrono::seconds(25)) {
    ticker.elapsed = std::chrono::seconds(0);
    tick.probe = true;
  }
  return tick;
}

std::function<std::optional<mangadex::MangaDexHealth>()> mangadex_health_reader(
    std::shared_ptr<mangadex::MangaDexClient> client) {
  // The closure shares ownership, so the client lives at least as long as the reader.
  return [client = std::move(client)]() -> std::optional<mangadex::MangaDexHealth> {
    if (!client) return std::nullopt;
    return mangadex::read_mangadex_health(*client);
  };
}

}  // namespace velpra::sources

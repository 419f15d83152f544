#pragma once
// Connectivity as the shell shows it, worked out every 5 s from what the network layer observed:
// the failed-host record and the MangaDex client's health; while the program counts as offline,
// the ticks say when to probe the failed hosts (every 30 s). No requests of its own decide it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "src/mangadex/client.h"

namespace velpra::sources {

enum class ConnectivityState : std::uint8_t {
  Online = 0,               // no trouble known
  Offline = 1,              // more than one host failed at connection level
  SourceNotResponding = 2,  // MangaDex is not responding
  SourceSlowDown = 3,       // MangaDex asked to slow down
};

inline constexpr std::chrono::seconds kConnectivityTick{5};

// More than one failed host: Offline; no network side (`health` none): Online; else MangaDex's
// health kind 2 gives SourceSlowDown, kind 3 SourceNotResponding, any other Online.
ConnectivityState connectivity_state(std::size_t failed_hosts,
                                     const std::optional<mangadex::MangaDexHealth>& health);

// What the loop remembers between ticks.
struct ConnectivityTicker {
  ConnectivityState state = ConnectivityState::Online;
  std::chrono::seconds elapsed{0};
};

struct ConnectivityTick {
  ConnectivityState state;
  bool changed = false;  // differs from the state before
  bool probe = false;    // probe the failed hosts now
};

// One tick: the new state, and a probe when the state is Offline and 25 s or more had passed
// since the last probe (the counter then starts again), so probes follow every 30 s while offline
// and the first tick that finds the program offline after a quiet spell probes at once.
ConnectivityTick connectivity_tick(ConnectivityTicker& ticker, std::size_t failed_hosts,
                                   const std::optional<mangadex::MangaDexHealth>& health);

// The health reader of a MangaDex client; an absent client reads as no network side.
std::function<std::optional<mangadex::MangaDexHealth>()> mangadex_health_reader(
    std::shared_ptr<mangadex::MangaDexClient> client);

}  // namespace velpra::sources

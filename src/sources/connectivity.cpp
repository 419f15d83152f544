#include "src/sources/connectivity.h"

#include "src/net/http_async.h"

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
  auto before = ticker.elapsed;
  ticker.elapsed = before + kConnectivityTick;
  if (tick.state == ConnectivityState::Offline && before >= std::chrono::seconds(25)) {
    ticker.elapsed = std::chrono::seconds(0);
    tick.probe = true;
  }
  return tick;
}

namespace {

struct LoopState {
  ConnectivityLoop loop;
  ConnectivityTicker ticker;
};

void schedule(std::shared_ptr<LoopState> state);

void tick(std::shared_ptr<LoopState> state) {
  auto& loop = state->loop;
  if (!loop.alive()) return;
  auto health = loop.health ? loop.health() : std::nullopt;
  auto t = connectivity_tick(state->ticker, loop.failed_hosts->size(), health);
  if (t.changed && !loop.on_change(t.state)) return;
  if (!t.probe) return schedule(std::move(state));
  auto probe = loop.probe;
  net::probe_failed_hosts(*loop.failed_hosts, std::move(probe),
                          [state](bool) mutable { schedule(std::move(state)); });
}

void schedule(std::shared_ptr<LoopState> state) {
  auto& sleep = state->loop.sleep;
  sleep(kConnectivityTick, [state]() mutable { tick(std::move(state)); });
}

}  // namespace

void run_connectivity(ConnectivityLoop loop) {
  schedule(std::make_shared<LoopState>(LoopState{.loop = std::move(loop)}));
}

std::function<std::optional<mangadex::MangaDexHealth>()> mangadex_health_reader(
    std::shared_ptr<mangadex::MangaDexClient> client) {
  return [client = std::move(client)]() -> std::optional<mangadex::MangaDexHealth> {
    if (!client) return std::nullopt;
    return mangadex::read_mangadex_health(*client);
  };
}

}  // namespace velpra::sources

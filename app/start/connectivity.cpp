/*
 * Keeps the app-wide connectivity signal up to date from a loop on the foreground executor.
 * Installing creates the signal and starts the loop as a detached task. Each round waits one tick,
 * passes the failed host count and the source's health to the ticker, writes the signal if the
 * state changed, and may then await a probe of the failed hosts.
 */
#include "app/start/connectivity.h"

#include <memory>

#include "app/start/services.h"
#include "framework/app/app.h"
#include "framework/io/asio_bridge.h"
#include "src/net/http_async.h"
#include "ui-library/use/global_signal.h"

namespace velpra::ui::start {
namespace {

// Kept in the app's registry of global signals, as the shell and the series page find it.
struct ConnectivityMarker {
  using Value = ConnectivityState;
  static constexpr bool in_registry = true;
  static ConnectivityState initial() { return ConnectivityState::Online; }
};

fw::Task<void> watch_connectivity(fw::AsyncApp cx, ConnectivityInputs inputs) {
  sources::ConnectivityTicker ticker;
  while (true) {
    co_await cx.foreground().timer(sources::kConnectivityTick);
    // An empty `health` function is allowed and counts as no reading.
    const auto health = inputs.health ? inputs.health() : std::nullopt;
    const auto tick = sources::connectivity_tick(ticker, inputs.failed_hosts->size(), health);
    const auto alive = cx.update([&](fw::App& app) {
      if (tick.changed) create_connectivity_signal(app).set(tick.state, app);
    });
    // Ends the loop once the app can no longer be updated; the task is detached, so no owner stops
    // it.
    if (!alive) co_return;
    // Awaited, so two probes of this loop never overlap and the next tick is timed from the
    // probe's end.
    if (tick.probe && inputs.probe) co_await inputs.probe();
  }
}

// Resolves the failed hosts on the I/O runtime; a failure of the probe itself is dropped.
fw::Task<void> probe_on_io(asio::io_context& io) {
  co_await fw::io::run_on_io([&io]() -> fw::Task<void> {
    co_await fw::io::await_op<void(bool)>([&io](auto handler) {
      // A completion handler may be move-only; sharing it lets the probe's callback be copied.
      auto shared = std::make_shared<decltype(handler)>(std::move(handler));
      net::probe_failed_hosts(net::failed_hosts(), net::system_host_probe(io),
                              [shared](bool cleared) { (*shared)(cleared); });
    });
  }());
}

}  // namespace

vorl::use::Signal<ConnectivityState> create_connectivity_signal(fw::App& app) {
  return vorl::use::global_signal<ConnectivityMarker>(app);
}

ConnectivityInputs program_connectivity_inputs(fw::App& app) {
  ConnectivityInputs inputs;
  const Services services = app_services(app);
  // Without a network `health` and `probe` stay empty, so the loop still ticks but never probes.
  if (!services.network) return inputs;
  const SharedNetworkStack stack = *services.network;
  inputs.health = sources::mangadex_health_reader(stack->mangadex);
  inputs.probe = [stack] { return probe_on_io(*stack->io); };
  return inputs;
}

void install_connectivity(fw::App& app) {
  install_connectivity(app, program_connectivity_inputs(app));
}

void install_connectivity(fw::App& app, ConnectivityInputs inputs) {
  // Created before the loop starts, so the signal already exists, initially Online, ahead of the
  // first tick.
  create_connectivity_signal(app);
  const fw::AsyncApp cx = app.to_async();
  cx.foreground().spawn(watch_connectivity(cx, std::move(inputs))).detach();
}

}  // namespace velpra::ui::start

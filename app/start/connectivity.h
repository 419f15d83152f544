#pragma once
// Connectivity as the window shows it: one app-wide signal, worked out every 5 s on the UI thread
// from the network layer's failed hosts and MangaDex's health, with the failed hosts probed on the
// I/O runtime every 30 s while the program counts as offline.

#include <functional>
#include <optional>

#include "framework/async/task.h"
#include "src/net/http_client.h"
#include "src/sources/connectivity.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace velpra::ui::start {

using sources::ConnectivityState;

// What the watch reads; the program's come from the installed `Services`.
struct ConnectivityInputs {
  net::FailedHosts* failed_hosts = &net::failed_hosts();
  // MangaDex's health; none without a network side (the state then stays Online unless hosts
  // fail).
  std::function<std::optional<mangadex::MangaDexHealth>()> health;
  // Probes the failed hosts (clearing the record when one resolves) and ends; none without a
  // network side.
  std::function<fw::Task<void>()> probe;
};

// The app's connectivity signal, made with Online on first use.
vorl::use::Signal<ConnectivityState> create_connectivity_signal(fw::App& app);

// The inputs of the installed `Services`: its MangaDex client's health and a probe of the failed
// hosts with the system resolver on the I/O runtime.
ConnectivityInputs program_connectivity_inputs(fw::App& app);

// Makes the signal and starts the watch as a detached UI-thread task; it ends with the app.
void install_connectivity(fw::App& app);
void install_connectivity(fw::App& app, ConnectivityInputs inputs);

}  // namespace velpra::ui::start

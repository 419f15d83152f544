#pragma once
// Connectivity hints from the system. The client registers once, when it is created, with the
// source the app installed as the `ConnectivityProvider` global; without one (or when registering
// fails) the client treats the network as always online. A source reports a hint at once on
// registration and then on every change, from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "framework/app/subscription.h"
#include "framework/async/channel.h"

namespace vorl::query {

// The system's connectivity level.
enum class ConnectivityLevel : std::uint8_t {
  Unknown = 0,
  None = 1,
  LocalAccess = 2,
  InternetAccess = 3,
  ConstrainedInternetAccess = 4,
  Hidden = 5,
};

// Only None counts as offline.
inline bool connectivity_is_online(ConnectivityLevel level) {
  return level != ConnectivityLevel::None;
}

class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  // Calls `on_hint` with the current level at once and after every change, from any thread, until
  // the returned registration is dropped; none when the system refuses the registration.
  virtual std::optional<fw::Subscription> register_hints(
      std::function<void(ConnectivityLevel)> on_hint) = 0;
};

// The app global through which the platform offers its connectivity source.
struct ConnectivityProvider {
  std::shared_ptr<ConnectivitySource> source;
};

// The system's callback: posts online (true) or offline on the client's connectivity queue. Only
// posts; any thread.
inline void on_connectivity_hint(const fw::Sender<bool>& queue, ConnectivityLevel level) {
  static_cast<void>(queue.send(connectivity_is_online(level)));
}

}  // namespace vorl::query

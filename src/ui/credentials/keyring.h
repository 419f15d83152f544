#pragma once
// The desktop's keyring (the Secret Service on Linux) as the secret store of the sign-in tokens:
// the storage account's and the list server's alike, each under its own key, all under the
// service "Velpra". Nothing is ever written to a file in its place, and no secret is logged.

#include <chrono>

#include "src/remote_storage/token_store.h"

namespace velpra::ui::credentials {

// The service name the keyring files the secrets under.
inline constexpr std::string_view kService = "Velpra";

// A secret store over the keyring. Needs the running Qt application: the keyring's work runs on
// its thread. The calls may come from any thread and return once the keyring has answered; on
// the application's thread they wait in a local event loop. A keyring that is missing fails at
// once; one that does not answer within `timeout` (an unlock prompt left open) counts as failed
// too, so the token store keeps the token for the session only. Without a Qt application every
// call fails.
remote_storage::SecretStore desktop_keyring(
    std::chrono::milliseconds timeout = std::chrono::minutes(1));

}  // namespace velpra::ui::credentials

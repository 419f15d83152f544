#pragma once
// The desktop's keyring (the Secret Service on Linux) as the secret store of the sign-in tokens:
// the storage account's and the list server's alike, each under its own key, all under the
// service "Velpra". Nothing is ever written to a file in its place, and no secret is logged.

#include <chrono>

#include "src/remote_storage/token_store.h"

namespace velpra::ui::secrets {

// The service name the keyring files the secrets under.
inline constexpr std::string_view kService = "Velpra";

// A secret store over the keyring. Needs the running Qt application: the keyring's work runs on
// its thread. The calls may come from any thread and return once the keyring has answered; on
// the application's thread they wait in a local event loop. A keyring that does not answer
// within `timeout` (not running, locked, a prompt nobody answers) counts as failed, so the token
// store keeps the token for the session only.
remote_storage::SecretStore desktop_keyring(
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace velpra::ui::secrets

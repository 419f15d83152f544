#pragma once
// The desktop's keyring (the Secret Service on Linux) as the secret store of the sign-in tokens:
// the storage account's under the service "Velpra Cubari sync" and the list server's under
// "Velpra Tamsel", each filed under the account or server address as the key. Nothing is ever
// written to a file in its place, and no secret is logged.

#include <chrono>
#include <string>
#include <string_view>

#include "src/remote_storage/token_store.h"

namespace velpra::ui::credentials {

// The service names the keyring files the secrets under.
inline constexpr std::string_view kCubariSyncService = "Velpra Cubari sync";
inline constexpr std::string_view kTamselService = "Velpra Tamsel";

// A secret store over the keyring, filing its secrets under `service`. Needs the running Qt
// application: the keyring's work runs on its thread. The calls may come from any thread and return
// once the keyring has answered; on the application's thread they wait in a local event loop. A
// keyring that is missing fails at once; one that does not answer within `timeout` (an unlock
// prompt left open) counts as failed too, so the token store keeps the token for the session only.
// Without a Qt application every call fails.
remote_storage::SecretStore desktop_keyring(
    std::string service, std::chrono::milliseconds timeout = std::chrono::minutes(1));

}  // namespace velpra::ui::credentials

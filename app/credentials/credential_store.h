#pragma once
// The sign-in tokens' four keyring operations, kept off the UI thread: an unlock prompt or a slow
// keyring never holds a frame. Every operation runs on one background queue in call order, so
// "delete the old account's token, then store the new one" keeps its order and the last write
// wins. Nothing ever fails loudly: a missing keyring, a missing entry or a failed write leaves the
// caller without a token (the user signs in again), never with a plain-text copy, and the secret
// is never logged (the keyring's own warnings are those of `desktop_keyring`).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/credentials/keyring.h"
#include "framework/async/executor.h"
#include "framework/async/task.h"
#include "src/remote_storage/token_store.h"

namespace velpra::ui::credentials {

// One stored secret at most per key.
struct CredentialKey {
  std::string service;  // kCubariSyncService or kTamselService
  std::string user;     // the account key the sync service passes
};

// The keyring's calls for one service; `desktop_keyring` in the program, a map in tests.
using OpenCredentialStore = std::function<remote_storage::SecretStore(const std::string& service)>;

// The handle one operation works through: the key and the store's calls for its service. Opened
// anew by every operation and released at its end; the module keeps no state of its own.
struct CredentialEntry {
  CredentialKey key;
  remote_storage::SecretStore store;
};

// Any thread. Copies share the queue.
class CredentialStore {
 public:
  explicit CredentialStore(fw::BackgroundExecutor background,
                           OpenCredentialStore open = default_opener());

  // The token under the key; none when nothing is stored or the keyring cannot be read. Queued at
  // the call, so it sees every store and delete asked before it.
  fw::Task<std::optional<std::string>> read_credential_in_background(std::string service,
                                                                     std::string user) const;
  // Queued; returns at once. Replaces a secret already under the key.
  void store_credential(CredentialKey key, std::string secret) const;
  // Queued; returns at once. Nothing stored is no error.
  void delete_credential(std::string service, std::string user) const;

  // Ends once every operation asked before it has run.
  fw::Task<void> settled() const;

  static OpenCredentialStore default_opener();

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

// The entry for (service, user), through `open`.
CredentialEntry open_credential_entry(const OpenCredentialStore& open, std::string service,
                                      std::string user);

// Opens the entry and reads its secret, on the calling thread; none when nothing is stored or the
// keyring cannot be read.
std::optional<std::string> read_stored_token(const OpenCredentialStore& open, std::string user,
                                             std::string service);

}  // namespace velpra::ui::credentials

#pragma once
// Where a sign-in's access token is kept: in the desktop's secret store (the application hands
// one in), never in a settings file. Where no secret store answers, the token lives for this
// session only and the user signs in again next time.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velpra::remote_storage {

// The platform's secret store, as the application provides it. Each call reports failure by
// its result; a store that is not running simply fails.
struct SecretStore {
  // The secret under the key; none when absent or when the store cannot be read.
  std::function<std::optional<std::string>(std::string_view key)> read;
  // Whether the secret was stored.
  std::function<bool(std::string_view key, std::string_view secret)> write;
  std::function<void(std::string_view key)> erase;
};

enum class TokenKept {
  BetweenRuns,      // in the secret store
  ThisSessionOnly,  // no secret store took it
};

// Safe to share between threads.
class TokenStore {
 public:
  explicit TokenStore(std::optional<SecretStore> secrets = std::nullopt);

  // The session's token for the key, else the secret store's.
  std::optional<std::string> token(std::string_view key);
  // Keeps the token for the session and offers it to the secret store.
  TokenKept keep(std::string_view key, std::string token);
  // Drops it everywhere (sign-out, or a token the server no longer accepts).
  void forget(std::string_view key);

 private:
  std::optional<SecretStore> secrets_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> session_;
};

}  // namespace velpra::remote_storage

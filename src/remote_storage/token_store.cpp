/*
 * Looks tokens up in a mutex-guarded session map first and falls back to the secret store's
 * callbacks where they are set. The callbacks run outside the lock, so a slow store doesn't hold
 * up other callers' session lookups.
 */
#include "src/remote_storage/token_store.h"

namespace velpra::remote_storage {

TokenStore::TokenStore(std::optional<SecretStore> secrets) : secrets_(std::move(secrets)) {}

std::optional<std::string> TokenStore::token(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = session_.find(key); it != session_.end()) return it->second;
  }
  if (!secrets_ || !secrets_->read) return std::nullopt;
  auto stored = secrets_->read(key);
  if (stored) {
    std::lock_guard lock(mutex_);
    session_.insert_or_assign(std::string(key), *stored);
  }
  return stored;
}

TokenKept TokenStore::keep(std::string_view key, std::string token) {
  // Written before `token` is moved from below. A missing store or callback gives false, hence
  // `ThisSessionOnly`.
  bool stored = secrets_ && secrets_->write && secrets_->write(key, token);
  std::lock_guard lock(mutex_);
  session_.insert_or_assign(std::string(key), std::move(token));
  return stored ? TokenKept::BetweenRuns : TokenKept::ThisSessionOnly;
}

void TokenStore::forget(std::string_view key) {
  if (secrets_ && secrets_->erase) secrets_->erase(key);
  std::lock_guard lock(mutex_);
  if (auto it = session_.find(key); it != session_.end()) session_.erase(it);
}

}  // namespace velpra::remote_storage

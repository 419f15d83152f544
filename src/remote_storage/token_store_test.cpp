/*
 * Checks the token store without a secret store, then with a map standing in for one that can be
 * switched off.
 */
#include "src/remote_storage/token_store.h"

#include <gtest/gtest.h>

namespace velpra::remote_storage {
namespace {

TEST(TokenStore, WithoutSecretStoreTheTokenLastsTheSession) {
  TokenStore store;
  EXPECT_FALSE(store.token("rs"));
  EXPECT_EQ(store.keep("rs", "t1"), TokenKept::ThisSessionOnly);
  EXPECT_EQ(store.token("rs"), "t1");
  store.forget("rs");
  EXPECT_FALSE(store.token("rs"));
}

TEST(TokenStore, SecretStoreKeepsItBetweenRuns) {
  std::map<std::string, std::string, std::less<>> keyring;
  bool running = true;
  SecretStore secrets{
      .read = [&](std::string_view key) -> std::optional<std::string> {
        auto it = keyring.find(key);
        if (!running || it == keyring.end()) return std::nullopt;
        return it->second;
      },
      .write = [&](std::string_view key, std::string_view secret) {
        if (running) keyring.insert_or_assign(std::string(key), std::string(secret));
        return running;
      },
      .erase = [&](std::string_view key) { keyring.erase(std::string(key)); },
  };
  // This store is a temporary, so its session map is gone after the statement and only `keyring`
  // still holds "t1".
  EXPECT_EQ(TokenStore(secrets).keep("rs", "t1"), TokenKept::BetweenRuns);
  // A later run finds it there.
  TokenStore next(secrets);
  EXPECT_EQ(next.token("rs"), "t1");
  running = false;
  // The refused write leaves "t1" in `keyring`, so the next check shows that the session's "t2"
  // wins over it.
  EXPECT_EQ(next.keep("rs", "t2"), TokenKept::ThisSessionOnly);
  EXPECT_EQ(next.token("rs"), "t2");
  // The `erase` callback ignores `running`, so the keyring empties even now.
  next.forget("rs");
  EXPECT_TRUE(keyring.empty());
}

}  // namespace
}  // namespace velpra::remote_storage

#include "app/credentials/keyring.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/log/log_file.h"
#include "framework/platform/qt/testing/test_keyring.h"

namespace velpra::ui::credentials {
namespace {

using fw::testing::TestKeyring;
using fw::testing::with_test_keyring;
using remote_storage::TokenKept;
using remote_storage::TokenStore;

// Each test runs in a process of its own, so no application runs before the keyring makes one.
TEST(DesktopKeyring, WithoutTheApplicationTheTokenLastsTheSession) {
  TokenStore store(desktop_keyring(std::string(kCubariSyncService)));
  EXPECT_EQ(store.keep("rs", "t1"), TokenKept::ThisSessionOnly);
  EXPECT_EQ(store.token("rs"), "t1");
  EXPECT_FALSE(TokenStore(desktop_keyring(std::string(kCubariSyncService))).token("rs"));
}

TEST(DesktopKeyring, KeepsTheTokenBetweenStoresUntilForgotten) {
  with_test_keyring([](TestKeyring&) {
    const std::string token = "t0k-\xc3\xb8 with spaces";
    EXPECT_EQ(TokenStore(desktop_keyring(std::string(kCubariSyncService))).keep("rs", token),
              TokenKept::BetweenRuns);
    TokenStore next(desktop_keyring(std::string(kCubariSyncService)));
    EXPECT_EQ(next.token("rs"), token);
    EXPECT_FALSE(next.token("tamsel"));
    next.forget("rs");
    EXPECT_FALSE(desktop_keyring(std::string(kCubariSyncService)).read("rs"));
    EXPECT_FALSE(TokenStore(desktop_keyring(std::string(kCubariSyncService))).token("rs"));
  });
}

TEST(DesktopKeyring, WithTheServiceGoneTheTokenLastsTheSession) {
  with_test_keyring([](TestKeyring& keyring) {
    ASSERT_EQ(TokenStore(desktop_keyring(std::string(kCubariSyncService))).keep("rs", "t1"),
              TokenKept::BetweenRuns);
    keyring.stop();
    std::string folder = "/tmp/velpra-keyring-log-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const auto log_path = std::filesystem::path(folder) / "velpra.log";
    ASSERT_TRUE(log::process_log().open(log_path));
    TokenStore store(desktop_keyring(std::string(kCubariSyncService), std::chrono::seconds(5)));
    EXPECT_FALSE(store.token("rs"));
    const std::string token = "sekrit-2f9c";
    EXPECT_EQ(store.keep("rs", token), TokenKept::ThisSessionOnly);
    EXPECT_EQ(store.token("rs"), token);
    log::process_log().flush();
    std::ifstream file(log_path);
    const std::string logged(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(logged.find("could not keep the access token"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(token), std::string::npos) << logged;
    std::filesystem::remove_all(folder);
  });
}

}  // namespace
}  // namespace velpra::ui::credentials

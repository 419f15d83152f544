#include "app/credentials/keyring.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "framework/platform/qt/testing/test_keyring.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::credentials {
namespace {

using fw::testing::TestKeyring;
using fw::testing::with_test_keyring;
using fw::testing::without_qt_application;
using remote_storage::TokenKept;
using remote_storage::TokenStore;

// Without a Qt application the keyring is never asked. An earlier test of the same process may
// have made one, and then the session's own keyring, or none, or one that does not answer, would
// decide: these run where none was made.
TEST(DesktopKeyring, WithoutTheApplicationTheTokenLastsTheSession) {
  without_qt_application([] {
    TokenStore store(desktop_keyring(std::string(kCubariSyncService)));
    EXPECT_EQ(store.keep("rs", "t1"), TokenKept::ThisSessionOnly);
    EXPECT_EQ(store.token("rs"), "t1");
    EXPECT_FALSE(TokenStore(desktop_keyring(std::string(kCubariSyncService))).token("rs"));
  });
}

// Every read, write and delete that finds no keyring leaves one warning naming the service, and
// nothing more; a write that never reached a keyring is not a failed write.
TEST(DesktopKeyring, WithoutAKeyringEachCallWarnsOnce) {
  without_qt_application([] {
    vorl::testing::LogCapture log;
    auto keyring = desktop_keyring(std::string(kTamselService));
    EXPECT_FALSE(keyring.read("https://lists.example.org"));
    EXPECT_FALSE(keyring.write("https://lists.example.org", "sekrit-77aa"));
    keyring.erase("https://lists.example.org");
    std::vector<std::string> warnings;
    for (const auto& record : log.records()) {
      if (record.target != "velpra::ui::credentials") continue;
      EXPECT_EQ(record.level, fw::log::Level::Warn) << record.message;
      EXPECT_EQ(record.message.find("sekrit-77aa"), std::string::npos) << record.message;
      EXPECT_NE(record.message.find(" service=" + std::string(kTamselService)), std::string::npos)
          << record.message;
      warnings.push_back(record.message.substr(0, record.message.find(" error=")));
    }
    EXPECT_EQ(warnings, (std::vector<std::string>(3, "no credential store")));
  });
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
    vorl::testing::LogCapture log;
    TokenStore store(desktop_keyring(std::string(kCubariSyncService), std::chrono::seconds(5)));
    EXPECT_FALSE(store.token("rs"));
    const std::string token = "sekrit-2f9c";
    EXPECT_EQ(store.keep("rs", token), TokenKept::ThisSessionOnly);
    EXPECT_EQ(store.token("rs"), token);
    store.forget("rs");
    std::string logged;
    for (const auto& record : log.records()) {
      if (record.target == "velpra::ui::credentials") logged += record.message + "\n";
    }
    // Each failure leaves its own line: a silent one would sign the user out with no word of why.
    for (std::string_view line :
         {"could not read the access token error=", "could not keep the access token error=",
          "could not forget the access token error="}) {
      EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
    }
    EXPECT_NE(logged.find(" service=" + std::string(kCubariSyncService)), std::string::npos)
        << logged;
    EXPECT_EQ(logged.find(token), std::string::npos) << logged;
  });
}

}  // namespace
}  // namespace velpra::ui::credentials

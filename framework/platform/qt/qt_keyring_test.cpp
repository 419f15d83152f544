/*
 * Exercises the keyring calls against a test keyring, from the application's thread and from a
 * worker, and checks how they fail when there is no application or the service has stopped.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>
#include <thread>

#include "framework/platform/keyring.h"
#include "framework/platform/qt/testing/test_keyring.h"

namespace fw::platform {
namespace {

using fw::testing::TestKeyring;
using fw::testing::with_test_keyring;

constexpr std::string_view kService = "Velpra keyring test";

TEST(Keyring, WithoutTheApplicationThereIsNoKeyring) {
  // The case holds only while no application object exists in the process, so it is skipped where
  // one does.
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "a Qt application runs here";
  auto read = keyring_read(kService, "k");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, KeyringErrorKind::NoKeyring);
  EXPECT_EQ(display(read.error()), "no keyring: no application");
  EXPECT_FALSE(keyring_write(kService, "k", "secret"));
}

TEST(Keyring, WritesReadsAndDeletesASecret) {
  with_test_keyring([](TestKeyring&) {
    // The length is passed because the text has a zero byte inside: 3 letters, the zero, "ary", a
    // space and a two-byte letter make 10.
    const std::string secret = std::string("bin\0ary \xc3\xb8", 10);
    ASSERT_TRUE(keyring_write(kService, "user@example.org", secret));
    EXPECT_EQ(keyring_read(kService, "user@example.org"), secret);
    auto other = keyring_read(kService, "someone-else");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind, KeyringErrorKind::NotFound);
    // The same key under another service must not find the secret.
    EXPECT_FALSE(keyring_read("Another service", "user@example.org"));
    ASSERT_TRUE(keyring_delete(kService, "user@example.org"));
    EXPECT_FALSE(keyring_read(kService, "user@example.org"));
    // The entry is already gone, and deleting it again still counts as success.
    EXPECT_TRUE(keyring_delete(kService, "user@example.org"));
  });
}

TEST(Keyring, AnswersCallsFromOtherThreads) {
  with_test_keyring([](TestKeyring&) {
    bool stored = false;
    std::optional<std::string> read;
    std::thread worker;
    // The worker's calls queue their jobs on this thread, so its loop must keep running until the
    // worker calls done.
    fw::testing::run_event_loop_until_done([&](std::function<void()> done) {
      worker = std::thread([&, done] {
        stored = keyring_write(kService, "tamsel", "list-token").has_value();
        if (auto secret = keyring_read(kService, "tamsel")) read = *secret;
        static_cast<void>(keyring_delete(kService, "tamsel"));
        done();
      });
    });
    // Joined before the results are read, as the worker writes them without a lock.
    worker.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(read, "list-token");
    EXPECT_FALSE(keyring_read(kService, "tamsel"));
  });
}

TEST(Keyring, WithTheServiceGoneCallsFail) {
  with_test_keyring([](TestKeyring& keyring) {
    ASSERT_TRUE(keyring_write(kService, "k", "v"));
    keyring.stop();
    auto read = keyring_read(kService, "k", std::chrono::seconds(5));
    ASSERT_FALSE(read);
    // A lost service must not look like an absent secret, or a caller could take the entry for
    // never stored.
    EXPECT_NE(read.error().kind, KeyringErrorKind::NotFound);
    EXPECT_FALSE(keyring_write(kService, "k", "v2", std::chrono::seconds(5)));
  });
}

}  // namespace
}  // namespace fw::platform

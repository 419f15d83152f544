// The queued keyring operations, over a keyring in memory (with a gate that holds its writes) and
// over a real GNOME keyring on a private bus.
#include "app/credentials/credential_store.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "framework/async/blocking_io.h"
#include "framework/io/io_runtime.h"
#include "framework/platform/qt/testing/test_keyring.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::credentials {
namespace {

// A keyring in memory. While `hold` is set, writes wait until it is cleared.
struct MemoryKeyring {
  // Guards the fields below; a test that looks at them directly takes it as well.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::pair<std::string, std::string>, std::string> secrets;
  bool hold = false;
  // Counts writes that have begun, held ones included, so a test can tell that a write has reached
  // the keyring before it completes.
  int writes_started = 0;

  void set_hold(bool on) {
    std::lock_guard lock(mutex);
    hold = on;
    changed.notify_all();
  }
  // Returns at once when the count was already reached, and blocks for as long as fewer writes
  // have begun.
  void wait_for_writes(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return writes_started >= count; });
  }

  // The calls keep a pointer to this keyring, so it has to outlive every queued job. The tests
  // ensure that by waiting for their last operation before they return.
  OpenCredentialStore opener() {
    return [this](const std::string& service) {
      return remote_storage::SecretStore{
          .read = [this, service](std::string_view key) -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            auto found = secrets.find({service, std::string(key)});
            if (found == secrets.end()) return std::nullopt;
            return found->second;
          },
          .write =
              [this, service](std::string_view key, std::string_view secret) {
                std::unique_lock lock(mutex);
                ++writes_started;
                changed.notify_all();
                // Waiting releases the mutex, so a held write does not stop the test from
                // inspecting the keyring. The secret goes in only afterwards, which keeps the map
                // unchanged while the hold lasts.
                changed.wait(lock, [&] { return !hold; });
                secrets[{service, std::string(key)}] = std::string(secret);
                return true;
              },
          .erase =
              [this, service](std::string_view key) {
                std::lock_guard lock(mutex);
                secrets.erase({service, std::string(key)});
              },
      };
    };
  }
};

// Runs the task to its end on the calling thread. The outcome wraps the task's own result, so a
// read has two layers: whether the task finished, then whether there was a token.
template <class T>
T wait(fw::Task<T> task) {
  auto outcome = fw::io::io_runtime()->block_on(std::move(task));
  EXPECT_TRUE(outcome.has_value());
  return *std::move(outcome);
}

void settle(const CredentialStore& store) {
  EXPECT_TRUE(fw::io::io_runtime()->block_on(store.settled()).has_value());
}

const std::string kCubari(kCubariSyncService);
const std::string kTamsel(kTamselService);

// No wait is needed between a store and the read after it, because the read queues behind it. The
// same user under the other service is a separate key, so deleting one token leaves "list-token"
// in place.
TEST(CredentialStore, ReadsStoresAndDeletesPerKey) {
  MemoryKeyring keyring;
  CredentialStore store(fw::blocking_io_executor(), keyring.opener());
  EXPECT_EQ(wait(store.read_credential_in_background(kCubari, "alice@example.org")), std::nullopt);
  store.store_credential({kCubari, "alice@example.org"}, "first");
  store.store_credential({kCubari, "alice@example.org"}, "second");
  store.store_credential({kTamsel, "alice@example.org"}, "list-token");
  EXPECT_EQ(wait(store.read_credential_in_background(kCubari, "alice@example.org")), "second");
  EXPECT_EQ(wait(store.read_credential_in_background(kTamsel, "alice@example.org")), "list-token");
  store.delete_credential(kCubari, "bob@example.org");  // nothing there
  store.delete_credential(kCubari, "alice@example.org");
  EXPECT_EQ(wait(store.read_credential_in_background(kCubari, "alice@example.org")), std::nullopt);
  EXPECT_EQ(wait(store.read_credential_in_background(kTamsel, "alice@example.org")), "list-token");
}

// The hold is lifted only further down, so if store_credential wrote on the calling thread, the
// first call would block and the test would never get past it.
TEST(CredentialStore, CallsReturnAtOnceAndRunInTheirOrderWhileTheKeyringStalls) {
  MemoryKeyring keyring;
  keyring.set_hold(true);
  CredentialStore store(fw::blocking_io_executor(), keyring.opener());
  // Switching accounts: the old key goes, the new token comes; then the user signs in again.
  store.store_credential({kCubari, "old"}, "t-old");
  store.delete_credential(kCubari, "old");
  store.store_credential({kCubari, "new"}, "t-1");
  store.store_credential({kCubari, "new"}, "t-2");
  // Without this the checks below could run before the drain had started, and an empty map would
  // prove nothing.
  keyring.wait_for_writes(1);
  {
    std::lock_guard lock(keyring.mutex);
    EXPECT_TRUE(keyring.secrets.empty()) << "the first write is still held";
    EXPECT_EQ(keyring.writes_started, 1) << "later operations wait their turn";
  }
  keyring.set_hold(false);
  settle(store);
  std::lock_guard lock(keyring.mutex);
  // Only the call order gives this map: "t-old" is written and then erased, "t-1" is written and
  // then replaced by "t-2". Had the delete overtaken the first write, "old" would still be there.
  const std::map<std::pair<std::string, std::string>, std::string> expected{
      {{kCubari, "new"}, "t-2"}};
  EXPECT_EQ(keyring.secrets, expected);
}

TEST(CredentialStore, KeepsTokensInARealKeyringAndLogsNoSecret) {
  fw::testing::with_test_keyring([](fw::testing::TestKeyring&) {
    vorl::testing::LogCapture log;
    // The keyring's work runs on this (the application's) thread while a pool thread waits.
    CredentialStore store(fw::blocking_io_executor());
    // Ends in a non-ASCII character in UTF-8, so the comparison below also shows that such text
    // comes back byte for byte.
    const std::string token = "tok-5e1f-\xc3\xa9";
    std::optional<std::string> never, first, second, gone;
    // Blocking here as wait() does would leave the keyring's work without a thread to run on, so
    // this thread runs the event loop while the coroutine waits elsewhere.
    fw::testing::run_event_loop_until_done([&](std::function<void()> done) {
      // The store, the token and the callback are copied into the coroutine's frame. The four
      // results are references to locals out here, which stay valid because the loop goes on until
      // done() is called, after the last of them is set.
      fw::io::run_on_io([](CredentialStore store, std::string token,
                           std::optional<std::string>& never, std::optional<std::string>& first,
                           std::optional<std::string>& second, std::optional<std::string>& gone,
                           std::function<void()> done) -> fw::Task<void> {
        never = co_await store.read_credential_in_background(kCubari, "rs");
        store.store_credential({kCubari, "rs"}, "earlier");
        store.store_credential({kCubari, "rs"}, token);
        first = co_await store.read_credential_in_background(kCubari, "rs");
        // Same user but the other service, where nothing was stored: a token here would mean the
        // service is left out of the key.
        second = co_await store.read_credential_in_background(kTamsel, "rs");
        store.delete_credential(kCubari, "rs");
        // The second delete finds nothing, and the log check below makes sure that this causes no
        // record under the module's own target.
        store.delete_credential(kCubari, "rs");
        gone = co_await store.read_credential_in_background(kCubari, "rs");
        done();
      }(store, token, never, first, second, gone, std::move(done)))
          .detach();
    });
    EXPECT_EQ(never, std::nullopt);
    EXPECT_EQ(first, token);
    EXPECT_EQ(second, std::nullopt);
    EXPECT_EQ(gone, std::nullopt);
    // None of these operations should fail, so a record from the credentials module itself is an
    // error. Other targets may log, but not with the token in the message.
    for (const auto& record : log.records()) {
      EXPECT_NE(record.target, "velpra::ui::credentials") << record.message;
      EXPECT_EQ(record.message.find(token), std::string::npos) << record.message;
    }
  });
}

}  // namespace
}  // namespace velpra::ui::credentials

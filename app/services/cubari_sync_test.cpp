// The Cubari sync's controller on the virtual clock, with stand-in passes on the I/O runtime, a
// stand-in sign-in and an in-memory keyring.
#include "app/services/cubari_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "app/credentials/keyring.h"
#include "app/pages/testing/page_fixture.h"
#include "app/services/sync_notice.h"
#include "app/settings/persisted.h"
#include "framework/async/channel.h"
#include "src/storage/sync_mirror.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::services {
namespace {

using namespace std::chrono_literals;

remote_storage::StorageEndpoints cubari_endpoints() {
  return {*url::parse("https://storage.example.com/alice"),
          *url::parse("https://storage.example.com/oauth")};
}

velpra::sync::SyncError remote(remote_storage::RemoteStorageError error) {
  return velpra::sync::SyncError{velpra::sync::SyncError::Remote{std::move(error)}};
}

// Passes the test answers one at a time; each holds until the test hands it its result.
struct StandInPasses {
  std::mutex mutex;
  std::vector<fw::OneshotSender<CubariRunResult>> held;
  std::vector<std::string> tokens;
  std::atomic<int> started{0};

  CubariPasses passes() {
    return [this](CubariLink link, bool) {
      auto [sender, receiver] = fw::oneshot<CubariRunResult>();
      {
        std::lock_guard lock(mutex);
        held.push_back(std::move(sender));
        tokens.push_back(link.token);
      }
      ++started;
      return hold(std::move(receiver));
    };
  }
  static fw::Task<CubariRunResult> hold(fw::OneshotReceiver<CubariRunResult> receiver) {
    auto value = co_await receiver;
    if (!value) co_return std::unexpected(remote(remote_storage::BadAnswer{}));
    co_return std::move(*value);
  }
  void answer(std::size_t which, CubariRunResult result) {
    std::lock_guard lock(mutex);
    (void)held.at(which).send(std::move(result));
  }
};

// A sign-in whose browser step answers when the test says so.
struct StandInSignIn {
  std::mutex mutex;
  std::vector<fw::OneshotSender<remote_storage::Result<std::string>>> waits;
  std::atomic<int> discoveries{0};

  template <class T>
  static fw::Task<remote_storage::Result<T>> at_once(remote_storage::Result<T> value) {
    co_return value;
  }
  static fw::Task<remote_storage::Result<std::string>> wait(
      fw::OneshotReceiver<remote_storage::Result<std::string>> receiver) {
    auto value = co_await receiver;
    if (!value) co_return std::unexpected(remote_storage::RemoteStorageError{remote_storage::Denied{}});
    co_return std::move(*value);
  }
  ui::sync::CubariSteps steps() {
    ui::sync::CubariSteps out;
    out.discover = [this](std::string) {
      ++discoveries;
      return at_once<remote_storage::StorageEndpoints>(cubari_endpoints());
    };
    out.begin_sign_in = [](std::string) {
      return at_once<remote_storage::PendingSignIn>(remote_storage::PendingSignIn{
          nullptr, "s", "http://127.0.0.1:1", *url::parse("https://storage.example.com/oauth"),
          cubari_endpoints()});
    };
    out.await_sign_in = [this](remote_storage::PendingSignIn) {
      auto [sender, receiver] = fw::oneshot<remote_storage::Result<std::string>>();
      std::lock_guard lock(mutex);
      waits.push_back(std::move(sender));
      return wait(std::move(receiver));
    };
    return out;
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex);
    return waits.size();
  }
  void grant(std::size_t which, std::string token) {
    std::lock_guard lock(mutex);
    (void)waits.at(which).send(std::move(token));
  }
};

// The keyring as a map shared by every service.
struct MapKeyring {
  std::mutex mutex;
  std::map<std::string, std::string> secrets;  // "service|user" -> secret

  credentials::OpenCredentialStore opener() {
    return [this](const std::string& service) {
      remote_storage::SecretStore store;
      store.read = [this, service](std::string_view key) -> std::optional<std::string> {
        std::lock_guard lock(mutex);
        auto found = secrets.find(service + "|" + std::string(key));
        if (found == secrets.end()) return std::nullopt;
        return found->second;
      };
      store.write = [this, service](std::string_view key, std::string_view secret) {
        std::lock_guard lock(mutex);
        secrets[service + "|" + std::string(key)] = std::string(secret);
        return true;
      };
      store.erase = [this, service](std::string_view key) {
        std::lock_guard lock(mutex);
        secrets.erase(service + "|" + std::string(key));
      };
      return store;
    };
  }
  std::optional<std::string> get(const std::string& user) {
    std::lock_guard lock(mutex);
    auto found = secrets.find(std::string(credentials::kCubariSyncService) + "|" + user);
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
  void put(const std::string& user, std::string secret) {
    std::lock_guard lock(mutex);
    secrets[std::string(credentials::kCubariSyncService) + "|" + user] = std::move(secret);
  }
};

class CubariSyncTest : public ::testing::Test {
 protected:
  fw::TestApp t;
  storage::testing::TempFolder temp;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  StandInPasses passes;
  StandInSignIn browser;
  MapKeyring keyring;
  bool network = true;
  std::int64_t now = 1'700'000'000;
  int list_server_pokes = 0;

  void SetUp() override { ui::testing::install_services_without_network(t, db, temp.path()); }

  CubariSyncBackEnd back_end() {
    CubariSyncBackEnd out;
    out.passes = [this](fw::App&) -> std::expected<CubariPasses, std::string> {
      if (!network) return std::unexpected(std::string("no network in these tests"));
      return passes.passes();
    };
    out.steps = [this](fw::App&) -> std::expected<ui::sync::CubariSteps, std::string> {
      if (!network) return std::unexpected(std::string("no network in these tests"));
      return browser.steps();
    };
    out.sign_in_context.queue_busy = [](fw::App&) { return true; };
    out.sign_in_context.open_url = [](std::string_view, fw::App&) { return true; };
    out.open_credentials = keyring.opener();
    out.now = [this] { return now; };
    return out;
  }

  void install(bool restore = true) {
    t.update([&](fw::App& app) {
      set_sync_change_listener(app, SyncListener::ListServer,
                               [this](fw::App&) { ++list_server_pokes; });
      install_cubari_sync(app, restore, back_end());
    });
    t.run_until_parked();
  }
  // Signs in `address` and grants the browser's step with `token`.
  void connect(const std::string& address, const std::string& token) {
    const std::size_t before = browser.waiting();
    t.update([&](fw::App& app) { cubari_sign_in(app, address); });
    ASSERT_TRUE(t.run_until([&] { return browser.waiting() == before + 1; }));
    browser.grant(before, token);
    ASSERT_TRUE(t.run_until([&] { return status().state.activity != CubariActivity::SigningIn; }));
  }
  CubariStatus status() {
    return t.update([](fw::App& app) { return cubari_status(app)->get_untracked(app); });
  }
  bool linked() {
    return t.update([](fw::App& app) { return global_cubari_sync(app)->read(app).link.has_value(); });
  }
  std::string saved_address() {
    return t.update(
        [](fw::App& app) { return settings::persisted_cubari_address(app).get_untracked(app); });
  }
  void answer(std::size_t which, CubariRunResult result) {
    passes.answer(which, std::move(result));
    ASSERT_TRUE(t.run_until([&] { return status().state.activity != CubariActivity::Syncing; }));
  }
  static CubariRunResult counts(velpra::sync::SyncCounts cubari, velpra::sync::SyncCounts own) {
    return CubariSyncOutcome{cubari, own};
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      t.run_until_parked();
      std::this_thread::sleep_for(2ms);
    }
  }
};

TEST_F(CubariSyncTest, NoticesCoalesceIntoOneRunAndThePeriodicRunComesAfterFiveMinutes) {
  install(false);
  t.update([](fw::App& app) { notify_sync_of_change(app); });
  EXPECT_EQ(list_server_pokes, 1) << "without a link the list server is still told";
  connect("alice@storage.example.com", "t1");
  ASSERT_EQ(passes.started, 1);
  answer(0, counts({}, {}));

  for (int second : {0, 5, 10}) {
    if (second > 0) t.advance_clock(5s);
    t.update([](fw::App& app) { notify_sync_of_change(app); });
  }
  t.advance_clock(14s);
  settle();
  EXPECT_EQ(passes.started, 1) << "a run 15 s after the last notice, not before";
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  answer(1, counts({}, {}));

  // The periodic run: 300 s after install (the clock stands at 25 s since then).
  t.advance_clock(274s);
  settle();
  EXPECT_EQ(passes.started, 2);
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return passes.started == 3; }));
}

TEST_F(CubariSyncTest, RequestsDuringARunGiveOneMoreRunButNoneAfterAnExpiredAccess) {
  install(false);
  connect("alice@storage.example.com", "t1");
  ASSERT_EQ(passes.started, 1);
  for (int i = 0; i < 3; ++i) t.update([](fw::App& app) { cubari_sync_now(app); });
  passes.answer(0, counts({}, {}));
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  settle();
  EXPECT_EQ(passes.started, 2);

  t.update([](fw::App& app) { cubari_sync_now(app); });  // remembered while the run goes on
  answer(1, std::unexpected(remote(remote_storage::Expired{})));
  settle();
  EXPECT_EQ(passes.started, 2) << "an expired access ends the syncing";
  EXPECT_EQ(status().state.activity, CubariActivity::Expired);
  EXPECT_FALSE(linked());
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  ASSERT_TRUE(t.run_until([&] { return !keyring.get("alice@storage.example.com"); }));
  t.update([](fw::App& app) { cubari_sync_now(app); });
  settle();
  EXPECT_EQ(passes.started, 2) << "without a link nothing runs";
}

TEST_F(CubariSyncTest, LaunchRestoresTheSavedAccountOnlyWithATokenAndANetwork) {
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  EXPECT_EQ(status().state.activity, CubariActivity::Expired) << "no token stored";
  EXPECT_EQ(status().account, "alice@storage.example.com");
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  EXPECT_EQ(browser.discoveries, 0);
}

TEST_F(CubariSyncTest, LaunchWithAStoredTokenRunsAtOnce) {
  keyring.put("alice@storage.example.com", "kept");
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  ASSERT_TRUE(t.run_until([&] { return passes.started == 1; }));
  EXPECT_EQ(passes.tokens[0], "kept");
  EXPECT_EQ(status().state.activity, CubariActivity::Syncing);
}

TEST_F(CubariSyncTest, WithoutANetworkNothingIsRestoredShownOrRun) {
  network = false;
  keyring.put("alice@storage.example.com", "kept");
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  EXPECT_EQ(status(), CubariStatus{});
  t.update([](fw::App& app) { cubari_sync_now(app); });
  t.advance_clock(301s);
  settle();
  EXPECT_EQ(passes.started, 0);
  t.update([](fw::App& app) { cubari_sign_in(app, "alice@storage.example.com"); });
  EXPECT_EQ(status().state, (CubariState{CubariActivity::Failed, "no network in these tests"}));
}

TEST_F(CubariSyncTest, RunOutcomesSetTheReportOwnDataAccessAndFailures) {
  install(false);
  connect("alice@storage.example.com", "t1");
  // The own documents refused: idle with the report, own data missing.
  answer(0, CubariSyncOutcome{{0, 2}, std::unexpected(remote(remote_storage::Denied{}))});
  EXPECT_EQ(status().state.activity, CubariActivity::Idle);
  EXPECT_EQ(status().own_data, OwnDataAccess::Missing);
  EXPECT_EQ(status().last, (CubariReport{1'700'000'000, 0, 2}));
  EXPECT_EQ(list_server_pokes, 0) << "a run that only sent tells the list server nothing";

  // Both passes: counts added, own data granted, the list server told of pulled changes.
  t.update([](fw::App& app) { cubari_sync_now(app); });
  answer(1, counts({1, 2}, {3, 4}));
  EXPECT_EQ(status().own_data, OwnDataAccess::Granted);
  EXPECT_EQ(status().last, (CubariReport{1'700'000'000, 4, 6}));
  EXPECT_EQ(list_server_pokes, 1);

  // The own pass failing on the database: the report stays, then the failure shows.
  now = -5;
  t.update([](fw::App& app) { cubari_sync_now(app); });
  answer(2, CubariSyncOutcome{
                {0, 1}, std::unexpected(velpra::sync::SyncError{velpra::sync::SyncError::Database{
                            storage::StorageError{storage::StorageError::Poisoned{}}}})});
  EXPECT_EQ(status().state.activity, CubariActivity::Failed);
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(status().state.text.front())));
  EXPECT_EQ(status().last, (CubariReport{0, 0, 1})) << "a clock before 1970 records 0";
  EXPECT_EQ(status().own_data, OwnDataAccess::Granted);

  // The Cubari pass failing: failed, link kept, the next trigger runs again.
  t.update([](fw::App& app) { cubari_sync_now(app); });
  answer(3, std::unexpected(remote(remote_storage::Conflict{})));
  EXPECT_EQ(status().state.text, "The document changed on the server meanwhile");
  EXPECT_TRUE(linked());
}

TEST_F(CubariSyncTest, RejectedAddressesFailWithoutTouchingTheLink) {
  install(false);
  connect("alice@storage.example.com", "t1");
  answer(0, counts({}, {}));
  const std::string long_user(254, 'a');
  for (const std::string& address : std::vector<std::string>{"alice.example.com", "alice@provider", "alice@.storage.example.com",
        long_user + "@storage.example.com", "al ice@storage.example.com"}) {
    t.update([&](fw::App& app) { cubari_sign_in(app, address); });
    EXPECT_EQ(status().state.activity, CubariActivity::Failed) << address;
    EXPECT_EQ(status().state.text.rfind("Enter the address as user@provider, for example ", 0), 0u)
        << address;
  }
  EXPECT_TRUE(linked());
  EXPECT_EQ(status().account, "alice@storage.example.com");
  EXPECT_EQ(browser.waiting(), 1u) << "no sign-in was started";
}

TEST_F(CubariSyncTest, SignInKeepsTheAddressAsTypedAndClearsMirrorsOnlyForAnotherAccount) {
  install(false);
  connect("alice@Storage.Example.com", "t1");
  EXPECT_EQ(saved_address(), "alice@Storage.Example.com");
  EXPECT_EQ(status().account, "alice@Storage.Example.com");
  answer(0, counts({}, {}));
  ASSERT_TRUE(storage::save_cubari_sync_doc(*db, "a", storage::SyncDocState{"e", "{}"}));
  ASSERT_TRUE(storage::save_sync_doc(*db, "b", storage::SyncDocState{"e", "{}"}));

  connect("alice@Storage.Example.com", "t2");  // the same account again
  EXPECT_EQ(storage::list_cubari_sync_docs(*db)->size(), 1u);
  EXPECT_EQ(storage::list_sync_docs(*db)->size(), 1u);
  ASSERT_TRUE(t.run_until([&] { return keyring.get("alice@Storage.Example.com") == "t2"; }));
  answer(1, counts({}, {}));

  connect("bob@storage.example.com", "t3");
  EXPECT_TRUE(storage::list_cubari_sync_docs(*db)->empty());
  EXPECT_TRUE(storage::list_sync_docs(*db)->empty());
  ASSERT_TRUE(t.run_until([&] { return keyring.get("bob@storage.example.com") == "t3"; }));
  EXPECT_FALSE(keyring.get("alice@Storage.Example.com"));
  EXPECT_EQ(status().account, "bob@storage.example.com");
  EXPECT_FALSE(status().last) << "no report before the new account's first run";
  EXPECT_EQ(status().state.activity, CubariActivity::Syncing);
  EXPECT_EQ(passes.tokens.back(), "t3");
}

TEST_F(CubariSyncTest, AFailedMirrorClearKeepsTheOldAccount) {
  install(false);
  connect("alice@storage.example.com", "t1");
  answer(0, counts({}, {}));
  ASSERT_TRUE(t.run_until([&] { return keyring.get("alice@storage.example.com") == "t1"; }));
  storage::testing::exec(*db, "DROP TABLE velpra_sync");
  connect("bob@storage.example.com", "t2");
  EXPECT_EQ(status().state.activity, CubariActivity::Failed);
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  EXPECT_EQ(status().account, "alice@storage.example.com");
  settle();
  EXPECT_EQ(keyring.get("alice@storage.example.com"), "t1");
  EXPECT_FALSE(keyring.get("bob@storage.example.com"));
  t.update([](fw::App& app) { cubari_sync_now(app); });
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  EXPECT_EQ(passes.tokens.back(), "t1") << "the old link still syncs";
}

TEST_F(CubariSyncTest, CancelOnlyStopsASignInAndDisconnectAlwaysResets) {
  install(false);
  t.update([](fw::App& app) { cubari_cancel_sign_in(app); });
  EXPECT_EQ(status(), CubariStatus{});
  connect("alice@storage.example.com", "t1");
  answer(0, counts({}, {}));
  const CubariStatus idle = status();
  t.update([](fw::App& app) { cubari_cancel_sign_in(app); });
  EXPECT_EQ(status(), idle);

  // A sign-in during a run cancels the run; cancelling it leaves the old link syncing.
  t.update([](fw::App& app) { cubari_sync_now(app); });
  ASSERT_EQ(passes.started, 2);
  t.update([](fw::App& app) { cubari_sign_in(app, "bob@storage.example.com"); });
  EXPECT_EQ(status().state.activity, CubariActivity::SigningIn);
  t.update([](fw::App& app) { cubari_cancel_sign_in(app); });
  EXPECT_EQ(status().state.activity, CubariActivity::Idle);
  settle();
  t.update([](fw::App& app) { cubari_sync_now(app); });
  ASSERT_TRUE(t.run_until([&] { return passes.started == 3; }));
  EXPECT_EQ(passes.tokens.back(), "t1");

  // Disconnect during a run, with mirrors that cannot be emptied.
  storage::testing::exec(*db, "DROP TABLE cubari_sync");
  t.update([](fw::App& app) { cubari_disconnect(app); });
  settle();
  EXPECT_EQ(status(), CubariStatus{});
  EXPECT_FALSE(linked());
  EXPECT_EQ(saved_address(), "");
  ASSERT_TRUE(t.run_until([&] { return !keyring.get("alice@storage.example.com"); }));
  t.advance_clock(300s);
  settle();
  EXPECT_EQ(passes.started, 3);
}

}  // namespace
}  // namespace velpra::ui::services

// The Cubari sync's controller on the virtual clock, with stand-in passes on the I/O runtime, a
// stand-in sign-in and an in-memory keyring.
#include "app/services/cubari_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <semaphore>
#include <sstream>
#include <thread>

#include "app/credentials/keyring.h"
#include "app/data/mutations.h"
#include "app/pages/settings/settings.h"
#include "app/pages/testing/page_fixture.h"
#include "app/services/sync_job.h"
#include "app/services/sync_notice.h"
#include "app/services/testing/served_images.h"
#include "app/settings/persisted.h"
#include "app/sync/cubari_tasks.h"
#include "framework/async/channel.h"
#include "src/remote_storage/discovery.h"
#include "src/remote_storage/documents.h"
#include "src/remote_storage/sign_in.h"
#include "src/remote_storage/testing/fake_storage.h"
#include "src/remote_storage/testing/node_process.h"
#include "src/remote_storage/testing/real_server.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/read_marks.h"
#include "src/storage/sync_mirror.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::services {
namespace {

using namespace std::chrono_literals;

// Discovery and the pending sign-in hand out this same pair, so the two steps agree.
remote_storage::StorageEndpoints cubari_endpoints() {
  return {*url::parse("https://storage.example.com/alice"),
          *url::parse("https://storage.example.com/oauth")};
}

// g++ 12 takes the network error moved into the variant here for uninitialised where it inlines
// std::variant (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
velpra::sync::SyncError remote(remote_storage::RemoteStorageError error) {
  return velpra::sync::SyncError{velpra::sync::SyncError::Remote{std::move(error)}};
}
#pragma GCC diagnostic pop

// A pass held just before its mirror writes until released, then writing a row into both
// mirrors. Shared with its frame, which may outlive the test.
struct MirrorWriteHold {
  // Guards the sender, which the pass stores on its I/O thread and the test uses from its own.
  std::mutex mutex;
  std::optional<fw::OneshotSender<bool>> release_sender;
  std::atomic<bool> entered{false};
  // Set when the pass's frame is destroyed, whether it finished or was cancelled while suspended.
  std::atomic<bool> gone{false};
  std::shared_ptr<storage::LibraryDatabase> db;

  // Works once; later calls find no sender. Sending to a pass that is already gone has no effect,
  // so the send's result is ignored.
  void release() {
    std::lock_guard lock(mutex);
    if (release_sender) static_cast<void>(release_sender->send(true));
    release_sender.reset();
  }
  // Takes a share of the hold, so the members it touches live as long as the frame does.
  static fw::Task<CubariRunResult> pass(std::shared_ptr<MirrorWriteHold> hold) {
    auto [sender, receiver] = fw::oneshot<bool>();
    {
      std::lock_guard lock(hold->mutex);
      hold->release_sender.emplace(std::move(sender));
    }
    // Set only after the sender is stored, so a test that has seen it can count on release()
    // finding the sender.
    hold->entered = true;
    // A local of the coroutine frame: its destructor runs when the frame goes, which lets the test
    // see a cancelled pass disappear. Locals are destroyed before the parameters, so the reference
    // is still valid then.
    struct Gone {
      MirrorWriteHold& hold;
      ~Gone() { hold.gone = true; }
    } gone{*hold};
    // The only suspension point. A cancelled pass is destroyed here and never reaches the writes
    // below.
    static_cast<void>(co_await std::move(receiver));
    // A distinct row in each mirror: if a cancelled pass got this far, the tests' checks for empty
    // mirrors would fail.
    static_cast<void>(
        storage::save_cubari_sync_doc(*hold->db, "orphan", storage::SyncDocState{"e", "{}"}));
    static_cast<void>(
        storage::save_sync_doc(*hold->db, "orphan", storage::SyncDocState{"e", "{}"}));
    co_return SyncOutcome{1, 0, velpra::sync::SyncCounts{}};
  }
};

// A pass busy on its I/O thread (as a database write under way is) until the test releases it:
// a cancel cannot stop it before then, so its drain lasts until the release.
struct BusyPassHold {
  // Starts at 0, so the pass blocks until the test releases it; a release that comes first is kept
  // for it.
  std::binary_semaphore released{0};
  std::atomic<bool> entered{false};

  void release() { released.release(); }
  static fw::Task<CubariRunResult> pass(std::shared_ptr<BusyPassHold> hold) {
    hold->entered = true;
    // Blocks the thread instead of suspending the coroutine, so there is no point at which a
    // cancel could take effect. MirrorWriteHold differs in just this: it suspends and can be
    // dropped at once.
    hold->released.acquire();
    co_return SyncOutcome{1, 0, velpra::sync::SyncCounts{}};
  }
};

// Passes the test answers one at a time; each holds until the test hands it its result.
struct StandInPasses {
  // Guards the vectors and the two `next_` pointers.
  std::mutex mutex;
  // Indexed by the order in which the passes were started, counted from 0.
  std::vector<fw::OneshotSender<CubariRunResult>> held;
  std::vector<std::string> tokens;
  std::atomic<int> started{0};
  std::shared_ptr<MirrorWriteHold> next_in_mirror_writes;  // the next pass, when set
  std::shared_ptr<BusyPassHold> next_busy;                 // the next pass, when set

  CubariPasses passes() {
    // Remembers the link's token, so a test can tell which account a run belongs to. The adult
    // setting is ignored.
    return [this](CubariLink link, bool) {
      auto [sender, receiver] = fw::oneshot<CubariRunResult>();
      std::shared_ptr<MirrorWriteHold> writes;
      std::shared_ptr<BusyPassHold> busy;
      {
        std::lock_guard lock(mutex);
        // Stored even when a special pass runs instead, so the index in `held` keeps matching the
        // start order: after a busy first pass, the second is still answered as 1.
        held.push_back(std::move(sender));
        tokens.push_back(link.token);
        // Taken and cleared in one step, so a special pass serves one run and the next is an
        // ordinary one.
        writes = std::exchange(next_in_mirror_writes, nullptr);
        busy = std::exchange(next_busy, nullptr);
      }
      // Counted after the sender is stored, so a test that sees 2 started can already answer pass
      // 1.
      ++started;
      if (writes) return MirrorWriteHold::pass(std::move(writes));
      if (busy) return BusyPassHold::pass(std::move(busy));
      return hold(std::move(receiver));
    };
  }
  // A sender destroyed without an answer ends the wait with BadAnswer, so the coroutine does not
  // hang.
  static fw::Task<CubariRunResult> hold(fw::OneshotReceiver<CubariRunResult> receiver) {
    auto value = co_await receiver;
    if (!value) co_return std::unexpected(remote(remote_storage::BadAnswer{}));
    co_return std::move(*value);
  }
  // `at` throws for a pass that has not started, where plain indexing would be undefined
  // behaviour.
  void answer(std::size_t which, CubariRunResult result) {
    std::lock_guard lock(mutex);
    (void)held.at(which).send(std::move(result));
  }
};

// A sign-in whose browser step answers when the test says so.
struct StandInSignIn {
  std::mutex mutex;
  // One entry for each sign-in that reached its browser step; granted ones stay in place, so the
  // indices do not shift.
  std::vector<fw::OneshotSender<remote_storage::Result<std::string>>> waits;
  std::atomic<int> discoveries{0};
  std::optional<remote_storage::RemoteStorageError> discovery_error;  // set before the steps

  // Wraps a ready value in a task that completes without suspending.
  template <class T>
  static fw::Task<remote_storage::Result<T>> at_once(remote_storage::Result<T> value) {
    co_return value;
  }
  // A sender dropped without an answer counts as the user refusing the access.
  static fw::Task<remote_storage::Result<std::string>> wait(
      fw::OneshotReceiver<remote_storage::Result<std::string>> receiver) {
    auto value = co_await receiver;
    if (!value)
      co_return std::unexpected(remote_storage::RemoteStorageError{remote_storage::Denied{}});
    co_return std::move(*value);
  }
  // Discovery and the start of the sign-in answer at once, so a sign-in waits only in its browser
  // step, where the test controls it.
  ui::sync::CubariSteps steps() {
    ui::sync::CubariSteps out;
    // Copies the error when the steps are made; setting discovery_error later does not change
    // steps already handed out.
    out.discover = [this, failure = discovery_error](std::string) {
      ++discoveries;
      if (failure) return at_once<remote_storage::StorageEndpoints>(std::unexpected(*failure));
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
  // Counts the browser steps reached so far, not those still open, because granted entries are
  // kept.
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
  // The controller's store is given the background executor, so its calls need not come from the
  // test's thread.
  std::mutex mutex;
  std::map<std::string, std::string> secrets;  // "service|user" -> secret

  // Each opened store shares this one map and puts its own service name before the key, so entries
  // of different services do not collide.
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
  // Looks under the Cubari service only, as the controller's deletions and writes do.
  std::optional<std::string> get(const std::string& user) {
    std::lock_guard lock(mutex);
    auto found = secrets.find(std::string(credentials::kCubariSyncService) + "|" + user);
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
  // Puts a token in place directly, for tests that begin with an account stored by an earlier
  // launch.
  void put(const std::string& user, std::string secret) {
    std::lock_guard lock(mutex);
    secrets[std::string(credentials::kCubariSyncService) + "|" + user] = std::move(secret);
  }
};

// The controller over a virtual clock, with passes, browser and keyring under the test's control.
// The services themselves are installed without a network, so the passes come from back_end()
// alone.
class CubariSyncTest : public ::testing::Test {
 protected:
  storage::testing::TempFolder temp;
  fw::TestApp t;
  // Shared with the services and with MirrorWriteHold, so a test sees in it what the controller
  // clears.
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  StandInPasses passes;
  StandInSignIn browser;
  MapKeyring keyring;
  // Read on each call for passes or steps, so a test can switch the network off before the
  // install.
  bool network = true;
  // The Unix time the reports carry. It does not follow the virtual clock; a test sets it by hand.
  std::int64_t now = 1'700'000'000;
  // How often the list server was told of a change, whether by a general notice or by a run that
  // pulled something.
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

  // Puts a counter in the list server's listener, then lets the work the install started go on
  // until it has to wait.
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
    // Taken first, so the wait below is for this sign-in's browser step and not for an earlier
    // one.
    const std::size_t before = browser.waiting();
    t.update([&](fw::App& app) { cubari_sign_in(app, address); });
    ASSERT_TRUE(t.run_until([&] { return browser.waiting() == before + 1; }));
    browser.grant(before, token);
    // Leaving SigningIn means that the result was handled: Syncing after a success, Failed
    // otherwise.
    ASSERT_TRUE(t.run_until([&] { return status().state.activity != CubariActivity::SigningIn; }));
  }
  CubariStatus status() {
    return t.update([](fw::App& app) { return cubari_sync_state(app).get_untracked(app); });
  }
  bool linked() {
    return t.update(
        [](fw::App& app) { return global_cubari_sync(app)->read(app).link.has_value(); });
  }
  std::string saved_address() {
    return t.update(
        [](fw::App& app) { return settings::persisted_cubari_address(app).get_untracked(app); });
  }
  // Suits a run with no remembered request. With one, the state returns to Syncing in the same
  // update and this wait would not end, so such tests answer through `passes` directly.
  void answer(std::size_t which, CubariRunResult result) {
    passes.answer(which, std::move(result));
    ASSERT_TRUE(t.run_until([&] { return status().state.activity != CubariActivity::Syncing; }));
  }
  // Each SyncCounts is given as {applied, pushed}; the first is the Cubari pass's, the second the
  // own pass's.
  static CubariRunResult counts(velpra::sync::SyncCounts cubari, velpra::sync::SyncCounts own) {
    return SyncOutcome{cubari.applied, cubari.pushed, own};
  }
  // Gives other threads a little real time to post their results, about 10 ms over five rounds.
  // Meant for checks that something does not happen, where there is no condition to wait for.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      t.run_until_parked();
      std::this_thread::sleep_for(2ms);
    }
  }
};

TEST_F(CubariSyncTest, NoticesCoalesceIntoOneRunAndThePeriodicRunComesAfterFiveMinutes) {
  // The virtual clock stands at 0 here, and the 300 s of the periodic run count from this point.
  install(false);
  t.update([](fw::App& app) { notify_sync_of_change(app); });
  EXPECT_EQ(list_server_pokes, 1) << "without a link the list server is still told";
  connect("alice@storage.example.com", "t1");
  ASSERT_EQ(passes.started, 1);
  answer(0, counts({}, {}));

  // Notices at 0, 5 and 10 s. Each replaces the timer before it, so the run is due at 10 + 15 = 25
  // s.
  for (int second : {0, 5, 10}) {
    if (second > 0) t.advance_clock(5s);
    t.update([](fw::App& app) { notify_sync_of_change(app); });
  }
  // Now at 24 s: timers kept from the first two notices would have fired at 15 and 20 s.
  t.advance_clock(14s);
  settle();
  EXPECT_EQ(passes.started, 1) << "a run 15 s after the last notice, not before";
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  answer(1, counts({}, {}));

  // The periodic run: 300 s after install (the clock stands at 25 s since then).
  t.advance_clock(274s);
  // 25 + 274 = 299 s, one second before the periodic run.
  settle();
  EXPECT_EQ(passes.started, 2);
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return passes.started == 3; }));
}

// The way every page's change takes: a database write's success tells both syncs.
TEST_F(CubariSyncTest, ALibraryWriteTellsTheListServerThenRunsCubari15sLater) {
  install(false);
  connect("alice@storage.example.com", "t1");
  ASSERT_EQ(passes.started, 1);
  answer(0, counts({}, {}));
  // Taken after the first run, so the check below counts the write's own notice alone.
  const int pokes = list_server_pokes;
  auto clear = t.update([](fw::App& app) { return data::clear_history_mutation(app); });
  auto written =
      t.update([&](fw::App& app) { return vorl::query::mutate(clear, std::monostate{}, app); });
  t.run_until_parked();
  ASSERT_TRUE(written.is_finished());
  ASSERT_TRUE(written.get().has_value());
  // The list server hears of the change at once, while the Cubari run still has its 15 s to wait.
  EXPECT_EQ(list_server_pokes, pokes + 1);
  t.advance_clock(14s);
  settle();
  EXPECT_EQ(passes.started, 1);
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  answer(1, counts({}, {}));
}

TEST_F(CubariSyncTest, RequestsDuringARunGiveOneMoreRunButNoneAfterAnExpiredAccess) {
  install(false);
  connect("alice@storage.example.com", "t1");
  ASSERT_EQ(passes.started, 1);
  // All three fall into the first run, and the flag they set stands for a single run.
  for (int i = 0; i < 3; ++i) t.update([](fw::App& app) { cubari_sync_now(app); });
  // Answered directly, because the remembered run sets the state to Syncing again at once.
  passes.answer(0, counts({}, {}));
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  // Time for a third run to show up, if the requests had been counted one by one.
  settle();
  EXPECT_EQ(passes.started, 2);

  t.update([](fw::App& app) { cubari_sync_now(app); });  // remembered while the run goes on
  answer(1, std::unexpected(remote(remote_storage::Expired{})));
  settle();
  EXPECT_EQ(passes.started, 2) << "an expired access ends the syncing";
  EXPECT_EQ(status().state.activity, CubariActivity::Expired);
  EXPECT_FALSE(linked());
  // The address survives an expired access, so the settings page can still name the account.
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  // The wait allows for a deletion that has not reached the map by the time the status changes.
  ASSERT_TRUE(t.run_until([&] { return !keyring.get("alice@storage.example.com"); }));
  t.update([](fw::App& app) { cubari_sync_now(app); });
  settle();
  EXPECT_EQ(passes.started, 2) << "without a link nothing runs";
}

TEST_F(CubariSyncTest, LaunchRestoresTheSavedAccountOnlyWithATokenAndANetwork) {
  // The address is saved before the install, but the keyring holds no token for it.
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  EXPECT_EQ(status().state.activity, CubariActivity::Expired) << "no token stored";
  EXPECT_EQ(status().account, "alice@storage.example.com");
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  // A missing token ends the restore before the provider is asked.
  EXPECT_EQ(browser.discoveries, 0);
}

TEST_F(CubariSyncTest, LaunchWithAStoredTokenRunsAtOnce) {
  keyring.put("alice@storage.example.com", "kept");
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  ASSERT_TRUE(t.run_until([&] { return passes.started == 1; }));
  // The stored token reaches the pass unchanged, without any browser step.
  EXPECT_EQ(passes.tokens[0], "kept");
  EXPECT_EQ(status().state.activity, CubariActivity::Syncing);
}

// A launch whose account cannot be found again shows why and forgets nothing: the address and
// the token stay stored for the next launch.
TEST_F(CubariSyncTest, ARestoreThatFailsKeepsTheStoredAccount) {
  // Must be set before the install, which asks for the steps and so copies this error into them.
  browser.discovery_error = remote_storage::NoStorage{"storage.example.com"};
  keyring.put("alice@storage.example.com", "kept");
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  ASSERT_TRUE(t.run_until([&] { return status().state.activity == CubariActivity::Failed; }));
  EXPECT_EQ(status().state.text, "Storage.example.com has no remoteStorage for this address");
  EXPECT_EQ(browser.discoveries, 1);
  EXPECT_FALSE(linked());
  EXPECT_EQ(passes.started, 0);
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  // Unlike an expired access, a failed restore does not delete the token.
  EXPECT_EQ(keyring.get("alice@storage.example.com"), "kept");
}

TEST_F(CubariSyncTest, WithoutANetworkNothingIsRestoredShownOrRun) {
  network = false;
  keyring.put("alice@storage.example.com", "kept");
  t.update([](fw::App& app) {
    settings::persisted_cubari_address(app).set(std::string("alice@storage.example.com"), app);
  });
  install();
  // Compares the whole status: not even the saved account is shown without a network.
  EXPECT_EQ(status(), CubariStatus{});
  t.update([](fw::App& app) { cubari_sync_now(app); });
  // Passes the periodic tick at 300 s, which must find nothing to do.
  t.advance_clock(301s);
  settle();
  EXPECT_EQ(passes.started, 0);
  t.update([](fw::App& app) { cubari_sign_in(app, "alice@storage.example.com"); });
  // A sign-in is an explicit request, so it reports the missing network that the quiet paths above
  // ignore.
  EXPECT_EQ(status().state, (CubariState{CubariActivity::Failed, "no network in these tests"}));
}

// The settings page's address field reaches the sign-in without the blanks typed around it.
TEST_F(CubariSyncTest, TheSettingsFieldsAddressSignsInTrimmed) {
  install(false);
  const auto field = t.update([](fw::App& app) {
    auto input = vorl::components::new_input_state_with_str(app);
    // Blanks of three kinds: a space, a tab and the wide U+3000, which a trim limited to ASCII
    // would leave.
    vorl::components::update_input_text(input, app, " \t alice@storage.example.com \u3000");
    return input;
  });
  t.update([&](fw::App& app) { pages::settings::connect_sync_account_from_field(field, app); });
  ASSERT_TRUE(t.run_until([&] { return browser.waiting() == 1; })) << status().state.text;
  browser.grant(0, "t1");
  ASSERT_TRUE(t.run_until([&] { return status().state.activity != CubariActivity::SigningIn; }));
  EXPECT_TRUE(linked());
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  EXPECT_EQ(t.update([&](fw::App& app) { return std::string(*field.read(app).text); }),
            " \t alice@storage.example.com \u3000")
      << "the field keeps what was typed";
}

// The warnings of the sync's failures.
std::vector<std::string> sync_warnings(const vorl::testing::LogCapture& log) {
  // Keeps the messages in log order, so a test can compare the whole list and notice a warning
  // logged twice.
  std::vector<std::string> found;
  for (const auto& record : log.records()) {
    if (record.target == "velpra::ui::sync" && record.level == fw::log::Level::Warn)
      found.push_back(record.message);
  }
  return found;
}

TEST_F(CubariSyncTest, RunOutcomesSetTheReportOwnDataAccessAndFailures) {
  vorl::testing::LogCapture log;
  install(false);
  connect("alice@storage.example.com", "t1");
  // The own documents refused: idle with the report, own data missing.
  answer(0, SyncOutcome{0, 2, std::unexpected(remote(remote_storage::Denied{}))});
  // A refusal of the own documents is no failure of the run, so the Cubari pass's 2 sent are still
  // reported.
  EXPECT_EQ(status().state.activity, CubariActivity::Idle);
  EXPECT_EQ(status().own_data, OwnDataAccess::Missing);
  EXPECT_EQ(status().last, (CubariReport{1'700'000'000, 0, 2}));
  EXPECT_EQ(list_server_pokes, 0) << "a run that only sent tells the list server nothing";

  // Both passes: counts added, own data granted, the list server told of pulled changes.
  t.update([](fw::App& app) { cubari_sync_now(app); });
  // Updated here is 1 + 3 = 4 and sent is 2 + 4 = 6. As 4 is not 0, the list server is told.
  answer(1, counts({1, 2}, {3, 4}));
  EXPECT_EQ(status().own_data, OwnDataAccess::Granted);
  EXPECT_EQ(status().last, (CubariReport{1'700'000'000, 4, 6}));
  EXPECT_EQ(list_server_pokes, 1);

  // The own pass failing on the database: the report stays, then the failure shows.
  now = -5;
  t.update([](fw::App& app) { cubari_sync_now(app); });
  // A database error says nothing about access, so own_data keeps the Granted of the run before.
  answer(2, SyncOutcome{0, 1,
                        std::unexpected(velpra::sync::SyncError{velpra::sync::SyncError::Database{
                            storage::StorageError{storage::StorageError::Poisoned{}}}})});
  EXPECT_EQ(status().state.activity, CubariActivity::Failed);
  // The error's text begins with a capital once it is shown.
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(status().state.text.front())));
  EXPECT_EQ(status().last, (CubariReport{0, 0, 1})) << "a clock before 1970 records 0";
  EXPECT_EQ(status().own_data, OwnDataAccess::Granted);

  // The Cubari pass failing: failed, link kept, the next trigger runs again.
  t.update([](fw::App& app) { cubari_sync_now(app); });
  // The Cubari pass's own error, so the whole run failed. It is not an expired access, and the
  // link stays.
  answer(3, std::unexpected(remote(remote_storage::Conflict{})));
  EXPECT_EQ(status().state.text, "The document changed on the server meanwhile");
  EXPECT_TRUE(linked());
  EXPECT_EQ(sync_warnings(log),
            (std::vector<std::string>{
                "Cubari sync failed error=Database lock was poisoned",
                "Cubari sync failed error=The document changed on the server meanwhile"}))
      << "each failure logged once, with the text shown";
}

TEST_F(CubariSyncTest, RejectedAddressesFailWithoutTouchingTheLink) {
  install(false);
  connect("alice@storage.example.com", "t1");
  answer(0, counts({}, {}));
  // Begins after the sign-in and the first run, so it holds only what the rejected addresses
  // cause.
  vorl::testing::LogCapture log;
  const std::string long_user(254, 'a');
  // In turn: no @, a provider without a dot, a provider that starts with a dot, a user of 254
  // characters and a blank inside the user.
  for (const std::string& address :
       std::vector<std::string>{"alice.example.com", "alice@provider", "alice@.storage.example.com",
                                long_user + "@storage.example.com", "al ice@storage.example.com"}) {
    t.update([&](fw::App& app) { cubari_sign_in(app, address); });
    EXPECT_EQ(status().state.activity, CubariActivity::Failed) << address;
    // rfind with start 0 can match only at the beginning, so this checks the text's first words
    // and leaves its example open.
    EXPECT_EQ(status().state.text.rfind("Enter the address as user@provider, for example ", 0), 0u)
        << address;
  }
  EXPECT_TRUE(linked());
  EXPECT_EQ(status().account, "alice@storage.example.com");
  // The 1 is the sign-in from the start of the test.
  EXPECT_EQ(browser.waiting(), 1u) << "no sign-in was started";
  EXPECT_TRUE(sync_warnings(log).empty()) << "a rejected address is shown, not logged";
}

TEST_F(CubariSyncTest, SignInKeepsTheAddressAsTypedAndClearsMirrorsOnlyForAnotherAccount) {
  install(false);
  connect("alice@Storage.Example.com", "t1");
  EXPECT_EQ(saved_address(), "alice@Storage.Example.com");
  EXPECT_EQ(status().account, "alice@Storage.Example.com");
  answer(0, counts({}, {}));
  // One row in each mirror, saved after the run, shows whether the next sign-in empties them.
  ASSERT_TRUE(storage::save_cubari_sync_doc(*db, "a", storage::SyncDocState{"e", "{}"}));
  ASSERT_TRUE(storage::save_sync_doc(*db, "b", storage::SyncDocState{"e", "{}"}));

  // The address text equals the saved one, so the mirrors are kept and only the token changes.
  connect("alice@Storage.Example.com", "t2");  // the same account again
  EXPECT_EQ(storage::list_cubari_sync_docs(*db)->size(), 1u);
  EXPECT_EQ(storage::list_sync_docs(*db)->size(), 1u);
  ASSERT_TRUE(t.run_until([&] { return keyring.get("alice@Storage.Example.com") == "t2"; }));
  answer(1, counts({}, {}));

  connect("bob@storage.example.com", "t3");
  // Can be checked at once: the state leaves SigningIn only after the mirrors were emptied.
  EXPECT_TRUE(storage::list_cubari_sync_docs(*db)->empty());
  EXPECT_TRUE(storage::list_sync_docs(*db)->empty());
  ASSERT_TRUE(t.run_until([&] { return keyring.get("bob@storage.example.com") == "t3"; }));
  // Changing accounts deletes the former account's token as well as adding the new one.
  EXPECT_FALSE(keyring.get("alice@Storage.Example.com"));
  EXPECT_EQ(status().account, "bob@storage.example.com");
  EXPECT_FALSE(status().last) << "no report before the new account's first run";
  EXPECT_EQ(status().own_data, OwnDataAccess::Unchecked) << "the first run has not told yet";
  // The new account's first run has begun, yet the report and own-data access stay unset until it
  // ends.
  EXPECT_EQ(status().state.activity, CubariActivity::Syncing);
  EXPECT_EQ(passes.tokens.back(), "t3");
}

TEST_F(CubariSyncTest, AFailedMirrorClearKeepsTheOldAccount) {
  install(false);
  connect("alice@storage.example.com", "t1");
  answer(0, counts({}, {}));
  ASSERT_TRUE(t.run_until([&] { return keyring.get("alice@storage.example.com") == "t1"; }));
  // One missing table is enough to make emptying the mirrors fail.
  storage::testing::exec(*db, "DROP TABLE velpra_sync");
  connect("bob@storage.example.com", "t2");
  EXPECT_EQ(status().state.activity, CubariActivity::Failed);
  EXPECT_EQ(saved_address(), "alice@storage.example.com");
  // The clear comes before the address, token and link are saved, so its failure leaves all three
  // with the old account.
  EXPECT_EQ(status().account, "alice@storage.example.com");
  // Leaves time for a wrong token change to arrive before the two checks below.
  settle();
  EXPECT_EQ(keyring.get("alice@storage.example.com"), "t1");
  EXPECT_FALSE(keyring.get("bob@storage.example.com"));
  t.update([](fw::App& app) { cubari_sync_now(app); });
  // The failure does not block later runs, since the old link was never replaced.
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  EXPECT_EQ(passes.tokens.back(), "t1") << "the old link still syncs";
}

// A run held before its mirror writes and cancelled by a sign-in with another account: it is
// gone before the mirrors are emptied and the new account's first run starts, and released
// afterwards it writes nothing.
TEST_F(CubariSyncTest, ACancelledRunIsGoneBeforeTheMirrorsAreEmptiedForAnotherAccount) {
  install(false);
  auto writes = std::make_shared<MirrorWriteHold>();
  writes->db = db;
  // Must be set before connect, whose first run takes it.
  passes.next_in_mirror_writes = writes;
  connect("alice@storage.example.com", "t1");
  // Entering posts nothing to the UI thread: look now and then.
  ASSERT_TRUE(testing::eventually(t, [&] { return writes->entered.load(); }));
  // Written while the first run is held, so the mirrors are not empty already when the other
  // account connects.
  ASSERT_TRUE(storage::save_cubari_sync_doc(*db, "a", storage::SyncDocState{"e", "{}"}));

  t.update([](fw::App& app) { cubari_sign_in(app, "bob@storage.example.com"); });
  ASSERT_TRUE(t.run_until([&] { return browser.waiting() == 2; }));
  browser.grant(1, "t2");
  // A second start means that the drain ended and the mirrors were emptied, as both come before
  // the new run.
  ASSERT_TRUE(t.run_until([&] { return passes.started == 2; }));
  EXPECT_TRUE(writes->gone) << "the cancelled run was gone before the next started";
  // Had the cancelled pass survived, it would now write its "orphan" rows and the checks below
  // would find them.
  writes->release();
  settle();
  EXPECT_TRUE(storage::list_cubari_sync_docs(*db)->empty());
  EXPECT_TRUE(storage::list_sync_docs(*db)->empty());
  EXPECT_EQ(saved_address(), "bob@storage.example.com");
  EXPECT_EQ(passes.tokens.back(), "t2");
}

// A sign-in that a cancelled run's drain holds back still shows as waiting: a cancel or a
// disconnect before the drain ends drops it, and the new account never connects.
struct HeldSignInCase {
  // Also names the test, through both PrintTo and the suite's name function.
  const char* name;
  // The command given while the sign-in is held back.
  void (*act)(fw::App&);
  // True for a cancel, which returns to the old account; false for a disconnect, which forgets it.
  bool old_link_stays;
  friend void PrintTo(const HeldSignInCase& c, std::ostream* os) { *os << c.name; }
};
class CubariHeldSignInTest : public CubariSyncTest,
                             public ::testing::WithParamInterface<HeldSignInCase> {};

TEST_P(CubariHeldSignInTest, IsDroppedBeforeTheDrainEnds) {
  const HeldSignInCase& c = GetParam();
  install(false);
  auto hold = std::make_shared<BusyPassHold>();
  // A pass that can be cancelled would end the drain at once; this one keeps it open until the
  // release.
  passes.next_busy = hold;
  connect("alice@storage.example.com", "t1");
  ASSERT_TRUE(testing::eventually(t, [&] { return hold->entered.load(); }));
  t.update([](fw::App& app) { cubari_sign_in(app, "bob@storage.example.com"); });
  ASSERT_TRUE(t.run_until([&] { return browser.waiting() == 2; }));
  browser.grant(1, "t2");
  // Waits for the moment in between: the sign-in's task has ended, but its result is still queued
  // behind the drain.
  ASSERT_TRUE(t.run_until([&] {
    return t.update([](fw::App& app) {
      const CubariSync& s = global_cubari_sync(app)->read(app);
      return !s.running.valid() && !s.after_drain.empty();
    });
  }));
  // The granted sign-in has not connected yet and still shows as waiting, which is what lets a
  // cancel act on it.
  EXPECT_EQ(status().state.activity, CubariActivity::SigningIn);
  t.update(c.act);
  // Lets the blocked pass finish, so the drain can end and the queued steps run.
  hold->release();
  ASSERT_TRUE(t.run_until([&] {
    return t.update([](fw::App& app) { return global_cubari_sync(app)->read(app).draining == 0; });
  }));
  settle();
  const std::string alice = "alice@storage.example.com";
  EXPECT_EQ(status().state.activity, CubariActivity::Idle);
  // The account follows the link: kept after a cancel, gone after a disconnect.
  EXPECT_EQ(status().account, c.old_link_stays ? std::optional(alice) : std::nullopt);
  EXPECT_EQ(linked(), c.old_link_stays);
  EXPECT_EQ(saved_address(), c.old_link_stays ? alice : "");
  EXPECT_FALSE(keyring.get("bob@storage.example.com"));
  // The 1 is the first account's cancelled run.
  EXPECT_EQ(passes.started, 1) << "no run for the dropped account";
}

INSTANTIATE_TEST_SUITE_P(
    CancelOrDisconnect, CubariHeldSignInTest,
    ::testing::Values(HeldSignInCase{"cancel", cubari_sync_cancel_sign_in, true},
                      HeldSignInCase{"disconnect", cubari_sync_disconnect, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CubariSyncTest, CancelOnlyStopsASignInAndDisconnectAlwaysResets) {
  install(false);
  // Disconnect with nothing connected still empties the mirrors and resets the status.
  ASSERT_TRUE(storage::save_cubari_sync_doc(*db, "a", storage::SyncDocState{"e", "{}"}));
  // Together with the row above, fills both mirrors, so a disconnect that empties only one is
  // noticed.
  ASSERT_TRUE(storage::save_sync_doc(*db, "b", storage::SyncDocState{"e", "{}"}));
  // Not an address at all, which gives a Failed state for the disconnect to reset without any
  // account.
  t.update([](fw::App& app) { cubari_sign_in(app, "no-address"); });
  ASSERT_EQ(status().state.activity, CubariActivity::Failed);
  t.update([](fw::App& app) { cubari_sync_disconnect(app); });
  settle();
  EXPECT_EQ(status(), CubariStatus{});
  EXPECT_EQ(saved_address(), "");
  EXPECT_TRUE(storage::list_cubari_sync_docs(*db)->empty());
  EXPECT_TRUE(storage::list_sync_docs(*db)->empty());

  // With no sign-in under way, a cancel must change nothing, even on a status that was just reset.
  t.update([](fw::App& app) { cubari_sync_cancel_sign_in(app); });
  EXPECT_EQ(status(), CubariStatus{});
  connect("alice@storage.example.com", "t1");
  answer(0, counts({}, {}));
  // Holds the account and report of a finished run, so the comparison would show a cancel that
  // loses either.
  const CubariStatus idle = status();
  t.update([](fw::App& app) { cubari_sync_cancel_sign_in(app); });
  EXPECT_EQ(status(), idle);

  // A sign-in during a run cancels the run; cancelling it leaves the old link syncing.
  t.update([](fw::App& app) { cubari_sync_now(app); });
  // The second run has started and is not answered, so the sign-in below has something to cancel.
  ASSERT_EQ(passes.started, 2);
  t.update([](fw::App& app) { cubari_sign_in(app, "bob@storage.example.com"); });
  EXPECT_EQ(status().state.activity, CubariActivity::SigningIn);
  t.update([](fw::App& app) { cubari_sync_cancel_sign_in(app); });
  // Idle comes from the cancel itself and does not wait for the cancelled run.
  EXPECT_EQ(status().state.activity, CubariActivity::Idle);
  settle();
  t.update([](fw::App& app) { cubari_sync_now(app); });
  ASSERT_TRUE(t.run_until([&] { return passes.started == 3; }));
  // The third run uses the first token: neither the sign-in nor its cancel touched the old link.
  EXPECT_EQ(passes.tokens.back(), "t1");

  // Disconnect during a run, with mirrors that cannot be emptied: logged, nothing else.
  vorl::testing::LogCapture log;
  // Without this table emptying the mirrors fails, but a disconnect has to go through all the
  // same.
  storage::testing::exec(*db, "DROP TABLE cubari_sync");
  t.update([](fw::App& app) { cubari_sync_disconnect(app); });
  settle();
  const auto warnings = sync_warnings(log);
  // Just one warning: the pass cut off by the disconnect is not reported as a failed sync.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("could not clear the sync state error=")) << warnings[0];
  EXPECT_EQ(status(), CubariStatus{});
  EXPECT_FALSE(linked());
  EXPECT_EQ(saved_address(), "");
  ASSERT_TRUE(t.run_until([&] { return !keyring.get("alice@storage.example.com"); }));
  // At least one periodic tick falls within these 300 s, and without a link it starts nothing.
  t.advance_clock(300s);
  settle();
  EXPECT_EQ(passes.started, 3);
}

}  // namespace
}  // namespace velpra::ui::services

namespace velpra::ui::services {
namespace {

// The controller with the program's passes and sign-in against a real remoteStorage server
// (armadietto run by node on 127.0.0.1 over https with a test CA), the browser's part played by
// a script that grants the access with the account's password. Skipped when node or the npm
// packages are missing.
class CubariRealServerTest : public ::testing::Test {
 protected:
  // Separate from the program's own I/O, so the test can read the server's documents independently
  // of the controller.
  asio::io_context checks;  // the server's start and the reads of what it holds
  std::unique_ptr<remote_storage::testing::RealServer> real;
  storage::testing::TempFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  MapKeyring keyring;
  // Counts started runs. idle_after needs it to tell a new run's end from the idle state before
  // it.
  std::atomic<int> runs{0};
  // Guards the vector of browser threads.
  std::mutex browsers_mutex;
  std::vector<std::thread> browsers;

  void SetUp() override {
    auto started = remote_storage::testing::start_real_server(checks);
    // Only an error marked as skippable, such as a missing prerequisite, skips the test; other
    // start errors fail it below.
    if (!started && started.error().skip) {
      GTEST_SKIP() << "no real remoteStorage server: " << started.error().reason;
    }
    ASSERT_TRUE(started) << started.error().reason;
    real = std::move(*started);
    // The server's certificate comes from a test CA, so the services are given that CA's text.
    std::ifstream ca_file(real->folder / "ca.pem");
    std::stringstream ca;
    ca << ca_file.rdbuf();
    testing::install_services_over_https(t, db, temp.path(), ca.str());
  }
  // Joins the browser threads before the members they use are destroyed; destroying a thread that
  // was not joined would end the process.
  ~CubariRealServerTest() override {
    std::lock_guard lock(browsers_mutex);
    for (auto& browser : browsers) browser.join();
  }

  // The provider listens on its own port, not 443; everything else is the program's.
  CubariSyncBackEnd back_end() {
    // Begins with the program's back end and replaces only what the test server needs, so the real
    // passes and the real wait for the browser are used.
    auto out = program_cubari_back_end();
    // Captures a copy of the program's function, because out.passes itself is overwritten here and
    // would end up calling itself.
    out.passes = [this,
                  program = out.passes](fw::App& app) -> std::expected<CubariPasses, std::string> {
      auto passes = program(app);
      if (!passes) return passes;
      return [this, run = *passes](CubariLink link, bool adult) {
        // Counted before the pass is made, so the count rises with the start of a run and not with
        // its end.
        ++runs;
        return run(std::move(link), adult);
      };
    };
    const auto port = static_cast<std::uint16_t>(std::stoi(real->port));
    out.steps = [port](fw::App& app) -> std::expected<ui::sync::CubariSteps, std::string> {
      auto services = start::app_services(app);
      auto steps = ui::sync::program_cubari_steps(services);
      if (!steps) return steps;
      auto stack = *services.network;
      // The same call as the program's apart from the port. The stack is captured by value, so it
      // stays alive with the step.
      steps->discover = [stack, port](std::string address) {
        return await_asio_pass(
            *stack->io, remote_storage::discover_storage(stack->http, std::move(address), port));
      };
      steps->begin_sign_in = [stack, port](std::string address) {
        return await_asio_pass(*stack->io, remote_storage::begin_browser_sign_in(
                                               stack->http, std::move(address), port));
      };
      return steps;
    };
    out.sign_in_context.queue_busy = [](fw::App&) { return false; };
    // The script runs on its own thread, as the call must return for the sign-in to go on and wait
    // for the redirect. The URL is copied into a string, because the view may not outlive the
    // call.
    out.sign_in_context.open_url = [this](std::string_view url, fw::App&) {
      std::lock_guard lock(browsers_mutex);
      browsers.emplace_back([this, authorize = std::string(url)] { grant_in_browser(authorize); });
      return true;
    };
    // Keeps the test's tokens out of the desktop's keyring.
    out.open_credentials = keyring.opener();
    return out;
  }

  // The provider's page grants the access and redirects to the listener with the token.
  void grant_in_browser(const std::string& authorize) {
    // Node is told of the test CA through its environment, so that it accepts the server's
    // certificate.
    auto granted = remote_storage::testing::run_node(
        real->setup.folder, {"rs_browser.js", authorize, "velpra", real->password},
        {"NODE_EXTRA_CA_CERTS=" + (real->folder / "ca.pem").string()});
    if (granted.exit_code != 0) {
      ADD_FAILURE() << "the browser script failed: " << granted.err;
      return;
    }
    // Only the first line of the output is the redirect's address.
    const std::string location = granted.out.substr(0, granted.out.find('\n'));
    const std::string head = "http://127.0.0.1:";
    const auto fragment = location.find("/#");
    if (!location.starts_with(head) || fragment == std::string::npos) {
      ADD_FAILURE() << "redirected to " << location;
      return;
    }
    const auto listener =
        static_cast<std::uint16_t>(std::stoi(location.substr(head.size(), fragment - head.size())));
    // A browser does not send the part after # to a server, so the page is fetched first and the
    // answer then follows as the query of a second request.
    remote_storage::testing::browser_get(listener, "/");
    remote_storage::testing::browser_get(listener, "/done?" + location.substr(fragment + 2));
  }

  CubariStatus status() {
    return t.update([](fw::App& app) { return cubari_sync_state(app).get_untracked(app); });
  }
  // The state alone is not enough: after a notice it may still be the idle one of the previous
  // run. Asking also for the run count makes it wait for the new run, for up to 60 s.
  bool idle_after(int run) {
    return t.run_until(
        [&] {
          const auto activity = status().state.activity;
          return runs >= run && activity != CubariActivity::SigningIn &&
                 activity != CubariActivity::Syncing;
        },
        60s);
  }
  // A failed listing is recorded as a test failure and counts as 0, so the caller's comparison
  // still has a value.
  std::size_t documents_in(const std::string& folder) {
    auto listed = remote_storage::testing::run_awaitable(
        checks, remote_storage::list_folder(*real->access, folder));
    EXPECT_TRUE(listed) << folder << ": " << remote_storage::display(listed.error());
    return listed ? listed->size() : 0;
  }
  // Stores the read mark and the history entry with the same time, as two traces of one reading.
  void read_chapter(const records::Manga& manga, const std::string& chapter, std::int64_t at) {
    std::vector<records::ChapterId> read{{chapter}};
    ASSERT_TRUE(storage::set_chapter_read(*db, records::series_ref(manga), read, true, at));
    ASSERT_TRUE(storage::save_history_entry(*db, manga, {chapter}, "Ch. " + chapter, true, at));
  }
};

TEST_F(CubariRealServerTest, ConnectRunsBothPassesANoticeSendsMoreAndAStaleTokenExpires) {
  // A library entry with one read chapter gives both passes something to send on the first run.
  records::Manga manga;
  manga.attribution.source.text = "mangadex";
  manga.attribution.source_name = "MangaDex";
  manga.attribution.original_url = *url::parse("https://mangadex.org/title/ours");
  manga.id.text = "ours";
  manga.title = "Ours";
  records::LibraryEntry entry;
  entry.manga = manga;
  entry.status = records::LibraryStatus::Reading;
  ASSERT_TRUE(storage::add_to_library(*db, entry));
  read_chapter(manga, "ch-1", 1000);
  // Installed without a restore, so the first run has to come from the sign-in below.
  t.update([&](fw::App& app) { install_cubari_sync(app, false, back_end()); });

  t.update([](fw::App& app) { cubari_sign_in(app, "velpra@127.0.0.1"); });
  ASSERT_TRUE(idle_after(1)) << status().state.text;
  // A default state is Idle with no text, so this also rules out a failure shown after the run.
  EXPECT_EQ(status().state, CubariState{}) << status().state.text;
  EXPECT_EQ(status().own_data, OwnDataAccess::Granted);
  // Asserted, because the next line reads the report through the optional.
  ASSERT_TRUE(status().last);
  EXPECT_GT(status().last->sent, 0u);
  // The one series gives one document in each folder, which shows that both passes wrote to the
  // server.
  EXPECT_EQ(documents_in("cubari/series/"), 1u);
  EXPECT_EQ(documents_in("velpra/v1/series/"), 1u);
  ASSERT_TRUE(t.run_until([&] { return keyring.get("velpra@127.0.0.1").has_value(); }));

  // A change, and the run 15 s after its notice sends it.
  read_chapter(manga, "ch-2", 2000);
  // Reading through the storage calls tells the sync nothing, so the test gives the notice itself.
  t.update([](fw::App& app) { notify_sync_of_change(app); });
  t.advance_clock(15s);
  ASSERT_TRUE(idle_after(2)) << status().state.text;
  // Exactly 2: the notice led to one run and no more.
  EXPECT_EQ(runs, 2);
  EXPECT_GT(status().last->sent, 0u);

  // The server no longer takes the token.
  t.update([](fw::App& app) {
    // Changes only the link in memory; the keyring still holds the good token until the expired
    // answer deletes it.
    global_cubari_sync(app)->update(app, [](CubariSync& sync, fw::Context<CubariSync>& cx) {
      sync.link->token = "not-a-token";
      sync_now(sync, cx.app());
    });
  });
  ASSERT_TRUE(idle_after(3));
  EXPECT_EQ(status().state.activity, CubariActivity::Expired);
  // The account stays shown after the link is dropped, so the user can see which one to connect
  // again.
  EXPECT_EQ(status().account, "velpra@127.0.0.1");
  EXPECT_FALSE(
      t.update([](fw::App& app) { return global_cubari_sync(app)->read(app).link.has_value(); }));
}

}  // namespace
}  // namespace velpra::ui::services

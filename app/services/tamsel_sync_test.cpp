// The list-server sync's controller on the virtual clock, with stand-in server jobs on the I/O
// runtime and an in-memory keyring.
#include "app/services/tamsel_sync.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/credentials/keyring.h"
#include "app/pages/testing/page_fixture.h"
#include "app/services/list_server_connect.h"
#include "app/services/sync_notice.h"
#include "app/settings/persisted.h"
#include "framework/async/channel.h"
#include "src/storage/list_server_ledger.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::services {
namespace {

using namespace std::chrono_literals;

// Written as the parsed address is saved, with scheme and final slash, so it can be compared with
// the settings and used as the keyring key.
constexpr std::string_view kServer = "https://lists.example.com/";
constexpr std::string_view kOtherServer = "https://other.example.com/";

// Without `media` the list takes all media types, so `{"jikan"}` alone makes it qualify.
payloads::TamselList tamsel_list(std::uint64_t id, std::vector<std::string> providers,
                                 std::vector<std::string> media = {}) {
  return payloads::TamselList{id, "list " + std::to_string(id), std::move(providers),
                              std::move(media)};
}

// Server jobs: list fetches answer at once with `lists`; passes hold until the test answers.
struct TamselStandInServer {
  // Taken by the jobs and by `answer`, which share the vectors below.
  std::mutex mutex;
  TamselListsResult lists = std::vector<payloads::TamselList>{tamsel_list(7, {"jikan"})};
  // One sender for each pass in the order they were asked for; `answer(0, ...)` finishes the
  // first. A pass without an answer stays running.
  std::vector<fw::OneshotSender<TamselPassResult>> held;
  std::vector<std::uint64_t> pass_lists;
  std::vector<std::string> tokens;
  std::atomic<int> fetches{0};
  // Counts passes asked for. It goes up inside `sync_now`, before the pass has run on the I/O
  // runtime; `entered` tells when it has.
  std::atomic<int> started{0};

  static fw::Task<TamselListsResult> at_once(TamselListsResult value) { co_return value; }
  // Shared with the passes' frames, which may outlive the test.
  struct PassMarks {
    // Sixteen slots, indexed without a check in `hold`: a test must not start more passes than
    // that.
    std::array<std::atomic<int>, 16> entered{};  // by pass: it ran on the I/O runtime
    std::array<std::atomic<int>, 16> gone{};     // by pass: its frame is gone
    std::atomic<bool> slow_unwind{false};        // a cancelled pass holds its I/O thread until cleared
  };
  std::shared_ptr<PassMarks> marks = std::make_shared<PassMarks>();

  // The body of a pass: marks that it runs, then waits for the test's answer.
  static fw::Task<TamselPassResult> hold(fw::OneshotReceiver<TamselPassResult> receiver,
                                         std::shared_ptr<PassMarks> marks, int index) {
    ++marks->entered[index];
    // A local of the coroutine, so its destructor runs when the pass returns and also when a
    // cancelled frame is destroyed. That makes `gone` a sign of the frame's end in both cases.
    struct Gone {
      std::shared_ptr<PassMarks> marks;
      int index;
      ~Gone() {
        while (marks->slow_unwind) std::this_thread::sleep_for(1ms);
        ++marks->gone[index];
      }
    } gone{marks, index};
    auto value = co_await receiver;
    // The sender went away without an answer, so the pass ends with an ordinary error.
    if (!value) co_return std::unexpected(tamsel::TamselError{tamsel::errors::SlowDown{}});
    co_return std::move(*value);
  }
  TamselJobs jobs() {
    TamselJobs out;
    out.fetch_lists = [this](TamselLink link) {
      ++fetches;
      std::lock_guard lock(mutex);
      tokens.push_back(link.token);
      return at_once(lists);
    };
    // Everything a test looks up is recorded while the job is being built, so once `sync_now` has
    // returned, `held` has the sender and `answer` can be called.
    out.pass = [this](TamselLink link, std::uint64_t list, std::int64_t, std::int64_t) {
      auto [sender, receiver] = fw::oneshot<TamselPassResult>();
      {
        std::lock_guard lock(mutex);
        held.push_back(std::move(sender));
        pass_lists.push_back(list);
        tokens.push_back(link.token);
      }
      // The same number as the sender's position in `held`, as both grow by one for each pass.
      const int index = started++;
      return hold(std::move(receiver), marks, index);
    };
    return out;
  }
  void answer(std::size_t which, TamselPassResult result) {
    std::lock_guard lock(mutex);
    (void)held.at(which).send(std::move(result));
  }
};

// A keyring in memory. The mutex is needed because the credential store is given the background
// executor, while tests look in from their own thread.
struct TamselMapKeyring {
  std::mutex mutex;
  std::map<std::string, std::string> secrets;  // user -> secret, "Velpra Tamsel" only

  credentials::OpenCredentialStore opener() {
    return [this](const std::string& service) {
      remote_storage::SecretStore store;
      // For another service name, reads find nothing, writes report failure and erasing does
      // nothing, so a token filed under the wrong service shows up as missing.
      const bool ours = service == credentials::kTamselService;
      store.read = [this, ours](std::string_view key) -> std::optional<std::string> {
        std::lock_guard lock(mutex);
        auto found = secrets.find(std::string(key));
        if (!ours || found == secrets.end()) return std::nullopt;
        return found->second;
      };
      store.write = [this, ours](std::string_view key, std::string_view secret) {
        std::lock_guard lock(mutex);
        if (ours) secrets[std::string(key)] = std::string(secret);
        return ours;
      };
      store.erase = [this, ours](std::string_view key) {
        std::lock_guard lock(mutex);
        if (ours) secrets.erase(std::string(key));
      };
      return store;
    };
  }
  // The test's own look into the map, past the credential store. Writes and deletes may arrive
  // late, so tests poll this with `run_until`.
  std::optional<std::string> get(std::string_view user) {
    std::lock_guard lock(mutex);
    auto found = secrets.find(std::string(user));
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
};

// A successful pass with `added` new entries; the other two counts stay 0, and `more` says that
// work is left.
tamsel::SyncSummary summary(std::uint64_t added, bool more = false) {
  return tamsel::SyncSummary{added, 0, 0, more};
}

class TamselSyncTest : public ::testing::Test {
 protected:
  storage::testing::TempFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  TamselStandInServer server;
  TamselMapKeyring keyring;
  // Read at each request for jobs, so a test can set it before or after installing.
  bool network = true;
  // The wall clock of reports and `add_since`. It is separate from the virtual clock:
  // `advance_clock` moves the timers and not this value.
  std::int64_t now = 1'700'000'000;

  void SetUp() override { ui::testing::install_services_without_network(t, db, temp.path()); }

  // The functions hold `this`, so they see later changes of `server`, `network` and `now`.
  TamselSyncBackEnd back_end() {
    TamselSyncBackEnd out;
    out.jobs = [this](fw::App&) -> std::expected<TamselJobs, std::string> {
      if (!network) return std::unexpected(std::string("no network in these tests"));
      return server.jobs();
    };
    out.open_credentials = keyring.opener();
    out.now = [this] { return now; };
    return out;
  }
  // Parks afterwards, so a launch check has gone as far as it can without waiting for other
  // threads.
  void install(bool restore = true) {
    t.update([&](fw::App& app) { install_tamsel_sync(app, restore, back_end()); });
    t.run_until_parked();
  }
  // Waits for the connect to be decided. On success the status has by then moved on to Syncing if
  // a list is chosen, because link and pass are set up in one update.
  void connect(std::string_view address, std::string_view token) {
    t.update([&](fw::App& app) { connect_tamsel(app, std::string(address), std::string(token)); });
    ASSERT_TRUE(t.run_until([&] { return status().state.activity != TamselActivity::Connecting; }));
  }
  TamselStatus status() {
    return t.update([](fw::App& app) { return tamsel_sync_state(app).get_untracked(app); });
  }
  // Whether there is a live link, which `status().linked` does not tell: that one stays true after
  // a token was refused.
  bool linked() {
    return t.update([](fw::App& app) { return global_tamsel_sync(app).read(app).link.has_value(); });
  }
  settings::TamselPrefs prefs() {
    return t.update(
        [](fw::App& app) { return settings::persisted_tamsel_prefs(app).get_untracked(app); });
  }
  void save_prefs(settings::TamselPrefs value) {
    t.update([&](fw::App& app) { settings::persisted_tamsel_prefs(app).set(value, app); });
  }
  // Waits until the status has left Syncing. It does not fit a pass with a remembered request,
  // where Idle and the next Syncing follow each other within one update.
  void answer(std::size_t which, TamselPassResult result) {
    server.answer(which, std::move(result));
    ASSERT_TRUE(t.run_until([&] { return status().state.activity != TamselActivity::Syncing; }));
  }
  // Reads the result without checking it, so it needs the ledger's table to be there.
  std::size_t ledger_size() { return storage::list_tamsel_pushed(*db)->size(); }
  // Records one entry, so that a later size of 0 proves a clear and 1 proves that none took place.
  void push_to_ledger() { ASSERT_TRUE(storage::record_tamsel_push(*db, 42, 3, std::nullopt)); }
  // Until pass `index` runs on the I/O runtime, so that cancelling it has work to drain.
  void wait_entered(std::size_t index) {
    // Up to 1000 rounds of at least 10 ms each, so about 10 s before the check below fails.
    for (int i = 0; i < 1000 && server.marks->entered.at(index) == 0; ++i) settle();
    ASSERT_EQ(server.marks->entered.at(index), 1) << "pass " << index << " runs on the I/O runtime";
  }
  // Lets work on real threads come back: parks, sleeps 2 ms, five times over. The virtual clock
  // does not move. Used before checks that something did not happen, which `run_until` cannot
  // show.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      t.run_until_parked();
      std::this_thread::sleep_for(2ms);
    }
  }
};

TEST_F(TamselSyncTest, NothingRunsWithoutALinkOrAListAndPokesCoalesce) {
  install(false);
  t.update([](fw::App& app) {
    // Without a link the notice starts no wait and the direct request no pass; the status must not
    // even flicker to Syncing.
    notify_sync_of_change(app);
    sync_tamsel_now(app);
  });
  settle();
  EXPECT_EQ(status(), TamselStatus{});

  server.lists = std::vector<payloads::TamselList>{tamsel_list(1, {"jikan"}),
                                                   tamsel_list(2, {"jikan"})};
  // Both lists qualify, so none is picked and the connect ends without a pass.
  connect(kServer, "t1");
  EXPECT_FALSE(prefs().list) << "two lists qualify: the user chooses";
  const TamselStatus before = status();
  t.update([](fw::App& app) { sync_tamsel_now(app); });
  settle();
  EXPECT_EQ(server.started, 0);
  EXPECT_EQ(status(), before) << "no list: nothing shown";

  t.update([](fw::App& app) { choose_tamsel_list(app, "2"); });
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  answer(0, summary(1));

  // Notices at 0, 10 and 20 s, each replacing the wait before it. The pass is due at 20 + 30 = 50
  // s, so nothing may start at 49 s.
  for (int second : {0, 10, 20}) {
    if (second > 0) t.advance_clock(10s);
    t.update([](fw::App& app) { notify_sync_of_change(app); });
  }
  t.advance_clock(29s);
  settle();
  EXPECT_EQ(server.started, 1) << "a pass 30 s after the last poke, not before";
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return server.started == 2; }));
  answer(1, summary(0));

  // The periodic pass: 900 s after install (the clock stands at 50 s since then).
  t.advance_clock(849s);
  settle();
  EXPECT_EQ(server.started, 2);
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return server.started == 3; }));
}

TEST_F(TamselSyncTest, RequestsDuringAPassGiveOneMoreAndLeftoverWorkComesBackInAMinute) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  // Three requests during one pass set the same flag, so they lead to a second pass and not to
  // three more.
  for (int i = 0; i < 3; ++i) t.update([](fw::App& app) { sync_tamsel_now(app); });
  // Sent past the fixture's `answer`: the next pass starts in the same update that ends this one,
  // so the status would not be seen outside Syncing.
  server.answer(0, summary(2));
  ASSERT_TRUE(t.run_until([&] { return server.started == 2; }));
  settle();
  EXPECT_EQ(server.started, 2);

  // Changed after the second pass began and before it ends: the report must carry the time of its
  // end.
  now = 1'700'000'100;
  answer(1, summary(5, true));
  EXPECT_EQ(status().last, (TamselReport{1'700'000'100, 5, 0, 0, true}));
  // The pass left work, so the next one is due after 60 s: none at 59 s, one at 60 s.
  t.advance_clock(59s);
  settle();
  EXPECT_EQ(server.started, 2);
  EXPECT_TRUE(status().last->more);
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return server.started == 3; }));

  t.update([](fw::App& app) { sync_tamsel_now(app); });  // remembered, then dropped by the failure
  // Begins just before the failure, so the single record expected below is that failure's.
  vorl::testing::LogCapture log;
  answer(2, std::unexpected(tamsel::TamselError{tamsel::errors::SlowDown{}}));
  settle();
  EXPECT_EQ(server.started, 3) << "no pass follows a failure until the next trigger";
  EXPECT_EQ(status().state.activity, TamselActivity::Failed);
  EXPECT_EQ(status().state.text, "Tamsel asked Velpra to slow down");
  // An error other than a refused token keeps the link.
  EXPECT_TRUE(linked());
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "Tamsel sync failed error=Tamsel asked Velpra to slow down");

  // The kept link lets the periodic tick, 900 s after install, try again.
  t.advance_clock(839s);
  settle();
  EXPECT_EQ(server.started, 3);
  t.advance_clock(1s);
  ASSERT_TRUE(t.run_until([&] { return server.started == 4; }));
  EXPECT_EQ(status().state.activity, TamselActivity::Syncing);
}

TEST_F(TamselSyncTest, ARefusedTokenDuringAPassExpiresTheLinkButKeepsTheSetting) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  // The token reaches the keyring some time after the connect. Without this wait the last check
  // could find it missing because it had not been written yet.
  ASSERT_TRUE(t.run_until([&] { return keyring.get(kServer).has_value(); }));
  const settings::TamselPrefs saved = prefs();
  answer(0, std::unexpected(tamsel::TamselError{tamsel::errors::Token{}}));
  EXPECT_EQ(status().state.activity, TamselActivity::Expired);
  EXPECT_FALSE(linked());
  // Address, list and `add_since` survive, so a connect to the same server with a new token can go
  // on with them.
  EXPECT_EQ(prefs(), saved);
  ASSERT_TRUE(t.run_until([&] { return !keyring.get(kServer); }));
}

TEST_F(TamselSyncTest, LaunchChecksTheSavedServerWithItsStoredToken) {
  // Address, list 7 and an `add_since` of 5, as a former run would have saved them; the keyring is
  // empty.
  save_prefs({std::string(kServer), 7, 5});
  install();
  EXPECT_EQ(status().state.activity, TamselActivity::Expired) << "no token stored";
  // Set before the token is read, so it holds although the check found none.
  EXPECT_TRUE(status().linked);
  EXPECT_EQ(prefs(), (settings::TamselPrefs{std::string(kServer), 7, 5}));
  // Without a token there is nothing to ask the server.
  EXPECT_EQ(server.fetches, 0);
}

TEST_F(TamselSyncTest, LaunchWithAStoredTokenFetchesTheListsAndSyncs) {
  save_prefs({std::string(kServer), 7, 5});
  (void)keyring.opener()(std::string(credentials::kTamselService)).write(kServer, "kept");
  install();
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  // The first is from the list fetch, the second from the pass that followed.
  EXPECT_EQ(server.tokens, (std::vector<std::string>{"kept", "kept"}));
  EXPECT_EQ(status().lists.size(), 1u);
  EXPECT_EQ(status().state.activity, TamselActivity::Syncing);
}

TEST_F(TamselSyncTest, WithoutANetworkNothingIsCheckedAndConnectShowsWhy) {
  network = false;
  save_prefs({std::string(kServer), 7, 5});
  (void)keyring.opener()(std::string(credentials::kTamselService)).write(kServer, "kept");
  install();
  // Address and token are there, yet with no network the launch leaves the status in its default
  // form; the reason appears only when the user connects.
  EXPECT_EQ(status(), TamselStatus{});
  connect(kServer, "t1");
  EXPECT_EQ(status().state, (TamselState{TamselActivity::Failed, "no network in these tests"}));
}

TEST_F(TamselSyncTest, ConnectRejectsBadInputWithoutARequest) {
  install(false);
  struct Case {
    std::string address, token, text;
  };
  for (const Case& c : {
           Case{"", "t1", "Enter the address of your Tamsel, like https://tamsel.example.com"},
           Case{"http://lists.example.com", "t1",
                "Enter the address of your Tamsel, like https://tamsel.example.com"},
           Case{std::string(kServer), " \t\u00a0", std::string(kTamselBlankToken)},
       }) {
    // Not through the fixture's `connect`: the refusal is immediate, and `settle` gives a wrongly
    // sent request time to show.
    t.update([&](fw::App& app) { connect_tamsel(app, c.address, c.token); });
    settle();
    EXPECT_EQ(status().state, (TamselState{TamselActivity::Failed, c.text})) << c.address;
  }
  EXPECT_EQ(server.fetches, 0);

  // Now the server itself refuses. A new token that is refused reads as Failed with a text, not as
  // Expired, which is for a token that used to be in place.
  server.lists = std::unexpected(tamsel::TamselError{tamsel::errors::Token{}});
  connect(kServer, "wrong");
  EXPECT_EQ(status().state.activity, TamselActivity::Failed);
  EXPECT_TRUE(status().state.text.starts_with("Tamsel did not accept the token"));
  EXPECT_FALSE(linked());
  EXPECT_EQ(prefs(), settings::TamselPrefs{});
}

TEST_F(TamselSyncTest, ABlankTokenLeavesARunningPassAlone) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  t.update([](fw::App& app) { connect_tamsel(app, std::string(kServer), "   "); });
  EXPECT_EQ(status().state, (TamselState{TamselActivity::Failed, std::string(kTamselBlankToken)}));
  EXPECT_EQ(server.fetches, 1);
  // The status already reads Failed, so the fixture's `answer` would return without waiting; the
  // report is waited for instead.
  server.answer(0, summary(2));
  ASSERT_TRUE(t.run_until([&] { return status().last.has_value(); }));
  EXPECT_EQ(status().last->added, 2u);
  // The refused input touched neither the link nor the pass, whose report is shown as usual.
  EXPECT_TRUE(linked());
}

TEST_F(TamselSyncTest, ConnectPicksTheOnlyQualifyingList) {
  install(false);
  struct Case {
    std::vector<payloads::TamselList> lists;
    std::optional<std::uint64_t> picked;
  };
  for (const Case& c : {
           Case{{tamsel_list(1, {"jikan"}, {"anime"}), tamsel_list(2, {"jikan"}, {"manga"})}, 2},
           Case{{tamsel_list(1, {"jikan"}, {"anime"})}, std::nullopt},
           Case{{tamsel_list(1, {"jikan", "anilist"})}, 1},
           Case{{tamsel_list(1, {"jikan"}, {"manga", "anime"})}, 1},
           Case{{tamsel_list(1, {"jikan"}), tamsel_list(2, {"jikan"})}, std::nullopt},
       }) {
    // Clears the saved address, so the next connect counts as a new server and picks afresh.
    // Otherwise a list chosen in the case before could be kept.
    t.update([](fw::App& app) { disconnect_tamsel(app); });
    server.lists = c.lists;
    connect(kServer, "t1");
    EXPECT_EQ(prefs().list, c.picked) << c.lists.size();
    // Linked even where no list was picked; the user can still choose one.
    EXPECT_TRUE(status().linked);
  }
}

TEST_F(TamselSyncTest, ReconnectingKeepsTheSameServersChoicesAndResetsForAnother) {
  install(false);
  // Typed without scheme or final slash and saved in the full form.
  connect("lists.example.com", "t1");
  EXPECT_EQ(prefs(), (settings::TamselPrefs{std::string(kServer), 7, now}));
  answer(0, summary(1));
  // Sets `add_since` to 0, a value the second connect must not replace with the current time. It
  // also empties the ledger, so the entry is recorded after it.
  t.update([](fw::App& app) { set_tamsel_add_earlier(app, true); });
  ASSERT_TRUE(t.run_until([&] { return server.started == 2; }));
  answer(1, summary(0));
  push_to_ledger();

  // Two lists qualify now, and a fresh pick would give none. That 7 is still chosen shows that the
  // saved choice was kept.
  server.lists = std::vector<payloads::TamselList>{tamsel_list(7, {"jikan"}),
                                                   tamsel_list(8, {"jikan"})};
  now += 50;
  connect(kServer, "t2");
  EXPECT_EQ(prefs(), (settings::TamselPrefs{std::string(kServer), 7, 0}));
  EXPECT_EQ(ledger_size(), 1u);
  ASSERT_TRUE(t.run_until([&] { return keyring.get(kServer) == "t2"; }));

  // The pass started by the connect before is still unanswered, so this connect cancels it and
  // waits for its drain before it saves anything.
  server.lists = std::vector<payloads::TamselList>{tamsel_list(9, {"jikan"})};
  connect(kOtherServer, "t3");
  // For another server list, start time and ledger all begin anew; the start is `now` with the 50
  // s added above.
  EXPECT_EQ(prefs(), (settings::TamselPrefs{std::string(kOtherServer), 9, now}));
  EXPECT_EQ(ledger_size(), 0u);
  ASSERT_TRUE(t.run_until([&] { return !keyring.get(kServer) && keyring.get(kOtherServer); }));
}

TEST_F(TamselSyncTest, ALedgerThatCannotBeEmptiedStopsTheMoveToAnotherServer) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return keyring.get(kServer) == "t1"; }));
  answer(0, summary(0));
  const settings::TamselPrefs saved = prefs();
  // Without its table the ledger cannot be emptied, which is the failure this test needs.
  storage::testing::exec(*db, "DROP TABLE tamsel_pushed");
  connect(kOtherServer, "t2");
  const TamselState state = status().state;
  EXPECT_EQ(state.activity, TamselActivity::Failed);
  ASSERT_FALSE(state.text.empty());
  // The storage error's text is not fixed here; just its capital first letter is checked.
  EXPECT_TRUE(state.text.front() >= 'A' && state.text.front() <= 'Z') << state.text;
  EXPECT_EQ(prefs(), saved);
  // The old server's token was let go before the ledger was tried; the new one is not kept.
  ASSERT_TRUE(t.run_until([&] { return !keyring.get(kServer); }));
  // Gives a wrongly made write of the new token time to reach the keyring before it is looked for.
  settle();
  EXPECT_FALSE(keyring.get(kOtherServer));
}

TEST_F(TamselSyncTest, ListAndAddEarlierChangesEmptyTheLedgerOnlyWhenTheyShould) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  answer(0, summary(0));
  push_to_ledger();

  // List 7 is already chosen, so "7" and "+7" change nothing. The others are not ids: the last one
  // is 2 to the power of 64, one more than the largest.
  for (std::string_view ignored : {"7", "+7", "12a", "-3", "", "+", "18446744073709551616"}) {
    t.update([&](fw::App& app) { choose_tamsel_list(app, ignored); });
  }
  settle();
  EXPECT_EQ(server.started, 1);
  EXPECT_EQ(ledger_size(), 1u);

  now += 10;
  // Turning the option off moves the start time but neither starts a pass nor forgets what was
  // pushed.
  t.update([](fw::App& app) { set_tamsel_add_earlier(app, false); });
  settle();
  EXPECT_EQ(prefs().add_since, now);
  EXPECT_EQ(server.started, 1);
  EXPECT_EQ(ledger_size(), 1u);

  // A plus sign before the digits still names the list.
  t.update([](fw::App& app) { choose_tamsel_list(app, "+8"); });
  ASSERT_TRUE(t.run_until([&] { return server.started == 2; }));
  // The clear comes before the new pass is asked for, so it can be checked without a further wait.
  EXPECT_EQ(ledger_size(), 0u);
  EXPECT_EQ(server.pass_lists.back(), 8u);
}

TEST_F(TamselSyncTest, ACancelledPassIsGoneBeforeTheLedgerIsEmptiedOrAnotherStarts) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  // A pass cancelled before it ran would have no frame at work to drain, and the check on `gone`
  // would compare 0 with 0.
  wait_entered(0);
  push_to_ledger();
  t.update([](fw::App& app) { choose_tamsel_list(app, "8"); });
  ASSERT_TRUE(t.run_until([&] { return server.started == 2; }));
  EXPECT_EQ(server.marks->gone[0], server.marks->entered[0]) << "the pass for list 7 was gone first";
  EXPECT_EQ(ledger_size(), 0u);
}

TEST_F(TamselSyncTest, DisconnectDuringAPassResetsEverything) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  ASSERT_TRUE(t.run_until([&] { return keyring.get(kServer).has_value(); }));
  wait_entered(0);
  push_to_ledger();
  t.update([](fw::App& app) { disconnect_tamsel(app); });
  // The clear waits for the drain, so it is polled for; the status, settings and link below were
  // reset by the command itself.
  ASSERT_TRUE(t.run_until([&] { return ledger_size() == 0; }));
  EXPECT_EQ(server.marks->gone[0], server.marks->entered[0]) << "the pass was gone before the ledger emptied";
  EXPECT_EQ(status(), TamselStatus{});
  EXPECT_EQ(prefs(), settings::TamselPrefs{});
  EXPECT_FALSE(linked());
  ASSERT_TRUE(t.run_until([&] { return !keyring.get(kServer); }));
  // The periodic timer still ticks after a disconnect, but without a link the tick starts no pass.
  t.advance_clock(900s);
  settle();
  EXPECT_EQ(server.started, 1);
}

// The lists of a connect can come back while the pass it cancelled is still unwinding; a
// disconnect in between wins.
TEST_F(TamselSyncTest, ADisconnectWhileACancelledPassUnwindsIsNotUndoneByTheConnectBefore) {
  install(false);
  connect(kServer, "t1");
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  ASSERT_TRUE(t.run_until([&] { return keyring.get(kServer).has_value(); }));
  wait_entered(0);
  // From here the cancelled pass holds its I/O thread in the destructor, so the drain stays open
  // until the flag is cleared.
  server.marks->slow_unwind = true;
  t.update([](fw::App& app) { connect_tamsel(app, std::string(kOtherServer), "t2"); });
  ASSERT_TRUE(t.run_until([&] { return server.fetches == 2; }));
  // The fetch is counted as soon as it is asked for; this lets its lists arrive and queue up
  // behind the drain.
  settle();
  // The count of link changes goes from 2 to 3 here, so the waiting connect finds another number
  // than its own 2 and gives up.
  t.update([](fw::App& app) { disconnect_tamsel(app); });
  server.marks->slow_unwind = false;
  ASSERT_TRUE(t.run_until([&] { return server.marks->gone[0] == 1; }));
  settle();
  EXPECT_FALSE(linked());
  EXPECT_EQ(prefs(), settings::TamselPrefs{});
  EXPECT_EQ(status(), TamselStatus{});
  // The old token was deleted by the disconnect, and the new one was not stored, as that step
  // comes after the drain.
  EXPECT_FALSE(keyring.get(kServer));
  EXPECT_FALSE(keyring.get(kOtherServer));
  EXPECT_EQ(server.started, 1);
}

TEST_F(TamselSyncTest, TheSettingsPageConnectsThroughTheInstalledConnector) {
  install(false);
  // Goes through the interface the page uses and not through `connect_tamsel`.
  t.update([](fw::App& app) { list_server_connector(app)->connect(std::string(kServer), "t1", app); });
  ASSERT_TRUE(t.run_until([&] { return server.started == 1; }));
  EXPECT_TRUE(linked());
}

TEST(TamselLists, AListTakesMangaWhenItsEntriesContainJikanAndManga) {
  struct Case {
    std::vector<std::string> providers, media;
    bool qualifies;
  };
  for (const Case& c : {
           Case{{"jikan"}, {}, true},
           Case{{"anilist", "jikan"}, {}, true},
           Case{{"jikan"}, {"anime", "manga"}, true},
           Case{{"jikan"}, {"anime"}, false},
           Case{{"anilist"}, {}, false},
           Case{{}, {}, false},
           Case{{"Jikan"}, {"manga"}, false},
           Case{{"jikan "}, {}, false},
           Case{{"jikan"}, {"Manga"}, false},
       }) {
    EXPECT_EQ(tamsel_list_qualifies(tamsel_list(1, c.providers, c.media)), c.qualifies)
        << fmt::format("{} / {}", fmt::join(c.providers, ","), fmt::join(c.media, ","));
  }
}

TEST(TamselStatusLine, FollowsTheStateTheListsAndTheReport) {
  const std::vector<payloads::TamselList> takes_manga{tamsel_list(7, {"jikan"})};
  const std::vector<payloads::TamselList> anime_only{tamsel_list(7, {"jikan"}, {"anime"})};
  const settings::TamselPrefs chosen{std::string(kServer), 7, 0};
  const settings::TamselPrefs unchosen{std::string(kServer), std::nullopt, 0};
  const TamselState idle{};
  // The cases follow the order of the function's decisions: activity first, then the lists and the
  // choice, then the report. The anime case has a report as well and shows that an unusable set of
  // lists comes before it.
  struct Case {
    TamselStatus status;
    settings::TamselPrefs prefs;
    std::string line;
  };
  for (const Case& c : {
           Case{{{}, {TamselActivity::Connecting, {}}, {}, true}, chosen, "Connecting\u2026"},
           Case{{{}, {TamselActivity::Syncing, {}}, {}, true}, chosen, "Syncing\u2026"},
           Case{{{}, {TamselActivity::Failed, "Boom"}, {}, true}, chosen, "Boom"},
           Case{{{}, {TamselActivity::Expired, {}}, {}, true}, chosen,
                "Tamsel no longer accepts the token. Connect with a new one to keep syncing."},
           Case{{anime_only, idle, TamselReport{1, 1, 0, 0, false}, true}, chosen,
                "None of your lists takes MyAnimeList manga. Make one in Tamsel, then connect "
                "again."},
           Case{{takes_manga, idle, {}, true}, unchosen, "Choose the list to keep your manga on."},
           Case{{takes_manga, idle, {}, true}, chosen, "Connected."},
           Case{{}, settings::TamselPrefs{},
                "Create a token in Tamsel's Settings > API Tokens that allows read:lists, "
                "read:items and write:items."},
           Case{{takes_manga, idle, TamselReport{1, 0, 0, 0, false}, true}, chosen,
                "Up to date, just now."},
           Case{{takes_manga, idle, TamselReport{1, 2, 3, 0, false}, true}, chosen,
                "Synced just now: 2 added, 3 updated."},
           Case{{takes_manga, idle, TamselReport{1, 0, 3, 4, true}, true}, chosen,
                "Synced just now: 3 updated. 4 series not found on MyAnimeList. More follows in a "
                "minute."},
       }) {
    EXPECT_EQ(tamsel_status_line(c.status, c.prefs, "just now"), c.line);
  }
}

}  // namespace
}  // namespace velpra::ui::services

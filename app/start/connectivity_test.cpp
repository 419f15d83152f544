/*
 * Drives the connectivity watch on a test app's clock and checks the signal and the probe count
 * that come out. The fixture owns the failed-host record, the health value and the probe and hands
 * them to the watch as its inputs, so a test changes a fixture field and then advances 5 s to see
 * the effect. The last two tests do without the fixture and check the inputs built from installed
 * services, one of them against the process-wide failed-host record.
 */
#include "app/start/connectivity.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::start {
namespace {

using std::chrono::seconds;

const std::expected<void, net::NetworkError> kRefused =
    std::unexpected(net::NetworkError{.kind = net::NetworkErrorKind::Connection});
const std::expected<void, net::NetworkError> kAnswered{};

// A watch over a failed-host record, a MangaDex health and a probe the test controls, with every
// state the signal takes recorded.
struct Watch {
  fw::TestApp t;
  net::FailedHosts hosts;
  std::optional<mangadex::MangaDexHealth> health = mangadex::MangaDexHealth{};
  int probes = 0;
  bool probe_resolves = false;

  // The closures capture this, so a Watch must stay at the address where it was made. With network
  // false, health and probe stay empty functions, as for a program without a network side.
  explicit Watch(bool network = true) {
    ConnectivityInputs inputs{.failed_hosts = &hosts};
    if (network) {
      inputs.health = [this] { return health; };
      inputs.probe = [this]() -> fw::Task<void> {
        ++probes;
        if (probe_resolves) hosts.clear();
        co_return;
      };
    }
    t.update([&](fw::App& app) {
      install_connectivity(app, std::move(inputs));
      auto signal = create_connectivity_signal(app);
      signal_ = signal;
    });
    // Lets the new task run until it waits, so the first tick of a test advances a timer that is
    // already set.
    t.run_until_parked();
  }

  ConnectivityState state() {
    return t.update([&](fw::App& app) { return signal_->get_untracked(app); });
  }
  // One tick of 5 s.
  ConnectivityState tick() {
    t.advance_clock(seconds(5));
    t.run_until_parked();
    return state();
  }

 private:
  std::optional<vorl::use::Signal<ConnectivityState>> signal_;
};

TEST(Connectivity, TwoFailingHostsMakeItOfflineAndASuccessClearsIt) {
  Watch w;
  EXPECT_EQ(w.state(), ConnectivityState::Online);
  w.hosts.note("uploads.mangadex.org", kRefused);
  w.hosts.note("uploads.mangadex.org", kRefused);
  EXPECT_EQ(w.tick(), ConnectivityState::Online);  // one host failing again and again
  w.hosts.note("api.mangadex.org", kRefused);
  EXPECT_EQ(w.state(), ConnectivityState::Online);  // only the ticks write it
  EXPECT_EQ(w.tick(), ConnectivityState::Offline);
  w.hosts.note("api.mangadex.org", kAnswered);
  EXPECT_EQ(w.tick(), ConnectivityState::Online);
}

// Offline means no server answered since the hosts failed: a request refused here, cancelled or
// never set up leaves the record, an answer of any status clears it.
TEST(Connectivity, TwoFailedHostsStayOfflineUntilAServerAnswers) {
  using net::NetworkError;
  using net::NetworkErrorKind;
  struct Case {
    std::expected<void, NetworkError> outcome;
    ConnectivityState want;
  };
  // HttpStatus and TooLarge are errors too, yet both need a server that replied, so they count as
  // answers here.
  const Case cases[] = {
      {std::unexpected(NetworkError{.kind = NetworkErrorKind::Policy,
                                    .detail = "the address 127.0.0.1 is not public"}),
       ConnectivityState::Offline},
      {std::unexpected(NetworkError{.kind = NetworkErrorKind::Cancelled}),
       ConnectivityState::Offline},
      {std::unexpected(NetworkError{.kind = NetworkErrorKind::Setup}), ConnectivityState::Offline},
      {std::unexpected(NetworkError{.kind = NetworkErrorKind::Transfer}),
       ConnectivityState::Offline},
      {std::unexpected(NetworkError{.kind = NetworkErrorKind::HttpStatus, .status = 503}),
       ConnectivityState::Online},
      {std::unexpected(NetworkError{.kind = NetworkErrorKind::TooLarge}),
       ConnectivityState::Online},
      {kAnswered, ConnectivityState::Online},
  };
  for (const auto& c : cases) {
    Watch w;
    w.hosts.note("api.mangadex.org", kRefused);
    w.hosts.note("uploads.mangadex.org", kRefused);
    ASSERT_EQ(w.tick(), ConnectivityState::Offline);
    // The outcome is noted for a third host, so Online shows that one answer drops the two other
    // hosts from the record as well.
    w.hosts.note("127.0.0.1", c.outcome);
    EXPECT_EQ(w.tick(), c.want) << (c.outcome ? "ok" : net::display(c.outcome.error()));
  }
}

TEST(Connectivity, OfflineProbesAtOnceThenEveryThirtySeconds) {
  Watch w;
  // Six ticks bring the clock to 30 s without a probe. Going Offline at 35 s probes in that same
  // tick, and the next probe comes at 65 s, so the spacing counts from the last probe and not from
  // the start.
  for (int i = 0; i < 6; ++i) w.tick();  // a quiet spell
  w.hosts.note("a.example", kRefused);
  w.hosts.note("b.example", kRefused);
  EXPECT_EQ(w.tick(), ConnectivityState::Offline);
  EXPECT_EQ(w.probes, 1);
  for (int i = 0; i < 5; ++i) w.tick();
  EXPECT_EQ(w.probes, 1);
  // 30 s after the first probe; nothing resolved, so the record and the state stay.
  EXPECT_EQ(w.tick(), ConnectivityState::Offline);
  EXPECT_EQ(w.probes, 2);
  w.probe_resolves = true;
  // The sixth tick runs probe 3, which empties the record; the state is asked for one tick later,
  // when the watch has read the empty record.
  for (int i = 0; i < 6; ++i) w.tick();
  EXPECT_EQ(w.probes, 3);
  EXPECT_EQ(w.tick(), ConnectivityState::Online);
}

TEST(Connectivity, MangaDexHealthShowsAndClearsAtTheNextTick) {
  Watch w;
  w.health->kind = 2;
  EXPECT_EQ(w.tick(), ConnectivityState::SourceSlowDown);
  w.health->kind = 3;
  EXPECT_EQ(w.tick(), ConnectivityState::SourceNotResponding);
  w.health->kind = 0;
  EXPECT_EQ(w.tick(), ConnectivityState::Online);
}

TEST(Connectivity, WithoutANetworkSideHealthIsNeverRead) {
  Watch w(false);
  // Set in the fixture, but no input hands it to the watch. The two failed hosts below still give
  // Offline, with an empty probe function that the watch must not call.
  w.health->kind = 3;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.tick(), ConnectivityState::Online);
  w.hosts.note("a.example", kRefused);
  w.hosts.note("b.example", kRefused);
  EXPECT_EQ(w.tick(), ConnectivityState::Offline);
}

TEST(Connectivity, EqualTicksWriteTheSignalOnce) {
  Watch w;
  std::vector<ConnectivityState> writes;
  // Subscribed after the fixture's first run, so the initial Online is not in the list: five ticks
  // give two writes, at the first and the fourth.
  auto disposer = w.t.update([&](fw::App& app) {
    return vorl::use::watch(
        create_connectivity_signal(app),
        [&writes](const ConnectivityState& state, fw::App&) { writes.push_back(state); }, app);
  });
  w.health->kind = 2;
  w.tick();
  w.tick();
  w.tick();
  w.health->kind = 0;
  w.tick();
  w.tick();
  EXPECT_EQ(writes, (std::vector<ConnectivityState>{ConnectivityState::SourceSlowDown,
                                                    ConnectivityState::Online}));
}

TEST(Connectivity, TheWatchEndsWithTheApp) {
  Watch w;
  w.t.quit();
  w.hosts.note("a.example", kRefused);
  w.hosts.note("b.example", kRefused);
  // Time for twelve ticks, enough to go Offline and probe if the task still ran. The count lives
  // in the fixture, so it can be read after the app has quit.
  w.t.advance_clock(seconds(60));
  w.t.run_until_parked();
  EXPECT_EQ(w.probes, 0);
}

// The program's probe resolves the failed hosts with the system resolver on the I/O runtime and
// clears the record at the first that resolves.
TEST(Connectivity, TheProgramProbeClearsTheRecordWhenAHostResolves) {
  vorl::testing::ScratchFolder data;
  fw::TestApp t;
  auto db = storage::open_memory_database();
  ASSERT_TRUE(db);
  // The .invalid ending is reserved and does not resolve, while localhost resolves without an
  // outside server. The record is process-wide: it has to be empty before this test, which leaves
  // it empty again.
  net::failed_hosts().note("no-such-host.invalid", kRefused);
  net::failed_hosts().note("localhost", kRefused);
  ASSERT_EQ(net::failed_hosts().size(), 2u);
  bool done = false;
  t.update([&](fw::App& app) {
    install_services(app, std::make_shared<storage::LibraryDatabase>(std::move(*db)), data.path());
    auto inputs = program_connectivity_inputs(app);
    ASSERT_TRUE(inputs.health && inputs.probe);
    EXPECT_EQ(inputs.health(), mangadex::MangaDexHealth{});
    app.to_async()
        .foreground()
        .spawn([probe = inputs.probe, &done]() -> fw::Task<void> {
          co_await probe();
          done = true;
        })
        .detach();
  });
  // The lookups run on the I/O runtime, so the test waits for the flag instead of advancing the
  // clock.
  ASSERT_TRUE(t.run_until([&] { return done; }));
  EXPECT_EQ(net::failed_hosts().size(), 0u);
}

TEST(Connectivity, WithoutANetworkSideTheProgramInputsAreEmpty) {
  fw::TestApp t;
  auto db = storage::open_memory_database();
  ASSERT_TRUE(db);
  t.update([&](fw::App& app) {
    // The last argument stands in for the network setup and fails, so the services are installed
    // without a network side.
    install_services(app, std::make_shared<storage::LibraryDatabase>(std::move(*db)), "/x",
                     [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
                         -> std::expected<SharedNetworkStack, std::string> {
                       return std::unexpected("Could not start networking: test");
                     });
    auto inputs = program_connectivity_inputs(app);
    EXPECT_FALSE(inputs.health);
    EXPECT_FALSE(inputs.probe);
  });
}

}  // namespace
}  // namespace velpra::ui::start

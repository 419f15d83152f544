#include "src/sources/connectivity.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace velpra::sources {
namespace {

using namespace std::chrono_literals;
using mangadex::MangaDexHealth;

TEST(Connectivity, StateFromFailedHostsAndMangaDexHealth) {
  struct Case {
    std::size_t failed;
    std::optional<MangaDexHealth> health;
    ConnectivityState want;
  };
  const Case cases[] = {
      {0, MangaDexHealth{}, ConnectivityState::Online},
      {1, MangaDexHealth{}, ConnectivityState::Online},  // one host alone is not offline
      {2, MangaDexHealth{}, ConnectivityState::Offline},
      {2, std::nullopt, ConnectivityState::Offline},
      {0, MangaDexHealth{.kind = 2}, ConnectivityState::SourceSlowDown},
      {0, MangaDexHealth{.kind = 3}, ConnectivityState::SourceNotResponding},
      {0, MangaDexHealth{.kind = 7}, ConnectivityState::Online},
      {3, MangaDexHealth{.kind = 2}, ConnectivityState::Offline},
      {0, std::nullopt, ConnectivityState::Online},  // no network side: never a banner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectivity_state(c.failed, c.health), c.want)
        << c.failed << " " << (c.health ? int(c.health->kind) : -1);
  }
}

// The loop on a virtual clock: each step is one 5 s wait.
class ConnectivityLoopTest : public ::testing::Test {
 protected:
  net::FailedHosts hosts;
  std::deque<std::function<void()>> waits;
  std::map<std::string, bool> resolves;
  std::vector<std::string> probed;
  std::vector<ConnectivityState> changes;
  MangaDexHealth health;
  bool listening = true;

  void start() {
    run_connectivity(ConnectivityLoop{
        .sleep =
            [this](std::chrono::steady_clock::duration d, std::function<void()> done) {
              EXPECT_EQ(d, kConnectivityTick);
              waits.push_back(std::move(done));
            },
        .failed_hosts = &hosts,
        .health = [this] { return std::optional(health); },
        .probe =
            [this](const std::string& host, std::function<void(bool)> done) {
              probed.push_back(host);
              done(resolves[host]);
            },
        .on_change =
            [this](ConnectivityState s) {
              changes.push_back(s);
              return listening;
            },
    });
  }
  void step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      ASSERT_EQ(waits.size(), 1u);
      auto next = std::move(waits.front());
      waits.pop_front();
      next();
    }
  }
  void fail(const std::string& host) {
    hosts.note(host, std::unexpected(net::NetworkError{.kind = net::NetworkErrorKind::Connection}));
  }
};

TEST_F(ConnectivityLoopTest, OfflineProbesAtOnceAfterQuietThenEveryThirtySeconds) {
  start();
  step(10);  // 50 s without trouble: nothing changes, nothing probed
  EXPECT_TRUE(changes.empty());
  fail("a.example");
  fail("a.example");
  step();
  EXPECT_TRUE(changes.empty());  // one host failing again and again is not offline
  fail("b.example");
  step();
  EXPECT_EQ(changes, std::vector{ConnectivityState::Offline});
  EXPECT_EQ(probed, (std::vector<std::string>{"a.example", "b.example"}));  // at once
  probed.clear();
  step(5);
  EXPECT_TRUE(probed.empty());
  step();  // 30 s after the last probe
  EXPECT_EQ(probed.size(), 2u);
  EXPECT_EQ(hosts.size(), 2u);  // nothing resolved: the record stays

  resolves["b.example"] = true;
  step(6);
  EXPECT_EQ(hosts.size(), 0u);
  step();  // the next tick reads MangaDex's health again
  EXPECT_EQ(changes, (std::vector{ConnectivityState::Offline, ConnectivityState::Online}));
}

TEST_F(ConnectivityLoopTest, HealthChangesAreReportedOnceAndTheLoopEndsWithItsListener) {
  start();
  health.kind = 2;
  step(2);
  EXPECT_EQ(changes, std::vector{ConnectivityState::SourceSlowDown});
  health = {};
  step();
  EXPECT_EQ(changes.back(), ConnectivityState::Online);
  listening = false;
  health.kind = 3;
  step();
  EXPECT_EQ(changes.back(), ConnectivityState::SourceNotResponding);
  EXPECT_TRUE(waits.empty());  // nobody listens: no further tick
}

}  // namespace
}  // namespace velpra::sources

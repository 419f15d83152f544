/*
 * Checks how NetworkManager's connectivity states and the kernel's route tables are read, then
 * runs the watch against a fake NetworkManager on a private bus. Three threads take part: the test
 * thread starts the watch, a server thread answers its property read, and the watch's listener
 * thread delivers later changes. Reports carries what was delivered back to the test thread under
 * a lock. A test that wants NetworkManager present calls serve() before starting the watch, and
 * announce() only after it.
 */
#include "framework/platform/qt/nm_connectivity.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's side: Properties.Get of Connectivity answers the state it holds.
class FakeNetworkManager final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kProperties || message.member() != QLatin1String("Get")) {
      return false;
    }
    // Properties.Get returns a variant, so the number is wrapped in QDBusVariant; a bare uint
    // would give the reply another signature.
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(state.load()))));
    return true;
  }
  // Atomic because the server thread reads it. announce() leaves it alone, so a Get still answers
  // 4 after a change has been signalled.
  std::atomic<uint> state{4};
};

// What the watch reported, in order, for the test thread to wait on.
struct Reports {
  void add(NetworkReach reach) {
    std::lock_guard lock(mutex);
    seen.push_back(reach);
    changed.notify_all();
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The predicate also counts reports that came before the wait began; after ten seconds without
    // enough of them the result is false.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
  }
  std::vector<NetworkReach> values() {
    std::lock_guard lock(mutex);
    return seen;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<NetworkReach> seen;
};

class NetworkReachWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::offscreen_platform();
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
    server_thread.start();
    // The watch's first read blocks the test thread until it is answered, so the fake must be
    // served by another thread's event loop.
    manager.moveToThread(&server_thread);
    server = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "nm");
  }
  // Runs after a skipped SetUp too; the thread was then never started and wait() returns at once.
  void TearDown() override {
    QDBusConnection::disconnectFromBus("nm");
    server_thread.quit();
    server_thread.wait();
  }
  void serve() {
    // The object goes up before the name, so whoever finds the service finds it answering.
    ASSERT_TRUE(server.registerVirtualObject(kPath, &manager));
    ASSERT_TRUE(server.registerService(kInterface));
  }
  void announce(QVariantMap changed) {
    auto signal = QDBusMessage::createSignal(kPath, kProperties, "PropertiesChanged");
    signal << kInterface << changed << QStringList();
    server.send(signal);
  }

  testing::PrivateBus bus;
  FakeNetworkManager manager;
  QThread server_thread;
  QDBusConnection server{QString()};
};

TEST(NetworkReach, NetworkManagerStatesReadAsReaches) {
  // The two numberings differ, so a plain cast would be wrong: state 2 is Portal, whose own value
  // is 4. State 9 stands for any value out of range.
  const std::pair<std::uint32_t, NetworkReach> cases[] = {
      {0, NetworkReach::Unknown}, {1, NetworkReach::None},     {2, NetworkReach::Portal},
      {3, NetworkReach::Local},   {4, NetworkReach::Internet}, {9, NetworkReach::Unknown}};
  for (const auto& [state, reach] : cases) EXPECT_EQ(network_reach_of_nm_state(state), reach);
}

TEST(NetworkReach, ADefaultRouteIsOneThatIsUpNotRejectedAndNotOnLoopback) {
  const std::string v4_head =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  const std::string v4_default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string v4_subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  // Differs from v4_default only in its flags, 0002 for 0003: the lowest bit, which marks a route
  // as up, is clear.
  const std::string v4_down = "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string zero = "00000000000000000000000000000000";
  const std::string v6_default = zero + " 00 " + zero + " 00 fd000000000000000000000000000001 " +
                                 "00000400 00000003 00000000 00000003 eth0\n";
  const std::string v6_loopback_reject =
      zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
  // The prefix length is hexadecimal, 40 being 64 bits, so this route is up but not a default one.
  const std::string v6_prefix = "fe800000000000000000000000000000 40 " + zero + " 00 " + zero +
                                " 00000100 00000002 00000000 00000001 eth0\n";
  const struct {
    std::string v4, v6;
    bool found;
  } cases[] = {
      {v4_head + v4_default + v4_subnet, "", true},
      {v4_head + v4_subnet, v6_prefix, false},
      {v4_head + v4_down, v6_loopback_reject, false},
      {v4_head, v6_prefix + v6_default, true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tables_have_default_route(c.v4, c.v6), c.found) << c.v4 << c.v6;
  }
}

TEST_F(NetworkReachWatch, WithoutNetworkManagerNothingIsWatched) {
  Reports reports;
  EXPECT_FALSE(watch_network_reach([&](NetworkReach r) { reports.add(r); }, bus.address()));
  EXPECT_TRUE(reports.values().empty());
}

TEST_F(NetworkReachWatch, ReportsTheStateAtOnceThenEachChangeOfConnectivity) {
  serve();
  Reports reports;
  std::atomic<bool> routed{false};
  auto watch = watch_network_reach([&](NetworkReach r) { reports.add(r); }, bus.address(),
                                   [&] { return routed.load(); });
  ASSERT_TRUE(watch);
  EXPECT_EQ(reports.values(), std::vector{NetworkReach::Internet}) << "before the watch returns";
  // A change of another property says nothing of the network; the next one does.
  announce({{"State", QVariant::fromValue(70u)}});
  // Messages from one sender keep their order, so a report wrongly made for "State" would be the
  // second entry and fail the comparison below.
  announce({{"Connectivity", QVariant::fromValue(1u)}});
  ASSERT_TRUE(reports.wait_for(2));
  EXPECT_EQ(reports.values(), (std::vector{NetworkReach::Internet, NetworkReach::None}));
  // "None" while the kernel still routes to the network: an interface NetworkManager leaves alone.
  routed = true;
  // The same state 1 now gives Unknown, which shows that the route check is asked again at each
  // announcement.
  announce({{"Connectivity", QVariant::fromValue(1u)}});
  ASSERT_TRUE(reports.wait_for(3));
  EXPECT_EQ(reports.values().back(), NetworkReach::Unknown);
  // The callbacks hold references to `reports` and `routed`, so the watch must end before they do.
  watch.reset();
}

}  // namespace
}  // namespace fw::platform

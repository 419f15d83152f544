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
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(state.load()))));
    return true;
  }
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
    manager.moveToThread(&server_thread);
    server = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "nm");
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus("nm");
    server_thread.quit();
    server_thread.wait();
  }
  void serve() {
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
  const std::pair<std::uint32_t, NetworkReach> cases[] = {
      {0, NetworkReach::Unknown}, {1, NetworkReach::None},     {2, NetworkReach::Portal},
      {3, NetworkReach::Local},   {4, NetworkReach::Internet}, {9, NetworkReach::Unknown}};
  for (const auto& [state, reach] : cases) EXPECT_EQ(network_reach_of_nm_state(state), reach);
}

TEST_F(NetworkReachWatch, WithoutNetworkManagerNothingIsWatched) {
  Reports reports;
  EXPECT_FALSE(watch_network_reach([&](NetworkReach r) { reports.add(r); }, bus.address()));
  EXPECT_TRUE(reports.values().empty());
}

TEST_F(NetworkReachWatch, ReportsTheStateAtOnceThenEachChangeOfConnectivity) {
  serve();
  Reports reports;
  auto watch = watch_network_reach([&](NetworkReach r) { reports.add(r); }, bus.address());
  ASSERT_TRUE(watch);
  EXPECT_EQ(reports.values(), std::vector{NetworkReach::Internet}) << "before the watch returns";
  // A change of another property says nothing of the network; the next one does.
  announce({{"State", QVariant::fromValue(70u)}});
  announce({{"Connectivity", QVariant::fromValue(1u)}});
  ASSERT_TRUE(reports.wait_for(2));
  EXPECT_EQ(reports.values(), (std::vector{NetworkReach::Internet, NetworkReach::None}));
  watch.reset();
}

}  // namespace
}  // namespace fw::platform

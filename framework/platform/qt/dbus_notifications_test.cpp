#include "framework/platform/qt/dbus_notifications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

using namespace std::chrono_literals;

// One Qt application serves every test of the process, GUI tests included.
void ensure_qt_application() { testing::offscreen_platform(); }

struct NotifyCall {
  QString app_name;
  quint32 replaces = 0;
  QString icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  qint32 timeout = 0;
};

// The notification server's side, answering Notify with identifiers 1, 2, ….
class FakeServer final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    const auto args = message.arguments();
    NotifyCall call;
    call.app_name = args.value(0).toString();
    call.replaces = args.value(1).toUInt();
    call.icon = args.value(2).toString();
    call.summary = args.value(3).toString();
    call.body = args.value(4).toString();
    call.actions = args.value(5).toStringList();
    call.hints = qdbus_cast<QVariantMap>(args.value(6).value<QDBusArgument>());
    call.timeout = args.value(7).toInt();
    quint32 id;
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
      id = static_cast<quint32>(calls.size());
    }
    connection.send(message.createReply(QVariant::fromValue(id)));
    return true;
  }
  std::mutex mutex;
  std::vector<NotifyCall> calls;
};

// Answers as the notification callbacks report them, waited for with a bound of real time.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, std::optional<std::string>>> got;

  NotificationActivated for_notification(int n) {
    return [this, n](std::optional<std::string> action) {
      std::lock_guard lock(mutex);
      got.emplace_back(n, std::move(action));
      changed.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return got.size() >= count; });
  }
};

void emit_signal(QDBusConnection& bus, const char* name, quint32 id, const QVariant& second) {
  auto message = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                            "org.freedesktop.Notifications", name);
  message << id << second;
  bus.send(message);
}

TEST(DBusNotifications, ShowsWithTheGivenTextsAndReportsClicksButNotDismissals) {
  ensure_qt_application();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";

  auto server_bus = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "server");
  ASSERT_TRUE(server_bus.isConnected());
  FakeServer server;
  QThread server_thread;
  server.moveToThread(&server_thread);
  server_thread.start();
  ASSERT_TRUE(server_bus.registerVirtualObject("/org/freedesktop/Notifications", &server));
  ASSERT_TRUE(server_bus.registerService("org.freedesktop.Notifications"));

  auto notifications = make_dbus_notifications(bus.address());
  Answers answers;
  DesktopNotification shown{"Velpra",
                            "com.dunmar.velpra",
                            "New chapters",
                            "2 new chapters",
                            {{"open", "Open"}, {"mark", "Mark as read"}}};
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(notifications->show(shown, answers.for_notification(n)).has_value());
  }
  {
    std::lock_guard lock(server.mutex);
    ASSERT_EQ(server.calls.size(), 4u);
    const auto& call = server.calls.front();
    EXPECT_EQ(call.app_name, "Velpra");
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, "New chapters");
    EXPECT_EQ(call.body, "2 new chapters");
    EXPECT_EQ(call.actions, QStringList({"default", "", "open", "Open", "mark", "Mark as read"}));
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), "com.dunmar.velpra");
    EXPECT_EQ(call.timeout, -1);
  }

  emit_signal(server_bus, "ActionInvoked", 1, QString("default"));
  emit_signal(server_bus, "ActionInvoked", 2, QString("mark"));
  emit_signal(server_bus, "NotificationClosed", 3, QVariant::fromValue(quint32(2)));
  emit_signal(server_bus, "ActionInvoked", 3, QString("open"));
  emit_signal(server_bus, "ActionInvoked", 2, QString("open"));
  emit_signal(server_bus, "ActionInvoked", 4, QString("open"));
  ASSERT_TRUE(answers.wait_for(3));
  std::lock_guard lock(answers.mutex);
  EXPECT_THAT(answers.got,
              ::testing::ElementsAre(std::pair<int, std::optional<std::string>>{1, std::nullopt},
                                     std::pair<int, std::optional<std::string>>{2, "mark"},
                                     std::pair<int, std::optional<std::string>>{4, "open"}))
      << "a closed notification reports nothing, and each reports once";
  notifications.reset();
  server_bus.unregisterObject("/org/freedesktop/Notifications");
  server_thread.quit();
  server_thread.wait();
  server_bus = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus("server");
}

TEST(DBusNotifications, WithoutANotificationServerShowingFailsWithTheBussText) {
  ensure_qt_application();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  auto notifications = make_dbus_notifications(bus.address());
  auto shown = notifications->show(DesktopNotification{"Velpra", std::nullopt, "t", "", {}},
                                   [](std::optional<std::string>) {});
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(),
            "The name org.freedesktop.Notifications was not provided by any .service files");
}

}  // namespace
}  // namespace fw::platform

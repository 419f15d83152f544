/*
 * Runs the portal reads and the change watch against a fake portal on a private bus, so the
 * desktop's own settings play no part. The fixture opens two connections to that bus: the fake
 * answers on one, from its own thread, and the code under test asks on the other. Tests fill the
 * fake's table and then compare what the reads return. The watch test sends the change signal
 * itself and turns the event loop until the callback has run.
 */
#include "framework/platform/qt/desktop_settings.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <map>
#include <mutex>

#include "framework/platform/qt/detail/qt_desktop_settings.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

// The portal's side: Read answers from a table of (namespace, key), as a variant in a variant.
class FakePortal final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Read")) return false;
    auto args = message.arguments();
    std::lock_guard lock(mutex);
    auto found = values.find({args.value(0).toString(), args.value(1).toString()});
    if (found == values.end()) {
      // An error reply ends the caller's blocking read at once; with no reply it would wait out
      // its timeout.
      connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key")));
      return true;
    }
    QDBusVariant inner(found->second);
    // Wrapped twice, so the reads have to unwrap more than one level.
    connection.send(
        message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    return true;
  }
  void set(const QString& ns, const QString& key, QVariant value) {
    std::lock_guard lock(mutex);
    values[{ns, key}] = std::move(value);
  }

 private:
  // Guards the table: tests write it from their thread while handleMessage reads it on the server
  // thread.
  std::mutex mutex;
  std::map<std::pair<QString, QString>, QVariant> values;
};

class Portal : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::offscreen_platform();
    // Skipping here still runs TearDown, which therefore has to cope with a thread that was never
    // started and connections that were never opened.
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
    // The portal answers on a thread of its own, as the reads block the UI thread.
    server_thread.start();
    // QtDBus calls an object on the thread it lives in. Left on the test's thread, the fake could
    // not answer while that thread is blocked in a read.
    portal.moveToThread(&server_thread);
    server = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "portal");
    client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "client");
    ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    ASSERT_TRUE(server.registerService("org.freedesktop.portal.Desktop"));
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus("portal");
    QDBusConnection::disconnectFromBus("client");
    // The thread has to have finished before the fixture's members go, since destroying a running
    // QThread aborts the program.
    server_thread.quit();
    server_thread.wait();
  }

  testing::PrivateBus bus;
  FakePortal portal;
  QThread server_thread;
  // QDBusConnection has no default constructor, so both start from a placeholder name until SetUp
  // assigns the real ones.
  QDBusConnection server{QString()};
  QDBusConnection client{QString()};
};

TEST_F(Portal, ColourSchemeAndAnimationsComeFromThePortal) {
  const QString look = "org.freedesktop.appearance", gnome = "org.gnome.desktop.interface";
  EXPECT_EQ(portal_appearance(client), std::nullopt);  // not set: the palette decides
  EXPECT_EQ(portal_reduced_motion(client), std::nullopt);
  struct Case {
    uint scheme;
    std::optional<Appearance> expected;
  } cases[] = {{1, Appearance::Dark}, {2, Appearance::Light}, {0, std::nullopt}};
  for (const auto& c : cases) {
    portal.set(look, "color-scheme", QVariant::fromValue(c.scheme));
    EXPECT_EQ(portal_appearance(client), c.expected) << c.scheme;
  }
  portal.set(gnome, "enable-animations", QVariant(false));
  EXPECT_EQ(portal_reduced_motion(client), true);
  portal.set(gnome, "enable-animations", QVariant(true));
  EXPECT_EQ(portal_reduced_motion(client), false);
  EXPECT_EQ(portal_button_layout(client), std::nullopt);
  // The colon splits the two sides: close comes before it and minimize after it, while appmenu
  // yields no button in the expected layout.
  portal.set("org.gnome.desktop.wm.preferences", "button-layout",
             QVariant(QStringLiteral("close:appmenu,minimize")));
  EXPECT_EQ(portal_button_layout(client),
            (WindowButtonLayout{{WindowButton::Close}, {WindowButton::Minimize}}));
}

TEST_F(Portal, ChangesAreReportedOnTheUiThread) {
  int changes = 0;
  auto watch = watch_portal_settings(client, [&] { ++changes; });
  // Path, interface and member have to match what the watch connected to, or the signal is not
  // delivered. The arguments never reach the callback.
  auto signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                           "org.freedesktop.portal.Settings", "SettingChanged");
  signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
  server.send(signal);
  testing::OffscreenApp qt;
  EXPECT_TRUE(qt.run_until([&] { return changes == 1; }));
  // Once the watch ends nothing more comes; another watch on the same bus shows the signal came.
  int other = 0;
  // Opened before the first watch ends, so both share the connection for a moment, each with its
  // own timer. Once other reaches 1 the second signal has arrived, and changes staying at 1 shows
  // that the ended watch missed it.
  auto second = watch_portal_settings(client, [&] { ++other; });
  watch.reset();
  server.send(signal);
  EXPECT_TRUE(qt.run_until([&] { return other == 1; }));
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace fw::platform

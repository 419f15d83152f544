// The accessibility tree of a real window as a screen reader sees it: over AT-SPI, on an X server
// (Xvfb) and a session bus of the test's own that starts the accessibility bus. A small pyatspi
// script finds one node and reports its role, name and place. Skipped with a message where the X
// server, the bus or pyatspi is missing, or when Qt already runs in this process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <string>

#include "base/testing/testdata_dir.h"
#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/private_bus.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/xvfb.h"
#include "framework/window/window_host.h"

namespace fw::platform {
namespace {

struct Panel {
  AnyElement render(Window&, Context<Panel>&) {
    return div().size_full().child(div()
                                       .id("save")
                                       .ml(px(30))
                                       .mt(px(40))
                                       .w(px(120))
                                       .h(px(32))
                                       .role(accessibility::Role::Button)
                                       .child("Save changes"));
  }
};

TEST(AtSpi, AButtonIsSeenWithItsRoleNameAndPlace) {
  // Qt stays on this X server's platform for the rest of the process, which would end with it.
  if (QCoreApplication::instance() != nullptr ||
      ::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
    GTEST_SKIP() << "the test needs a process of its own (ctest gives each test one)";
  }
  if (access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) {
    GTEST_SKIP() << "no AT-SPI bus launcher (install Debian's at-spi2-core to run this test)";
  }
  testing::Xvfb server;
  if (server.display().empty()) {
    GTEST_SKIP() << "no X server could be started (install Debian's xvfb to run this test)";
  }
  qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
  qunsetenv("AT_SPI_BUS_ADDRESS");
  // The bus starts the accessibility bus with this environment.
  testing::PrivateBus bus(testing::BusServices::Session);
  if (bus.address().empty()) GTEST_SKIP() << "no D-Bus daemon could be started (dbus-daemon)";
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.address()));
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", QByteArray("1"));

  auto started = testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto platform = started.platform;
  auto app = started.app;
  auto h = app->update([](App& a) {
    return open_window(a, {.title = "reader", .bounds = Bounds{{100, 80}, {400, 300}}},
                       [](Window&, App& a) { return AnyView(a.new_entity<Panel>(Panel{})); });
  });
  ASSERT_TRUE(h) << h.error().display();
  // The loop wakes now and then to see whether the script is done.
  QTimer tick;
  tick.start(20);
  auto run_until = [&](auto done, int seconds) {
    platform->run_until(done, app->now() + std::chrono::seconds(seconds));
    return done();
  };
  ASSERT_TRUE(run_until(
      [&] {
        return *update_window(*app, *h, [](Window& w, auto&, App&) { return w.frame_number(); }) >=
               1;
      },
      10));

  testing::ChildProcess script;
  // Debian's python, for which python3-pyatspi is installed (not one found earlier on the path).
  std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  ASSERT_TRUE(script.start(
      {python, VELPRA_TESTDATA_DIR + "/accessibility/find_node.py", "Save changes", "20"}));
  ASSERT_TRUE(run_until([&] { return script.finished(); }, 30));
  std::string out = script.output();
  if (script.status == 2) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_EQ(script.status, 0) << "the node was not seen over AT-SPI";
  // Role and name; the place is on the screen, inside the window.
  EXPECT_EQ(out.substr(0, out.find('\t', out.find('\t') + 1)), "push button\tSave changes");
  EXPECT_NE(out.find("\t130 120 120 32"), std::string::npos) << out;

  app->update([&](App& a) { remove_window(a, *h); });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app->shutdown();
}

}  // namespace
}  // namespace fw::platform

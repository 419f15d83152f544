#include "framework/platform/qt/testing/real_window_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/platform/qt/testing/private_bus.h"
#include "framework/platform/qt/testing/xvfb.h"

namespace fw::testing {

RealWindowSession::RealWindowSession(RealWindowNeeds needs) {
  // Qt's platform is made once a process, so a real window cannot follow other tests' windows.
  if (needs.windows_in_this_process &&
      ::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
    skip_reason_ = "the test needs a process of its own (ctest gives each test one)";
    return;
  }
  if (needs.xdotool && std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    skip_reason_ = "xdotool is missing (install Debian's xdotool to run this test)";
    return;
  }
  if (needs.screen_reader && access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) {
    skip_reason_ = "no AT-SPI bus launcher (install Debian's at-spi2-core to run this test)";
    return;
  }
  server_ = std::make_unique<Xvfb>();
  if (server_->display().empty()) {
    skip_reason_ = "no X server could be started (install Debian's xvfb to run this test)";
    return;
  }
  ::setenv("DISPLAY", server_->display().c_str(), 1);
  if (!needs.screen_reader) return;
  ::unsetenv("AT_SPI_BUS_ADDRESS");
  bus_ = std::make_unique<PrivateBus>(BusServices::Session);
  if (bus_->address().empty()) {
    skip_reason_ = "no D-Bus daemon could be started (dbus-daemon)";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
  ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
}

RealWindowSession::~RealWindowSession() = default;

const std::string& RealWindowSession::display() const {
  static const std::string kNone;
  return server_ ? server_->display() : kNone;
}

}  // namespace fw::testing

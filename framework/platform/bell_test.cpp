#include "framework/platform/bell.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/platform/qt/qt_bell.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/testing/fake_bell.h"

namespace fw {
namespace {

TEST(Bell, BeepRingsTheInstalledBell) {
  TestApp t;
  beep(t.app());  // none installed: silent
  auto bell = std::make_shared<testing::FakeBell>();
  set_bell(t.app(), bell);
  beep(t.app());
  beep(t.app());
  EXPECT_EQ(bell->rings(), 2u);
}

TEST(Bell, QtBellIsSilentWithoutAnXServer) {
  testing::OffscreenApp app;  // the offscreen platform has no X connection
  platform::make_qt_bell()->ring();
  SUCCEED();
}

}  // namespace
}  // namespace fw

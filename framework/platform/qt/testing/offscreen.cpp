#include "framework/platform/qt/testing/offscreen.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>

#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/text/bundled_fonts.h"

namespace fw::testing {
namespace {

std::shared_ptr<platform::Platform>& shared_platform() {
  static std::shared_ptr<platform::Platform> platform;
  return platform;
}

// Qt's own globals go before ours at exit, so the application ends with the test run instead.
class QtEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { shared_platform().reset(); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

}  // namespace

const std::shared_ptr<platform::Platform>& offscreen_platform() {
  auto& platform = shared_platform();
  if (!platform) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    platform = platform::make_qt_platform();
  }
  return platform;
}

std::shared_ptr<TextSystem> bundled_text_system() {
  offscreen_platform();
  auto text = platform::make_qt_text_system();
  if (!text->add_fonts(bundled_fonts())) std::abort();
  return text;
}

OffscreenApp::OffscreenApp() : app_(App::create(offscreen_platform())) {}

OffscreenApp::~OffscreenApp() { app_->shutdown(); }

bool OffscreenApp::run_until(const std::function<bool()>& done, int seconds) {
  offscreen_platform()->run_until(done, app_->now() + std::chrono::seconds(seconds));
  return done();
}

}  // namespace fw::testing

#pragma once
// Test helpers on the Qt platform without a display: Qt's offscreen plugin, and a text system with
// the bundled fonts for stable metrics.

#include <memory>

#include "framework/app/app.h"
#include "framework/platform/platform.h"
#include "framework/text/text_system.h"

namespace fw::testing {

// The Qt platform on the offscreen plugin, made once per process (Qt keeps one application).
const std::shared_ptr<platform::Platform>& offscreen_platform();

// A Qt text system with the bundled fonts registered.
std::shared_ptr<TextSystem> bundled_text_system();

// An app on the offscreen platform, shut down when the holder goes.
class OffscreenApp {
 public:
  OffscreenApp();
  ~OffscreenApp();
  OffscreenApp(const OffscreenApp&) = delete;
  OffscreenApp& operator=(const OffscreenApp&) = delete;

  App& app() { return *app_; }
  const std::shared_ptr<platform::Platform>& platform() { return offscreen_platform(); }
  // Runs the event loop until `done` holds (real time, at most `seconds`).
  bool run_until(const std::function<bool()>& done, int seconds = 10);

 private:
  std::shared_ptr<App> app_;
};

}  // namespace fw::testing

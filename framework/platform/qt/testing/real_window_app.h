#pragma once
// The app of a test that opens real windows on an X server of its own: Qt's X11 platform, the
// app, the bundled fonts and the Qt windows. The caller has started the server and set DISPLAY
// (and whatever else the platform should see) first.

#include <memory>

#include "framework/app/app.h"
#include "framework/platform/platform.h"

namespace fw::testing {

struct RealWindowApp {
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<App> app;
};

// Fails the test and gives an app of nothing when the bundled fonts cannot be added.
RealWindowApp start_real_window_app();

}  // namespace fw::testing

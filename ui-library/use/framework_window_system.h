#pragma once
// The window services' seam (`WindowSystem`) served by the framework's windows: the app's open
// windows, their bounds and modes, and the desktop's displays from the platform. UI thread only.

#include <functional>
#include <memory>
#include <vector>

#include "framework/window/platform_window.h"
#include "ui-library/use/window_system.h"

namespace fw {
class App;
}

namespace vorl::use {

// `displays` lists the desktop's screens, the primary one first (on Qt: `fw::platform::displays`).
std::shared_ptr<WindowSystem> framework_window_system(
    fw::App& app, std::function<std::vector<fw::Display>()> displays);

}  // namespace vorl::use

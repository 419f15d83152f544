#pragma once
// The real platform: Qt's event loop runs the UI thread (a QGuiApplication, made here unless one
// exists already), a thread pool runs background work and one thread serves timers on the steady
// clock. This header stays free of Qt.

#include <memory>
#include <string>
#include <vector>

#include "framework/platform/platform.h"

namespace fw::platform {

struct QtPlatformOptions {
  std::vector<std::string> args = {"velpra"};  // argv for Qt, the program name first
  std::size_t background_threads = 0;          // 0: one per usable core, at least 2
};

// Builds the Qt platform. Call on the process's main thread; it becomes the UI thread.
std::shared_ptr<Platform> make_qt_platform(QtPlatformOptions options = {});

}  // namespace fw::platform

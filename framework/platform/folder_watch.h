#pragma once
// Change notices of one folder (not its subfolders). Served by Qt
// (platform/qt/qt_file_services.cpp, QFileSystemWatcher on a thread of its own). Any thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw::platform {

// Calls `on_change` (on the watch thread) with the changed paths for every change of `dir`, until
// the returned handle is dropped; no call starts after that. Null when `dir` cannot be watched
// or the Qt application is not running.
std::shared_ptr<void> watch_folder(const std::string& dir,
                                   std::function<void(std::vector<std::string>)> on_change);

}  // namespace fw::platform

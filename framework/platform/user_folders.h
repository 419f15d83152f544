#pragma once
// The user's own folders as the desktop names them (XDG user folders). Served by Qt
// (platform/qt/qt_file_services.cpp, QStandardPaths). Any thread.

#include <optional>
#include <string>

namespace fw::platform {

// Absolute paths as bytes; a folder the desktop does not name is absent.
struct UserFolders {
  std::optional<std::string> home;
  std::optional<std::string> desktop;
  std::optional<std::string> documents;
  std::optional<std::string> downloads;
  std::optional<std::string> pictures;
};

UserFolders user_folders();

}  // namespace fw::platform

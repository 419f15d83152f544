#pragma once
// Moving an entry to the desktop's Trash (the freedesktop Trash: the home trash on the home's file
// system, the mount's ".Trash-$uid" elsewhere). Served by Qt (platform/qt/qt_file_services.cpp,
// QFile::moveToTrash). Any thread.

#include <expected>
#include <string>

namespace fw::platform {

// The item's path inside the Trash's files/ folder, or the Trash's own message when it refused
// (nothing was moved then). A link moves as a link.
std::expected<std::string, std::string> move_to_trash(const std::string& path);

}  // namespace fw::platform

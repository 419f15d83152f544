#pragma once
// The file chooser of the desktop portal ("org.freedesktop.portal.FileChooser", OpenFile and
// SaveFile) on the session bus, or on the bus at a given address. One listener thread, named
// "file-chooser", makes the calls and receives the answers. Needs the Qt application object. This
// header stays free of Qt.

#include <memory>
#include <optional>
#include <string>

#include "framework/platform/file_chooser.h"

namespace fw::platform {

std::shared_ptr<FileChooser> make_portal_file_chooser(
    std::optional<std::string> bus_address = std::nullopt);

}  // namespace fw::platform

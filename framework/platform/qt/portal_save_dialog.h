#pragma once
// The save dialog of the desktop portal ("org.freedesktop.portal.FileChooser", SaveFile) on the
// session bus, or on the bus at a given address. One listener thread, named "save-dialog", makes
// the calls and receives the answers. Needs the Qt application object. This header stays free of
// Qt.

#include <memory>
#include <optional>
#include <string>

#include "framework/platform/save_dialog.h"

namespace fw::platform {

std::shared_ptr<SaveDialogs> make_portal_save_dialogs(
    std::optional<std::string> bus_address = std::nullopt);

}  // namespace fw::platform

#pragma once
// Notifications through the freedesktop notification server ("org.freedesktop.Notifications") on
// the session bus, or on the bus at a given address. One listener thread, named "notification",
// receives the answers of every notification. Needs the Qt application object (the Qt platform
// makes it). This header stays free of Qt.

#include <memory>
#include <optional>
#include <string>

#include "framework/platform/desktop_notifications.h"

namespace fw::platform {

std::shared_ptr<DesktopNotifications> make_dbus_notifications(
    std::optional<std::string> bus_address = std::nullopt);

}  // namespace fw::platform

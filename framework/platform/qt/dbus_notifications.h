#pragma once
// Notifications through the freedesktop notification server ("org.freedesktop.Notifications") on
// the session bus, or on the bus at a given address. One listener thread, named "notification",
// receives the answers of every notification. Needs the Qt application object (the Qt platform
// makes it). This header stays free of Qt.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "framework/platform/desktop_notifications.h"

namespace fw::platform {

std::shared_ptr<DesktopNotifications> make_dbus_notifications(
    std::optional<std::string> bus_address = std::nullopt);

// Shows one notification on the session bus from a process that runs no Qt application (a start
// that ends before its window opens): a plain application object stands in for the call when
// there is none. Waits for no answer; the error text when it could not be shown.
std::expected<void, std::string> show_dbus_notification_once(
    const DesktopNotification& notification);

}  // namespace fw::platform

#pragma once
// The portal reads of desktop_settings.h on a given bus (tests use a bus of their own). Only for
// .cpp files under platform/qt.

#include <QDBusConnection>
#include <functional>
#include <optional>

#include "framework/platform/qt/desktop_settings.h"

namespace fw::platform {

// None when the portal does not answer or states no preference.
std::optional<Appearance> portal_appearance(const QDBusConnection& bus);
std::optional<bool> portal_reduced_motion(const QDBusConnection& bus);
std::optional<WindowButtonLayout> portal_button_layout(const QDBusConnection& bus);
Subscription watch_portal_settings(QDBusConnection bus, std::function<void()> changed);

}  // namespace fw::platform

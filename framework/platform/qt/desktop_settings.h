#pragma once
// The desktop's look and motion settings: the desktop portal's (org.freedesktop.portal.Settings
// over D-Bus), with fallbacks where no portal answers. UI thread. This header stays free of Qt.

#include <functional>

#include "framework/app/subscription.h"
#include "framework/window/platform_window.h"

namespace fw::platform {

// Light or dark: the portal's org.freedesktop.appearance color-scheme (1 dark, 2 light), else
// the lightness of the palette's window colour.
Appearance system_appearance();

// True when the desktop asks for less motion (the portal's org.gnome.desktop.interface
// enable-animations is off); false when nothing says so.
bool system_reduced_motion();

// Where the desktop puts title-bar buttons: the portal's org.gnome.desktop.wm.preferences
// button-layout; none when nothing says.
std::optional<WindowButtonLayout> system_button_layout();

// Calls `changed` on the UI thread whenever the portal reports a changed setting.
Subscription watch_desktop_settings(std::function<void()> changed);

}  // namespace fw::platform

#pragma once
// The icon desktop notifications show: the program's brand picture, written once per launch as
// "notification-icon.png" in the data folder (again only when its bytes differ), since the
// notification server reads it by path.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "framework/app/app.h"

namespace velpra::ui::notify {

inline constexpr std::string_view kNotificationIconName = "notification-icon.png";

std::filesystem::path notification_icon_path(const std::filesystem::path& data_folder);

// The picture notifications show, compiled in: the brand icon (256×256 RGBA PNG).
std::span<const std::uint8_t> notification_icon_png();

// Writes `icon` to the icon path unless the file there holds exactly those bytes; a failure is
// logged ("could not save the notification icon") and notifications still name the path.
void register_notification_identity(const std::filesystem::path& data_folder,
                                    std::span<const std::uint8_t> icon);

// Records the icon path for the app's notifications and writes the brand icon there on the
// background executor, detached. UI thread, once at launch.
void spawn_notification_registration(const std::filesystem::path& data_folder, fw::App& app);

// The icon path recorded at launch; empty before (notifications then go without an icon).
std::filesystem::path app_notification_icon(fw::App& app);

}  // namespace velpra::ui::notify

/*
 * Keeps a copy of the brand icon on disk and remembers its path for notifications. At launch the
 * path is stored as an app global, then a background task compares the file with the compiled-in
 * bytes and replaces it if they differ. The path can therefore be read before the file is written,
 * and it stays recorded if writing fails.
 */
#include "app/notify/notification_icon.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "app/notify/chapter_notices.h"
#include "app/start/brand.h"
#include "framework/log/log.h"

namespace velpra::ui::notify {
namespace {

struct NotificationIcon {
  std::filesystem::path path;
};

bool icon_file_holds(const std::filesystem::path& path, std::span<const std::uint8_t> icon) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened counts as different, so a missing icon leads to a write.
  if (!in) return false;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The size check must come first: with three iterators `std::equal` would read past the end of
  // `icon` if the file were longer.
  return bytes.size() == icon.size() &&
         std::equal(bytes.begin(), bytes.end(), icon.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Through a temporary file, so the server never reads half an icon.
std::error_code write_icon_file(const std::filesystem::path& path,
                                std::span<const std::uint8_t> icon) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return error;
  // The temporary file sits in the same folder, which keeps the rename within one file system.
  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::make_error_code(std::errc::permission_denied);
    out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
    // Flushing here brings a full disk to light in the check below; at close the stream's
    // destructor would swallow the error.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return std::make_error_code(std::errc::io_error);
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // A separate code, so that the clean-up does not overwrite the rename error being returned.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return error;
}

}  // namespace

std::filesystem::path notification_icon_path(const std::filesystem::path& data_folder) {
  return data_folder / kNotificationIconName;
}

std::span<const std::uint8_t> notification_icon_png() { return start::window_icon_png(); }

void register_notification_identity(const std::filesystem::path& data_folder,
                                    std::span<const std::uint8_t> icon) {
  const auto path = notification_icon_path(data_folder);
  if (icon_file_holds(path, icon)) return;
  if (const auto error = write_icon_file(path, icon)) {
    fw::log::warn(kNotifyLog, "could not save the notification icon error={}", error.message());
  }
}

void spawn_notification_registration(const std::filesystem::path& data_folder, fw::App& app) {
  if (data_folder.empty()) return;
  app.set_global(NotificationIcon{notification_icon_path(data_folder)});
  app.to_async()
      .background()
      .spawn([data_folder] { register_notification_identity(data_folder, notification_icon_png()); })
      .detach();
}

std::filesystem::path app_notification_icon(fw::App& app) {
  const auto* icon = app.try_global<NotificationIcon>();
  return icon ? icon->path : std::filesystem::path();
}

}  // namespace velpra::ui::notify

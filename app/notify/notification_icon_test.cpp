/*
 * Calls the icon registration directly on scratch folders and covers a first write, no write when
 * the bytes match, a replacement and a logged failure. No app or background task takes part, so
 * each result can be checked as soon as the call returns.
 */
#include "app/notify/notification_icon.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/notify/chapter_notices.h"
#include "app/start/brand.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::notify {
namespace {

TEST(NotificationIcon, IsWrittenWhenMissingOrDifferentAndLeftAloneWhenEqual) {
  vorl::testing::ScratchFolder folder;
  const auto icon = start::window_icon_png();
  ASSERT_FALSE(icon.empty());
  const std::string bytes(reinterpret_cast<const char*>(icon.data()), icon.size());
  // This folder does not exist yet, so the first call has to create it as well.
  const auto data = folder.path() / "data";
  const auto path = notification_icon_path(data);
  EXPECT_EQ(path, data / "notification-icon.png");

  register_notification_identity(data, icon);
  EXPECT_EQ(vorl::testing::read_file(path), bytes) << "the folder is made and the icon written";

  // Setting the file back a day makes a rewrite visible, since that would give it a current time.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(path, long_ago);
  register_notification_identity(data, icon);
  EXPECT_EQ(std::filesystem::last_write_time(path), long_ago) << "an equal icon is not rewritten";

  std::string changed = bytes;
  // Flipping one bit in the middle keeps the size equal, so only the byte comparison can notice
  // the change.
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
  vorl::testing::write_file(path, changed);
  register_notification_identity(data, icon);
  EXPECT_EQ(vorl::testing::read_file(path), bytes) << "one different byte is replaced";
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(NotificationIcon, AFolderThatCannotBeMadeIsLoggedAndTheIconStillNamed) {
  vorl::testing::LogCapture log;
  vorl::testing::ScratchFolder folder;
  vorl::testing::write_file(folder.path() / "file", "a file, not a folder");
  // Not even root can make a folder under a regular file.
  const auto data = folder.path() / "file" / "data";
  register_notification_identity(data, start::window_icon_png());
  bool logged = false;
  // The message ends in the system's error text, which varies by platform, so only its start is
  // compared.
  for (const auto& record : log.records()) {
    logged = logged || (record.target == kNotifyLog &&
                        record.message.starts_with("could not save the notification icon error="));
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace velpra::ui::notify

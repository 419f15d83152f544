#pragma once
// Desktop notifications of new chapters. After a check, the chapters it found are narrowed to the
// ones the user asked to hear about ("notify-for") in series of the library, grouped by series,
// and shown as up to three notifications of one series each or one summary of them all. A click
// opens the chapter, the series' updates or the updates page through the notification's deep
// link, handed to the app as an opened link (the window shell opens it). Texts from sources reach
// the desktop cleaned of control characters and never as markup.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"
#include "src/records/library_records.h"
#include "src/settings/prefs.h"
#include "src/storage/database.h"
#include "ui-library/use/notification.h"

namespace velpra::ui::notify {

inline constexpr std::string_view kNotifyLog = "velpra::ui::notify::platform";
inline constexpr std::string_view kAppName = "Velpra";
inline constexpr std::string_view kDesktopEntry = "velpra";
// The kind of notification new chapters are announced as (the desktop does not show it).
inline constexpr std::string_view kNewChaptersCategory = "new-chapters";
inline constexpr std::string_view kNewChaptersCategoryLabel = "New chapters";
inline constexpr std::size_t kNotificationTextLimit = 120;  // characters before "…"

// One notification to show.
struct ChapterNotification {
  std::string title;
  std::string body;
  std::string link;  // a deep link
  friend bool operator==(const ChapterNotification&, const ChapterNotification&) = default;
};

// Control characters as spaces, trimmed of white space, and past 120 characters cut to 120
// followed by "…". For system notifications only.
std::string clean_notification_text(std::string_view text);

// The library row of a series, or none when it is not in the library or cannot be read.
using LibraryLookup =
    std::function<std::optional<records::LibraryEntry>(const records::SeriesRef& series)>;

// The notifications for the chapters found at or after `since` whose series is in the library and
// passes `notify_for`; "off" looks nothing up. One lookup per chapter, in list order.
std::vector<ChapterNotification> select_chapter_notices(
    const LibraryLookup& lookup, std::span<const records::ChapterUpdate> found, std::int64_t since,
    settings::NotifyFor notify_for);
// The same, looking series up in the library database, one statement under its lock each.
std::vector<ChapterNotification> select_chapter_notices(
    storage::LibraryDatabase& db, std::span<const records::ChapterUpdate> found,
    std::int64_t since, settings::NotifyFor notify_for);

// The chapters grouped by series in the order first seen: four series or more make one summary
// ("6 new chapters" / "In 4 series of your library." opening the updates page), fewer one
// notification per series naming its lowest chapter and opening it in the reader.
std::vector<ChapterNotification> build_chapter_notifications(
    std::span<const records::ChapterUpdate> kept);

// The notification as the desktop gets it: "Velpra" with its icon and desktop entry, one click
// target, the link as its identifier and payload.
vorl::use::Notification new_chapters_notification(const ChapterNotification& notification,
                                                const std::filesystem::path& icon);

// Shows each in order; one that fails is logged ("could not show a notification") and the rest
// still go out. A click on one pushes its link as one opened link. Gives how many were shown. Any
// thread.
std::size_t show_notifications(std::span<const ChapterNotification> notifications,
                               const std::filesystem::path& icon);

// The end of a check: with "notify-for" not "off", selects the chapters found since `since`
// here and shows their notifications on the background executor, detached. UI thread.
void notify_new_chapters(std::vector<records::ChapterUpdate> found, std::int64_t since,
                         fw::App& app);

}  // namespace velpra::ui::notify

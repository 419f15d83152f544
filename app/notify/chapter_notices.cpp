/*
 * Turns the chapters a check found into desktop notifications, in stages: filter against the
 * setting and the library, group by series, build texts and link, hand over to the desktop.
 * notify_new_chapters runs everything up to the finished ChapterNotification values on its
 * caller's thread, then moves them into a background task that shows them. Both
 * select_chapter_notices overloads end in the same filter; the database one just supplies the
 * lookup. Groups point into the kept chapters, which must therefore stay in place until the texts
 * are built, while the results own their strings and can change threads.
 */
#include "app/notify/chapter_notices.h"

#include <fmt/core.h>

#include <algorithm>
#include <compare>
#include <limits>
#include <utility>

#include "app/notify/deep_link.h"
#include "app/notify/notification_icon.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"
#include "framework/log/log.h"
#include "src/storage/library.h"
#include "ui-library/use/links.h"

namespace velpra::ui::notify {
namespace {

// True for the UTF-8 bytes of the form 10xxxxxx, which continue a character begun earlier. In "é"
// (C3 A9) the first byte gives 0xC0 and counts as a start, the second gives 0x80 and does not.
bool notice_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A number text as the notifications order chapters: unreadable counts as the largest finite
// value, compared by the total order.
double notice_number_key(std::string_view number) {
  // The trimming serves the comparison alone: " 11 " is ordered as 11, while the chapter keeps its
  // number text as it came.
  return text::chapter_number_key(text::trim_white_space(number),
                                  std::numeric_limits<double>::max());
}

struct NoticeSeriesGroup {
  records::SeriesRef series;
  std::string title;
  // Borrowed from the span given to build_chapter_notifications. A group gets its first chapter
  // right after it is created, so front() is valid on a finished group.
  std::vector<const records::ChapterUpdate*> chapters;
};

ChapterNotification series_notification(const NoticeSeriesGroup& group) {
  const records::ChapterUpdate* announced = group.chapters.front();
  std::string body;
  if (group.chapters.size() == 1) {
    body = announced->number.empty() ? std::string("A new chapter")
                                     : fmt::format("Chapter {}", announced->number);
  } else {
    // Starting from the first chapter and replacing it on a strictly smaller key keeps the
    // earliest of equal numbers. With 12, 10.5 and " 11 " the second wins; with "extra" and
    // "bonus" the keys tie and "extra" stays.
    double lowest = notice_number_key(announced->number);
    for (const auto* chapter : group.chapters) {
      const double key = notice_number_key(chapter->number);
      if (std::strong_order(key, lowest) < 0) {
        lowest = key;
        announced = chapter;
      }
    }
    body =
        fmt::format("{} new chapters, from chapter {}", group.chapters.size(), announced->number);
  }
  // The ids go into the link uncleaned, since they have to identify the chapter rather than be
  // read by a person.
  const std::pair<std::string, std::string> pairs[] = {
      {"source", group.series.first.text},
      {"manga", group.series.second.text},
      {"chapter", announced->chapter_id.text},
  };
  // The body is cleaned as well as the title because it can contain the chapter's number text,
  // which may carry control characters or be very long.
  return ChapterNotification{clean_notification_text(group.title), clean_notification_text(body),
                             app_link("/read", pairs)};
}

}  // namespace

std::string clean_notification_text(std::string_view text) {
  // Controls become spaces before the trim, so a line break at either end is trimmed too. The
  // result needs a name of its own because `trimmed` is a view into it.
  const std::string spaced = text::controls_as_spaces(text);
  const std::string_view trimmed = text::trim_white_space(spaced);
  std::size_t seen = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (notice_continuation_byte(trimmed[i])) continue;
    // Reached at the first byte of the 121st character, so the cut cannot split a UTF-8 sequence,
    // and a text of exactly 120 characters comes back whole. For 119 "x" followed by "éz", the
    // count is 120 at byte 121, where "z" starts, and "é" keeps both its bytes.
    if (seen == kNotificationTextLimit) return std::string(trimmed.substr(0, i)) + "…";
    ++seen;
  }
  return std::string(trimmed);
}

std::vector<ChapterNotification> select_chapter_notices(
    const LibraryLookup& lookup, std::span<const records::ChapterUpdate> found, std::int64_t since,
    settings::NotifyFor notify_for) {
  if (notify_for == settings::NotifyFor::Off) return {};
  std::vector<records::ChapterUpdate> kept;
  for (const auto& chapter : found) {
    // A chapter found exactly at `since` is kept. Testing the time first spares older chapters a
    // lookup.
    if (chapter.found_at < since) continue;
    const auto entry = lookup(records::series_ref(chapter.manga));
    if (!entry) continue;
    // The condition matching the setting decides alone: a favorite that is merely planned passes
    // Favorites but not Reading.
    const bool wanted = notify_for == settings::NotifyFor::All ||
                        (notify_for == settings::NotifyFor::Favorites && entry->favorite) ||
                        (notify_for == settings::NotifyFor::Reading &&
                         entry->status == records::LibraryStatus::Reading);
    if (wanted) kept.push_back(chapter);
  }
  // `kept` outlives this call, which the pointers in the groups rely on.
  return build_chapter_notifications(kept);
}

std::vector<ChapterNotification> select_chapter_notices(
    storage::LibraryDatabase& db, std::span<const records::ChapterUpdate> found, std::int64_t since,
    settings::NotifyFor notify_for) {
  const LibraryLookup lookup = [&db](const records::SeriesRef& series) {
    auto entry = storage::get_library_entry(db, series);
    if (!entry) {
      // Only this chapter goes unannounced; the log says why.
      fw::log::warn(kNotifyLog, "could not read a series of the library error={}",
                    storage::display(entry.error()));
      // A failed read gives the same empty result as a series outside the library, so the filter
      // skips both alike.
      return std::optional<records::LibraryEntry>();
    }
    // The outer layer carries the read error; the value inside is itself optional and may be
    // empty.
    return std::move(*entry);
  };
  return select_chapter_notices(lookup, found, since, notify_for);
}

std::vector<ChapterNotification> build_chapter_notifications(
    std::span<const records::ChapterUpdate> kept) {
  std::vector<NoticeSeriesGroup> groups;
  // Must be a reference: the address taken below has to be that of the element in `kept`, not of a
  // copy that ends with the iteration.
  for (const auto& chapter : kept) {
    auto series = records::series_ref(chapter.manga);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const NoticeSeriesGroup& g) { return g.series == series; });
    if (group == groups.end()) {
      groups.push_back(NoticeSeriesGroup{std::move(series), chapter.manga.title, {}});
      // push_back may move the groups and invalidate `group`, so it is pointed at the new last
      // element again.
      group = std::prev(groups.end());
    }
    group->chapters.push_back(&chapter);
  }
  std::vector<ChapterNotification> out;
  // The limit counts series, not chapters: ten chapters of one series still give one notification.
  // Four groups mean at least four chapters, so the plural wording holds.
  if (groups.size() >= 4) {
    out.push_back(ChapterNotification{fmt::format("{} new chapters", kept.size()),
                                      fmt::format("In {} series of your library.", groups.size()),
                                      app_link("/updates")});
    return out;
  }
  for (const auto& group : groups) out.push_back(series_notification(group));
  return out;
}

vorl::use::Notification new_chapters_notification(const ChapterNotification& notification,
                                               const std::filesystem::path& icon) {
  vorl::use::Notification shown;
  shown.id = notification.link;
  shown.title = notification.title;
  shown.body = notification.body;
  shown.payload = notification.link;
  shown.category = {std::string(kNewChaptersCategory), std::string(kNewChaptersCategoryLabel)};
  shown.presentation_hints.flag = 1;
  shown.app_name = std::string(kAppName);
  // The desktop files the notice under the program's own entry, as it would a default app id.
  shown.app_id = std::string(kDesktopEntry);
  shown.app_icon = icon.string();
  return shown;
}

std::size_t show_notifications(std::span<const ChapterNotification> notifications,
                               const std::filesystem::path& icon) {
  std::size_t shown = 0;
  for (const auto& notification : notifications) {
    // A click opens the chapter as a link handed to the app would, whatever the answer says.
    auto done = vorl::use::spawn_notification_thread(
        new_chapters_notification(notification, icon),
        [link = notification.link](std::optional<std::string>) {
          vorl::use::push_opened_urls(vorl::use::OpenedUrls{{link}});
        });
    if (done) {
      ++shown;
    } else {
      fw::log::warn(kNotifyLog, "could not show a notification error={}", done.error());
    }
  }
  return shown;
}

void notify_new_chapters(std::vector<records::ChapterUpdate> found, std::int64_t since,
                         fw::App& app) {
  const auto notify_for = settings::persisted_notify_for(app).get_untracked(app);
  if (notify_for == settings::NotifyFor::Off) return;
  // The library as the check leaves it decides, read here at its end; only the showing waits
  // on the desktop, off the UI thread.
  auto notifications =
      select_chapter_notices(*start::app_services(app).storage, found, since, notify_for);
  if (notifications.empty()) return;
  app.background()
      .spawn([notifications = std::move(notifications), icon = app_notification_icon(app)] {
        show_notifications(notifications, icon);
      })
      .detach();
}

}  // namespace velpra::ui::notify

/*
 * Drives the periodic upkeep of downloads and chapter updates. A tick starts deletes of old read
 * downloads, then starts an update check through the checker if one is due. While a check runs,
 * progress is written into the checker's status; when it ends, the finish step stores the time,
 * shows a toast and queues automatic downloads. The settings hold the time of the last check,
 * which ties the finish of one check to the ticks after it. All times are Unix seconds.
 */
#include "app/services/update_hooks.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

#include "app/data/observed_queries.h"
#include "app/services/download_queue.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "framework/log/log.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/downloads.h"
#include "src/storage/library.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::services {
namespace {

constexpr std::string_view kHooksLog = "velpra::ui::updates";
constexpr std::int64_t kDaySeconds = 86'400;
// Caps both list reads in finish_check, so one check announces and queues from at most this many
// rows.
constexpr std::int64_t kUpdatesListed = 1'000;

std::int64_t hooks_unix_now(fw::App& app) {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  // A wall clock set before 1970 counts as 0, so callers never see a negative time.
  return std::max<std::int64_t>(seconds, 0);
}

void delete_read_downloads(fw::App& app, std::uint16_t days, std::int64_t now) {
  auto services = start::app_services(app);
  auto listed = read_downloads_to_delete(*services.storage, days, now);
  if (!listed) {
    fw::log::warn(kHooksLog, "could not list read downloads error={}", listed.error());
    return;
  }
  if (listed->empty()) return;
  fw::log::info(kHooksLog, "deleting downloads of read chapters count={}", listed->size());
  for (auto& record : *listed) {
    // The delete runs on by itself; its failures are its own to report.
    auto deleting = delete_download(app, std::move(record));
    static_cast<void>(deleting);
  }
}

}  // namespace

// Zero days turns the feature off and gives an empty list, not an error. With now = 1,000,000 and
// days = 7 the cut-off is 395,200: a record updated at 395,199 can be returned, one updated at
// 395,200 is dropped.
std::expected<std::vector<records::DownloadRecord>, std::string> read_downloads_to_delete(
    storage::LibraryDatabase& db, std::uint16_t days, std::int64_t now) {
  if (days == 0) return std::vector<records::DownloadRecord>{};
  std::int64_t cut_off = now - static_cast<std::int64_t>(days) * kDaySeconds;
  auto listed = storage::list_download_rows(db, cut_off);
  if (!listed) return std::unexpected(storage::display(listed.error()));
  // A download completed after the cut-off was made for a re-read: it stays.
  std::erase_if(*listed,
                [&](const records::DownloadRecord& r) { return r.updated_at_unix >= cut_off; });
  return std::move(*listed);
}

void check_tick(UpdateCheckerSide& checker, fw::App& app) {
  std::int64_t now = hooks_unix_now(app);
  auto prefs = settings::persisted_download_prefs(app).get_untracked(app);
  if (prefs.delete_read_after_days > 0) delete_read_downloads(app, prefs.delete_read_after_days, now);
  prefs = settings::persisted_download_prefs(app).get_untracked(app);
  std::int64_t checked_at = settings::updates_checked_at_setting(app).get_untracked(app);
  // The interval runs from the end of the last check, since finish_check stores that time.
  if (prefs.check_updates && now - checked_at >= kUpdateCheckEvery) checker.start_update_check(app);
}

void report_check_progress(UpdateCheckerSide& checker, std::uint32_t index, std::uint32_t total,
                    fw::App& app) {
  auto status = checker.status(app);
  status.state = 1;
  // The index counts from zero: index 0 of 12 shows as 1 of 12.
  status.done = index + 1;
  status.total = total;
  checker.set_status(status, app);
}

void finish_check(UpdateCheckerSide& checker, std::uint32_t unseen_at_start,
                  std::int64_t started_at, fw::App& app) {
  checker.clear_running_check(app);
  std::int64_t now = hooks_unix_now(app);
  settings::updates_checked_at_setting(app).set(now, app);
  auto status = checker.status(app);
  status.state = 0;
  status.last_checked = now;
  checker.set_status(status, app);
  data::invalidate_db_queries(app);

  auto services = start::app_services(app);
  storage::LibraryDatabase& db = *services.storage;
  const std::uint32_t unseen = storage::count_unseen_updates(db).value_or(0);
  // The counts are unsigned, so the comparison prevents a wrap when updates were seen during the
  // check: 3 then 5 gives 2, 5 then 4 gives 0.
  std::uint32_t fresh = unseen > unseen_at_start ? unseen - unseen_at_start : 0;
  if (fresh > 0) {
    auto toast = vorl::components::toast_with_description_owned(
        vorl::components::toast_titled_owned(
            "", fresh == 1 ? std::string("1 new chapter") : fmt::format("{} new chapters", fresh)),
        "In Updates.");
    toast.icon = std::string("i-lucide-bell");
    vorl::components::add_toast(std::move(toast), app);
  }

  if (auto updates = storage::list_chapter_updates(db, kUpdatesListed)) {
    checker.announce_new_chapters(std::move(*updates), started_at, app);
  }

  if (!settings::persisted_download_prefs(app).get_untracked(app).auto_download) return;
  // Listed again because the first list was moved into the announcement.
  auto updates = storage::list_chapter_updates(db, kUpdatesListed);
  if (!updates) return;
  for (const auto& update : *updates) {
    // Skips rows found before this check began; one found in the starting second still counts.
    if (update.found_at < started_at) continue;
    auto series = records::series_ref(update.manga);
    auto entry = storage::get_library_entry(db, series);
    if (!entry || !*entry || (*entry)->status != records::LibraryStatus::Reading) continue;
    auto existing = storage::get_download_record(db, series, update.chapter_id);
    // Any existing record, whatever its state, prevents a new download; a failed lookup does not.
    if (existing && *existing) continue;
    download_chapter(app, ChapterKey{series.first.text, series.second.text, update.chapter_id.text});
  }
}

}  // namespace velpra::ui::services

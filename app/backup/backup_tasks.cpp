/*
 * Makes, restores, lists and prunes backup files of the library. A backup takes its settings and
 * time from the app when it is asked for, then a task writes the file in the background and stamps
 * the preferences if that worked. A restore makes such a backup first as a safety copy, then
 * prunes old copies, merges in the background, and last writes the settings and makes the queries
 * stale. A backup also tries to leave a note in the data folder while it runs, which the clean-up
 * at start reads to find snapshots of a run that was killed.
 */
#include "app/backup/backup_tasks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/appearance/look_service.h"
#include "app/backup/backup_order.h"
#include "app/data/observed_queries.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/json/codec.h"
#include "base/json/json.h"
#include "base/text/utf8.h"
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "src/records/time.h"
#include "src/settings/reader_settings.h"
#include "src/storage/location.h"

namespace velpra::ui::backup {
namespace {

constexpr std::string_view kTasksTarget = "velpra::ui::backup";

using storage::BackupSetting;

std::int64_t app_now_seconds(fw::App& app) { return records::unix_seconds(app.wall_now()); }

// Flooring rather than truncating puts times before 1970 on the right day: -1 second gives
// 1969-12-31, not 1970-01-01.
std::chrono::year_month_day utc_day(std::int64_t unix_seconds) {
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds(std::chrono::seconds(unix_seconds))));
}

template <class T>
void add_row(std::vector<BackupSetting>& rows, std::string_view key, const T& value) {
  std::string text = json::write(value);
  if (!text.empty()) rows.emplace_back(std::string(key), std::move(text));
}

// Everything comes in by value because the task outlives the call that made it: a reference to a
// local of start_backup would dangle once that returned.
fw::Task<BackupResult> run_backup(fw::AsyncApp app, std::shared_ptr<storage::LibraryDatabase> db,
                                  std::filesystem::path target, std::filesystem::path data_folder,
                                  std::vector<BackupSetting> rows, std::int64_t created_at) {
  fw::Task<BackupResult> work = app.background().spawn(
      [db = std::move(db), target = std::move(target), data_folder = std::move(data_folder),
       rows = std::move(rows), created_at]() -> BackupResult {
        // The note is on disk before the snapshot is begun, and it goes once backup_database has
        // returned, whether that worked or not. A note still there at the next start thus points
        // at a backup that was cut off.
        const auto note = note_unfinished_backup(data_folder, target);
        auto written = storage::backup_database(*db, target, rows, created_at);
        if (note) {
          std::error_code ignored;
          std::filesystem::remove(*note, ignored);
        }
        if (!written) return std::unexpected(storage::display(written.error()));
        return *written;
      });
  BackupResult result = co_await std::move(work);
  if (result) {
    static_cast<void>(app.update([created_at](fw::App& a) {
      auto prefs = ui::settings::persisted_backup_prefs(a);
      // Read, change one field, write back: the other fields, such as `automatic`, keep the values
      // they have now, not those from when the backup began.
      auto value = prefs.get_untracked(a);
      value.last_at = created_at;
      prefs.set(std::move(value), a);
    }));
  }
  co_return result;
}

fw::Task<RestoreResult> run_restore(fw::AsyncApp app, fw::Task<BackupResult> safety_copy,
                                    std::filesystem::path copies_folder,
                                    std::shared_ptr<storage::LibraryDatabase> db,
                                    std::filesystem::path path) {
  BackupResult copied = co_await std::move(safety_copy);
  if (!copied) co_return std::unexpected(std::string(kSafetyCopyFailed) + copied.error());
  // Pruning waits for the new copy, so that one counts among those kept and a failed copy costs no
  // older one.
  prune_safety_copies(copies_folder);
  auto now = app.update([](fw::App& a) { return app_now_seconds(a); });
  if (!now) co_return std::unexpected(std::string("the app has ended"));
  fw::Task<RestoreResult> work = app.background().spawn(
      [db = std::move(db), path = std::move(path), at = *now]() -> RestoreResult {
        auto restored = storage::restore_database_backup(*db, path, at);
        if (!restored) return std::unexpected(storage::display(restored.error()));
        return std::move(*restored);
      });
  RestoreResult result = co_await std::move(work);
  if (result) {
    static_cast<void>(app.update([&result](fw::App& a) {
      write_restored_settings(result->settings, a);
      data::invalidate_db_queries(a);
    }));
  }
  co_return result;
}

std::string backup_label(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  const std::string ending = "." + std::string(kBackupExtension);
  // The size test leaves a file called just ".velpra-backup" with its whole name instead of an
  // empty label. "velpra-auto-2026-01-07.velpra-backup" loses its ending here and its prefix
  // below, giving "Weekly, 2026-01-07".
  if (name.size() > ending.size() && name.ends_with(ending))
    name.resize(name.size() - ending.size());
  if (name.starts_with(kAutoPrefix)) return "Weekly, " + name.substr(kAutoPrefix.size());
  if (name.starts_with(kSafetyCopyPrefix))
    return "Before a restore, " + name.substr(kSafetyCopyPrefix.size());
  return name;
}

// Rebases the time in two steps: first ticks of 100 ns since 1970, negative before it, then the
// offset. One second after 1970 began is 10'000'000 ticks and gives 116'444'736'010'000'000.
std::int64_t windows_file_time(std::filesystem::file_time_type time) {
  // 100-ns intervals between 1601-01-01 and 1970-01-01.
  constexpr std::int64_t kEpochOffset = 116'444'736'000'000'000;
  const auto since_1970 = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  return since_1970.count() + kEpochOffset;
}

// The snapshots that the notes in `notes` name, removed with their side files, and the notes
// with them; gives the snapshots that were there. A note names a file of the snapshots' own
// ending, or it is only dropped: nothing else is ever removed on its word.
std::vector<std::filesystem::path> remove_noted_snapshots(const std::filesystem::path& notes) {
  std::vector<std::filesystem::path> removed;
  std::error_code error;
  std::filesystem::directory_iterator it(notes, error);
  if (error) return removed;
  const std::string snapshot_ending =
      storage::unfinished_backup_path("." + std::string(kBackupExtension)).native();
  // A read error part-way ends the listing there instead of throwing.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const auto& entry = *it;
    std::error_code entry_error;
    // is_regular_file follows links, so the second test is what keeps a link in the notes folder
    // from being read as a note.
    if (!entry.is_regular_file(entry_error) || entry.is_symlink(entry_error)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The whole file is the path, with no line end to strip, as note_unfinished_backup writes it.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::filesystem::path snapshot(text);
    const std::string name = snapshot.filename().native();
    // "/usb/b.velpra-backup.part" passes; "/usb/notes.txt" and a relative path do not. A name made
    // of the ending alone fails the size test.
    if (snapshot.is_absolute() && name.size() > snapshot_ending.size() &&
        name.ends_with(snapshot_ending)) {
      bool there = false;
      // Looked at before the removal, since afterwards nothing could tell. A leftover side file is
      // enough to count, and a link counts by itself, whatever it points to.
      for (std::string_view side : {"", "-wal", "-shm", "-journal"}) {
        there = there || std::filesystem::exists(std::filesystem::symlink_status(
                             text + std::string(side), entry_error));
      }
      storage::remove_database_files(snapshot);
      if (there) removed.push_back(snapshot);
    }
    std::filesystem::remove(entry.path(), entry_error);
  }
  return removed;
}

}  // namespace

std::filesystem::path app_data_folder(fw::App& app) {
  // The hub's folders are made from the data folder ("local" is one of them).
  return start::app_services(app).local_folder.parent_path();
}

std::filesystem::path backups_folder(fw::App& app) { return app_data_folder(app) / "backups"; }

std::vector<BackupSetting> settings_snapshot(fw::App& app) {
  namespace s = ui::settings;
  std::vector<BackupSetting> rows;
  rows.reserve(10);
  auto downloads = s::persisted_download_prefs(app).get_untracked(app);
  // `downloads` is a copy, so the live setting keeps its folder.
  downloads.folder.clear();
  add_row(rows, "download-prefs", downloads);
  add_row(rows, "reader-settings", s::reader_settings_setting(app).get_untracked(app));
  add_row(rows, "reader-settings-by-title",
          s::persisted_reader_settings_by_title(app).get_untracked(app));
  add_row(rows, "adult-content", s::persisted_adult_content(app).get_untracked(app));
  add_row(rows, "library-prefs", s::library_prefs_setting(app).get_untracked(app));
  add_row(rows, "search-provider-prefs", s::persisted_provider_prefs(app).get_untracked(app));
  add_row(rows, "sidebar-collapsed", s::persisted_sidebar_collapsed(app).get_untracked(app));
  add_row(rows, "sidebar-width", s::persisted_sidebar_width(app).get_untracked(app));
  add_row(rows, "notify-for", s::persisted_notify_for(app).get_untracked(app));
  // The look is JSON text already; passed through add_row it would be encoded a second time, as a
  // JSON string.
  if (std::string look = appearance::look_json_from_theme(app); !look.empty())
    rows.emplace_back("theme", std::move(look));
  return rows;
}

// The padding makes names of one prefix sort by date as plain text for four-digit years.
// 1'767'571'200 gives "2026-01-05".
std::string dated_backup_name(std::string_view prefix, std::int64_t unix_seconds) {
  const auto day = utc_day(unix_seconds);
  return fmt::format("{}{:04}-{:02}-{:02}.{}", prefix, int(day.year()), unsigned(day.month()),
                     unsigned(day.day()), kBackupExtension);
}

std::filesystem::path safety_copy_path(const std::filesystem::path& folder,
                                       std::int64_t unix_seconds) {
  const auto day = utc_day(unix_seconds);
  // The remainder is negative before 1970, so a day is added and the remainder taken again: -1
  // becomes 86'399, which is 23:59:59 and fits the floored day.
  const std::int64_t of_day = ((unix_seconds % 86'400) + 86'400) % 86'400;
  // With `of_day` at 3'725 the time part is 010205: 1 hour, 62 % 60 = 2 minutes, 5 seconds.
  const std::string stem =
      fmt::format("{}{:04}-{:02}-{:02}-{:02}{:02}{:02}", kSafetyCopyPrefix, int(day.year()),
                  unsigned(day.month()), unsigned(day.day()), of_day / 3600, of_day / 60 % 60,
                  of_day % 60);
  std::filesystem::path path = folder / fmt::format("{}.{}", stem, kBackupExtension);
  std::error_code error;
  // symlink_status looks at the name itself, so even a link to nothing counts as taken.
  for (int n = 2; std::filesystem::symlink_status(path, error).type() !=
                  std::filesystem::file_type::not_found;
       ++n) {
    path = folder / fmt::format("{}-{}.{}", stem, n, kBackupExtension);
  }
  return path;
}

fw::Task<BackupResult> start_backup(std::filesystem::path target, fw::App& app) {
  std::vector<BackupSetting> rows = settings_snapshot(app);
  const std::int64_t created_at = app_now_seconds(app);
  return run_backup(app.to_async(), start::app_services(app).storage, std::move(target),
                    app_data_folder(app), std::move(rows), created_at);
}

// This must stay a plain function and not become a coroutine: `folder` is a reference, and
// restore_from_backup passes a local that is gone once it has returned its task.
fw::Task<BackupResult> backup_into_folder(const std::filesystem::path& folder,
                                          std::string_view prefix, fw::App& app) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fw::Task<BackupResult>::ready(std::unexpected(error.message()));
  const std::int64_t now = app_now_seconds(app);
  // Two restores can fall within one second, so a safety copy gets a free name; any other prefix
  // gives the same target for the whole UTC day.
  std::filesystem::path target = prefix == kSafetyCopyPrefix
                                     ? safety_copy_path(folder, now)
                                     : folder / dated_backup_name(prefix, now);
  return start_backup(std::move(target), app);
}

fw::Task<RestoreResult> restore_from_backup(std::filesystem::path path, fw::App& app) {
  const std::filesystem::path copies = backups_folder(app);
  fw::Task<BackupResult> safety_copy = backup_into_folder(copies, kSafetyCopyPrefix, app);
  return run_restore(app.to_async(), std::move(safety_copy), copies,
                     start::app_services(app).storage, std::move(path));
}

void remove_interrupted_backup_work(const std::filesystem::path& data_folder) {
  // Joined to an empty path, "backups" would be relative to the current directory and the clean-up
  // would run there.
  if (data_folder.empty()) return;
  for (const auto& left : storage::remove_unfinished_backups(data_folder / "backups",
                                                             "." + std::string(kBackupExtension)))
    fw::log::info(kTasksTarget, "removed a backup that was never finished path={}", left.string());
  for (const auto& left : remove_noted_snapshots(data_folder / kUnfinishedBackupsFolder))
    fw::log::info(kTasksTarget, "removed a backup that was never finished path={}", left.string());
}

std::optional<std::filesystem::path> note_unfinished_backup(
    const std::filesystem::path& data_folder, const std::filesystem::path& target) {
  if (data_folder.empty()) return std::nullopt;
  const std::filesystem::path notes = data_folder / kUnfinishedBackupsFolder;
  std::error_code error;
  std::filesystem::create_directories(notes, error);
  std::string note = (notes / "backup-XXXXXX").string();
  // mkstemp creates a new file for each backup and writes the real name over the X's in `note`, so
  // backups running at once do not share a note. After a failed create_directories it is skipped
  // by giving -1.
  const int fd = error ? -1 : ::mkstemp(note.data());
  if (fd < 0) {
    if (!error) error = std::error_code(errno, std::generic_category());
    fw::log::warn(kTasksTarget, "could not note the backup under way path={} error={}",
                  target.string(), error.message());
    return std::nullopt;
  }
  const std::string snapshot = storage::unfinished_backup_path(target).native();
  std::string_view left = snapshot;
  // write may take only part of the text or be interrupted by a signal, so the loop goes on with
  // what is left.
  while (!left.empty()) {
    const auto n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Half a path would not lead to the snapshot, so a note cut short is deleted rather than kept.
  if (!left.empty()) {
    std::filesystem::remove(note, error);
    fw::log::warn(kTasksTarget, "could not note the backup under way path={}", target.string());
    return std::nullopt;
  }
  return std::filesystem::path(note);
}

void delete_picked_backups(const std::filesystem::path& folder, const BackupPick& pick,
                           const BackupRemover& remove) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return;
  // All names are gathered before the first deletion, because pick must weigh them against one
  // another and the folder should not change while it is read.
  std::vector<std::filesystem::path> files;
  // A read error part-way ends the listing there instead of throwing.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const auto& entry = *it;
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error) || entry_error) continue;
    files.push_back(entry.path());
  }
  if (error) return;  // a listing cut short prunes nothing
  for (const auto& old : pick(files)) {
    std::error_code remove_error;
    // remove may also return false with no error, as std::filesystem::remove does for a file that
    // is already gone; that is logged as "not removed".
    if (!remove(old, remove_error) || remove_error)
      fw::log::warn(kTasksTarget, "could not delete an old backup error={}",
                    remove_error ? remove_error.message() : std::string("not removed"));
  }
}

bool remove_backup_file(const std::filesystem::path& path, std::error_code& error) {
  return std::filesystem::remove(path, error);
}

void prune_safety_copies(const std::filesystem::path& folder) {
  delete_picked_backups(folder, safety_copies_to_delete, remove_backup_file);
}

void write_restored_settings(std::span<const BackupSetting> rows, fw::App& app) {
  for (const auto& [key, text] : rows) {
    if (key == "theme") {
      appearance::apply_restored_look(app, text);
    } else if (key == "download-prefs") {
      auto restored = json::read<velpra::settings::DownloadPrefs>(text);
      if (!restored) continue;
      auto prefs = ui::settings::persisted_download_prefs(app);
      // The row carries an empty folder, so writing it as it is would wipe the folder chosen on
      // this machine.
      restored->folder = prefs.get_untracked(app).folder;
      prefs.set(std::move(*restored), app);
    } else {
      static_cast<void>(ui::settings::restore_backup_setting(key, text, app));
    }
  }
}

std::vector<BackupListing> list_backups(const std::filesystem::path& folder) {
  std::vector<ListedBackup> found;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return {};
  // A read error part-way ends the listing there instead of throwing.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const auto& entry = *it;
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error) || entry_error) continue;
    // A name that is not UTF-8 could not be shown as a label.
    const auto name = entry.path().filename().string();
    if (!text::is_valid_utf8(name) || !name.ends_with("." + std::string(kBackupExtension)))
      continue;
    const auto time = entry.last_write_time(entry_error);
    // A file can vanish between the listing and this call; one without a time is left out, as it
    // could not be given a place in the order.
    if (entry_error) continue;
    found.push_back({entry.path(), windows_file_time(time)});
  }
  std::ranges::stable_sort(found, [](const ListedBackup& a, const ListedBackup& b) {
    return compare_backups_newest_first(a, b) < 0;
  });
  std::vector<BackupListing> listing;
  listing.reserve(found.size());
  for (auto& backup : found) listing.push_back({backup.path, backup_label(backup.path)});
  return listing;
}

}  // namespace velpra::ui::backup

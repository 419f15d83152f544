#pragma once
// Backups as the app makes them: the settings a backup carries (taken from the live settings on
// the UI thread), a backup to a chosen file or to a dated file in a folder, and the restore that
// first keeps a safety copy, then merges the backup and writes its settings back. The database
// work runs on the background executor; settings are read and written on the UI thread only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/backup/backup_order.h"
#include "framework/async/task.h"
#include "src/storage/backup.h"
#include "src/storage/restore.h"

namespace fw {
class App;
}

namespace velpra::ui::backup {

using BackupResult = std::expected<storage::BackupSummary, std::string>;
using RestoreResult = std::expected<storage::RestoreOutcome, std::string>;

inline constexpr std::string_view kBackupExtension = "velpra-backup";
inline constexpr std::string_view kAutoPrefix = "velpra-auto-";
inline constexpr std::string_view kSafetyCopyPrefix = "velpra-before-restore-";
inline constexpr std::string_view kSafetyCopyFailed = "Could not back up the current library first: ";

// The data folder of the installed services and its "backups" folder.
std::filesystem::path app_data_folder(fw::App& app);
std::filesystem::path backups_folder(fw::App& app);

// The ten settings a backup carries, in their fixed order, as compact JSON. The download folder
// is left empty (it belongs to this machine) and the look comes from the theme. A row whose JSON
// cannot be made is left out.
std::vector<storage::BackupSetting> settings_snapshot(fw::App& app);

// "<prefix>YYYY-MM-DD.velpra-backup" with the UTC day of `unix_seconds`.
std::string dated_backup_name(std::string_view prefix, std::int64_t unix_seconds);

// A safety copy's path in `folder`: "velpra-before-restore-YYYY-MM-DD-HHMMSS.velpra-backup" in
// UTC, with "-2", "-3" … added while the name is taken, so no earlier copy is ever replaced.
std::filesystem::path safety_copy_path(const std::filesystem::path& folder,
                                       std::int64_t unix_seconds);

// Writes a backup to `target`. The settings and the time are taken now; the task stamps
// "backup-prefs" last_at with that time when the backup succeeded.
fw::Task<BackupResult> start_backup(std::filesystem::path target, fw::App& app);

// Creates `folder` and backs up into it under the dated name of `prefix` (a safety copy under
// `safety_copy_path`). A folder that cannot be made gives a finished task with the system's text.
fw::Task<BackupResult> backup_into_folder(const std::filesystem::path& folder,
                                          std::string_view prefix, fw::App& app);

// Keeps a safety copy in the backups folder (and only the last four safety copies there), then
// restores `path`, writes the backup's settings back and makes every "db" query stale. A failed
// safety copy leaves everything untouched.
fw::Task<RestoreResult> restore_from_backup(std::filesystem::path path, fw::App& app);

// What backups that a killed run left unfinished: the unfinished snapshots in the "backups"
// folder of `data_folder` and those of backups written elsewhere (a chosen folder) that were
// noted there. Removed at start, before any backup or restore can begin; each removal is logged.
void remove_interrupted_backup_work(const std::filesystem::path& data_folder);

// The folder of the data folder where backups under way note their unfinished snapshots.
inline constexpr std::string_view kUnfinishedBackupsFolder = "unfinished-backups";

// Notes, in `data_folder`'s "unfinished-backups", that the snapshot of a backup to `target`
// (unfinished_backup_path) is being written, so that the next start removes it wherever it is
// should this run be killed before the backup ends. Gives the note, which the backup removes when
// it has ended; none when it could not be written (logged: the backup goes ahead all the same).
std::optional<std::filesystem::path> note_unfinished_backup(
    const std::filesystem::path& data_folder, const std::filesystem::path& target);

// Deletes what `pick` chooses among the regular files of `folder` (given in no set order), each
// with `remove`; one that cannot be deleted is logged ("could not delete an old backup") and the
// others still go. A folder that cannot be listed deletes nothing.
using BackupPick =
    std::function<std::vector<std::filesystem::path>(std::span<const std::filesystem::path>)>;
void delete_picked_backups(const std::filesystem::path& folder, const BackupPick& pick,
                           const BackupRemover& remove);
// The deletion the pruning uses outside tests.
bool remove_backup_file(const std::filesystem::path& path, std::error_code& error);

// Deletes all but the last four safety copies of `folder` (safety_copies_to_delete); run after
// each new one. Backups of other names are never deleted.
void prune_safety_copies(const std::filesystem::path& folder);

// Writes a restored backup's settings back: "theme" through the appearance service and
// "download-prefs" with this machine's folder kept (each ignored silently when it does not
// read), the other carried keys through the store's restorer, any other key ignored.
void write_restored_settings(std::span<const storage::BackupSetting> rows, fw::App& app);

// The settings page's list of backups: (path, label) newest first by modification time; labels
// "Weekly, {rest}", "Before a restore, {rest}" or the name without its ending. A folder that
// cannot be listed gives an empty list. Reads the disk: call it off the UI thread.
struct BackupListing {
  std::filesystem::path path;
  std::string label;
  friend bool operator==(const BackupListing&, const BackupListing&) = default;
};
std::vector<BackupListing> list_backups(const std::filesystem::path& folder);

// The same steps under the names the launch-time set-up uses.
inline fw::Task<BackupResult> write_dated_backup(const std::filesystem::path& folder,
                                                 std::string_view prefix, fw::App& app) {
  return backup_into_folder(folder, prefix, app);
}

}  // namespace velpra::ui::backup

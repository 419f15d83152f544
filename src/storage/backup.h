#pragma once
// Backup files: one self-contained SQLite file with what a new or reset installation would want
// back (library, history, progress, read marks, bookmarks, reading time, shelves, links, chapter
// lists, list-server state) and the settings as JSON texts. Downloads, sync state, this
// installation's own values, dismissed duplicates and library-folder series stay out.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/storage/backup_summary.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// The backup format this Velpra writes and the newest it reads.
inline constexpr std::int64_t kBackupFormat = 1;

// The live tables a backup leaves out, in the order they are dropped from the snapshot.
inline constexpr std::array<std::string_view, 6> kTablesLeftOutOfBackups = {
    "downloads", "cubari_sync", "velpra_sync", "local_meta", "not_duplicates", "local_groups"};

// A setting as it goes into a backup: its storage key and its JSON text.
using BackupSetting = std::pair<std::string, std::string>;

// Writes a backup of the live database to destination. The live database is locked only for one
// "VACUUM INTO" snapshot into "<destination>.part"; the snapshot is then reshaped (rows made on
// this installation tagged with its device id, the left-out tables dropped, backup_meta with
// format 1 and created_at, backup_settings with the pairs given, a key given twice keeping its
// last text), compacted, and moved over the destination only when all of that succeeded. A
// failure leaves the destination as it was; a failed move is Io.
std::expected<BackupSummary, StorageError> backup_database(LibraryDatabase& db,
                                                           const std::filesystem::path& destination,
                                                           std::span<const BackupSetting> settings,
                                                           std::int64_t created_at);

// The snapshot file backup_database writes beside destination before it becomes the backup.
std::filesystem::path unfinished_backup_path(const std::filesystem::path& destination);

// Removes, with their side files, the snapshots that backups killed before they ended left in
// folder: the files named "<anything><ending>.part" (ending is the backups' own, such as
// ".velpra-backup"). Gives the snapshots' paths. Only while no backup writes there.
std::vector<std::filesystem::path> remove_unfinished_backups(const std::filesystem::path& folder,
                                                             std::string_view ending);

}  // namespace velpra::storage

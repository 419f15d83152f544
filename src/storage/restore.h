#pragma once
// Restoring a backup file: the file is proved to be a backup this Velpra wrote and can read,
// then sixteen tables of the live database take the backup's rows in one transaction, and the
// backup's settings go back to the caller. Downloads, sync state, this installation's own values,
// dismissed duplicates and library-folder series stay as they are. The picked file is only
// copied, never opened.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "src/storage/backup.h"
#include "src/storage/backup_summary.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// The largest file taken for a backup: 2 GiB.
inline constexpr std::uintmax_t kLargestBackupBytes = 2147483648;

// Refusal reasons of InvalidBackup.
inline constexpr std::string_view kBackupTooLarge = "it is larger than any backup Velpra writes";
inline constexpr std::string_view kNotABackup = "it is not a Velpra backup";
inline constexpr std::string_view kBackupDamaged = "the file is damaged";
inline constexpr std::string_view kBackupHoldsMore = "it holds more than a Velpra backup does";
inline constexpr std::string_view kBackupTooNew = "a newer Velpra made it";

// The tables a backup may hold; names compared exactly.
inline constexpr std::array<std::string_view, 18> kBackupTables = {
    "library",         "history",          "devices",         "shelves",         "mal_matches",
    "backup_meta",     "series_links",     "reading_time",    "local_series",    "shelf_series",
    "read_chapters",   "tamsel_pushed",    "page_bookmarks",  "series_chapters", "chapter_updates",
    "backup_settings", "reading_progress", "series_manifests"};

// The live tables a restore replaces, in order: shelves before shelf_series, so that deleting
// the old shelves takes their memberships with them and the new memberships find their shelves.
inline constexpr std::array<std::string_view, 16> kRestoredTables = {
    "library",          "reading_progress", "history",         "read_chapters",
    "series_manifests", "series_links",     "series_chapters", "mal_matches",
    "tamsel_pushed",    "chapter_updates",  "reading_time",    "page_bookmarks",
    "local_series",     "devices",          "shelves",         "shelf_series"};

bool backup_table_allowed(std::string_view name);

// Whether a file of that many bytes may be a backup (2 GiB exactly is).
bool backup_size_allowed(std::uintmax_t bytes);

struct RestoreOutcome {
  // The backup's settings by key (byte order), for the caller's settings store.
  std::vector<BackupSetting> settings;
  // The backup's creation time (0 when unreadable) and the live counts after the restore.
  BackupSummary summary;
};

// Restores the backup at path. The file is copied, as "velpra-restore-<pid>-<now>.sqlite3",
// into a private folder (mode 0700) made in the system's temporary folder, and checked there:
// InvalidBackup with one of the reasons above, NewerSchema for a schema above the current one.
// The copy is migrated to the current schema, attached to the live connection and merged (see
// merge_restored_tables); the private folder is removed whatever the outcome. Nothing named in
// the backup's schema runs on the live connection: views, triggers and virtual tables are
// refused before the copy is even migrated.
std::expected<RestoreOutcome, StorageError> restore_database_backup(
    LibraryDatabase& db, const std::filesystem::path& path, std::int64_t now);

// With the checked copy attached as "restored" and the lock held: in one transaction, replaces
// every row of the restored tables with the copy's (the live table's columns, by name), gives the
// rows tagged with this installation's device id the empty device back, reads the copy's
// settings and counts the live library and read chapters. Any failure rolls back and leaves the
// live tables as they were.
std::expected<RestoreOutcome, StorageError> merge_restored_tables(Connection& connection,
                                                                  std::string_view device_id,
                                                                  std::int64_t created_at);

}  // namespace velpra::storage

/*
 * Writes library backups and clears away the snapshots of runs that were cut short.
 * backup_database copies the live database into a ".part" file, lets reshape_snapshot turn that
 * copy into a backup, and renames it over the destination last. unfinished_backup_path is the one
 * place that forms the temporary name, so the writer and the cleanup agree on it.
 */
#include "src/storage/backup.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "src/storage/devices.h"
#include "src/storage/location.h"
#include "src/storage/sql.h"
#include "src/storage/try.h"

namespace velpra::storage {

namespace fs = std::filesystem;

namespace {

// Everything after the snapshot happens on the copy, which no one else opens.
std::expected<BackupSummary, StorageError> reshape_snapshot(const fs::path& path,
                                                            std::string_view device_id,
                                                            std::span<const BackupSetting> settings,
                                                            std::int64_t created_at) {
  VELPRA_TRY_ASSIGN(const std::string text, database_path_text(path));
  VELPRA_TRY_ASSIGN(Connection copy, Connection::open(text, OpenMode::ReadWrite));
  // With a write-ahead log, committed changes could still sit in a "-wal" file, which the later
  // rename of the single file would not carry along.
  VELPRA_TRY(copy.execute_batch("PRAGMA journal_mode = DELETE"));
  // An empty device marks a row as made here. Rows that already name a device, such as "d2", keep
  // it.
  for (std::string_view table : {"reading_time", "reading_progress"}) {
    VELPRA_TRY(copy.execute(fmt::format("UPDATE {} SET device = ?1 WHERE device = ?2", table),
                            device_id, ""));
  }
  for (std::string_view table : kTablesLeftOutOfBackups) {
    VELPRA_TRY(copy.execute_batch(fmt::format("DROP TABLE IF EXISTS {}", table)));
  }
  VELPRA_TRY(copy.execute_batch(
      "CREATE TABLE backup_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
      "CREATE TABLE backup_settings (key TEXT PRIMARY KEY, json TEXT NOT NULL);"));
  VELPRA_TRY(
      copy.execute("INSERT INTO backup_meta (key, value) VALUES ('format', ?1), ('created_at', ?2)",
                   kBackupFormat, created_at));
  // The key is the primary key, so with "theme" given as dark and then light, the second row
  // replaces the first.
  for (const auto& [key, json] : settings) {
    VELPRA_TRY(copy.execute("INSERT OR REPLACE INTO backup_settings (key, json) VALUES (?1, ?2)",
                            key, json));
  }
  // Dropped tables leave free pages in the file; this rewrites it without them.
  VELPRA_TRY(copy.execute_batch("VACUUM"));
  return count_backup_rows(copy, created_at);
}

}  // namespace

std::expected<BackupSummary, StorageError> backup_database(LibraryDatabase& db,
                                                           const fs::path& destination,
                                                           std::span<const BackupSetting> settings,
                                                           std::int64_t created_at) {
  const fs::path part = unfinished_backup_path(destination);
  // "VACUUM INTO" refuses a target that exists and is not empty.
  remove_database_files(part);
  VELPRA_TRY_ASSIGN(const DeviceIdentity device, get_device_id(db));
  VELPRA_TRY(db.with_connection([&](Connection& connection) {
    return as_void(connection.execute("VACUUM INTO ?1", part.string()));
  }));
  // The copy's connection is closed when this returns, before the file is removed or renamed.
  auto summary = reshape_snapshot(part, device.id, settings, created_at);
  if (!summary) {
    remove_database_files(part);
    return summary;
  }
  std::error_code error;
  // A snapshot whose move failed stays; the next backup to the destination removes it first.
  fs::rename(part, destination, error);
  if (error) return std::unexpected(io_error(error));
  return summary;
}

fs::path unfinished_backup_path(const fs::path& destination) {
  return destination.parent_path() / (destination.filename().native() + ".part");
}

std::vector<fs::path> remove_unfinished_backups(const fs::path& folder, std::string_view ending) {
  std::vector<fs::path> removed;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return removed;
  // The ending ".velpra-backup" becomes ".velpra-backup.part".
  const std::string snapshot_ending = unfinished_backup_path(fs::path(ending)).native();
  for (const auto& entry : it) {
    std::string name = entry.path().filename().native();
    // A snapshot's side file may outlive it: the one left when the snapshot itself had gone.
    for (std::string_view side : {"-wal", "-shm", "-journal"}) {
      if (name.ends_with(side)) {
        name.resize(name.size() - side.size());
        break;
      }
    }
    std::error_code entry_error;
    // "<=" asks for at least one character before the ending. is_regular_file follows links, hence
    // the separate symlink test. Both look at the entry found, which may be a side file, and
    // report trouble through entry_error instead of throwing.
    if (name.size() <= snapshot_ending.size() || !name.ends_with(snapshot_ending) ||
        !entry.is_regular_file(entry_error) || entry.is_symlink(entry_error))
      continue;
    const fs::path snapshot = folder / name;
    // A snapshot and its "-journal" lead to the same path, which is removed and listed once.
    if (std::ranges::find(removed, snapshot) != removed.end()) continue;
    remove_database_files(snapshot);
    removed.push_back(snapshot);
  }
  return removed;
}

}  // namespace velpra::storage

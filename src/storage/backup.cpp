#include "src/storage/backup.h"

#include <fmt/format.h>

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
  VELPRA_TRY_ASSIGN(Connection copy, Connection::open(path.string(), OpenMode::ReadWrite));
  VELPRA_TRY(copy.execute_batch("PRAGMA journal_mode = DELETE"));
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
  for (const auto& [key, json] : settings) {
    VELPRA_TRY(copy.execute("INSERT OR REPLACE INTO backup_settings (key, json) VALUES (?1, ?2)",
                            key, json));
  }
  VELPRA_TRY(copy.execute_batch("VACUUM"));
  return count_backup_rows(copy, created_at);
}

}  // namespace

std::expected<BackupSummary, StorageError> backup_database(LibraryDatabase& db,
                                                           const fs::path& destination,
                                                           std::span<const BackupSetting> settings,
                                                           std::int64_t created_at) {
  const fs::path part = destination.parent_path() / (destination.filename().native() + ".part");
  // "VACUUM INTO" refuses a target that exists and is not empty.
  remove_database_files(part);
  VELPRA_TRY_ASSIGN(const DeviceIdentity device, get_device_id(db));
  VELPRA_TRY(db.with_connection([&](Connection& connection) {
    return as_void(connection.execute("VACUUM INTO ?1", part.string()));
  }));
  auto summary = reshape_snapshot(part, device.id, settings, created_at);
  if (!summary) {
    remove_database_files(part);
    return summary;
  }
  std::error_code error;
  fs::rename(part, destination, error);
  if (error) return std::unexpected(io_error(error));
  return summary;
}

}  // namespace velpra::storage

#include "src/storage/restore.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "src/storage/devices.h"
#include "src/storage/location.h"
#include "src/storage/schema.h"
#include "src/storage/try.h"

namespace velpra::storage {

namespace fs = std::filesystem;

namespace {

// A folder of the shared temporary folder that only this user can enter, made fresh for one
// restore and removed with its contents, so that no one else can plant side files by the copy's
// predictable name or swap the checked copy before it is attached.
class PrivateFolder {
 public:
  static std::expected<PrivateFolder, StorageError> make() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return std::unexpected(io_error(error));
    std::string name = (base / "velpra-restore-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      return std::unexpected(io_error(std::error_code(errno, std::generic_category())));
    }
    return PrivateFolder(fs::path(name));
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

std::unexpected<StorageError> refuse(std::string_view reason) {
  return std::unexpected(invalid_backup(reason));
}

// Every schema object must be a plain table of a backup or an index on one. Tables are judged
// by what SQLite parsed, never by their SQL text: a virtual table has no pages of its own, and
// pragma_table_list names every virtual, shadow and view entry as such.
std::expected<void, StorageError> check_backup_schema(Connection& copy) {
  VELPRA_TRY_ASSIGN(
      const auto objects,
      (copy.query_list<std::string, std::string, std::string, std::optional<std::int64_t>>(
          "SELECT type, name, tbl_name, rootpage FROM sqlite_master")));
  bool meta = false;
  bool settings = false;
  for (const auto& [type, name, table, root_page] : objects) {
    const bool passes = type == "table"   ? backup_table_allowed(name) && root_page.value_or(0) > 0
                        : type == "index" ? backup_table_allowed(table)
                                          : false;
    if (!passes) return refuse(kBackupHoldsMore);
    meta = meta || name == "backup_meta";
    settings = settings || name == "backup_settings";
  }
  VELPRA_TRY_ASSIGN(const auto kinds,
                    (copy.query_list<std::string, std::string>(
                        "SELECT name, type FROM pragma_table_list WHERE schema = 'main'")));
  for (const auto& [name, type] : kinds) {
    if (name == "sqlite_schema") continue;
    if (type != "table" || !backup_table_allowed(name)) return refuse(kBackupHoldsMore);
  }
  if (!meta || !settings) return refuse(kNotABackup);
  return {};
}

// Proves the copy is a backup this Velpra can read; gives its creation time (0 when unreadable).
std::expected<std::int64_t, StorageError> check_copy(const fs::path& path) {
  auto opened = Connection::open(path.string(), OpenMode::ReadOnly);
  if (!opened) return refuse(kNotABackup);
  Connection& copy = *opened;
  VELPRA_TRY(copy.execute_batch("PRAGMA trusted_schema = 0"));
  const auto check = copy.query_row<std::string>("PRAGMA quick_check");
  if (!check || !*check) return refuse(kNotABackup);
  if (**check != "ok") return refuse(kBackupDamaged);
  VELPRA_TRY_ASSIGN(const std::int64_t version,
                    copy.query_value<std::int64_t>("PRAGMA user_version"));
  // A backup of an earlier build at 17 or 18 is brought back to 16 with its copy's migration.
  if (version > kNewestReadableVersion) {
    return std::unexpected(StorageError{StorageError::NewerSchema{version, kSchemaVersion}});
  }
  VELPRA_TRY(check_backup_schema(copy));
  const auto format =
      copy.query_row<std::int64_t>("SELECT value FROM backup_meta WHERE key = 'format'");
  if (!format || !*format) return refuse(kNotABackup);
  if (**format > kBackupFormat) return refuse(kBackupTooNew);
  const auto created =
      copy.query_row<std::int64_t>("SELECT value FROM backup_meta WHERE key = 'created_at'");
  return created && *created ? **created : 0;
}

// The migrated copy as the live connection sees it once attached: still nothing but tables and
// indexes, so nothing of it can run while its rows are read.
std::expected<void, StorageError> check_attached_copy(Connection& connection) {
  VELPRA_TRY_ASSIGN(const std::int64_t others, connection.query_value<std::int64_t>(
                                                   "SELECT COUNT(*) FROM restored.sqlite_master "
                                                   "WHERE type NOT IN ('table', 'index')"));
  VELPRA_TRY_ASSIGN(
      const std::int64_t special,
      connection.query_value<std::int64_t>("SELECT COUNT(*) FROM pragma_table_list "
                                           "WHERE schema = 'restored' AND type <> 'table'"));
  if (others != 0 || special != 0) return refuse(kBackupHoldsMore);
  return {};
}

std::string quoted_column_list(const std::vector<std::string>& columns) {
  std::string out;
  for (const std::string& column : columns) {
    if (!out.empty()) out += ", ";
    out += '"';
    for (char c : column) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace

bool backup_table_allowed(std::string_view name) {
  return std::ranges::find(kBackupTables, name) != kBackupTables.end();
}

bool backup_size_allowed(std::uintmax_t bytes) { return bytes <= kLargestBackupBytes; }

std::expected<RestoreOutcome, StorageError> merge_restored_tables(Connection& connection,
                                                                  std::string_view device_id,
                                                                  std::int64_t created_at) {
  return transaction(connection, [&]() -> std::expected<RestoreOutcome, StorageError> {
    for (std::string_view table : kRestoredTables) {
      VELPRA_TRY_ASSIGN(const auto columns,
                        connection.query_mapped(fmt::format("PRAGMA main.table_info({})", table),
                                                [](const Row& row) { return row.text(1); }));
      const std::string list = quoted_column_list(columns);
      VELPRA_TRY(connection.execute_batch(fmt::format(
          "DELETE FROM main.{0}; INSERT INTO main.{0} ({1}) SELECT {1} FROM restored.{0}", table,
          list)));
    }
    for (std::string_view table : {"reading_time", "reading_progress"}) {
      VELPRA_TRY(connection.execute(
          fmt::format("UPDATE OR IGNORE main.{} SET device = ?2 WHERE device = ?1", table),
          device_id, ""));
    }
    RestoreOutcome outcome;
    VELPRA_TRY_ASSIGN(auto settings,
                      (connection.query_list<std::string, std::string>(
                          "SELECT key, json FROM restored.backup_settings ORDER BY key")));
    for (auto& [key, json] : settings)
      outcome.settings.emplace_back(std::move(key), std::move(json));
    // Counted before COMMIT: a restore that committed is never reported as failed.
    VELPRA_TRY_ASSIGN(outcome.summary, count_backup_rows(connection, created_at));
    return outcome;
  });
}

std::expected<RestoreOutcome, StorageError> restore_database_backup(LibraryDatabase& db,
                                                                    const fs::path& path,
                                                                    std::int64_t now) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::unexpected(io_error(error));
  if (!backup_size_allowed(size)) return refuse(kBackupTooLarge);

  VELPRA_TRY_ASSIGN(const PrivateFolder folder, PrivateFolder::make());
  const fs::path copy =
      folder.path() / fmt::format("velpra-restore-{}-{}.sqlite3", ::getpid(), now);
  fs::copy_file(path, copy, error);
  if (error) return std::unexpected(io_error(error));

  VELPRA_TRY_ASSIGN(const std::int64_t created_at, check_copy(copy));
  {
    VELPRA_TRY_ASSIGN(Connection writable, Connection::open(copy.string(), OpenMode::ReadWrite));
    VELPRA_TRY(as_void(migrate_library_database(std::move(writable))));
  }
  VELPRA_TRY_ASSIGN(const DeviceIdentity device, get_device_id(db));
  return db.with_connection(
      [&](Connection& connection) -> std::expected<RestoreOutcome, StorageError> {
        VELPRA_TRY(connection.execute_batch("PRAGMA trusted_schema = OFF"));
        VELPRA_TRY(connection.execute("ATTACH DATABASE ?1 AS restored", copy.string()));
        auto checked = check_attached_copy(connection);
        auto merged = checked ? merge_restored_tables(connection, device.id, created_at)
                              : std::unexpected(std::move(checked.error()));
        VELPRA_TRY(connection.execute_batch("DETACH DATABASE restored"));
        return merged;
      });
}

}  // namespace velpra::storage

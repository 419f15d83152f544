/*
 * Counts the rows that a backup's summary reports and joins them with the time the caller passes
 * in.
 */
#include "src/storage/backup_summary.h"

#include <fmt/format.h>

#include "src/storage/try.h"

namespace velpra::storage {

std::expected<std::int64_t, StorageError> count_rows(Connection& connection,
                                                     std::string_view table) {
  // An SQL parameter cannot stand for a table name, so the name is written into the statement
  // itself.
  return connection.query_value<std::int64_t>(fmt::format("SELECT COUNT(*) FROM {}", table));
}

std::expected<BackupSummary, StorageError> count_backup_rows(Connection& connection,
                                                             std::int64_t created_at) {
  VELPRA_TRY_ASSIGN(const std::int64_t library, count_rows(connection, "library"));
  VELPRA_TRY_ASSIGN(const std::int64_t read, count_rows(connection, "read_chapters"));
  return BackupSummary{created_at, library, read};
}

}  // namespace velpra::storage

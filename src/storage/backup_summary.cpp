#include "src/storage/backup_summary.h"

#include "src/storage/try.h"

namespace velpra::storage {

std::expected<BackupSummary, StorageError> count_backup_rows(Connection& connection,
                                                             std::int64_t created_at) {
  VELPRA_TRY_ASSIGN(const std::int64_t library,
                    connection.query_value<std::int64_t>("SELECT COUNT(*) FROM library"));
  VELPRA_TRY_ASSIGN(const std::int64_t read,
                    connection.query_value<std::int64_t>("SELECT COUNT(*) FROM read_chapters"));
  return BackupSummary{created_at, library, read};
}

}  // namespace velpra::storage

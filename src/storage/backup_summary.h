#pragma once
// What writing or restoring a backup reports: when the backup was made, and how many series are
// in the library and how many chapters are marked read.

#include <cstdint>
#include <expected>
#include <string_view>

#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

struct BackupSummary {
  std::int64_t created_at = 0;  // Unix seconds, as passed in
  std::int64_t library_count = 0;
  std::int64_t read_chapter_count = 0;
  friend bool operator==(const BackupSummary&, const BackupSummary&) = default;
};

// The rows of one of the library database's own tables (a name of the code, never outside text).
std::expected<std::int64_t, StorageError> count_rows(Connection& connection,
                                                     std::string_view table);

// Counts the rows of library and then of read_chapters on the connection (a backup copy or the
// live database, under the caller's lock); the first failing count is the error.
std::expected<BackupSummary, StorageError> count_backup_rows(Connection& connection,
                                                             std::int64_t created_at);

}  // namespace velpra::storage

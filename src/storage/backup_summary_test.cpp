/*
 * Checks the two counts and the error that comes back when one of them cannot be made, on a
 * database in memory.
 */
#include "src/storage/backup_summary.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

TEST(BackupSummary, CountsLibraryRowsAndReadMarks) {
  auto db = testing::memory_database();
  testing::exec(db,
                "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)"
                " VALUES ('s', 'a', 'A', '{}', 'reading', 1), ('s', 'b', 'B', '{}', 'planned', 1);"
                "INSERT INTO read_chapters VALUES ('s', 'a', 'c1', 1), ('s', 'a', 'c2', 1),"
                " ('s', 'b', 'c1', 1);");
  auto summary = db.with_connection([](Connection& c) { return count_backup_rows(c, 1234); });
  // Two series and three read marks; 1234 passes through unchanged.
  EXPECT_EQ(summary, (BackupSummary{1234, 2, 3}));
  // library stays, so the first count succeeds and the error must come from the second.
  testing::exec(db, "DROP TABLE read_chapters");
  auto failed = db.with_connection([](Connection& c) { return count_backup_rows(c, 1); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "database operation failed: no such table: read_chapters");
}

}  // namespace
}  // namespace velpra::storage

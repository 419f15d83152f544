/*
 * Runs backups on real files in temporary folders and reads the results back with SQL. The cases
 * cover the content of a full backup, an empty library, failures at the snapshot, the reshaping
 * and the move, and the removal of leftover snapshots. Most start from a fresh live database; the
 * last needs only files with fitting and unfitting names.
 */
#include "src/storage/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "src/storage/devices.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using testing::exec;
using testing::rows;
using Rows = std::vector<std::string>;

Connection open_file(const fs::path& path) {
  auto c = Connection::open(path.string(), OpenMode::ReadWrite);
  EXPECT_TRUE(c);
  return std::move(*c);
}

TEST(Backup, HoldsTheBackupTablesTaggedRowsAndTheSettings) {
  testing::TempFolder folder;
  auto db = open_library_database(folder.path() / "live.sqlite3");
  ASSERT_TRUE(db);
  // Each table serves a later check: one series and two read marks for the summary, rows with an
  // empty device and with 'd2' for the tagging, and rows in downloads and not_duplicates so that
  // the tables dropped are not empty ones.
  exec(*db,
       "INSERT INTO library VALUES ('s', 'a', 'A', NULL, '{}', 'reading', 0, 0, 1, NULL);"
       "INSERT INTO read_chapters VALUES ('s', 'a', 'c1', 5), ('s', 'a', 'c2', 6);"
       "INSERT INTO reading_time VALUES ('s', 'a', 1, 60, 2, 0, ''), ('s', 'a', 1, 30, 1, 0, 'd2');"
       "INSERT INTO reading_progress VALUES ('s', 'a', 'c2', 3, 10, 7, '');"
       "INSERT INTO downloads VALUES ('s', 'a', 'c1', 'A', 'c1', 'complete', 1, 1, NULL, 1, NULL);"
       "INSERT INTO not_duplicates VALUES ('s', 'a', 't', 'b', 1);");
  const std::string device = get_device_id(*db)->id;
  const fs::path destination = folder.path() / "velpra.backup";
  // A stale attempt and an older backup are both replaced.
  for (const char* suffix : {".part", ".part-wal", ".part-journal"}) {
    std::ofstream(folder.path() / (std::string("velpra.backup") + suffix)) << "stale";
  }
  std::ofstream(destination) << "old backup";

  // "theme" comes twice on purpose: the later text must win, so three pairs end as two rows.
  const std::vector<BackupSetting> settings = {
      {"theme", "\"dark\""}, {"zoom", "1"}, {"theme", "\"light\""}};
  auto summary = backup_database(*db, destination, settings, 1700);
  ASSERT_TRUE(summary) << display(summary.error());
  EXPECT_EQ(*summary, (BackupSummary{1700, 1, 2}));
  EXPECT_FALSE(fs::exists(folder.path() / "velpra.backup.part"));

  Connection copy = open_file(destination);
  // The full list of names catches a table wrongly dropped as well as one wrongly kept. A new
  // table in the live schema must be added here or to kTablesLeftOutOfBackups.
  EXPECT_EQ(rows(copy, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (Rows{"backup_meta", "backup_settings", "chapter_updates", "devices", "history",
                  "library", "local_series", "mal_matches", "page_bookmarks", "read_chapters",
                  "reading_progress", "reading_time", "series_chapters", "series_links",
                  "series_manifests", "shelf_series", "shelves", "tamsel_pushed"}));
  // SQLite drops a table's indexes together with the table.
  EXPECT_EQ(rows(copy, "SELECT name FROM sqlite_master WHERE name = 'downloads_updated_idx'"),
            Rows{});
  // Write-ahead logging is recorded in the database file, so a copy left in that mode would answer
  // "wal".
  EXPECT_EQ(rows(copy, "PRAGMA journal_mode"), Rows{"delete"});
  EXPECT_EQ(rows(copy, "PRAGMA user_version"), Rows{"16"});
  EXPECT_EQ(rows(copy, "SELECT key, value FROM backup_meta ORDER BY key"),
            (Rows{"created_at|1700", "format|1"}));
  EXPECT_EQ(rows(copy, "SELECT key, json FROM backup_settings ORDER BY key"),
            (Rows{"theme|\"light\"", "zoom|1"}));
  // The 60-second row had an empty device and now carries this installation's id; the 30-second
  // row keeps "d2".
  EXPECT_EQ(rows(copy, "SELECT device, seconds FROM reading_time ORDER BY seconds"),
            (Rows{"d2|30", device + "|60"}));
  EXPECT_EQ(rows(copy, "SELECT device FROM reading_progress"), Rows{device});
  // The live rows stay this installation's own.
  EXPECT_EQ(rows(*db, "SELECT device FROM reading_progress"), Rows{""});
}

TEST(Backup, OfAnEmptyLibraryIsValidWithNoSettings) {
  testing::TempFolder folder;
  auto db = open_library_database(folder.path() / "live.sqlite3");
  ASSERT_TRUE(db);
  const fs::path destination = folder.path() / "empty.backup";
  auto summary = backup_database(*db, destination, {}, 0);
  ASSERT_TRUE(summary) << display(summary.error());
  EXPECT_EQ(*summary, (BackupSummary{0, 0, 0}));
  Connection copy = open_file(destination);
  // The two rows are format and created_at, which are written even when there is nothing else to
  // store.
  EXPECT_EQ(rows(copy, "SELECT COUNT(*) FROM backup_meta"), Rows{"2"});
  EXPECT_EQ(rows(copy, "SELECT COUNT(*) FROM backup_settings"), Rows{"0"});
}

TEST(Backup, AFailedSnapshotOrMoveLeavesTheDestinationAlone) {
  testing::TempFolder folder;
  auto db = open_library_database(folder.path() / "live.sqlite3");
  ASSERT_TRUE(db);
  // The folder "no" does not exist, so "VACUUM INTO" cannot create its file. The failure is
  // therefore Sql and comes before any move.
  auto missing_folder = backup_database(*db, folder.path() / "no" / "such.backup", {}, 0);
  ASSERT_FALSE(missing_folder);
  EXPECT_TRUE(missing_folder.error().is<StorageError::Sql>());
  // The snapshot is written, but a copy whose name is not UTF-8 is not opened: it goes again.
  const fs::path not_utf8 = folder.path() / "\xff.velpra-backup";
  auto refused = backup_database(*db, not_utf8, {}, 0);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<StorageError::Sql>()) << debug_text(refused.error());
  EXPECT_FALSE(fs::exists(not_utf8));
  // The snapshot had been written by then, so its absence shows that the failed reshaping cleaned
  // up after itself.
  EXPECT_FALSE(fs::exists(unfinished_backup_path(not_utf8)));
  // A folder that is not empty stands where the backup would go: the move fails and the snapshot
  // stays beside it, until the next backup to that destination clears it away first.
  const fs::path taken = folder.path() / "taken.velpra-backup";
  fs::create_directories(taken / "inside");
  auto failed_move = backup_database(*db, taken, {}, 0);
  ASSERT_FALSE(failed_move);
  // Io, not Sql, places the failure at the rename, after the copy was reshaped in full.
  EXPECT_TRUE(failed_move.error().is<StorageError::Io>()) << debug_text(failed_move.error());
  EXPECT_TRUE(fs::is_regular_file(unfinished_backup_path(taken)));
  EXPECT_TRUE(fs::is_directory(taken / "inside"));
  fs::remove_all(taken);
  // The leftover ".part" is not empty, so "VACUUM INTO" would refuse it if it were not cleared
  // first.
  ASSERT_TRUE(backup_database(*db, taken, {}, 0));
  EXPECT_TRUE(fs::is_regular_file(taken));
  EXPECT_FALSE(fs::exists(unfinished_backup_path(taken)));
}

// A run killed while it wrote a backup leaves its snapshot (and maybe only the snapshot's
// journal); the next start removes those, never a finished backup or another program's ".part".
TEST(Backup, UnfinishedSnapshotsAreRemovedAndFinishedBackupsStay) {
  testing::TempFolder folder;
  const auto write = [&](const char* name) { std::ofstream(folder.path() / name) << "x"; };
  // The names cover a snapshot with its journal, a "-wal" whose snapshot is gone, finished
  // backups, another ending before ".part", and the bare ending with nothing before it.
  for (const char* name :
       {"velpra-before-restore-2026-01-07-101500.velpra-backup.part",
        "velpra-before-restore-2026-01-07-101500.velpra-backup.part-journal",
        "velpra-auto-2026-01-05.velpra-backup.part-wal", "velpra-auto-2026-01-05.velpra-backup",
        "velpra-before-restore-2026-01-06-000000.velpra-backup", "film.mkv.part",
        ".velpra-backup.part"})
    write(name);
  // The name fits, but a folder is not a regular file and must stay.
  fs::create_directory(folder.path() / "kept.velpra-backup.part");

  auto removed = remove_unfinished_backups(folder.path(), ".velpra-backup");
  // A folder is listed in no set order, so both lists are sorted before they are compared.
  std::ranges::sort(removed);
  // The "velpra-auto" path was never a file here: it is worked out from its "-wal". The
  // "before-restore" path appears once although two files led to it.
  EXPECT_EQ(removed,
            (std::vector<fs::path>{
                folder.path() / "velpra-auto-2026-01-05.velpra-backup.part",
                folder.path() / "velpra-before-restore-2026-01-07-101500.velpra-backup.part"}));
  Rows left;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    left.push_back(entry.path().filename().string());
  std::ranges::sort(left);
  EXPECT_EQ(left, (Rows{".velpra-backup.part", "film.mkv.part", "kept.velpra-backup.part",
                        "velpra-auto-2026-01-05.velpra-backup",
                        "velpra-before-restore-2026-01-06-000000.velpra-backup"}));
}

}  // namespace
}  // namespace velpra::storage

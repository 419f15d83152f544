/*
 * Runs backup and restore end to end on real files. A test typically seeds a live database, writes
 * a backup with backup_database, changes the live tables or the backup file with raw SQL,
 * restores, and compares rows read back as '|'-joined text. Refusals and failures are judged
 * twice: by the error they give and by the live tables, which must be the same as before the call.
 * Temporary folders are made inside the tests, so no database file is shared between them.
 */
#include "src/storage/restore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "src/storage/devices.h"
#include "src/storage/local_sources.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using testing::exec;
using testing::rows;
using Rows = std::vector<std::string>;

// The database is moved out of the expected, so the caller owns it. It lives in a file because one
// test compares the path SQLite reports for the main database.
LibraryDatabase open_live(const fs::path& path) {
  auto db = open_library_database(path);
  EXPECT_TRUE(db);
  return std::move(*db);
}

// Changes a closed database file through a connection that lives only for this call, so the change
// is made before a restore copies the file. A failed ASSERT leaves only this helper, not the test
// that called it.
void exec_file(const fs::path& path, std::string_view sql) {
  auto c = Connection::open(path.string(), OpenMode::ReadWrite);
  ASSERT_TRUE(c);
  exec(*c, sql);
}

// A live library with a little of everything a backup carries and some of what it leaves out.
void seed(LibraryDatabase& db) {
  // The tests count on these numbers: two library series, one read chapter, and reading time of 60
  // seconds for this installation (device '') beside 30 seconds for the device d2.
  exec(db,
       "INSERT INTO library VALUES ('s', 'a', 'A', NULL, '{}', 'reading', 1, 0, 1, 9),"
       "  ('s', 'b', 'B', NULL, '{}', 'planned', 0, 0, 2, NULL);"
       "INSERT INTO read_chapters VALUES ('s', 'a', 'c1', 5);"
       "INSERT INTO reading_time VALUES ('s', 'a', 1, 60, 2, 0, ''), ('s', 'a', 1, 30, 1, 0, 'd2');"
       "INSERT INTO reading_progress VALUES ('s', 'a', 'c1', 3, 10, 7, '');"
       "INSERT INTO shelves VALUES (1, 'Fav', 0);"
       "INSERT INTO shelf_series VALUES (1, 's', 'a');");
}

fs::path write_backup(LibraryDatabase& db, const fs::path& path) {
  // Given out of key order on purpose: the restore has to hand them back as theme, then zoom. The
  // 1700 below is the creation time that the restore's summary must repeat.
  const std::vector<BackupSetting> settings = {{"zoom", "2"}, {"theme", "\"dark\""}};
  auto written = backup_database(db, path, settings, 1700);
  EXPECT_TRUE(written) << display(written.error());
  return path;
}

TEST(Restore, OnTheSameInstallationGivesBackTheRowsAndKeepsWhatItLeavesOut) {
  testing::TempFolder folder;
  LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
  seed(db);
  const fs::path backup = write_backup(db, folder.path() / "b.backup");
  const std::string local_meta = rows(db, "SELECT * FROM local_meta").at(0);
  // The live database now differs from the backup in two ways. Rows deleted from replaced tables
  // must come back and the extra read chapter c9 must go, while the rows added to downloads,
  // not_duplicates, local_groups and cubari_sync belong to tables no restore touches and must
  // stay.
  exec(db,
       "DELETE FROM library; DELETE FROM reading_time; DELETE FROM shelves;"
       "INSERT INTO read_chapters VALUES ('s', 'z', 'c9', 1);"
       "INSERT INTO downloads VALUES ('s', 'a', 'c1', 'A', 'c1', 'complete', 1, 1, NULL, 1, NULL);"
       "INSERT INTO not_duplicates VALUES ('s', 'a', 't', 'b', 1);"
       "INSERT INTO local_groups VALUES ('g', '/f', 's', 1);"
       "INSERT INTO cubari_sync VALUES ('d', 'e', 'r');");
  // Each branch carries a tag such as 'dl', so one list compares four tables and still shows which
  // of them changed.
  const Rows kept_before = rows(db,
                                "SELECT 'dl', chapter_id FROM downloads UNION ALL "
                                "SELECT 'nd', manga_b FROM not_duplicates UNION ALL "
                                "SELECT 'lg', id FROM local_groups UNION ALL "
                                "SELECT 'cs', doc FROM cubari_sync");

  auto outcome = restore_database_backup(db, backup, 42);
  ASSERT_TRUE(outcome) << display(outcome.error());
  EXPECT_EQ(outcome->settings, (std::vector<BackupSetting>{{"theme", "\"dark\""}, {"zoom", "2"}}));
  // Creation time 1700, then the live counts after the merge: series a and b make 2, and only c1
  // is read because c9 was replaced away.
  EXPECT_EQ(outcome->summary, (BackupSummary{1700, 2, 1}));
  EXPECT_EQ(rows(db, "SELECT manga_id, favorite, last_read_at FROM library ORDER BY manga_id"),
            (Rows{"a|1|9", "b|0|NULL"}));
  EXPECT_EQ(rows(db, "SELECT chapter_id FROM read_chapters"), Rows{"c1"});
  // The backup names its writer's device id where the live table has ''. The merge turns that id
  // back into '' because it matches this installation's own, and leaves d2 alone.
  EXPECT_EQ(rows(db, "SELECT device, seconds FROM reading_time ORDER BY seconds"),
            (Rows{"d2|30", "|60"}));
  EXPECT_EQ(rows(db, "SELECT device FROM reading_progress"), Rows{""});
  EXPECT_EQ(rows(db, "SELECT shelf_id, manga_id FROM shelf_series"), Rows{"1|a"});
  EXPECT_EQ(rows(db,
                 "SELECT 'dl', chapter_id FROM downloads UNION ALL "
                 "SELECT 'nd', manga_b FROM not_duplicates UNION ALL "
                 "SELECT 'lg', id FROM local_groups UNION ALL "
                 "SELECT 'cs', doc FROM cubari_sync"),
            kept_before);
  EXPECT_EQ(rows(db, "SELECT * FROM local_meta").at(0), local_meta);
  // The copy is detached again (the connection's own temp schema stays).
  EXPECT_EQ(rows(db, "SELECT name, file FROM pragma_database_list WHERE name <> 'temp'"),
            Rows{"main|" + (folder.path() / "live.sqlite3").string()});
}

// The counterpart of the test above: the id in the backup is not the one of the restoring
// installation, so the merge finds nothing to turn into ''. The writer's 60 seconds therefore stay
// under the writer's id and are not taken for reading done here.
TEST(Restore, OnAnotherInstallationKeepsTheWritersDevice) {
  testing::TempFolder folder;
  LibraryDatabase writer = open_live(folder.path() / "writer.sqlite3");
  seed(writer);
  const std::string writer_id = get_device_id(writer)->id;
  const fs::path backup = write_backup(writer, folder.path() / "b.backup");

  LibraryDatabase other = open_live(folder.path() / "other.sqlite3");
  ASSERT_TRUE(restore_database_backup(other, backup, 1));
  EXPECT_EQ(rows(other, "SELECT device, seconds FROM reading_time ORDER BY seconds"),
            (Rows{"d2|30", writer_id + "|60"}));
  EXPECT_EQ(rows(other, "SELECT device FROM reading_progress"), Rows{writer_id});
  EXPECT_NE(get_device_id(other)->id, writer_id);
}

// The working copy is made in the system's temporary folder (TMPDIR here) and is gone after a
// success and after a refusal; without a temporary folder the restore fails before it changes
// anything.
TEST(Restore, TheWorkingCopyLivesInTheTemporaryFolderOnlyDuringTheRestore) {
  testing::TempFolder folder;
  testing::TempFolder temporary;
  const char* old = std::getenv("TMPDIR");
  // Copied into a string because a later setenv may invalidate the pointer from getenv. Afterwards
  // the pointer itself only tells whether the variable was set at all.
  const std::string old_value = old ? old : "";
  LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
  seed(db);
  const fs::path backup = write_backup(db, folder.path() / "b.backup");
  std::ofstream(folder.path() / "text.backup") << "hello";
  exec(db, "DELETE FROM library");

  ::setenv("TMPDIR", (temporary.path() / "missing").c_str(), 1);
  // The folder does not exist, so asking for the temporary folder fails before any copy is made.
  // Results are only collected from here on and checked once TMPDIR is back: an ASSERT that
  // returned early would leave the changed variable to later tests.
  const auto nowhere = restore_database_backup(db, backup, 1);
  const Rows library_after_nowhere = rows(db, "SELECT count(*) FROM library");
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  const auto refused = restore_database_backup(db, folder.path() / "text.backup", 2);
  // Must be read before the next restore, which uses the same temporary folder; otherwise it would
  // say nothing about the refusal.
  const bool empty_after_refusal = fs::is_empty(temporary.path());
  const auto restored = restore_database_backup(db, backup, 3);
  if (old) {
    ::setenv("TMPDIR", old_value.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }

  ASSERT_FALSE(nowhere);
  EXPECT_TRUE(nowhere.error().is<StorageError::Io>()) << debug_text(nowhere.error());
  // The library was emptied before the first attempt, so 0 shows that no backup rows had reached
  // it.
  EXPECT_EQ(library_after_nowhere, Rows{"0"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(display(refused.error()), "this file can't be restored: it is not a Velpra backup");
  EXPECT_TRUE(empty_after_refusal);
  ASSERT_TRUE(restored) << display(restored.error());
  EXPECT_EQ(restored->summary.library_count, 2);
  EXPECT_TRUE(fs::is_empty(temporary.path()));
}

// The limit itself passes and one byte more does not. Only the predicate is called, so no file of
// that size has to exist.
TEST(Restore, TheSizeLimitIsTwoGibibytes) {
  EXPECT_TRUE(backup_size_allowed(0));
  EXPECT_TRUE(backup_size_allowed(2147483648));
  EXPECT_FALSE(backup_size_allowed(2147483649));
}

TEST(Restore, ABackupMissingATableEmptiesItAndOneWithoutCreationTimeGivesZero) {
  testing::TempFolder folder;
  LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
  exec(db, "INSERT INTO devices VALUES ('d2', 'Phone', 'android')");
  const fs::path backup = write_backup(db, folder.path() / "b.backup");
  // The merge selects from every restored table by name, so a missing one would make it fail. The
  // migration of the copy runs in between and supplies devices as an empty table, and the live row
  // d2 is then replaced by nothing.
  exec_file(backup, "DROP TABLE devices; DELETE FROM backup_meta WHERE key = 'created_at'");
  auto outcome = restore_database_backup(db, backup, 1);
  ASSERT_TRUE(outcome) << display(outcome.error());
  EXPECT_EQ(outcome->summary.created_at, 0);
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM devices"), Rows{"0"});
}

// shelf_series comes last in kRestoredTables, so the other fifteen tables have already been
// replaced inside the transaction when its insert fails. quick_check does not look at foreign
// keys, which is why the stray row gets as far as the merge.
TEST(Restore, AFailureInsideTheMergeLeavesEveryLiveTableAsItWas) {
  testing::TempFolder folder;
  LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
  seed(db);
  const fs::path backup = write_backup(db, folder.path() / "b.backup");
  // The last table merged names a shelf the backup does not have.
  exec_file(backup, "INSERT INTO shelf_series VALUES (99, 's', 'b')");
  // Makes the live tables differ from the backup. Without this, tables left half merged could look
  // the same as untouched ones.
  exec(db,
       "DELETE FROM library WHERE manga_id = 'b'; INSERT INTO history VALUES "
       "('s', 'h', '{}', 'c', 'Ch', 0, 3)");
  const Rows before = testing::all_rows(db);
  auto outcome = restore_database_backup(db, backup, 1);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<StorageError::Sql>()) << display(outcome.error());
  EXPECT_EQ(testing::all_rows(db), before);
  // The copy is detached after a failed merge too; restore_database_backup keeps the merge's
  // result, detaches, and only then returns it.
  EXPECT_EQ(rows(db, "SELECT name FROM pragma_database_list WHERE name <> 'temp'"),
            Rows{"main"});
}

// A library file of an older shape turned into a backup of that shape, as the Velpra of its
// version wrote them (the builds at 17 and 18 left their chapter counts out too).
fs::path backup_of_fixture(const testing::TempFolder& folder, const char* version) {
  const fs::path backup = testing::build_fixture(folder, version);
  // Tables outside kBackupTables have to go, or the schema check would refuse the file as holding
  // more than a backup. IF EXISTS is needed because one list serves every version. The file keeps
  // its own user_version, which is what sets off the migration.
  exec_file(backup,
            "DROP TABLE IF EXISTS downloads; DROP TABLE IF EXISTS cubari_sync;"
            "DROP TABLE IF EXISTS velpra_sync; DROP TABLE IF EXISTS local_meta;"
            "DROP TABLE IF EXISTS not_duplicates; DROP TABLE IF EXISTS local_groups;"
            "DROP TABLE IF EXISTS chapter_counts;"
            "CREATE TABLE backup_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
            "CREATE TABLE backup_settings (key TEXT PRIMARY KEY, json TEXT NOT NULL);"
            "INSERT INTO backup_meta VALUES ('format', 1), ('created_at', 5);");
  return backup;
}

// Older Velpras wrote backups at older schema versions: the copy is migrated before the merge.
TEST(Restore, BackupsOfOlderSchemaVersionsAreMigratedFirst) {
  // Versions 17 and 18 are above the current 16 but still readable, so they are brought down to
  // it, while the older ones are brought up.
  for (const char* version :
       {"v0", "v6", "v9", "v10", "v12", "v14", "v15", "v16", "v17", "v18"}) {
    SCOPED_TRACE(version);
    testing::TempFolder folder;
    const fs::path backup = backup_of_fixture(folder, version);
    Rows library;
    {
      // The expected rows come from the backup itself, read before the restore, so the test needs
      // no knowledge of what each fixture holds. The block ends the connection before the file is
      // copied.
      auto c = Connection::open(backup.string(), OpenMode::ReadOnly);
      ASSERT_TRUE(c);
      library = rows(*c, "SELECT source_id, manga_id FROM library ORDER BY 1, 2");
    }
    LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
    auto outcome = restore_database_backup(db, backup, 1);
    ASSERT_TRUE(outcome) << display(outcome.error());
    EXPECT_EQ(rows(db, "SELECT source_id, manga_id FROM library ORDER BY 1, 2"), library);
    EXPECT_EQ(outcome->summary.library_count, static_cast<std::int64_t>(library.size()));
  }
}

// Earlier builds stored paths as plain text up to 17 and escaped them all at 18: restored, each
// path names the file it named when the backup was written.
TEST(Restore, BackupsOfEarlierBuildsKeepNamingTheirFiles) {
  struct Case {
    const char* version;
    // Expected paths after the restore. In a, the '%' is part of the name and must not be read as
    // an escape. In c, the byte E9 before a space is not valid UTF-8, so from v18 it stays an
    // escaped file address, while the v17 text carries U+FFFD in that place and is kept as it is.
    Rows stored;
  } cases[] = {
      {"v17",
       {"a|/books/100% pure.cbz", "b|/books/caf\u00e9.cbz", "c|/books/caf\ufffd latin1.cbz"}},
      {"v18",
       {"a|/books/100% pure.cbz", "b|/books/caf\u00e9.cbz", "c|file:///books/caf%E9 latin1.cbz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    testing::TempFolder folder;
    const fs::path backup = backup_of_fixture(folder, c.version);
    LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
    auto outcome = restore_database_backup(db, backup, 1);
    ASSERT_TRUE(outcome) << display(outcome.error());
    EXPECT_EQ(rows(db, "SELECT id, path FROM local_series ORDER BY id"), c.stored);
    // An error from the lookup becomes an empty optional, which fails the comparison instead of
    // throwing.
    EXPECT_EQ(get_local_series_path(db, "a").value_or(std::nullopt),
              fs::path("/books/100% pure.cbz"));
  }
}

// Gives the plain reason for a refused backup and the debug text for any other error. An error of
// the wrong kind thus shows up as a readable mismatch, and the NewerSchema case can be compared in
// the same way.
std::string reason_of(const StorageError& error) {
  if (const auto* invalid = std::get_if<StorageError::InvalidBackup>(&error.kind)) {
    return invalid->reason;
  }
  return debug_text(error);
}

TEST(Restore, CraftedFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    // Applied to a valid backup; a case with `replace` writes the file instead.
    const char* sql;
    std::string expected;
    const char* replace = nullptr;
  };
  // The version found, then the current schema version. The second number is 16 although 18 can
  // still be read; 19 is the first version refused.
  const std::string newer = debug_text(StorageError{StorageError::NewerSchema{19, 16}});
  const std::vector<Case> cases = {
      {"text file", nullptr, std::string(kNotABackup), "this is a text file, not a database\n"},
      {"another program's database", "DROP TABLE backup_meta", std::string(kNotABackup)},
      {"a foreign table", "CREATE TABLE notes (x)", std::string(kBackupHoldsMore)},
      {"a view", "CREATE VIEW v AS SELECT * FROM library", std::string(kBackupHoldsMore)},
      {"a trigger", "CREATE TRIGGER t AFTER INSERT ON library BEGIN DELETE FROM history; END",
       std::string(kBackupHoldsMore)},
      {"an index on a foreign table", "CREATE TABLE notes (x); CREATE INDEX n ON notes(x)",
       std::string(kBackupHoldsMore)},
      {"a virtual table", "DROP TABLE devices; CREATE VIRTUAL TABLE devices USING fts5(x)",
       std::string(kBackupHoldsMore)},
      // Rows that say "table" and name a page (another table's), over an allowed name: only
      // what SQLite made of their text tells.
      {"a virtual table spelt with two spaces",
       "DROP TABLE tamsel_pushed; PRAGMA writable_schema = ON; INSERT INTO sqlite_master "
       "SELECT 'table', 'tamsel_pushed', 'tamsel_pushed', rootpage, "
       "'CREATE  VIRTUAL TABLE tamsel_pushed USING elsewhere(x)' "
       "FROM sqlite_master WHERE name = 'library'",
       std::string(kBackupHoldsMore)},
      {"a virtual table behind a comment",
       "DROP TABLE tamsel_pushed; PRAGMA writable_schema = ON; INSERT INTO sqlite_master "
       "SELECT 'table', 'tamsel_pushed', 'tamsel_pushed', rootpage, "
       "'CREATE /* plain */ VIRTUAL TABLE tamsel_pushed USING elsewhere(x)' "
       "FROM sqlite_master WHERE name = 'library'",
       std::string(kBackupHoldsMore)},
      {"a virtual table without pages",
       "DROP TABLE devices; PRAGMA writable_schema = ON;"
       "INSERT INTO sqlite_master VALUES ('table', 'devices', 'devices', 0,"
       "  'CREATE VIRTUAL TABLE devices USING elsewhere(x)')",
       std::string(kBackupHoldsMore)},
      {"format 2", "UPDATE backup_meta SET value = 2 WHERE key = 'format'",
       std::string(kBackupTooNew)},
      {"a format that is not a number", "UPDATE backup_meta SET value = 'one' WHERE key = 'format'",
       std::string(kNotABackup)},
      {"schema version 19", "PRAGMA user_version = 19", newer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own folder and live database, so one crafted file cannot influence the
    // next.
    testing::TempFolder folder;
    LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
    seed(db);
    const fs::path backup = folder.path() / "b.backup";
    if (c.replace != nullptr) {
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // restore reads it.
      std::ofstream(backup) << c.replace;
    } else {
      write_backup(db, backup);
      exec_file(backup, c.sql);
    }
    const Rows before = testing::all_rows(db);
    auto outcome = restore_database_backup(db, backup, 1);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(reason_of(outcome.error()), c.expected);
    // A refusal must leave the live tables alone as well as give the right reason.
    EXPECT_EQ(testing::all_rows(db), before);
  }
}

TEST(Restore, ATruncatedOrDamagedFileIsRefused) {
  testing::TempFolder folder;
  LibraryDatabase db = open_live(folder.path() / "live.sqlite3");
  seed(db);
  // These rows make the backup big enough to be cut and overwritten while its beginning stays
  // intact.
  for (int i = 0; i < 200; ++i) {
    exec(db, "INSERT INTO read_chapters VALUES ('s', 'a', 'x" + std::to_string(i) + "', " +
                 std::to_string(i) + ")");
  }
  const fs::path backup = write_backup(db, folder.path() / "b.backup");
  const std::string whole = testing::read_file(backup);
  // Guards the arithmetic below: the noise covers the last 4096 bytes, so more than 4096 bytes at
  // the front stay as they were and the start index cannot wrap below zero.
  ASSERT_GT(whole.size(), 8192u);

  // Cut short, the integrity check cannot even run.
  const fs::path truncated = folder.path() / "truncated.backup";
  std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
  auto cut = restore_database_backup(db, truncated, 1);
  ASSERT_FALSE(cut);
  // The check fails as a query here instead of reporting a fault, and check_copy takes that for a
  // file that is no backup, not for a damaged one.
  EXPECT_EQ(reason_of(cut.error()), kNotABackup);

  // The last page overwritten with noise.
  std::string noisy = whole;
  // The noise is the same on every run: the cast keeps the low byte of i * 7, so i = 4096 gives 0,
  // 4097 gives 7 and 4098 gives 14.
  for (std::size_t i = noisy.size() - 4096; i < noisy.size(); ++i)
    noisy[i] = static_cast<char>(i * 7);
  const fs::path damaged = folder.path() / "damaged.backup";
  std::ofstream(damaged, std::ios::binary) << noisy;
  auto bad = restore_database_backup(db, damaged, 1);
  ASSERT_FALSE(bad);
  // With its front intact the file still opens and quick_check runs to a result other than "ok",
  // which is what separates this reason from the one for the truncated file.
  EXPECT_EQ(reason_of(bad.error()), kBackupDamaged);
}

}  // namespace
}  // namespace velpra::storage

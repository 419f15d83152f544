#include "src/storage/database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using testing::rows;
using testing::TempFolder;
using Rows = std::vector<std::string>;

TEST(OpenDatabase, FirstStartCreatesTheFolderChainAndTheSchema) {
  TempFolder folder;
  const fs::path path = folder.path() / "a" / "b" / "velpra.sqlite3";
  auto db = open_library_database(path);
  ASSERT_TRUE(db) << display(db.error());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(rows(*db, "PRAGMA user_version"), Rows{"16"});
  EXPECT_EQ(rows(*db, "PRAGMA journal_mode"), Rows{"wal"});
  EXPECT_EQ(rows(*db, "PRAGMA foreign_keys"), Rows{"1"});
  EXPECT_EQ(rows(*db, "PRAGMA busy_timeout"), Rows{"5000"});
  EXPECT_EQ(rows(*db, "PRAGMA trusted_schema"), Rows{"0"});
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), Rows{"22"});
}

TEST(OpenDatabase, FailsWithTheKindOfWhatWentWrong) {
  TempFolder folder;
  std::ofstream(folder.path() / "plain-file") << "x";
  struct Case {
    fs::path path;
    bool create_folders;
    const char* kind;
  } cases[] = {
      {folder.path() / "plain-file" / "velpra.sqlite3", true, "Io"},
      {fs::path(folder.path().string() + std::string("/nul\0here", 9)), false, "Sql"},
      {folder.path() / "bad-\xFF-name.sqlite3", false, "Sql"},
      {folder.path() / "missing" / "velpra.sqlite3", false, "Sql"},
  };
  for (const auto& c : cases) {
    auto db = c.create_folders ? open_library_database(c.path) : open_database_at(c.path);
    ASSERT_FALSE(db) << c.path;
    EXPECT_TRUE(debug_text(db.error()).starts_with(c.kind))
        << c.path << ": " << debug_text(db.error());
  }
}

TEST(OpenDatabase, FileThatIsNotADatabaseFallsBackToMemory) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  const std::string text(5000, 'x');
  std::ofstream(path) << text;

  OpenedDatabase opened = open_database_or_memory(path);
  ASSERT_TRUE(opened.database);
  ASSERT_TRUE(opened.fallback_reason);
  EXPECT_TRUE(opened.fallback_reason->is<StorageError::Sql>());
  EXPECT_EQ(display(*opened.fallback_reason), "database operation failed: file is not a database");
  EXPECT_EQ(kMemoryFallbackMessage, "failed to open persistent database; using memory storage");
  // The fallback has the whole schema, and nothing reaches the file.
  testing::exec(*opened.database,
                "INSERT INTO local_meta (key, value) VALUES ('device-name', 'here')");
  EXPECT_EQ(rows(*opened.database, "SELECT value FROM local_meta"), Rows{"here"});
  EXPECT_EQ(testing::read_file(path), text);
  EXPECT_FALSE(fs::exists(folder.path() / "velpra.sqlite3-wal"));
}

TEST(OpenDatabase, NewerFileFallsBackToMemory) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  {
    auto c = Connection::open(path.string(), OpenMode::ReadWrite);
    ASSERT_TRUE(c);
    testing::exec(*c, "CREATE TABLE kept (x); PRAGMA user_version = 17;");
  }
  OpenedDatabase opened = open_database_or_memory(path);
  ASSERT_TRUE(opened.fallback_reason);
  EXPECT_EQ(display(*opened.fallback_reason),
            "database schema version 17 is newer than supported version 16");
  EXPECT_EQ(rows(*opened.database, "SELECT COUNT(*) FROM library"), Rows{"0"});
  EXPECT_EQ(rows(*opened.database, "PRAGMA user_version"), Rows{"16"});
}

TEST(LibraryDatabase, AFailureWhileHoldingTheLockPoisonsItForGood) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  auto db = open_library_database(path);
  ASSERT_TRUE(db);
  testing::exec(*db, "INSERT INTO local_meta (key, value) VALUES ('k', 'v')");
  // A write left half done when the failure struck is rolled back.
  EXPECT_THROW((void)db->with_connection([](Connection& c) -> std::expected<void, StorageError> {
    (void)c.execute_batch("BEGIN DEFERRED; DELETE FROM local_meta;");
    throw std::runtime_error("failure while holding the lock");
  }),
               std::runtime_error);
  EXPECT_TRUE(db->poisoned());
  auto after = db->with_connection([](Connection&) -> std::expected<int, StorageError> {
    ADD_FAILURE() << "work ran on a poisoned lock";
    return 1;
  });
  ASSERT_FALSE(after);
  EXPECT_EQ(display(after.error()), "database lock was poisoned");

  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(rows(*reopened, "SELECT key, value FROM local_meta"), Rows{"k|v"});
}

}  // namespace
}  // namespace velpra::storage

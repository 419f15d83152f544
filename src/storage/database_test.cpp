#include "src/storage/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "src/storage/try.h"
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
  EXPECT_EQ(rows(*db, "PRAGMA user_version"), Rows{"18"});
  EXPECT_EQ(rows(*db, "PRAGMA journal_mode"), Rows{"wal"});
  EXPECT_EQ(rows(*db, "PRAGMA foreign_keys"), Rows{"1"});
  EXPECT_EQ(rows(*db, "PRAGMA busy_timeout"), Rows{"5000"});
  EXPECT_EQ(rows(*db, "PRAGMA trusted_schema"), Rows{"0"});
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), Rows{"23"});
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
  EXPECT_EQ(opened.file, path);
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
    testing::exec(*c, "CREATE TABLE kept (x); PRAGMA user_version = 19;");
  }
  OpenedDatabase opened = open_database_or_memory(path);
  ASSERT_TRUE(opened.fallback_reason);
  EXPECT_EQ(display(*opened.fallback_reason),
            "database schema version 19 is newer than supported version 18");
  EXPECT_EQ(rows(*opened.database, "SELECT COUNT(*) FROM library"), Rows{"0"});
  EXPECT_EQ(rows(*opened.database, "PRAGMA user_version"), Rows{"18"});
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

// About 1,200 pages of the log: past the limit at which a commit asks for a checkpoint.
std::string fill_batch(int batch) {
  return "INSERT INTO local_meta (key, value) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
         "i + 1 FROM n WHERE i < 1200) SELECT '" +
         std::to_string(batch) + "-' || i, hex(randomblob(2000)) FROM n";
}

TEST(WriteAheadLog, CheckpointsRunBesideTheLockKeepTheLogSmallAndLoseNothing) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  {
    auto db = open_library_database(path);
    ASSERT_TRUE(db) << display(db.error());
    EXPECT_EQ(rows(*db, "PRAGMA wal_autocheckpoint"), Rows{"0"}) << "commits never checkpoint";
    EXPECT_EQ(rows(*db, "PRAGMA synchronous"), Rows{"1"}) << "each call syncs after the lock";

    // The commit asks; the checkpoint runs to its end while the writer still holds the lock.
    auto held = db->with_connection([&](Connection& c) -> std::expected<std::uint64_t, StorageError> {
      VELPRA_TRY(c.execute_batch(fill_batch(0)));
      return db->settle_checkpoints();
    });
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, 1u);

    // Each later batch starts the log over, since the last checkpoint copied all of it.
    std::uintmax_t largest = 0;
    for (int batch = 1; batch <= 8; ++batch) {
      testing::exec(*db, fill_batch(batch));
      db->settle_checkpoints();
      largest = std::max(largest, fs::file_size(path.string() + "-wal"));
    }
    EXPECT_EQ(db->settle_checkpoints(), 9u);
    EXPECT_LT(largest, 3u * 1200u * 4096u) << "the log grows to one batch, not nine";
  }
  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(rows(*reopened, "SELECT COUNT(*) FROM local_meta"), Rows{"10800"});
  EXPECT_EQ(rows(*reopened, "PRAGMA quick_check"), Rows{"ok"});
}

TEST(WriteAheadLog, AnInMemoryDatabaseHasNoCheckpoints) {
  auto db = open_memory_database();
  ASSERT_TRUE(db);
  testing::exec(*db, fill_batch(0));
  EXPECT_EQ(db->settle_checkpoints(), 0u);
}

using Count = std::expected<std::int64_t, StorageError>;

Count count_meta(Connection& c) {
  return c.query_value<std::int64_t>("SELECT COUNT(*) FROM local_meta");
}

// The count, or -1 when the read failed.
std::int64_t value_of(const Count& count) { return count ? *count : -1; }

TEST(ClosingTheDatabase, EndsTheWriteUnderWayEmptiesTheLogAndRefusesWhatComesAfter) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  const std::string log = path.string() + "-wal";
  {
    auto db = open_library_database(path);
    ASSERT_TRUE(db) << display(db.error());
    testing::exec(*db, "INSERT INTO local_meta (key, value) VALUES ('before', 'kept')");
    ASSERT_GT(fs::file_size(log), 0u);

    // Closing waits for the write that holds the lock; that write is kept.
    std::promise<void> started, go;
    auto writing = std::async(std::launch::async, [&] {
      return db->with_connection([&](Connection& c) -> std::expected<void, StorageError> {
        started.set_value();
        go.get_future().wait();
        return c.execute_batch("INSERT INTO local_meta (key, value) VALUES ('during', 'kept')");
      });
    });
    started.get_future().wait();
    auto closing = std::async(std::launch::async, [&] { return db->close(); });
    go.set_value();
    EXPECT_TRUE(writing.get());
    auto closed = closing.get();
    EXPECT_TRUE(closed) << display(closed.error());
    EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) == 0) << "the log still holds pages";

    auto write = db->with_connection([](Connection&) -> std::expected<int, StorageError> {
      ADD_FAILURE() << "work ran on a closed database";
      return 1;
    });
    ASSERT_FALSE(write);
    EXPECT_EQ(display(write.error()), "database is closed");
    EXPECT_TRUE(db->with_reader(count_meta).error().is<StorageError::Closed>());
    EXPECT_TRUE(db->close()) << "a second close does nothing";
  }
  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(rows(*reopened, "SELECT key, value FROM local_meta ORDER BY key"),
            (Rows{"before|kept", "during|kept"}));
}

TEST(ClosingTheDatabase, AnInMemoryDatabaseRefusesWhatComesAfter) {
  auto db = open_memory_database();
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->close());
  EXPECT_TRUE(db->with_reader(count_meta).error().is<StorageError::Closed>());
}

TEST(ReadBesideTheLock, SeesAllOfEachCommitOrNoneOfItAndNeitherSideWaits) {
  TempFolder folder;
  auto db = open_library_database(folder.path() / "velpra.sqlite3");
  ASSERT_TRUE(db) << display(db.error());
  LibraryDatabase& library = *db;

  // A writer holds the lock in the middle of a two-row transaction.
  std::promise<void> inside, go;
  auto writer = std::async(std::launch::async, [&] {
    return library.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
      VELPRA_TRY(c.execute_batch("BEGIN; INSERT INTO local_meta (key, value) VALUES ('a', '1');"
                                 "INSERT INTO local_meta (key, value) VALUES ('b', '2');"));
      inside.set_value();
      go.get_future().wait();
      return c.execute_batch("COMMIT");
    });
  });
  inside.get_future().wait();
  auto during = std::async(std::launch::async, [&] { return library.with_reader(count_meta); });
  ASSERT_EQ(during.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the read waited for the writer's lock";
  EXPECT_EQ(value_of(during.get()), 0);
  go.set_value();
  ASSERT_TRUE(writer.get());
  EXPECT_EQ(value_of(library.with_reader(count_meta)), 2);

  // A commit made while a read runs is not seen by it, and does not wait for it.
  auto read = library.with_reader([&](Connection& c) -> std::expected<Rows, StorageError> {
    VELPRA_TRY_ASSIGN(const std::int64_t before, count_meta(c));
    auto commit = std::async(std::launch::async, [&] {
      return library.with_connection([](Connection& w) {
        return w.execute_batch("INSERT INTO local_meta (key, value) VALUES ('c', '3')");
      });
    });
    EXPECT_EQ(commit.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the writer waited for the read";
    EXPECT_TRUE(commit.get());
    VELPRA_TRY_ASSIGN(const std::int64_t after, count_meta(c));
    return Rows{std::to_string(before), std::to_string(after)};
  });
  ASSERT_TRUE(read) << display(read.error());
  EXPECT_EQ(*read, (Rows{"2", "2"}));
  EXPECT_EQ(value_of(library.with_reader(count_meta)), 3);
}

TEST(ReadBesideTheLock, NeverWritesOnAFileOrInMemory) {
  TempFolder folder;
  auto file = open_library_database(folder.path() / "velpra.sqlite3");
  auto memory = open_memory_database();
  ASSERT_TRUE(file && memory);
  for (LibraryDatabase* db : {&*file, &*memory}) {
    testing::exec(*db, "INSERT INTO local_meta (key, value) VALUES ('k', 'v')");
    for (const char* write : {"INSERT INTO local_meta (key, value) VALUES ('x', 'y')",
                              "DELETE FROM local_meta", "CREATE TEMP TABLE scratch (n)"}) {
      auto tried = db->with_reader([&](Connection& c) { return c.execute_batch(write); });
      EXPECT_FALSE(tried) << write;
    }
    EXPECT_EQ(rows(*db, "SELECT key, value FROM local_meta"), Rows{"k|v"});
    // The connection that writes still does.
    testing::exec(*db, "INSERT INTO local_meta (key, value) VALUES ('k2', 'v2')");
    EXPECT_EQ(value_of(db->with_reader(count_meta)), 2);
  }
}

}  // namespace
}  // namespace velpra::storage

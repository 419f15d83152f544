/*
 * Tests opening, locking, poisoning and closing the library database, mostly on real files in a
 * temporary folder. Many tests look at the file a second time through a new handle, since only
 * that shows what was kept on disk. Those about two threads use promises to fix the order in which
 * the lock is taken, so they don't depend on timing; the one about another program's lock does use
 * a real delay.
 */
#include "src/storage/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/storage/reading_time.h"
#include "src/storage/try.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using testing::rows;
using testing::TempFolder;
using Rows = std::vector<std::string>;

// Neither "a" nor "b" exists beforehand, so the open has to create both folders.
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
  // sqlite_master lists the file's own tables only, so a connection's temporary tables don't
  // count. This number and the version above must follow each change of the schema that affects
  // them.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), Rows{"22"});
}

TEST(OpenDatabase, FailsWithTheKindOfWhatWentWrong) {
  TempFolder folder;
  std::ofstream(folder.path() / "plain-file") << "x";
  // The first path has a plain file where a folder is needed, so creating folders fails with Io
  // before SQLite is reached. The others skip that step. The length 9 keeps the NUL and the "here"
  // behind it, which a plain literal would lose. The last one fails since SQLite creates a missing
  // file but not a missing folder.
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
    // Only the start is compared, as the rest of the text depends on the failure.
    EXPECT_TRUE(debug_text(db.error()).starts_with(c.kind))
        << c.path << ": " << debug_text(db.error());
  }
}

TEST(OpenDatabase, FileThatIsNotADatabaseFallsBackToMemory) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  // The file needs contents: SQLite takes an empty file for a new database and would open it.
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
  // The same 5,000 bytes must still be there after the insert above, and no log beside them.
  EXPECT_EQ(testing::read_file(path), text);
  EXPECT_FALSE(fs::exists(folder.path() / "velpra.sqlite3-wal"));
}

TEST(OpenDatabase, NewerFileFallsBackToMemory) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  {
    auto c = Connection::open(path.string(), OpenMode::ReadWrite);
    ASSERT_TRUE(c);
    // 19 is above the supported 16, which is all that makes this file newer. The connection closes
    // at the end of the block, before the file is opened again.
    testing::exec(*c, "CREATE TABLE kept (x); PRAGMA user_version = 19;");
  }
  OpenedDatabase opened = open_database_or_memory(path);
  ASSERT_TRUE(opened.fallback_reason);
  EXPECT_EQ(display(*opened.fallback_reason),
            "database schema version 19 is newer than supported version 16");
  // The library table comes from the fallback's own schema, as the file has only the table "kept".
  EXPECT_EQ(rows(*opened.database, "SELECT COUNT(*) FROM library"), Rows{"0"});
  EXPECT_EQ(rows(*opened.database, "PRAGMA user_version"), Rows{"16"});
}

// Another program holds the file locked for 1.5 s while Velpra opens it: a file in the rollback
// journal (its writer's exclusive lock) and one in WAL mode held by a connection in exclusive
// locking mode (as one that recovers a hot log after a crash is). The open waits and reads the
// file, the other program's write included.
TEST(OpenDatabase, WaitsForAFileAnotherProgramHoldsLockedForAMoment) {
  struct Case {
    const char* what;
    const char* take;  // how the other program takes the lock
  } cases[] = {
      {"rollback journal", "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE"},
      {"write-ahead log", "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const fs::path path = folder.path() / "velpra.sqlite3";
    // Creates the schema, then closes at the end of the statement. The file must have no other
    // user, or the switch out of WAL mode below could not get its lock.
    ASSERT_TRUE(open_database_at(path)) << c.what;
    auto opened_other = Connection::open(path.string(), OpenMode::ReadWrite);
    ASSERT_TRUE(opened_other) << c.what;
    // Held in an optional so that the holder thread can close it with reset().
    std::optional<Connection> other(std::move(*opened_other));
    testing::exec(*other, c.take);
    testing::exec(*other, "INSERT INTO local_meta (key, value) VALUES ('other', 'kept')");

    // Starts the holder's 1.5 s just before the open begins. That is well inside the 5,000 ms busy
    // timeout, so the open should wait and succeed, not fail.
    std::promise<void> opening;
    auto holder = std::async(std::launch::async, [&] {
      opening.get_future().wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      auto committed = other->execute_batch("COMMIT");
      other.reset();  // an exclusive locking mode lets the file go only when it closes
      return committed;
    });
    opening.set_value();
    auto db = open_database_at(path);
    // get() also waits for the holder to end, so its COMMIT has succeeded and its connection is
    // closed before the row is looked for.
    ASSERT_TRUE(holder.get()) << c.what;
    ASSERT_TRUE(db) << c.what << ": " << display(db.error());
    EXPECT_EQ(rows(*db, "SELECT key, value FROM local_meta WHERE key = 'other'"),
              Rows{"other|kept"})
        << c.what;
  }
}

// A lock that outlasts the wait is told apart from a file that is not sound.
TEST(OpenDatabase, ALockThatOutlastsTheWaitIsToldApart) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  ASSERT_TRUE(open_database_at(path));
  auto other = Connection::open(path.string(), OpenMode::ReadWrite);
  ASSERT_TRUE(other);
  // This transaction is never committed, so the lock lasts until the test ends.
  testing::exec(*other,
                "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                "INSERT INTO local_meta (key, value) VALUES ('other', 'x')");
  // A connection that does not wait meets the lock at once.
  auto impatient = Connection::open(path.string(), OpenMode::ReadWrite);
  // The open succeeds despite the lock, because SQLite first reads the file when a statement needs
  // it. The query below is what fails.
  ASSERT_TRUE(impatient);
  auto locked = impatient->query_value<std::int64_t>("SELECT COUNT(*) FROM local_meta");
  ASSERT_FALSE(locked);
  EXPECT_TRUE(is_locked_elsewhere(locked.error()));
  EXPECT_EQ(display(locked.error()), "database operation failed: database is locked");
  std::ofstream(folder.path() / "garbage.sqlite3") << std::string(5000, 'x');
  auto garbage = open_database_at(folder.path() / "garbage.sqlite3");
  ASSERT_FALSE(garbage);
  // Nobody holds this file, so its failure must not be taken for a lock, which would suggest that
  // waiting helps.
  EXPECT_FALSE(is_locked_elsewhere(garbage.error()));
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
    // Thrown with the transaction open and the DELETE done, so with_connection has something to
    // roll back before it passes the exception on.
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

  // Poison belongs to the handle, not to the file: a new handle reads the row while the poisoned
  // one still exists. rows() joins the columns of a row with "|".
  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(rows(*reopened, "SELECT key, value FROM local_meta"), Rows{"k|v"});
}

// About 1,200 pages of the log: past the limit at which a commit asks for a checkpoint.
std::string fill_batch(int batch) {
  // hex() doubles the 2,000 random bytes to 4,000 characters, so a row nearly fills a 4,096-byte
  // page. The batch number leads the key, as in "3-17", so no two batches share one.
  return "INSERT INTO local_meta (key, value) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
         "i + 1 FROM n WHERE i < 1200) SELECT '" +
         std::to_string(batch) + "-' || i, hex(randomblob(2000)) FROM n";
}

TEST(WriteAheadLog, CommitsSyncAndCheckpointInsideTheLockKeepTheLogSmallAndLoseNothing) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  {
    auto db = open_library_database(path);
    ASSERT_TRUE(db) << display(db.error());
    // SQLite's own: every commit is on disk before the lock goes, and the commit that fills the
    // log past 1,000 pages copies it into the file.
    EXPECT_EQ(rows(*db, "PRAGMA synchronous"), Rows{"2"});
    EXPECT_EQ(rows(*db, "PRAGMA wal_autocheckpoint"), Rows{"1000"});
    std::uintmax_t largest = 0;
    for (int batch = 0; batch < 9; ++batch) {
      testing::exec(*db, fill_batch(batch));
      // Measured after each commit. SQLite starts the log over after a full checkpoint but doesn't
      // shrink the file, so its size shows the most it has held.
      largest = std::max(largest, fs::file_size(path.string() + "-wal"));
    }
    // One batch is about 1,200 x 4,096 bytes, or 4.9 MB. The limit of three leaves room for
    // overhead, while nine batches without a checkpoint would come to some 44 MB.
    EXPECT_LT(largest, 3u * 1200u * 4096u) << "the log grows to one batch, not nine";
  }
  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened);
  // 9 batches of 1,200 rows.
  EXPECT_EQ(rows(*reopened, "SELECT COUNT(*) FROM local_meta"), Rows{"10800"});
  EXPECT_EQ(rows(*reopened, "PRAGMA quick_check"), Rows{"ok"});
}

using Count = std::expected<std::int64_t, StorageError>;

Count count_meta(Connection& c) {
  return c.query_value<std::int64_t>("SELECT COUNT(*) FROM local_meta");
}

TEST(ClosingTheDatabase, EndsTheWriteUnderWayEmptiesTheLogAndRefusesWhatComesAfter) {
  TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  const std::string log = path.string() + "-wal";
  {
    auto db = open_library_database(path);
    ASSERT_TRUE(db) << display(db.error());
    testing::exec(*db, "INSERT INTO local_meta (key, value) VALUES ('before', 'kept')");
    // The row is still in the log, so close() has something to copy; with an empty log the check
    // further down would prove nothing.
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
    // Once this returns the writer holds the lock, so close() can't get in first and have the
    // write refused.
    started.get_future().wait();
    auto closing = std::async(std::launch::async, [&] { return db->close(); });
    // Let go only after close() has been launched. Whether it already waits for the lock or comes
    // later, the write is finished first.
    go.set_value();
    EXPECT_TRUE(writing.get());
    auto closed = closing.get();
    EXPECT_TRUE(closed) << display(closed.error());
    // Either outcome will do: the last connection to close removes the log, and the checkpoint
    // cuts it to zero length.
    EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) == 0) << "the log still holds pages";

    auto write = db->with_connection([](Connection&) -> std::expected<int, StorageError> {
      ADD_FAILURE() << "work ran on a closed database";
      return 1;
    });
    ASSERT_FALSE(write);
    EXPECT_EQ(display(write.error()), "database operation failed: database is closed");
    EXPECT_TRUE(db->close()) << "a second close does nothing";
  }
  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(rows(*reopened, "SELECT key, value FROM local_meta ORDER BY key"),
            (Rows{"before|kept", "during|kept"}));
}

// With no file there is no log to empty, so close() succeeds at once but must still refuse later
// work. count_meta is a valid read of the schema, so only the closing can make it fail.
TEST(ClosingTheDatabase, AnInMemoryDatabaseRefusesWhatComesAfter) {
  auto db = open_memory_database();
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->close());
  EXPECT_EQ(display(db->with_connection(count_meta).error()),
            "database operation failed: database is closed");
}

TEST(OneLock, ALongReadAskedForDuringAWriteWaitsForItAndSeesAllOfIt) {
  TempFolder folder;
  auto db = open_library_database(folder.path() / "velpra.sqlite3");
  ASSERT_TRUE(db) << display(db.error());
  LibraryDatabase& library = *db;

  // A writer holds the lock in the middle of a two-row transaction while the own sync's read of
  // every day of reading asks for it.
  std::promise<void> inside, asked;
  auto writer = std::async(std::launch::async, [&] {
    return library.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
      VELPRA_TRY(c.execute_batch(
          "BEGIN; INSERT INTO reading_time (source_id, manga_id, day, seconds, pages, chapters) "
          "VALUES ('s', 'a', 1, 60, 3, 1);"
          "INSERT INTO reading_time (source_id, manga_id, day, seconds, pages, chapters) "
          "VALUES ('s', 'b', 1, 60, 3, 1);"));
      // Signals with both rows written and the transaction still open, the moment at which a read
      // must not get in.
      inside.set_value();
      asked.get_future().wait();
      return c.execute_batch("COMMIT");
    });
  });
  inside.get_future().wait();
  auto read = std::async(std::launch::async, [&] {
    // Set just before the read asks for the lock, as nothing can be signalled while it waits. If
    // the commit wins the race, the read still has to find both rows.
    asked.set_value();
    return list_own_reading_time(library);
  });
  ASSERT_TRUE(writer.get());
  auto days = read.get();
  ASSERT_TRUE(days) << display(days.error());
  // Both rows are for day 1 but for different series, 'a' and 'b', so they stay two entries.
  EXPECT_EQ(days->size(), 2u) << "the read ran beside the write";
}

}  // namespace
}  // namespace velpra::storage

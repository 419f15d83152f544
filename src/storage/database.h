#pragma once
// The library database handle: one SQLite connection behind one lock. Start-up opens it once
// (falling back to an in-memory database when the file cannot be opened) and shares it; every
// operation of the storage module holds the lock for its whole run. A file's write-ahead log is
// synced to disk and checkpointed outside that lock, and long reads may run beside it on a
// read-only connection of their own.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

#include "src/storage/error.h"
#include "src/storage/fair_mutex.h"
#include "src/storage/sql.h"

namespace velpra::storage {

class WalKeeper;

inline constexpr std::string_view kMemoryFallbackMessage =
    "failed to open persistent database; using memory storage";

// Safe to share between threads: the lock serialises every use of the connection. The lock is
// not re-entrant; work that runs under it uses the connection-level functions, never a locking
// operation.
class LibraryDatabase {
 public:
  explicit LibraryDatabase(Connection connection);
  LibraryDatabase(LibraryDatabase&&) noexcept;
  LibraryDatabase& operator=(LibraryDatabase&&) noexcept;
  ~LibraryDatabase();

  // Runs work(connection) under the lock and returns its std::expected<T, StorageError>.
  // A poisoned lock returns Poisoned at once without running work. An exception that escapes
  // work rolls back an open transaction, poisons the lock for the rest of the process and goes
  // on to the caller: from then on nothing reads or writes the database.
  template <class F>
  auto with_connection(F&& work) -> std::invoke_result_t<F&, Connection&>;

  // As with_connection, but what work commits is not synced before it returns: a crash may lose
  // it whole (never part of it), and the next synced commit or checkpoint puts it on disk. For
  // writes that cost little to lose and come often, such as a download's page count.
  template <class F>
  auto with_connection_unsynced(F&& work) -> std::invoke_result_t<F&, Connection&>;

  // Runs work(connection) in one read transaction on a read-only connection of its own, beside
  // the lock: it sees all of each commit made before it began and nothing of one made after,
  // never waits for a writer and never keeps one waiting. For long reads off the UI thread (a
  // sync pass's view of the whole library). Any write work tries fails, temporary tables too.
  // Reads take turns on that connection. An in-memory database runs work under the lock instead,
  // by the same rules; an exception that escapes work there poisons the lock as above, on the
  // read-only connection it only ends the read.
  template <class F>
  auto with_reader(F&& work) -> std::invoke_result_t<F&, Connection&>;

  // As with_connection, with with_reader's connection beside the lock's when no read has it
  // now: work(connection, reader) may read on both at once, from two threads. The reader is null
  // for an in-memory database and while another read uses it; work never waits for it.
  template <class F>
  auto with_connection_and_reader(F&& work) -> std::invoke_result_t<F&, Connection&, Connection*>;

  bool poisoned() const;

  // Ends the database for the rest of the run, as quitting does: waits for the running operation,
  // closes the read connection and the log's own, copies the whole log into the file and closes
  // the connection; the last connection to a file removes its log. Every later operation fails
  // with Closed. Gives the checkpoint's failure (the log then stays, on disk, for the next
  // start); a second call does nothing. Any thread, never inside an operation.
  std::expected<void, StorageError> close();

  // Waits until the log checkpoint the last commits asked for has run, beside the lock; gives
  // how many have run so far (always 0 for an in-memory database).
  std::uint64_t settle_checkpoints();

 private:
  // The file's commits so far (under the lock), and the disk sync of what they wrote.
  std::uint64_t commits() const;
  void sync_commits() const noexcept;
  template <class F>
  auto run_locked(F& work, bool sync) -> std::invoke_result_t<F&, Connection&>;

  struct Shared {
    explicit Shared(Connection c);
    ~Shared();
    mutable FairMutex mutex;  // waiters are served in order, between one operation and the next
    std::atomic<bool> poisoned = false;  // set under the lock, read beside it too
    bool closed = false;                 // under the lock
    Connection connection;
    // with_reader's connection (none for an in-memory database and once closed), used by one
    // read at a time.
    std::mutex reader_mutex;
    std::optional<Connection> reader;
    // Syncs and checkpoints a file's log outside the lock; stopped before the connection closes.
    std::unique_ptr<WalKeeper> log;
  };
  std::unique_ptr<Shared> shared_;
};

// Opens the database file at path (created when missing) and migrates it to the current schema.
// A path holding a NUL or that is not valid UTF-8 fails with Sql, as does a file SQLite cannot
// open or read; a newer schema fails with NewerSchema and leaves every table untouched.
std::expected<LibraryDatabase, StorageError> open_database_at(const std::filesystem::path& path);

// As open_database_at, after creating the file's folder with its missing parents (Io when that
// fails).
std::expected<LibraryDatabase, StorageError> open_library_database(
    const std::filesystem::path& path);
// The same at database_path(); Io when there is no data folder.
std::expected<LibraryDatabase, StorageError> open_library_database();

// A private in-memory database with the same settings and the whole schema.
std::expected<LibraryDatabase, StorageError> open_memory_database();

// What start-up gets: always a database; `fallback_reason` is set when the file could not be
// opened and the in-memory one took its place (start-up logs kMemoryFallbackMessage at error
// level with it). `file` is the database file opened or tried (none without a data folder); a
// fallback never writes to it. Stops the process with "create fallback database" when even the
// in-memory database cannot be opened.
struct OpenedDatabase {
  std::shared_ptr<LibraryDatabase> database;
  std::optional<StorageError> fallback_reason;
  std::optional<std::filesystem::path> file;
};
OpenedDatabase open_database_or_memory(const std::filesystem::path& path);
OpenedDatabase open_database_or_memory();

// ---------------------------------------------------------------------------------------------

template <class F>
auto LibraryDatabase::with_connection(F&& work) -> std::invoke_result_t<F&, Connection&> {
  return run_locked(work, true);
}

template <class F>
auto LibraryDatabase::with_connection_unsynced(F&& work)
    -> std::invoke_result_t<F&, Connection&> {
  return run_locked(work, false);
}

template <class F>
auto LibraryDatabase::with_reader(F&& work) -> std::invoke_result_t<F&, Connection&> {
  // Looked at under its lock: closing takes the reader away.
  std::unique_lock reading(shared_->reader_mutex);
  if (!shared_->reader) {
    reading.unlock();
    auto read_only = [&](Connection& c) -> std::invoke_result_t<F&, Connection&> {
      if (auto set = c.execute_batch("PRAGMA query_only = 1"); !set) {
        return std::unexpected(std::move(set.error()));
      }
      struct Writable {
        Connection& c;
        ~Writable() { (void)c.execute_batch("PRAGMA query_only = 0"); }
      } writable{c};
      return transaction(c, [&] { return work(c); });
    };
    return run_locked(read_only, false);
  }
  if (shared_->poisoned) return std::unexpected(StorageError{StorageError::Poisoned{}});
  Connection& c = *shared_->reader;
  try {
    return transaction(c, [&] { return work(c); });
  } catch (...) {
    if (c.in_transaction()) (void)c.execute_batch("ROLLBACK");
    throw;
  }
}

template <class F>
auto LibraryDatabase::with_connection_and_reader(F&& work)
    -> std::invoke_result_t<F&, Connection&, Connection*> {
  auto both = [&](Connection& c) -> std::invoke_result_t<F&, Connection&, Connection*> {
    std::unique_lock reading(shared_->reader_mutex, std::try_to_lock);
    Connection* reader = shared_->reader && reading.owns_lock() ? &*shared_->reader : nullptr;
    return work(c, reader);
  };
  return run_locked(both, true);
}

// g++ 12 takes the error moved into the result here for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class F>
auto LibraryDatabase::run_locked(F& work, bool sync) -> std::invoke_result_t<F&, Connection&> {
  std::unique_lock lock(shared_->mutex);
  if (shared_->poisoned) return std::unexpected(StorageError{StorageError::Poisoned{}});
  if (shared_->closed) return std::unexpected(StorageError{StorageError::Closed{}});
  const std::uint64_t commits_before = commits();
  try {
    auto result = work(shared_->connection);
    const bool committed = sync && commits() != commits_before;
    lock.unlock();
    // What this call committed is on disk before its caller hears of it; the others need not
    // wait for the disk meanwhile.
    if (committed) sync_commits();
    return result;
  } catch (...) {
    if (shared_->connection.in_transaction()) {
      (void)shared_->connection.execute_batch("ROLLBACK");
    }
    shared_->poisoned = true;
    throw;
  }
}
#pragma GCC diagnostic pop

}  // namespace velpra::storage

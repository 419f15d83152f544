#pragma once
// The library database handle: one SQLite connection behind one lock. Start-up opens it once
// (falling back to an in-memory database when the file cannot be opened) and shares it; every
// operation of the storage module holds the lock for its whole run, reads as well as writes. The
// connection is the handle's only one to the file: its log is synced and checkpointed by SQLite
// inside the commits, under the lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "src/storage/error.h"
#include "src/storage/fair_mutex.h"
#include "src/storage/sql.h"

namespace velpra::storage {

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

  bool poisoned() const;
  // How many operations wait for the lock now; any thread, also from inside an operation.
  std::uint64_t waiting() const { return shared_->mutex.waiting(); }

  // Ends the database for the rest of the run, as quitting does: waits for the running operation,
  // copies the whole log into the file and closes the connection; the last connection to a file
  // removes its log. Every later operation fails with closed_error(). Gives the checkpoint's
  // failure (the log then stays, on disk, for the next start); a second call does nothing. Any
  // thread, never inside an operation.
  std::expected<void, StorageError> close();

 private:
  struct Shared {
    explicit Shared(Connection c) : connection(std::move(c)) {}
    mutable FairMutex mutex;  // waiters are served in order, between one operation and the next
    bool poisoned = false;    // under the lock
    bool closed = false;      // under the lock
    Connection connection;
  };
  std::unique_ptr<Shared> shared_;
};

// The path as the text SQLite opens: Sql when it holds a NUL or is not valid UTF-8.
std::expected<std::string, StorageError> database_path_text(const std::filesystem::path& path);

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
// fallback never writes to it. Stops the process with "create fallback database" when even the in-memory database cannot be opened.
struct OpenedDatabase {
  std::shared_ptr<LibraryDatabase> database;
  std::optional<StorageError> fallback_reason;
  std::optional<std::filesystem::path> file;
};
OpenedDatabase open_database_or_memory(const std::filesystem::path& path);
OpenedDatabase open_database_or_memory();

// ---------------------------------------------------------------------------------------------

// g++ 12 takes the error moved into the result here for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class F>
auto LibraryDatabase::with_connection(F&& work) -> std::invoke_result_t<F&, Connection&> {
  std::lock_guard lock(shared_->mutex);
  if (shared_->poisoned) return std::unexpected(StorageError{StorageError::Poisoned{}});
  if (shared_->closed) return std::unexpected(closed_error());
  try {
    return work(shared_->connection);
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

/*
 * Opens, shares and closes the library database. The opening functions build on one another: find
 * the path, create its folder, check the path's text, connect, then migrate, and the first failure
 * is handed back unchanged. Only open_database_or_memory turns a failure into a working database.
 * Closing runs under the same lock as every operation, so it comes between two of them.
 */
#include "src/storage/database.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "base/text/utf8.h"
#include "src/storage/location.h"
#include "src/storage/schema.h"
#include "src/storage/try.h"

namespace velpra::storage {

std::expected<void, StorageError> LibraryDatabase::close() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->closed) return {};
  shared_->closed = true;
  // Closing the last connection to the file checkpoints and removes the log by itself; this
  // empties it even while another connection (the background check's) still has the file open.
  // A check that holds the file longer than a second keeps the rest in the log, which is on disk.
  Connection& c = shared_->connection;
  // A lambda, so that a failed step returns from here and not from close(): the connection must be
  // closed whether or not the checkpoint worked.
  auto empty_log = [&]() -> std::expected<void, StorageError> {
    if (c.file_path().empty()) return {};
    VELPRA_TRY(c.execute_batch("PRAGMA busy_timeout = 1000"));
    // Its first column: whether another connection kept it from finishing.
    VELPRA_TRY_ASSIGN(const auto busy,
                      c.query_row<std::int64_t>("PRAGMA wal_checkpoint(TRUNCATE)"));
    // A blocked checkpoint is no SQL error, only a 1 in this column, so it is turned into a
    // failure here.
    if (busy && *busy != 0)
      return std::unexpected(sql_error("the log is in use by another connection"));
    return {};
  };
  auto checkpointed = empty_log();
  // The local takes the connection out of the shared state and closes it on return. It is declared
  // after the lock guard, so it is destroyed first, while the lock is still held.
  Connection closing = std::move(shared_->connection);
  return checkpointed;
}

LibraryDatabase::LibraryDatabase(Connection connection)
    : shared_(std::make_unique<Shared>(std::move(connection))) {}
LibraryDatabase::LibraryDatabase(LibraryDatabase&&) noexcept = default;
LibraryDatabase& LibraryDatabase::operator=(LibraryDatabase&&) noexcept = default;
LibraryDatabase::~LibraryDatabase() = default;

// Takes the lock, so it waits for a running operation and must not be called from inside one.
bool LibraryDatabase::poisoned() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->poisoned;
}

std::expected<std::string, StorageError> database_path_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // A C string ends at its first NUL, so "/nul\0here" would name the file "/nul".
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(sql_error("path contains a NUL character"));
  }
  if (text::check_utf8(text)) {
    return std::unexpected(sql_error("path is not valid UTF-8"));
  }
  return text;
}

std::expected<LibraryDatabase, StorageError> open_database_at(const std::filesystem::path& path) {
  auto text = database_path_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto connection = Connection::open(*text, OpenMode::ReadWrite);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return migrate_library_database(std::move(*connection));
}

std::expected<LibraryDatabase, StorageError> open_library_database(
    const std::filesystem::path& path) {
  // A bare file name has no folder to create.
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(io_error(error));
  }
  return open_database_at(path);
}

std::expected<LibraryDatabase, StorageError> open_library_database() {
  auto path = database_path();
  if (!path) {
    return std::unexpected(
        StorageError{StorageError::Io{"no home folder was found to keep the library database in"}});
  }
  return open_library_database(*path);
}

std::expected<LibraryDatabase, StorageError> open_memory_database() {
  return open_database_at(":memory:");
}

namespace {

OpenedDatabase with_fallback(std::expected<LibraryDatabase, StorageError> opened,
                             std::optional<std::filesystem::path> file) {
  if (opened)
    return {std::make_shared<LibraryDatabase>(std::move(*opened)), std::nullopt, std::move(file)};
  auto memory = open_memory_database();
  // Callers use the database pointer without a check, so there is nothing valid to return here.
  if (!memory) {
    std::fputs("create fallback database\n", stderr);
    std::abort();
  }
  return {std::make_shared<LibraryDatabase>(std::move(*memory)), std::move(opened.error()),
          std::move(file)};
}

}  // namespace

OpenedDatabase open_database_or_memory(const std::filesystem::path& path) {
  return with_fallback(open_library_database(path), path);
}

OpenedDatabase open_database_or_memory() {
  // The path is asked for again so that the result names the file even when opening it failed.
  return with_fallback(open_library_database(), database_path());
}

}  // namespace velpra::storage

/*
 * Builds the storage layer's errors and turns them into text. The makers each wrap one kind of
 * failure in the StorageError variant, copying its text at once, so the error outlives its source.
 * The two text functions and is_locked_elsewhere then choose by the alternative held.
 */
#include "src/storage/error.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/json/error.h"
#include "base/variant/overloaded.h"

namespace velpra::storage {

// Leaves `busy` false, so is_locked_elsewhere answers false for these errors, closed_error's
// included.
StorageError sql_error(std::string message) {
  return StorageError{StorageError::Sql{std::move(message)}};
}

StorageError closed_error() { return sql_error("database is closed"); }

StorageError sqlite_error(int result_code, std::string message) {
  // Equality with the plain code: SQLITE_LOCKED, for one, gives `busy` false.
  return StorageError{StorageError::Sql{std::move(message), result_code == SQLITE_BUSY}};
}

bool is_locked_elsewhere(const StorageError& error) {
  // get_if gives null for another alternative, so the pointer is tested before `busy` is read.
  const auto* sql = std::get_if<StorageError::Sql>(&error.kind);
  return sql != nullptr && sql->busy;
}

StorageError io_error(const std::error_code& error) {
  return StorageError{StorageError::Io{error.message()}};
}

StorageError json_error(const json::Error& error) {
  return StorageError{StorageError::Json{error.display()}};
}

StorageError invalid_backup(std::string_view reason) {
  return StorageError{StorageError::InvalidBackup{std::string(reason)}};
}

std::string display(const StorageError& error) {
  // There is no catch-all lambda: a new alternative in the variant does not compile until it has
  // its text here and in debug_text. Each lambda must return std::string, as visit needs one
  // common type.
  return std::visit(
      Overloaded{
          [](const StorageError::Sql& e) { return "database operation failed: " + e.message; },
          [](const StorageError::Poisoned&) { return std::string("database lock was poisoned"); },
          [](const StorageError::Json& e) {
            return "stored data could not be decoded: " + e.message;
          },
          [](const StorageError::Io& e) { return "filesystem operation failed: " + e.message; },
          [](const StorageError::NewerSchema& e) {
            return fmt::format("database schema version {} is newer than supported version {}",
                               e.found, e.supported);
          },
          [](const StorageError::InvalidBackup& e) {
            return "this file can't be restored: " + e.reason;
          },
      },
      error.kind);
}

std::string debug_text(const StorageError& error) {
  return std::visit(
      Overloaded{
          [](const StorageError::Sql& e) { return fmt::format("Sql({:?})", e.message); },
          [](const StorageError::Poisoned&) { return std::string("Poisoned"); },
          [](const StorageError::Json& e) { return fmt::format("Json({:?})", e.message); },
          [](const StorageError::Io& e) { return fmt::format("Io({:?})", e.message); },
          [](const StorageError::NewerSchema& e) {
            // Doubled braces print as single ones: 17 and 16 give "NewerSchema { found: 17,
            // supported: 16 }".
            return fmt::format("NewerSchema {{ found: {}, supported: {} }}", e.found, e.supported);
          },
          [](const StorageError::InvalidBackup& e) {
            return fmt::format("InvalidBackup({:?})", e.reason);
          },
      },
      error.kind);
}

}  // namespace velpra::storage

#pragma once
// The one error of the library database: every operation returns its result or a StorageError.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace velpra::json {
struct Error;
}  // namespace velpra::json

namespace velpra::storage {

struct StorageError {
  // An SQLite failure, a column of the wrong type or range, or a wrong number of bound values;
  // `message` is the SQL layer's text. `busy`: another connection kept the file locked for
  // longer than the busy timeout waited ("database is locked"). No member initializer: the
  // variant below asks whether Sql is default-constructible before this class is complete; an
  // Sql made as `Sql{message}` or value-initialized has `busy` false.
  struct Sql {
    std::string message;
    bool busy;
  };
  // The database lock was poisoned by an operation that failed while holding it.
  struct Poisoned {};
  // Stored JSON that could not be written or read; `message` is the JSON error's text.
  struct Json {
    std::string message;
  };
  // A file-system operation failed; `message` is the operating system's text.
  struct Io {
    std::string message;
  };
  // The file was written by a newer Velpra.
  struct NewerSchema {
    std::int64_t found = 0;
    std::int64_t supported = 0;
  };
  // A backup that may not be restored, with a short lower-case reason.
  struct InvalidBackup {
    std::string reason;
  };

  std::variant<Sql, Poisoned, Json, Io, NewerSchema, InvalidBackup> kind;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(kind);
  }
};

StorageError sql_error(std::string message);
// What an operation meets once quitting has closed the connection: the SQL layer has none left.
StorageError closed_error();
// An SQLite failure with its result code; a busy file is told apart (is_locked_elsewhere).
StorageError sqlite_error(int result_code, std::string message);
StorageError io_error(const std::error_code& error);
// Stored JSON that did not read: the reader's message with its line and column when known.
StorageError json_error(const json::Error& error);
// The refusal of a backup, carrying a copy of the reason.
StorageError invalid_backup(std::string_view reason);

// True when another connection kept the file locked for longer than the busy timeout: the file
// itself may be sound, and a later try may open it.
bool is_locked_elsewhere(const StorageError& error);

// The text shown to the user, e.g. "database lock was poisoned" or
// "database schema version 17 is newer than supported version 16".
std::string display(const StorageError& error);

// The form for logs: the variant's name with its fields, e.g. "NewerSchema { found: 17, ... }".
std::string debug_text(const StorageError& error);

}  // namespace velpra::storage

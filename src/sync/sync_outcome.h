#pragma once
// What a sync pass gives: how many documents it applied to the library and pushed to the
// server, or the error of the step that ended it.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "src/remote_storage/error.h"
#include "src/storage/error.h"

namespace velpra::sync {

struct SyncCounts {
  std::uint64_t applied = 0;  // documents for which the library was written
  std::uint64_t pushed = 0;   // writes and deletes issued to the server
  friend bool operator==(const SyncCounts&, const SyncCounts&) = default;
};

struct SyncError {
  // A listing, read, write or delete failed (never `Conflict`).
  struct Remote {
    remote_storage::RemoteStorageError error;
  };
  // A mirror table access or a library write failed.
  struct Database {
    storage::StorageError error;
  };
  std::variant<Remote, Database> kind;
};

// The remote error's text, or the database error's.
std::string display(const SyncError& error);

// A pass ending on a remote or a database failure.
inline std::unexpected<SyncError> remote_error(remote_storage::RemoteStorageError error) {
  return std::unexpected(SyncError{SyncError::Remote{std::move(error)}});
}
inline std::unexpected<SyncError> database_error(storage::StorageError error) {
  return std::unexpected(SyncError{SyncError::Database{std::move(error)}});
}

}  // namespace velpra::sync

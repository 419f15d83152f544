#pragma once
// The library database's file format and the one step that brings any connection to it: a new
// file, an older file, the in-memory fallback or a backup copy being restored. The version
// lives in SQLite's user_version; files of a newer Velpra are refused, never downgraded.

#include <cstdint>
#include <expected>

#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

inline constexpr std::int64_t kSchemaVersion = 16;

// Versions 17 and 18 were written by earlier builds of this program, on the layout of 16 with a
// table and four indexes more; such a file is brought back to 16, not refused. Only a version
// above this one is newer.
inline constexpr std::int64_t kNewestReadableVersion = 18;

// The connection settings every library connection runs with, in this order: a busy timeout of
// 5000 ms (another connection's lock is waited for up to 5 s, by every statement from here on),
// foreign keys on, WAL journal.
std::expected<void, StorageError> apply_connection_settings(Connection& connection);

// Applies the connection settings, creates what is missing of the schema, runs the steps that
// older versions need and sets the version to 16; returns the handle that owns the connection.
// A version above 18 fails with NewerSchema before anything of the schema is touched. A failed
// step ends the migration with its error and leaves the version as it was, so the next open
// runs the remaining steps again.
std::expected<LibraryDatabase, StorageError> migrate_library_database(Connection connection);

}  // namespace velpra::storage

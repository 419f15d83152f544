#pragma once
// The own sync's view of the library: every series' stored state as the record its series
// document carries, read in one pass, and the merged record written back as the differences
// from the one read.
//
// Inside the database this installation's positions carry the device ''; in a record they
// carry this installation's device id. The conversion happens here, both ways. Series of the
// source "local" (the user's own files) never take part.

#include <expected>
#include <string_view>
#include <unordered_map>

#include "src/records/ids.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/sync/series_document.h"

namespace velpra::storage {

// Every series with any stored state, by key, in no set order.
using SyncSnapshot = std::unordered_map<records::SeriesRef, sync::SeriesRecord>;

// Reads the library, history, positions, read marks, bookmarks (by chapter id, then page) and
// shelf memberships of every series, each table once, in one read transaction (all of a write
// made meanwhile or none of it). The series record comes from the library row, else the history
// row; stored JSON that does not read leaves it absent and is no failure. A position or page
// outside the unsigned 32-bit range fails the whole read.
std::expected<SyncSnapshot, StorageError> read_sync_snapshot(LibraryDatabase& db,
                                                             std::string_view device_id);

// Writes what `merged` changes of `stored` (the series' record as read_sync_snapshot gave it),
// in one transaction: all or nothing. An equal record writes nothing. Whatever merged says, the
// write never moves a library row's added_at later or its last_read_at earlier, never changes
// the title, cover or series record of an existing library or history row, never adds a
// library or history row without a series record, and stores only the five status texts (any
// other status is stored as "reading"). A shelf named only in merged is created at the end of
// the shelf order.
std::expected<void, StorageError> apply_sync_snapshot(LibraryDatabase& db,
                                                      const sync::SeriesRecord& stored,
                                                      const sync::SeriesRecord& merged,
                                                      std::string_view device_id);

}  // namespace velpra::storage

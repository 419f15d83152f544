#pragma once
// The last fetched manifest of each series (series_manifests), kept so that a series opens
// offline. Saving one also replaces the series' stored chapter list and records the chapters it
// finds new as chapter updates (chapter_lists.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "src/records/ids.h"
#include "src/records/manifest.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// Stores the manifest with its update time (callers pass the current time), replaces the
// series' chapter list and records the new chapters as found at that time, all in one
// transaction: after any failure the manifest, the chapter list and the updates are as before.
std::expected<void, StorageError> save_series_manifest(LibraryDatabase& db,
                                                       const records::ParsedManifest& manifest,
                                                       std::int64_t updated_at);
// The same under the caller's lock and inside its transaction, which must be open.
std::expected<void, StorageError> save_series_manifest(Connection& connection,
                                                       const records::ParsedManifest& manifest,
                                                       std::int64_t updated_at);

// The stored manifest of the series; none when none was saved. A stored text that does not
// read is Json.
std::expected<std::optional<records::ParsedManifest>, StorageError> get_series_manifest(
    LibraryDatabase& db, const records::SeriesRef& series);

// The stored manifest's JSON text, unread; none when none was saved. Runs under the caller's
// lock.
std::expected<std::optional<std::string>, StorageError> stored_manifest_text(
    Connection& connection, const records::SeriesRef& series);

}  // namespace velpra::storage

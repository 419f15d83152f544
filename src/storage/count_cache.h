#pragma once
// Each series' chapter counts over its linked copies, saved for the library page so that it does
// not count every series' chapters on each reading. The saved counts live with the connection,
// never in the file: temporary triggers forget a series' counts whenever a chapter list, a read
// mark or a link they depend on changes through this connection, and everything is forgotten
// when another connection has written to the file since the last look.

#include <cstdint>
#include <expected>
#include <optional>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// Creates the connection's saved counts and the triggers that keep them right. Run once the
// schema is current.
std::expected<void, StorageError> prepare_count_cache(Connection& connection);

// Forgets every saved count when another connection has committed to the file since the last
// call. Run at the start of a reading that uses the saved counts, inside its transaction.
std::expected<void, StorageError> forget_counts_written_elsewhere(Connection& connection);

// Saves the counts of the series (none: it has no stored chapter list).
std::expected<void, StorageError> save_chapter_counts(
    Connection& connection, const records::SeriesRef& series,
    const std::optional<records::ChapterCounts>& counts);

}  // namespace velpra::storage

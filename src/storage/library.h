#pragma once
// The series the user keeps (library) and the saved reading position of each series
// (reading_progress). A position and a library row live apart: a position outlives the removal
// of its series from the library.
//
// Statuses are stored as "reading", "planned", "completed", "on_hold" or "dropped"; a stored
// text that is not exactly one of the last four reads as Reading ("Reading" and "paused"
// included).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// How a stored status text reads: one of the four texts other than "reading", compared exactly,
// or else Reading.
records::LibraryStatus read_library_status(std::string_view text);

// Adds the series, or updates its row in place: title, cover, record, status, favorite and pin
// take the entry's values, the first time added stays, and the last-read time is replaced only
// when the entry has one. The entry's progress, chapter counts and last update are not stored.
std::expected<void, StorageError> add_to_library(LibraryDatabase& db,
                                                 const records::LibraryEntry& entry);
// The same under the caller's lock and inside its transaction.
std::expected<void, StorageError> add_to_library(Connection& connection,
                                                 const records::LibraryEntry& entry);

// The one field of a library entry that a change writes; Added writes the whole entry.
enum class LibraryField : std::uint8_t { Added, Favorite, Pinned, Status };

// Writes one field of the entry to the series' stored row, reading the row in the same
// transaction, so a change made meanwhile to another field (by another page or a sync pass)
// stays. Added upserts the whole entry as add_to_library does, except that a stored last-read
// time never moves earlier. A series whose row is gone is added back whole, whatever the field.
std::expected<void, StorageError> update_library_field(LibraryDatabase& db,
                                                       const records::LibraryEntry& entry,
                                                       LibraryField field);
// The same under the caller's lock and inside its transaction.
std::expected<void, StorageError> update_library_field(Connection& connection,
                                                       const records::LibraryEntry& entry,
                                                       LibraryField field);

// Removes the series' library row only (its position, history, read marks, shelves, downloads,
// updates and manifest stay); false when it was not in the library.
std::expected<bool, StorageError> remove_from_library(LibraryDatabase& db,
                                                      const records::SeriesRef& series);
// The same under the caller's lock.
std::expected<bool, StorageError> remove_from_library(Connection& connection,
                                                      const records::SeriesRef& series);

// Counts the chapters of every library series whose counts the connection does not hold yet and
// saves them, as the library page would on its first reading. Runs under the caller's lock.
std::expected<void, StorageError> count_library_chapters(Connection& connection);

// Up to `limit` entries from `offset` (the largest size_t for all): pinned first, then by
// last-read time or, for a series never read, the time added, newest first, then by title
// without regard to ASCII case. Each entry carries its saved position, its chapter counts over
// linked copies (absent without a stored chapter list) and the newest time a chapter update was
// found for it. Any row whose record does not read fails the whole list with Json.
std::expected<std::vector<records::LibraryEntry>, StorageError> list_library_page(
    LibraryDatabase& db, std::size_t limit, std::int64_t offset);

// The series' library entry without position, counts or last update; none when the series is
// not in the library. A record that does not read is Json.
std::expected<std::optional<records::LibraryEntry>, StorageError> get_library_entry(
    LibraryDatabase& db, const records::SeriesRef& series);
// The same under the caller's lock.
std::expected<std::optional<records::LibraryEntry>, StorageError> get_library_entry(
    Connection& connection, const records::SeriesRef& series);

// Saves this installation's position, in one transaction with the library's last-read time. A
// stored position with a later time stays (an equal time is overwritten); the last-read time
// only ever grows, also when the position stays, and a series outside the library gets none.
std::expected<void, StorageError> upsert_reading_progress(LibraryDatabase& db,
                                                          const records::ReadingProgress& progress);

// Raises the library's last-read time of the series to `at` when that is later (a missing time
// counts as 0); a series outside the library is left alone. Runs under the caller's lock.
std::expected<void, StorageError> raise_last_read_at(Connection& connection,
                                                     const records::SeriesRef& series,
                                                     std::int64_t at);

// The saved position of the series, or none.
std::expected<std::optional<records::ReadingProgress>, StorageError> get_reading_progress(
    LibraryDatabase& db, const records::SeriesRef& series);

}  // namespace velpra::storage

#pragma once
// What the library page and the history would otherwise redo on each reading: each series'
// chapter counts over its linked copies, each history chapter's read mark and next chapter, and
// that the history rows' series records read (with the rows whose record names another series),
// all kept with the connection alone. Temporary triggers forget what a write through this
// connection makes stale (a series' counts and chapter details when a chapter list or read mark
// of the series or of a copy linked to it changes, those of a whole title when one of its links
// changes; a history row's check when the row or its series' saved position is written). Every connection that
// writes the file is prepared so; when another connection has committed since the last look,
// everything is forgotten all the same.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// Creates the connection's saved tables and the triggers that keep them right. Run once the
// schema is current.
std::expected<void, StorageError> prepare_connection_cache(Connection& connection);

// Forgets everything saved when another connection has committed to the file since the last
// call. Run at the start of a reading that uses what is saved, inside its transaction.
std::expected<void, StorageError> forget_saved_written_elsewhere(Connection& connection);

// Saves the counts of the series (none: it has no stored chapter list).
std::expected<void, StorageError> save_chapter_counts(
    Connection& connection, const records::SeriesRef& series,
    const std::optional<records::ChapterCounts>& counts);

// The saved counts of the series: none when nothing is saved, else what was saved (itself none
// when the series had no stored chapter list).
std::expected<std::optional<std::optional<records::ChapterCounts>>, StorageError>
saved_chapter_counts(Connection& connection, const records::SeriesRef& series);

// What the history shows of an entry's chapter in its series: whether it is read, here or on a
// linked copy, and the next chapter by number.
struct ChapterDetails {
  bool read = false;
  std::optional<records::NextChapter> next;
};

// The saved details of the chapter in the series, or none when nothing is saved.
std::expected<std::optional<ChapterDetails>, StorageError> saved_chapter_details(
    Connection& connection, const records::SeriesRef& series, std::string_view chapter);

// Saves the details of the chapter in the series, whose counts must be saved: the details are
// forgotten with them.
std::expected<void, StorageError> save_chapter_details(Connection& connection,
                                                       const records::SeriesRef& series,
                                                       std::string_view chapter,
                                                       const ChapterDetails& details);

// Whether every history row (its series record and every column the list reads, its series'
// saved position included) was found to read, but for the rows written since then (listed in
// temp.history_unchecked). Rows found to read whose record names another series than the row's
// key are in temp.history_odd_series with that series.
std::expected<bool, StorageError> history_checked(Connection& connection);

// Saves that history rows were just found to read: every row (`every_row`), or the rows written
// since the last check. `odd` holds each of those rows' keys whose record names another series,
// with that series.
std::expected<void, StorageError> save_history_checked(
    Connection& connection, bool every_row,
    std::span<const std::pair<records::SeriesRef, records::SeriesRef>> odd);

}  // namespace velpra::storage

#pragma once
// Linked copies count as one title: what is read on one copy counts on all, matched by chapter
// number, and the title shows once in the history, on its preferred copy where it can.

#include <cstddef>
#include <expected>
#include <optional>
#include <unordered_set>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// The reading history, one entry per linked title, cut to `limit` entries and returned by
// update time, latest first. Pinned entries are kept first when the list is cut, so the cut
// drops them last, but they stand at their place in time in the result (pages that show pinned
// entries first partition the list themselves). A title keeps the entry of the copy furthest
// ahead by chapter number, pinned when any of its entries is, at the latest of their times, and
// shows it on the title's preferred copy when that copy has a chapter of exactly that number
// and a stored record. Each entry gets its saved page when the saved position is in its
// chapter, whether its chapter is read here or on a linked copy, its chapter counts and its
// next chapter by number. A history row whose series JSON does not read fails the whole list
// with Json. Holds the lock throughout and reads in one transaction, so the list is one
// consistent reading. What it checks and works out (that the records read, counts, read marks,
// next chapters) is saved with the connection for the next listing (connection_cache.h).
std::expected<std::vector<records::HistoryEntry>, StorageError> list_history(LibraryDatabase& db,
                                                                             std::size_t limit);

// The series' read chapter ids, with the reads of its linked copies translated into this
// series' chapter ids by chapter number. A translation may give an id the series' stored list
// does not hold (sources whose ids are built from numbers).
std::expected<std::unordered_set<records::ChapterId>, StorageError> get_read_chapters_with_links(
    LibraryDatabase& db, const records::SeriesRef& series);
std::expected<std::unordered_set<records::ChapterId>, StorageError> get_read_chapters_with_links(
    Connection& connection, const records::SeriesRef& series);

// (read, total) over the series' stored chapter list by distinct number text: total counts the
// distinct numbers of the list, read those of its chapters read here or on a linked copy.
// None when the series has no stored list. Runs under the caller's lock.
std::expected<std::optional<records::ChapterCounts>, StorageError> linked_chapter_counts(
    Connection& connection, const records::SeriesRef& series);

}  // namespace velpra::storage

#pragma once
// Reads across linked copies: a series' read chapters widened by the reads of its linked
// copies, matched by chapter number, and its chapter counts by distinct chapter number.

#include <expected>
#include <optional>
#include <unordered_set>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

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

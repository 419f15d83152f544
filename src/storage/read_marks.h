#pragma once
// Marking chapters read or unread. A mark on any linked copy counts as a read of the same
// chapter number on every copy, so marking unread also removes the marks of the same chapters
// on the series' linked copies; marking read writes the series' own marks only.

#include <cstdint>
#include <expected>
#include <span>

#include "src/records/ids.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// Marks the chapters read at read_at (a chapter marked already keeps its first time) or
// unread, in one transaction: on failure no mark of the call stays.
std::expected<void, StorageError> set_chapter_read(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::span<const records::ChapterId> chapters,
                                                   bool read, std::int64_t read_at);

// Removes the marks of the same chapter numbers on every other copy of the series' title,
// translated into each copy's chapter ids. Chapters without a number are left alone. Runs
// under the caller's lock and inside its transaction.
std::expected<void, StorageError> unmark_linked_reads(Connection& connection,
                                                      const records::SeriesRef& series,
                                                      std::span<const records::ChapterId> chapters);

}  // namespace velpra::storage

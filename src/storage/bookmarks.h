#pragma once
// Page bookmarks (page_bookmarks): one page of one chapter, kept from add to remove. Adding a
// bookmark that exists keeps the first one with its time; removing one that does not exist
// changes nothing.

#include <cstdint>
#include <expected>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// A bookmark in the list of all bookmarks.
struct RecentBookmark {
  records::SeriesRef series;
  records::ChapterId chapter_id;
  std::uint32_t page = 0;
  std::int64_t created_at = 0;
  friend bool operator==(const RecentBookmark&, const RecentBookmark&) = default;
};

// Adds the bookmark made at created_at, or removes it (created_at unused).
std::expected<void, StorageError> set_page_bookmark(LibraryDatabase& db,
                                                    const records::SeriesRef& series,
                                                    const records::ChapterId& chapter,
                                                    std::uint32_t page, std::int64_t created_at,
                                                    bool add);

// Up to `limit` bookmarks of every series (callers pass 1000): newest first, then by source
// id, manga id, chapter id and page.
std::expected<std::vector<RecentBookmark>, StorageError> list_recent_bookmarks(LibraryDatabase& db,
                                                                               std::int64_t limit);

// The series' bookmarks: newest first, then by chapter id and page.
std::expected<std::vector<records::PageBookmark>, StorageError> list_series_bookmarks(
    LibraryDatabase& db, const records::SeriesRef& series);

}  // namespace velpra::storage

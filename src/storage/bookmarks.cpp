/*
 * Adds, removes and lists page bookmarks. A bookmark is found by source, series, chapter and page
 * together, and its time serves for sorting. Both lists read their rows in full while they hold
 * the connection, then move the texts into records. The first covers the whole library up to a
 * limit, the second one series without a limit.
 */
#include "src/storage/bookmarks.h"

#include <string>

#include "src/storage/row_readers.h"
#include "src/storage/try.h"

namespace velpra::storage {

std::expected<void, StorageError> set_page_bookmark(LibraryDatabase& db,
                                                    const records::SeriesRef& series,
                                                    const records::ChapterId& chapter,
                                                    std::uint32_t page, std::int64_t created_at,
                                                    bool add) {
  return db.with_connection([&](Connection& c) {
    if (add) {
      // A row that clashes with one already there is ignored without an error, so the stored
      // bookmark keeps its first created_at.
      return as_void(
          c.execute("INSERT OR IGNORE INTO page_bookmarks (source_id, manga_id, chapter_id, page, "
                    "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                    series.first.text, series.second.text, chapter.text, page, created_at));
    }
    // created_at plays no part in a removal. Deleting a bookmark that does not exist matches no
    // rows and still succeeds.
    return as_void(
        c.execute("DELETE FROM page_bookmarks "
                  "WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3 AND page = ?4",
                  series.first.text, series.second.text, chapter.text, page));
  });
}

std::expected<std::vector<RecentBookmark>, StorageError> list_recent_bookmarks(LibraryDatabase& db,
                                                                               std::int64_t limit) {
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::vector<RecentBookmark>, StorageError> {
        // The extra parentheses around the call keep the commas of its template arguments from
        // splitting the macro's arguments. The columns after created_at settle ties, so bookmarks
        // made in the same second come in the same order each time, and the limit cuts at a
        // definite place. SQLite takes a negative limit as no limit, and 0 gives an empty list.
        VELPRA_TRY_ASSIGN(
            auto rows,
            (c.query_list<std::string, std::string, std::string, std::uint32_t, std::int64_t>(
                "SELECT source_id, manga_id, chapter_id, page, created_at "
                "FROM page_bookmarks ORDER BY created_at DESC, source_id, "
                "manga_id, chapter_id, page LIMIT ?1",
                limit)));
        std::vector<RecentBookmark> out;
        out.reserve(rows.size());
        // The binding is not const, so that the texts can be moved out of rows, which is not used
        // afterwards.
        for (auto& [source, manga, chapter, page, created_at] : rows) {
          out.push_back({series_key(std::move(source), std::move(manga)),
                         records::ChapterId{std::move(chapter)}, page, created_at});
        }
        return out;
      });
}

std::expected<std::vector<records::PageBookmark>, StorageError> list_series_bookmarks(
    LibraryDatabase& db, const records::SeriesRef& series) {
  using Bookmarks = std::vector<records::PageBookmark>;
  return db.with_connection([&](Connection& c) -> std::expected<Bookmarks, StorageError> {
    // The types listed must follow the order of the selected columns: chapter, page, time. Newest
    // come first, and equal times fall back to chapter and page. A series without bookmarks gives
    // an empty list, not an error.
    VELPRA_TRY_ASSIGN(auto rows, (c.query_list<std::string, std::uint32_t, std::int64_t>(
                                     "SELECT chapter_id, page, created_at FROM page_bookmarks "
                                     "WHERE source_id = ?1 AND manga_id = ?2 "
                                     "ORDER BY created_at DESC, chapter_id, page",
                                     series.first.text, series.second.text)));
    Bookmarks out;
    out.reserve(rows.size());
    for (auto& [chapter, page, created_at] : rows) {
      out.push_back({records::ChapterId{std::move(chapter)}, page, created_at});
    }
    return out;
  });
}

}  // namespace velpra::storage

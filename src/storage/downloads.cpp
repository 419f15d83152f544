/*
 * Reads and writes the downloads table, one row for each source, series and chapter. Writing is a
 * single upsert, and the listings share list_downloads, which runs a query under the lock and
 * turns its rows into records with read_download_row. The functions taking a Connection do the
 * work for a caller that already holds the lock; their LibraryDatabase counterparts only add the
 * lock around them.
 */
#include "src/storage/downloads.h"

#include "src/storage/row_readers.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// The order matters: read_download_row takes columns by position, with page_count at index 7
// counted from 0. A column added or moved here must change there too, and in the query of
// list_download_rows, which spells out the same order.
#define VELPRA_DOWNLOAD_COLUMNS                                                             \
  "source_id, manga_id, chapter_id, manga_title, chapter_title, status, downloaded_pages, " \
  "page_count, error, updated_at, directory"

constexpr std::string_view kOneDownload =
    "SELECT " VELPRA_DOWNLOAD_COLUMNS
    " FROM downloads WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3";
constexpr std::string_view kSeriesDownloads =
    "SELECT " VELPRA_DOWNLOAD_COLUMNS " FROM downloads WHERE source_id = ?1 AND manga_id = ?2";
// SQLite takes a negative LIMIT as no limit, so the caller's number is passed on unchanged.
constexpr std::string_view kRecentDownloads =
    "SELECT " VELPRA_DOWNLOAD_COLUMNS " FROM downloads ORDER BY updated_at DESC LIMIT ?1";

#undef VELPRA_DOWNLOAD_COLUMNS

// The arguments are bound in order to ?1, ?2 and so on, so they must match the placeholders of the
// query passed in.
template <class... Args>
std::expected<std::vector<records::DownloadRecord>, StorageError> list_downloads(
    LibraryDatabase& db, std::string_view sql, const Args&... args) {
  return db.with_connection(
      [&](Connection& c) { return c.query_mapped(sql, read_download_row, args...); });
}

}  // namespace

std::expected<void, StorageError> save_download_row(Connection& c,
                                                    const records::DownloadRecord& r) {
  // In the update part, excluded is the row that was to be inserted and downloads the one already
  // there. COALESCE therefore takes the new folder if there is one and the stored one otherwise:
  // saving no folder over "/dl/c1" keeps "/dl/c1". The error has no such fallback, so a retry
  // without an error clears the old message.
  return as_void(c.execute(
      "INSERT INTO downloads (source_id, manga_id, chapter_id, manga_title, chapter_title, "
      "status, downloaded_pages, page_count, error, updated_at, directory) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
      "ON CONFLICT(source_id, manga_id, chapter_id) DO UPDATE SET "
      "directory = COALESCE(excluded.directory, downloads.directory), "
      "manga_title = excluded.manga_title, chapter_title = excluded.chapter_title, "
      "status = excluded.status, downloaded_pages = excluded.downloaded_pages, "
      "page_count = excluded.page_count, error = excluded.error, "
      "updated_at = excluded.updated_at",
      r.source_id.text, r.manga_id.text, r.chapter_id.text, r.manga_title, r.chapter_title,
      records::stored_text(r.status), r.downloaded_pages, r.page_count, r.error,
      r.updated_at_unix, r.directory));
}

std::expected<void, StorageError> save_download_record(LibraryDatabase& db,
                                                       const records::DownloadRecord& r) {
  return db.with_connection([&](Connection& c) { return save_download_row(c, r); });
}

std::expected<std::optional<records::DownloadRecord>, StorageError> find_download_row(
    Connection& c, const records::SeriesRef& series, const records::ChapterId& chapter) {
  // The upsert's conflict target needs a unique key on these three columns, so at most one row
  // comes back.
  VELPRA_TRY_ASSIGN(auto found, c.query_mapped(kOneDownload, read_download_row,
                                               series.first.text, series.second.text,
                                               chapter.text));
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::expected<std::optional<records::DownloadRecord>, StorageError> get_download_record(
    LibraryDatabase& db, const records::SeriesRef& series, const records::ChapterId& chapter) {
  return db.with_connection([&](Connection& c) { return find_download_row(c, series, chapter); });
}

std::expected<std::vector<records::DownloadRecord>, StorageError> list_series_downloads(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return list_downloads(db, kSeriesDownloads, series.first.text, series.second.text);
}

std::expected<std::vector<records::DownloadRecord>, StorageError> select_download_rows(
    LibraryDatabase& db, std::int64_t limit) {
  return list_downloads(db, kRecentDownloads, limit);
}

std::expected<std::vector<records::DownloadRecord>, StorageError> list_download_rows(
    LibraryDatabase& db, std::int64_t read_before) {
  // The join drops downloads of chapters that have no row in read_chapters. Both tables have the
  // three id columns, so each name needs its alias. The comparison is strict: a chapter read at
  // 100 is not listed for a cut-off of 100.
  return list_downloads(
      db,
      "SELECT d.source_id, d.manga_id, d.chapter_id, d.manga_title, d.chapter_title, d.status, "
      "d.downloaded_pages, d.page_count, d.error, d.updated_at, d.directory "
      "FROM downloads AS d JOIN read_chapters AS r ON r.source_id = d.source_id "
      "AND r.manga_id = d.manga_id AND r.chapter_id = d.chapter_id "
      "WHERE d.status = 'complete' AND r.read_at < ?1",
      read_before);
}

std::expected<bool, StorageError> download_folder_in_use(LibraryDatabase& db,
                                                         std::string_view folder,
                                                         const records::SeriesRef& series,
                                                         const records::ChapterId& chapter) {
  return db.with_connection([&](Connection& c) {
    // The chapter's own row is left out, otherwise a folder would count as in use by the very
    // download being asked about. Rows without a folder do not match, because NULL equals nothing
    // in SQL.
    return c.exists(
        "SELECT 1 FROM downloads WHERE directory = ?1 "
        "AND NOT (source_id = ?2 AND manga_id = ?3 AND chapter_id = ?4)",
        folder, series.first.text, series.second.text, chapter.text);
  });
}

std::expected<bool, StorageError> delete_download_record(LibraryDatabase& db,
                                                         const records::SeriesRef& series,
                                                         const records::ChapterId& chapter) {
  return db.with_connection([&](Connection& c) -> std::expected<bool, StorageError> {
    // The number of deleted rows tells whether there was a record. Only the row goes; the files in
    // its folder are not touched here.
    VELPRA_TRY_ASSIGN(const std::int64_t removed,
                      c.execute("DELETE FROM downloads WHERE source_id = ?1 AND manga_id = ?2 "
                                "AND chapter_id = ?3",
                                series.first.text, series.second.text, chapter.text));
    return removed > 0;
  });
}

}  // namespace velpra::storage

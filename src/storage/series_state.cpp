/*
 * Answers questions about one series with a single SQL statement each, on a connection the caller
 * supplies. The row readers give an error, an empty optional when no row matches, or the columns
 * moved into a record. The counts and sums use aggregates, which yield a row even over an empty
 * table, so they return a plain number. Nothing here writes or opens a transaction, so several
 * reads agree with each other only while the caller keeps writers out.
 */
#include "src/storage/series_state.h"

#include "src/storage/try.h"

namespace velpra::storage {

std::expected<std::optional<HistoryRow>, StorageError> read_history_row(
    Connection& connection, const records::SeriesRef& series) {
  // The extra parentheses keep the commas of the template argument list from splitting the macro's
  // arguments. The listed types must match the selected columns in number and order.
  VELPRA_TRY_ASSIGN(auto row, (connection.query_row<std::string, std::string, bool, std::int64_t>(
                                  "SELECT chapter_id, chapter_label, pinned, updated_at FROM "
                                  "history WHERE source_id = ?1 AND manga_id = ?2",
                                  series.first.text, series.second.text)));
  if (!row) return std::nullopt;
  auto& [chapter, label, pinned, updated] = *row;
  return HistoryRow{records::ChapterId{std::move(chapter)}, std::move(label), pinned, updated};
}

std::expected<std::optional<LibraryStateRow>, StorageError> read_library_state(
    Connection& connection, const records::SeriesRef& series) {
  // last_read_at is read as an optional so that a stored NULL comes back as nullopt.
  VELPRA_TRY_ASSIGN(
      auto row,
      (connection.query_row<std::string, bool, bool, std::int64_t, std::optional<std::int64_t>>(
          "SELECT status, favorite, pinned, added_at, last_read_at FROM "
          "library WHERE source_id = ?1 AND manga_id = ?2",
          series.first.text, series.second.text)));
  if (!row) return std::nullopt;
  auto& [status, favorite, pinned, added, last_read] = *row;
  return LibraryStateRow{std::move(status), favorite, pinned, added, last_read};
}

std::expected<std::optional<records::LibraryProgress>, StorageError> read_progress_position(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto row, (connection.query_row<std::string, std::uint32_t, std::uint32_t>(
                                  "SELECT chapter_id, page_index, page_count FROM "
                                  "reading_progress WHERE source_id = ?1 AND manga_id = ?2",
                                  series.first.text, series.second.text)));
  if (!row) return std::nullopt;
  auto& [chapter, index, count] = *row;
  return records::LibraryProgress{records::ChapterId{std::move(chapter)}, index, count};
}

std::expected<std::optional<ProgressRow>, StorageError> read_progress_row(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto row,
                    (connection.query_row<std::string, std::uint32_t, std::uint32_t, std::int64_t>(
                        "SELECT chapter_id, page_index, page_count, updated_at FROM "
                        "reading_progress WHERE source_id = ?1 AND manga_id = ?2",
                        series.first.text, series.second.text)));
  if (!row) return std::nullopt;
  auto& [chapter, index, count, updated] = *row;
  // The inner braces fill position. Reading updated_at in the same statement ties the time to that
  // very position.
  return ProgressRow{{records::ChapterId{std::move(chapter)}, index, count}, updated};
}

std::expected<std::int64_t, StorageError> count_series_shelves(Connection& connection,
                                                               const records::SeriesRef& series) {
  return connection.query_value<std::int64_t>(
      "SELECT COUNT(*) FROM shelf_series WHERE source_id = ?1 AND manga_id = ?2", series.first.text,
      series.second.text);
}

std::expected<std::int64_t, StorageError> count_series_downloads(Connection& connection,
                                                                 const records::SeriesRef& series) {
  // There is no filter on status, so a download that is still queued counts too.
  return connection.query_value<std::int64_t>(
      "SELECT COUNT(*) FROM downloads WHERE source_id = ?1 AND manga_id = ?2", series.first.text,
      series.second.text);
}

std::expected<std::int64_t, StorageError> read_next_title_id(Connection& connection) {
  // MAX over an empty table is NULL, which COALESCE turns into 0, giving 1; ids 3 and 7 give 8, so
  // gaps are not filled. The id is not reserved: until a row with it is inserted, another call
  // gives the same number.
  return connection.query_value<std::int64_t>(
      "SELECT COALESCE(MAX(title_id), 0) + 1 FROM series_links");
}

std::expected<std::int64_t, StorageError> sum_series_reading_seconds(
    Connection& connection, const records::SeriesRef& series, std::string_view device) {
  // SUM over no rows is NULL, so COALESCE supplies the 0.
  return connection.query_value<std::int64_t>(
      "SELECT COALESCE(SUM(seconds), 0) FROM reading_time "
      "WHERE source_id = ?1 AND manga_id = ?2 AND device = ?3",
      series.first.text, series.second.text, device);
}

}  // namespace velpra::storage

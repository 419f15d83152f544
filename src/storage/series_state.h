#pragma once
// Small reads of one series' stored state for larger operations that already hold the
// database lock (moving a series, the linked history, linking series). Each takes the locked
// connection; a missing row gives none.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

struct HistoryRow {
  records::ChapterId chapter_id;
  std::string chapter_label;
  bool pinned = false;
  std::int64_t updated_at = 0;
  friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

struct LibraryStateRow {
  std::string status;  // the stored text, not parsed
  bool favorite = false;
  bool pinned = false;
  std::int64_t added_at = 0;
  std::optional<std::int64_t> last_read_at;
  friend bool operator==(const LibraryStateRow&, const LibraryStateRow&) = default;
};

struct ProgressRow {
  records::LibraryProgress position;
  std::int64_t updated_at = 0;
  friend bool operator==(const ProgressRow&, const ProgressRow&) = default;
};

std::expected<std::optional<HistoryRow>, StorageError> read_history_row(
    Connection& connection, const records::SeriesRef& series);
std::expected<std::optional<LibraryStateRow>, StorageError> read_library_state(
    Connection& connection, const records::SeriesRef& series);
// The saved position: chapter, page index and page count.
std::expected<std::optional<records::LibraryProgress>, StorageError> read_progress_position(
    Connection& connection, const records::SeriesRef& series);
std::expected<std::optional<ProgressRow>, StorageError> read_progress_row(
    Connection& connection, const records::SeriesRef& series);

// How many shelves hold the series.
std::expected<std::int64_t, StorageError> count_series_shelves(Connection& connection,
                                                               const records::SeriesRef& series);
// How many chapter downloads the series has.
std::expected<std::int64_t, StorageError> count_series_downloads(Connection& connection,
                                                                 const records::SeriesRef& series);
// The id a new linked title takes: one more than the largest, 1 when there is none.
std::expected<std::int64_t, StorageError> read_next_title_id(Connection& connection);
// Seconds read in the series on one device; the empty device is this installation.
std::expected<std::int64_t, StorageError> sum_series_reading_seconds(
    Connection& connection, const records::SeriesRef& series, std::string_view device);

}  // namespace velpra::storage

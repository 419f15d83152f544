/*
 * Keeps reading totals in reading_time, one row per series, day and device. add_reading_time and
 * count_chapter_read add to the row of the day that contains the given time, creating it when
 * needed. list_own_reading_time reads rows out for the sync, and replace_device_reading_time swaps
 * in the rows of a named device for a range of days.
 */
#include "src/storage/reading_time.h"

#include <algorithm>
#include <limits>
#include <string>

#include "src/records/time.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// The columns take signed 64-bit values, so a larger count is cut to the maximum: 2^63 is stored
// as 2^63 - 1 instead of turning negative. The comparison has to be made while the value is still
// unsigned.
std::int64_t capped(std::uint64_t value) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(value, kMax));
}

}  // namespace

std::expected<void, StorageError> add_reading_time(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::int64_t at, std::uint32_t seconds,
                                                   std::uint32_t pages) {
  // Returns before taking the lock and creates no row. One non-zero value is enough to write: 0
  // seconds with 3 pages still counts.
  if (seconds == 0 && pages == 0) return {};
  return db.with_connection([&](Connection& c) {
    // Adds to the day's row: 30 seconds and 2 pages followed by 45 seconds and 3 pages give 75 and
    // 5. The chapters column is not touched.
    return as_void(
        c.execute("INSERT INTO reading_time (source_id, manga_id, day, seconds, pages) "
                  "VALUES (?1, ?2, ?3, ?4, ?5) "
                  "ON CONFLICT(source_id, manga_id, day, device) DO UPDATE SET "
                  "seconds = seconds + excluded.seconds, pages = pages + excluded.pages",
                  series.first.text, series.second.text, records::day_number(at), seconds, pages));
  });
}

std::expected<void, StorageError> count_chapter_read(LibraryDatabase& db,
                                                     const records::SeriesRef& series,
                                                     std::int64_t at) {
  return db.with_connection([&](Connection& c) {
    // A new row starts with zero seconds and pages; on an existing row only the chapter count
    // grows.
    return as_void(c.execute(
        "INSERT INTO reading_time (source_id, manga_id, day, seconds, pages, chapters) "
        "VALUES (?1, ?2, ?3, 0, 0, 1) "
        "ON CONFLICT(source_id, manga_id, day, device) DO UPDATE SET chapters = chapters + 1",
        series.first.text, series.second.text, records::day_number(at)));
  });
}

std::expected<std::vector<sync::StatRow>, StorageError> list_own_reading_time(LibraryDatabase& db) {
  using Rows = std::vector<sync::StatRow>;
  // Every day of reading, for the own sync.
  return db.with_connection([](Connection& c) -> std::expected<Rows, StorageError> {
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    VELPRA_TRY_ASSIGN(
        auto rows, (c.query_list<std::string, std::string, std::int64_t, Clamped, Clamped, Clamped>(
                       "SELECT source_id, manga_id, day, seconds, pages, chapters "
                       "FROM reading_time WHERE device = ?1 ORDER BY day, source_id, manga_id",
                       "")));
    Rows out;
    out.reserve(rows.size());
    // Bound by reference so that the strings can be moved out of rows, which is not used
    // afterwards.
    for (auto& [source, manga, day, seconds, pages, chapters] : rows) {
      out.push_back({std::move(source), std::move(manga), day, seconds, pages, chapters});
    }
    return out;
  });
}

std::expected<void, StorageError> replace_device_reading_time(LibraryDatabase& db,
                                                              std::string_view device,
                                                              std::int64_t from_day,
                                                              std::int64_t to_day,
                                                              std::span<const sync::StatRow> rows) {
  if (device.empty()) return {};
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      // Both end days are included. Days that the new rows do not mention end up empty, and a
      // later failure brings the deleted rows back.
      VELPRA_TRY(c.execute("DELETE FROM reading_time WHERE device = ?1 AND day BETWEEN ?2 AND ?3",
                           device, from_day, to_day));
      // The range was just cleared, so a conflict means that the input holds the same series and
      // day twice. The later row then replaces the earlier one; the counts are not added up.
      VELPRA_TRY_ASSIGN(
          auto insert,
          c.prepare("INSERT INTO reading_time (source_id, manga_id, day, seconds, pages, "
                    "chapters, device) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                    "ON CONFLICT DO UPDATE SET seconds = excluded.seconds, "
                    "pages = excluded.pages, chapters = excluded.chapters"));
      for (const sync::StatRow& row : rows) {
        // Rows outside the range would overwrite days that were not cleared: for days 10 to 12, a
        // row of day 13 is skipped. If from_day is after to_day, nothing is deleted or inserted.
        if (row.day < from_day || row.day > to_day) continue;
        VELPRA_TRY(insert.execute(row.source, row.manga, row.day, capped(row.seconds),
                                  capped(row.pages), capped(row.chapters), device));
      }
      return {};
    });
  });
}

}  // namespace velpra::storage

#pragma once
// Reading time per series, UTC day and device (reading_time): seconds in the reader, pages
// turned and chapters finished. This installation's rows carry the device '' and only grow;
// another device's rows are exactly what its last reading-time document said for their days.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "src/records/ids.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/sync/own_documents.h"

namespace velpra::storage {

// Adds seconds and pages to the series' own row of the UTC day of `at`; nothing at all (not
// even the lock) when both are 0.
std::expected<void, StorageError> add_reading_time(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::int64_t at, std::uint32_t seconds,
                                                   std::uint32_t pages);

// Counts one chapter finished in the series' own row of the UTC day of `at`.
std::expected<void, StorageError> count_chapter_read(LibraryDatabase& db,
                                                     const records::SeriesRef& series,
                                                     std::int64_t at);

// This installation's rows by day, source id and manga id; a counter stored negative reads 0.
std::expected<std::vector<sync::StatRow>, StorageError> list_own_reading_time(LibraryDatabase& db);

// Replaces another device's rows of the days from_day to to_day (both included) with the given
// rows of those days (rows of other days are passed over; of two rows of one series and day
// the later stands), in one transaction. Counters are capped at the largest signed 64-bit
// value. The empty device is this installation's and is never replaced: nothing happens.
std::expected<void, StorageError> replace_device_reading_time(LibraryDatabase& db,
                                                              std::string_view device,
                                                              std::int64_t from_day,
                                                              std::int64_t to_day,
                                                              std::span<const sync::StatRow> rows);

}  // namespace velpra::storage

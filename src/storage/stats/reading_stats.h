#pragma once
// The reading statistics the user sees, read from what reading leaves behind: reading time per
// series, UTC day and device, read marks, positions and known devices. Both operations only
// read, under one lock, so their figures come from one state of the database.
//
// Days are UTC days (records::day_number); today is the day of the caller's `now`. A day is
// active when it has reading time or a chapter marked read on it.

#include <cstdint>
#include <expected>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// One series for its page: its reading time over all days and devices, its days with reading
// time, the distinct read-mark times of the last 28 days times 0.25 as chapters per week, its
// unread chapters over linked copies (absent without a stored chapter list), and the other
// device that saved its position ("another device" when that device is not known; absent when
// the position is this installation's or there is none).
std::expected<records::SeriesStats, StorageError> series_stats(LibraryDatabase& db,
                                                               const records::SeriesRef& series,
                                                               std::int64_t now);

// The whole library (the statistics page passes 182 days, 12 weeks and 8 series): totals, the
// current and best runs of consecutive active days (the current one counts only while its last
// day is today or yesterday), reading seconds for each of the last `days` days, chapters
// finished in each of the last `weeks` seven-day weeks ending today (oldest first), the `top`
// most-read series and the time per device (this installation's under its device name), most
// first.
std::expected<records::ReadingOverview, StorageError> reading_time_stats(LibraryDatabase& db,
                                                                         std::int64_t now,
                                                                         std::uint32_t days,
                                                                         std::uint32_t weeks,
                                                                         std::uint32_t top);

}  // namespace velpra::storage

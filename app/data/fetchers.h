#pragma once
// The reads behind the application's "db" query keys: each turns one or more statements of the
// library database into the key's value, or stops at the first failure with the storage error's
// display text. They hold no state and write nothing; the query cache runs them off the UI
// thread, one statement after another.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/records/library_records.h"
#include "src/records/payloads.h"
#include "src/storage/database.h"

namespace velpra::ui::data {

template <class T>
using DataResult = std::expected<T, std::string>;

// How many rows each list reads at most; a list that reaches its cap says so once in the log.
inline constexpr std::size_t kHistoryCap = 500;
inline constexpr std::size_t kLibraryCap = 10'000;
inline constexpr std::size_t kUpdatesCap = 1'000;
inline constexpr std::size_t kBookmarksCap = 1'000;
inline constexpr std::size_t kDownloadsCap = 10'000;

// The statistics page's window: days of the daily series, weeks of the weekly one, series ranked.
inline constexpr std::uint32_t kStatsDays = 182;
inline constexpr std::uint32_t kStatsWeeks = 12;
inline constexpr std::uint32_t kStatsTop = 8;

// The history, one entry per linked title: the pinned entries first (and kept first when cut),
// each part newest first.
DataResult<std::vector<records::HistoryEntry>> fetch_history(storage::LibraryDatabase& db);
// The library in its order: pinned, then latest read or added, then title.
DataResult<std::vector<records::LibraryEntry>> fetch_library(storage::LibraryDatabase& db);
// The shelves in shelf order with every membership.
DataResult<records::Shelves> fetch_shelves(storage::LibraryDatabase& db);
// The unread chapter updates of library series, newest found first.
DataResult<std::vector<records::ChapterUpdate>> fetch_updates(storage::LibraryDatabase& db);
// The newest bookmarks with their series and chapter labels. Each series' stored manifest is
// read once; a series without one drops its bookmarks, and a chapter the manifest no longer
// lists is labelled "Chapter".
DataResult<std::vector<records::BookmarkItem>> fetch_bookmarks(storage::LibraryDatabase& db);
// The downloads, most recently changed first.
DataResult<std::vector<records::DownloadRecord>> fetch_downloads(storage::LibraryDatabase& db);
// The library's likely duplicates, every entry with its matching profile, and the facts read.
DataResult<records::Duplicates> fetch_duplicates(storage::LibraryDatabase& db);
// Everything the series page shows of one series from the database, read in a fixed order: the
// first failing read ends it, and nothing after it runs.
DataResult<records::SeriesState> fetch_series_state(storage::LibraryDatabase& db,
                                                    const records::SeriesRef& series,
                                                    std::int64_t now);
// The number of unseen, unread updates of library series.
DataResult<std::uint32_t> fetch_unseen_updates(storage::LibraryDatabase& db);
// The reading overview with its most-read series resolved; a series stored nowhere drops out.
DataResult<records::Stats> fetch_stats(storage::LibraryDatabase& db, std::int64_t now);
// The copies of the series' title, preferred first; empty when it is not linked.
DataResult<std::vector<records::LinkedSeries>> fetch_linked(storage::LibraryDatabase& db,
                                                            const records::SeriesRef& series);

}  // namespace velpra::ui::data

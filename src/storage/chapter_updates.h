#pragma once
// Reading the chapter updates that saving a manifest records (chapter_updates): new chapters of
// library series, listed and counted for the updates page and its badge, marked seen and
// cleared; and the library series the background check and the release rhythms look at.
//
// The list and the count leave out updates of series no longer in the library and of chapters
// marked read (an update comes back when its chapter is marked unread again, while its row
// lives); the count also leaves out updates already seen.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// One update of a series: its number text and when it was found.
using UpdateTime = std::pair<std::string, std::int64_t>;

// A library series to check, with the time its manifest was last stored (none when never).
struct SeriesToCheck {
  records::SeriesRef series;
  std::optional<std::int64_t> manifest_updated_at;
  friend bool operator==(const SeriesToCheck&, const SeriesToCheck&) = default;
};

// Up to `limit` updates (callers pass 1000): newest found first, then by series title without
// regard to ASCII case, then by chapter number highest first (a number SQLite cannot read
// counts as 0). A library record that does not read fails the whole list with Json.
std::expected<std::vector<records::ChapterUpdate>, StorageError> list_chapter_updates(
    LibraryDatabase& db, std::int64_t limit);

// How many listed updates are not seen yet.
std::expected<std::uint32_t, StorageError> count_unseen_updates(LibraryDatabase& db);

std::expected<void, StorageError> mark_all_updates_seen(LibraryDatabase& db);

// Deletes the updates of one series, or of every series without one.
std::expected<void, StorageError> clear_chapter_updates(
    LibraryDatabase& db, const std::optional<records::SeriesRef>& series);

// Every update row of the series, read or not, in no set order.
std::expected<std::vector<UpdateTime>, StorageError> get_series_chapter_updates(
    LibraryDatabase& db, const records::SeriesRef& series);

// Every update row by series, each series' list in row order.
std::expected<std::unordered_map<records::SeriesRef, std::vector<UpdateTime>>, StorageError>
list_all_chapter_updates(LibraryDatabase& db);

// The library series that are neither dropped nor completed: those never fetched first, then
// the one fetched longest ago first.
std::expected<std::vector<SeriesToCheck>, StorageError> list_series_to_check(LibraryDatabase& db);

// The same series with their library records, in no set order. A record that does not read
// fails the whole list with Json.
std::expected<std::vector<std::pair<records::Manga, std::optional<std::int64_t>>>, StorageError>
list_library_manifest_times(LibraryDatabase& db);

// One series of that list with its library record still in its stored text: reading the records
// is most of the list's cost, and a reader that wants few of them reads only those.
struct LibraryManifestRow {
  records::SeriesRef series;
  std::optional<std::int64_t> manifest_updated_at;
  std::string manga_json;
};

// The series of `list_library_manifest_times`, in no set order, without reading their records.
std::expected<std::vector<LibraryManifestRow>, StorageError> list_library_manifest_rows(
    LibraryDatabase& db);

// The row's library record; a text that does not read is Json.
std::expected<records::Manga, StorageError> read_library_record(const LibraryManifestRow& row);

}  // namespace velpra::storage

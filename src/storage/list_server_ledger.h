#pragma once
// What the list-server sync remembers between runs: per series, the MyAnimeList id found for
// it or that none was found, and when it looked (mal_matches); per MyAnimeList id, the progress
// and status last pushed (tamsel_pushed), so that a run skips what the server has already.

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>

#include "src/records/ids.h"
#include "src/records/library_status.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

// One look-up: the id found (none when nothing was found) and when it was made.
struct MalMatch {
  std::optional<std::int64_t> mal_id;
  std::int64_t checked_at = 0;
  friend bool operator==(const MalMatch&, const MalMatch&) = default;
};

// What was last pushed for one MyAnimeList id.
struct TamselPush {
  std::uint32_t progress = 0;  // chapters
  std::optional<records::LibraryStatus> status;
  friend bool operator==(const TamselPush&, const TamselPush&) = default;
};

// The series' last look-up, or none when it was never looked up.
std::expected<std::optional<MalMatch>, StorageError> get_mal_match(
    LibraryDatabase& db, const records::SeriesRef& series);

// Stores a look-up over any earlier one, a found id included.
std::expected<void, StorageError> upsert_mal_match(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::optional<std::int64_t> mal_id,
                                                   std::int64_t checked_at);

// Everything pushed, by MyAnimeList id. A stored status reads as the library's statuses do:
// one of "planned", "completed", "on_hold", "dropped" exactly, any other text Reading.
std::expected<std::unordered_map<std::int64_t, TamselPush>, StorageError> list_tamsel_pushed(
    LibraryDatabase& db);

// Records a push over any earlier one of the same id.
std::expected<void, StorageError> record_tamsel_push(LibraryDatabase& db, std::int64_t mal_id,
                                                     std::uint32_t progress,
                                                     std::optional<records::LibraryStatus> status);

// Forgets every push, so that the next run pushes everything again.
std::expected<void, StorageError> clear_tamsel_pushed(LibraryDatabase& db);

}  // namespace velpra::storage

#pragma once
// Which chapter of a series' new copy a chapter of the old copy becomes when a series moves to
// another source: the one with the same chapter number, preferring one in the same volume, else
// the first of that number in the new copy's list.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/records/ids.h"
#include "src/records/manifest.h"
#include "src/storage/chapter_lists.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// A chapter of the new copy that a chapter of the old one can become.
struct MatchCandidate {
  std::string chapter_id;
  std::optional<std::string> volume;        // its volume key
  std::optional<std::uint32_t> page_count;  // the pages it lists, when known
  friend bool operator==(const MatchCandidate&, const MatchCandidate&) = default;
};

struct ChapterMatchTable {
  ChapterNumbers old_numbers;  // the old copy's chapter numbers
  TextMap old_volumes;         // old chapter id to its volume key, for chapters with one
  // The new copy's chapters by number key, in the new copy's order.
  std::unordered_map<std::string, std::vector<MatchCandidate>, TextHash, std::equal_to<>>
      new_chapters;
};

// A volume as chapters are matched by it: none for no volume, an empty text or "-", "na",
// "n/a", "none", "null" in any letter case; a number in its shortest text ("2.0" is "2"); any
// other text trimmed, letter case kept ("Extra" and "extra" differ).
std::optional<std::string> volume_key(const std::optional<std::string>& volume);

// The pages a chapter lists: the fewest of its groups' page lists; none without groups or when
// a group's pages are only fetched when the chapter opens.
std::optional<std::uint32_t> listed_page_count(const records::Chapter& chapter);

// Adds the old copy's chapters that have a volume; a later chapter of the same id replaces one.
void add_old_volumes(ChapterMatchTable& table, const records::ParsedManifest& old_manifest);
// Adds the new copy's chapters whose number reads as a finite number, in list order.
void add_new_chapters(ChapterMatchTable& table, const records::ParsedManifest& new_manifest);

// The table for moving series_key to new_manifest: the old copy's stored manifest (none when it
// has none or it does not read) and stored chapter numbers. Runs under the caller's lock.
std::expected<ChapterMatchTable, StorageError> load_chapter_match_table(
    Connection& connection, const records::SeriesRef& old_series,
    const records::ParsedManifest& new_manifest);

// The new copy's chapter for an old chapter id, or none when the old chapter has no number or
// the new copy has no chapter of that number.
const MatchCandidate* match_moved_chapter(const ChapterMatchTable& table,
                                          std::string_view old_chapter_id);

}  // namespace velpra::storage

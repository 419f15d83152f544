#pragma once
// The stored chapter list of each series (series_chapters): what relates chapters across the
// copies of one series on different sources. A chapter id turns into its chapter number, and a
// number into the chapter id on another copy. Numbers are stored in canonical form ("12.50 "
// becomes "12.5") and compared as whole texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/records/ids.h"
#include "src/records/manifest.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// Hashing that lets string-keyed maps be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
using TextMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// One series' chapter index.
struct ChapterNumbers {
  TextMap number_of;          // every stored chapter id with its number text
  TextMap chapter_for;        // each distinct number text with the first chapter id that has it
  bool mangadex_ids = false;  // chapter ids are "ch-" and the number (source "mangadex")
  // Chapter ids are the numbers themselves ("guya", "cubari-manifest", "cubari-proxy:…").
  bool numeric_ids = false;
};

// A series' index without rows: only what its source says of its chapter ids.
ChapterNumbers empty_chapter_numbers(const records::SeriesRef& series);

// Loads a series' index from its stored rows in stored order; no rows give empty maps. Runs
// under the caller's lock.
std::expected<ChapterNumbers, StorageError> load_chapter_numbers(Connection& connection,
                                                                 const records::SeriesRef& series);

// The number text of a chapter: the stored one; for a chapter missing from the list, on
// MangaDex the canonical number after the id's "ch-", on a source whose ids are numbers the
// canonical number of the id; else none.
std::optional<std::string> chapter_number_of(const ChapterNumbers& index,
                                             std::string_view chapter_id);

// As chapter_number_of on the series' loaded index, reading the one stored row instead of the
// whole list. Runs under the caller's lock.
std::expected<std::optional<std::string>, StorageError> chapter_number_in(
    Connection& connection, const records::SeriesRef& series, std::string_view chapter_id);

// The chapter id a number has in the series: the first stored chapter with exactly that number
// text; when there is none, on MangaDex "ch-" and the number, on a source whose ids are numbers
// the number itself; else none.
std::optional<std::string> translate_chapter_id(const ChapterNumbers& index,
                                                std::string_view number);

// Replaces the stored chapter list of the manifest's series with its chapters, in manifest
// order: chapters without a canonical number get no row, and a chapter id given twice keeps its
// first row. With record_updates, the chapters new to a list that existed before are recorded
// as chapter updates found at found_at (see record_chapter_updates). Runs under the caller's
// lock and inside the caller's transaction: it opens none of its own, so a failure half-way is
// undone only by the caller's rollback (saving a manifest runs it in one transaction with the
// manifest's own row).
std::expected<void, StorageError> replace_series_chapters(Connection& connection,
                                                          const records::ParsedManifest& manifest,
                                                          bool record_updates,
                                                          std::int64_t found_at);

// Rebuilds every series' chapter list from its stored manifest, recording no updates; a stored
// manifest that does not read is passed over (its series gets a list when it is saved again).
// For the migration of files before version 7. Runs under the caller's lock.
std::expected<void, StorageError> rebuild_chapter_lists_from_manifests(Connection& connection);

// The chapter ids the series has marked read. Runs under the caller's lock.
std::expected<std::unordered_set<records::ChapterId>, StorageError> read_chapter_ids(
    Connection& connection, const records::SeriesRef& series);

// Records the chapters of the series' current list that are not among earlier_ids as chapter
// updates found at found_at; nothing when earlier_ids is empty (a first list) or the series is
// not a library series with a status other than "dropped". A chapter the series has marked
// read is left out; a chapter that has an update row keeps it. Then deletes every series'
// updates found more than 60 days before found_at. Runs under the caller's lock.
std::expected<void, StorageError> record_chapter_updates(Connection& connection,
                                                         const records::SeriesRef& series,
                                                         std::span<const std::string> earlier_ids,
                                                         std::int64_t found_at);

}  // namespace velpra::storage

/*
 * Widens a series' own read marks by those of its linked copies, then counts them against its
 * stored chapter list. A mark on a copy goes from that copy's chapter id to a chapter number, and
 * from the number to an id of the asked series. The counts start from the widened set, so both
 * results agree on what is read.
 */
#include "src/storage/links/linked_reads.h"

#include <string_view>

#include "src/storage/chapter_lists.h"
#include "src/storage/links/series_links.h"
#include "src/storage/try.h"

namespace velpra::storage {

std::expected<std::unordered_set<records::ChapterId>, StorageError> get_read_chapters_with_links(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto read, read_chapter_ids(connection, series));
  VELPRA_TRY_ASSIGN(const auto copies, linked_keys(connection, series));
  // Fewer than two keys means no other copy exists, so no chapter list needs loading.
  if (copies.size() < 2) return read;
  VELPRA_TRY_ASSIGN(const ChapterNumbers here, load_chapter_numbers(connection, series));
  for (const records::SeriesRef& copy : copies) {
    if (copy == series) continue;
    VELPRA_TRY_ASSIGN(const ChapterNumbers there, load_chapter_numbers(connection, copy));
    VELPRA_TRY_ASSIGN(const auto read_there, read_chapter_ids(connection, copy));
    for (const records::ChapterId& chapter : read_there) {
      const auto number = chapter_number_of(there, chapter.text);
      // A mark without a number on its own copy cannot be matched and is dropped.
      if (!number) continue;
      if (auto id = translate_chapter_id(here, *number)) {
        read.insert(records::ChapterId{std::move(*id)});
      }
    }
  }
  return read;
}

std::expected<std::unordered_set<records::ChapterId>, StorageError> get_read_chapters_with_links(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) { return get_read_chapters_with_links(c, series); });
}

std::expected<std::optional<records::ChapterCounts>, StorageError> linked_chapter_counts(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(const ChapterNumbers index, load_chapter_numbers(connection, series));
  // No stored list gives no counts, which callers can tell apart from 0 read.
  if (index.number_of.empty()) return std::nullopt;
  VELPRA_TRY_ASSIGN(const auto read, get_read_chapters_with_links(connection, series));
  // The views refer to text reached through index, which must stay unchanged until the sizes are
  // taken.
  std::unordered_set<std::string_view> read_numbers;
  for (const records::ChapterId& chapter : read) {
    // Ids outside the stored list, such as derived ones, are skipped, so read never exceeds total.
    const auto stored = index.number_of.find(chapter.text);
    if (stored != index.number_of.end()) read_numbers.insert(stored->second);
  }
  // chapter_for holds each distinct number once.
  return records::ChapterCounts{static_cast<std::uint32_t>(read_numbers.size()),
                                static_cast<std::uint32_t>(index.chapter_for.size())};
}

}  // namespace velpra::storage

/*
 * Builds a table from the old copy's volumes and numbers and the new copy's chapters, then matches
 * chapters against it in memory. A match goes from the old id to its number, from the number to
 * the candidates, and from the old volume to one of them. Both sides put numbers and volumes
 * through the same normalizing functions, and exact text comparison relies on that.
 */
#include "src/storage/chapter_match.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "src/storage/links/series_links.h"
#include "src/storage/try.h"
#include "base/text/case_mapping.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::storage {

std::optional<std::string> volume_key(const std::optional<std::string>& volume) {
  if (!volume) return std::nullopt;
  const std::string_view trimmed = text::trim_white_space(*volume);
  if (trimmed.empty()) return std::nullopt;
  for (std::string_view none : {"-", "na", "n/a", "none", "null"}) {
    if (text::equals_ascii_case_insensitive(trimmed, none)) return std::nullopt;
  }
  // Text that is no finite number falls through to the next line, so "inf" stays "inf" while "02"
  // becomes "2".
  if (auto number = text::canonical_chapter_number(trimmed)) return number;
  return std::string(trimmed);
}

std::optional<std::uint32_t> listed_page_count(const records::Chapter& chapter) {
  std::optional<std::size_t> fewest;
  for (const auto& [name, group] : chapter.groups) {
    const auto* pages = std::get_if<records::GroupPages::Direct>(&group);
    // One group without a page list makes the count unknown, whatever the other groups list.
    if (pages == nullptr) return std::nullopt;
    // The first group compares with itself and sets the start; lists of 20 and then 18 pages give
    // 18.
    fewest = std::min(fewest.value_or(pages->size()), pages->size());
  }
  if (!fewest) return std::nullopt;
  // Capped before the cast, which would otherwise wrap a huge size to a small count.
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(*fewest, std::numeric_limits<std::uint32_t>::max()));
}

void add_old_volumes(ChapterMatchTable& table, const records::ParsedManifest& old_manifest) {
  for (const records::Chapter& chapter : old_manifest.chapters) {
    if (auto key = volume_key(chapter.volume)) {
      table.old_volumes.insert_or_assign(chapter.id.text, std::move(*key));
    }
  }
}

void add_new_chapters(ChapterMatchTable& table, const records::ParsedManifest& new_manifest) {
  for (const records::Chapter& chapter : new_manifest.chapters) {
    auto number = text::canonical_chapter_number(chapter.number);
    if (!number) continue;
    // Appending keeps list order, which match_moved_chapter relies on when it falls back to the
    // first candidate.
    table.new_chapters[std::move(*number)].push_back(
        {chapter.id.text, volume_key(chapter.volume), listed_page_count(chapter)});
  }
}

std::expected<ChapterMatchTable, StorageError> load_chapter_match_table(
    Connection& connection, const records::SeriesRef& old_series,
    const records::ParsedManifest& new_manifest) {
  ChapterMatchTable table;
  VELPRA_TRY_ASSIGN(const auto old_manifest, load_stored_manifest(connection, old_series));
  // Without a stored manifest old_volumes stays empty, and each match is the first chapter of its
  // number.
  if (old_manifest) add_old_volumes(table, *old_manifest);
  add_new_chapters(table, new_manifest);
  VELPRA_TRY_ASSIGN(table.old_numbers, load_chapter_numbers(connection, old_series));
  return table;
}

// The result points into the table: it is valid while the table lives and its candidate lists are
// not changed.
const MatchCandidate* match_moved_chapter(const ChapterMatchTable& table,
                                          std::string_view old_chapter_id) {
  const auto number = chapter_number_of(table.old_numbers, old_chapter_id);
  if (!number) return nullptr;
  const auto found = table.new_chapters.find(*number);
  if (found == table.new_chapters.end() || found->second.empty()) return nullptr;
  const std::vector<MatchCandidate>& candidates = found->second;
  if (const auto volume = table.old_volumes.find(old_chapter_id);
      volume != table.old_volumes.end()) {
    // A candidate without a volume never equals the old one's key, so it can be picked only by the
    // fallback.
    const auto same = std::ranges::find_if(
        candidates, [&](const MatchCandidate& c) { return c.volume == volume->second; });
    if (same != candidates.end()) return &*same;
  }
  return &candidates.front();
}

}  // namespace velpra::storage

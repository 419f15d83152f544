#pragma once
// The series page's pure pieces: what its head says (synopsis paragraphs, reading time, pace and
// the caught-up estimate, credits, counts), which chapters its reading buttons and bookmark chips
// open, the chapter rows' texts and the chapters a filter lets through. Nothing here reads the
// clock or the app: callers hand in "now".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"

namespace velpra::ui::pages::series {

// ---- Head ----

// The description as plain paragraphs: line breaks and "<br>" forms joined, blank lines split,
// headings' "#", rules, link targets and "**"/"__" dropped, entities decoded. No empty paragraph.
std::vector<std::string> clean_synopsis(std::string_view description);
// Two or more paragraphs, or one of more than 180 UTF-8 bytes.
bool synopsis_is_long(std::span<const std::string> paragraphs);

// "{m} min" below an hour; "{h} h {m} min" (or "{h} h") below ten hours; whole hours above.
std::string format_reading_duration(std::uint64_t seconds);

// The provider number of a source id in element ids: guya 1, danke 2, assortedscans 3,
// weebcentral 4, mangakatana 5, anything else 0 (case-sensitive).
std::uint8_t parse_source_kind(std::string_view source);

// The pace rounded to quarters: "1 chapter", "3 chapters", "1.5 chapters", "0 chapters".
std::string format_pace(float chapters_per_week);
// When the unread chapters would be read at `chapters_per_week` (> 0): "in a day", "in 5 days",
// "in 3 weeks", "in 23 months", "in 4 years".
std::string caught_up_estimate(std::size_t unread, float chapters_per_week);

// Authors, then the artists not listed as authors, joined with ", "; empty without either.
std::string credits_line(const records::Manga& manga);

// "1 chapter" or "{} chapters".
std::string chapter_count_text(std::size_t count);
// "Shelves", "On 1 shelf", "On {} shelves".
std::string shelves_trigger_text(std::size_t shelves);

// How many chapters of the list are read (ids read outside the list do not count).
std::size_t read_in_list(std::span<const records::Chapter> chapters,
                         const std::unordered_set<records::ChapterId>& read);
// How many downloads are complete.
std::size_t complete_downloads(std::span<const records::DownloadRecord> downloads);
// The newest publication time among the chapters; none when no chapter has one.
std::optional<std::int64_t> newest_publication(std::span<const records::Chapter> chapters);

// Which chapters the head's reading buttons open (positions in the chapter list).
struct ReadingButtons {
  std::optional<std::size_t> start;         // "Start reading": the first chapter
  std::optional<std::size_t> resume;        // "Continue …": the saved position's chapter
  std::optional<std::size_t> first_unread;  // "First unread: …"
  friend bool operator==(const ReadingButtons&, const ReadingButtons&) = default;
};
ReadingButtons reading_buttons(std::span<const records::Chapter> chapters,
                               const records::SeriesState& state);

// One bookmark chip: the chapter's position and the page shown (page index + 1) and its label.
struct BookmarkChip {
  std::size_t chapter = 0;
  std::uint32_t page = 1;
  std::string label;  // "{chapter label} · p. {page}"
};
inline constexpr std::size_t kBookmarkChipLimit = 12;
// The bookmarks, in the state's order, whose chapter is listed; at most `limit`, skipped ones
// not counted.
std::vector<BookmarkChip> series_bookmark_chips(std::span<const records::Chapter> chapters,
                                                std::span<const records::PageBookmark> bookmarks,
                                                std::size_t limit = kBookmarkChipLimit);

// ---- Chapter rows ----

// The three texts of a chapter row.
struct ChapterRowTexts {
  std::string title;   // the chapter's display title
  std::string number;  // the trimmed number text, "—" when empty
  std::string meta;    // "Volume …", the groups and the age, joined by " · "
  friend bool operator==(const ChapterRowTexts&, const ChapterRowTexts&) = default;
};
// `now` in Unix seconds dates the age.
ChapterRowTexts chapter_row_texts(const records::Chapter& chapter, std::int64_t now);

// The filter as the page compares it: trimmed of white space and lower-cased.
std::string normalize_chapter_filter(std::string_view text);
// The positions of the chapters whose display title or one of whose group names, lower-cased,
// contains `filter` as given (empty keeps all), ascending, counted over every chapter.
std::vector<std::size_t> filtered_chapter_positions(std::span<const records::Chapter> chapters,
                                                    std::string_view filter);
// `filtered_chapter_positions` of the normalized filter, reversed when `newest_first`.
std::vector<std::size_t> filter_chapters(std::span<const records::Chapter> chapters,
                                         std::string_view filter, bool newest_first);

// The toolbar's counts: chapters not read, and chapters neither read nor completely downloaded.
struct ToolbarCounts {
  std::size_t unread = 0;
  std::size_t to_download = 0;
};
ToolbarCounts toolbar_counts(std::span<const records::Chapter> chapters,
                             const records::SeriesState& state);

}  // namespace velpra::ui::pages::series

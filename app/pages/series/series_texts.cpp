/*
 * Turns series records into the strings, counts and list positions a series page shows. The
 * functions keep no state between calls and leave their inputs unchanged, so the order of calls
 * matters only where one result feeds another: a typed filter goes through
 * normalize_chapter_filter before filter_chapters or filtered_chapter_positions. The synopsis runs
 * through a small pipeline of break replacement, splitting, line cleaning, joining and entity
 * decoding. Chapters are returned as positions, which stay meaningful only for the chapter list
 * that was passed in.
 */
#include "app/pages/series/series_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/data/chapter_label.h"
#include "app/reader/labels.h"
#include "app/services/download_queue.h"
#include "base/text/case_mapping.h"
#include "base/text/html_entities.h"
#include "base/text/plural.h"
#include "base/text/white_space.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::series {

namespace {

// Edits in place from left to right. `from` must not be empty, since an empty match is found at
// each position and the loop would not end.
void replace_every(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Stepping over the inserted text keeps a replacement that contains `from` from being matched
    // again.
    at += to.size();
  }
}

// Returns at least one piece, even for empty text, and keeps empty pieces: "a\n\n\nb" split on
// "\n\n" gives "a" and "\nb". The pieces are views, so the text behind them must outlive the
// result. The separator must not be empty, or the loop never advances.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t cut = text.find(separator);
    pieces.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + separator.size());
  }
  return pieces;
}

// Accepts any mix and any length of these characters, so a lone "-" counts too. An empty line also
// passes, because all_of is true for an empty range.
bool is_rule_line(std::string_view line) {
  return std::ranges::all_of(line, [](char c) { return c == '*' || c == '-' || c == '=' || c == '_'; });
}

// "[text](target)" keeps the text; a "[" without "](" and ")" after it leaves the rest as it is.
std::string drop_link_targets(std::string_view line) {
  std::string out;
  while (true) {
    const std::size_t open = line.find('[');
    if (open == std::string_view::npos) break;
    const std::size_t middle = line.find("](", open + 1);
    if (middle == std::string_view::npos) break;
    const std::size_t close = line.find(')', middle + 2);
    if (close == std::string_view::npos) break;
    // Copies what stands before the bracket, then the link text, and goes on after the ")". For
    // example, "a [b](c) d" becomes "a b d".
    out += line.substr(0, open);
    out += line.substr(open + 1, middle - open - 1);
    line.remove_prefix(close + 1);
  }
  out += line;
  return out;
}

// Nothing returned means the line is left out of the paragraph altogether, while an empty string
// is a line that still counts when the caller adds spaces.
std::optional<std::string> clean_synopsis_line(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  std::string_view line = text::trim_white_space(raw);
  // Tested before the "#" marks are removed, so "---" is dropped but "# ---" stays as "---".
  if (line.empty() || is_rule_line(line)) return std::nullopt;
  // A line that cleans down to nothing still takes its place in the join.
  line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
  line = text::trim_white_space(line);
  std::string cleaned = drop_link_targets(line);
  // Removes each pair wherever it stands, matched or not, so "a__b" becomes "ab".
  replace_every(cleaned, "**", "");
  replace_every(cleaned, "__", "");
  return cleaned;
}

}  // namespace

std::vector<std::string> clean_synopsis(std::string_view description) {
  std::string text(description);
  // Comes before the split, because "\r\n\r\n" holds no "\n\n" and would not separate paragraphs.
  // Since "<br>" also turns into "\n", two in a row start a new paragraph, as does one followed by
  // a line break.
  replace_every(text, "\r\n", "\n");
  replace_every(text, "<br>", "\n");
  replace_every(text, "<br/>", "\n");
  replace_every(text, "<br />", "\n");
  std::vector<std::string> paragraphs;
  for (const std::string_view block : split_on(text, "\n\n")) {
    std::string joined;
    // An empty `joined` can't stand in for this flag: after a first line of only "#", `joined` is
    // still empty, yet the next line must get its space.
    bool first = true;
    for (const std::string_view raw : split_on(block, "\n")) {
      auto line = clean_synopsis_line(raw);
      if (!line) continue;
      if (!first) joined.push_back(' ');
      first = false;
      joined += *line;
    }
    // Decoding comes last so that characters written as entities are not taken for markup:
    // "&lt;br&gt;" does not break the line.
    std::string decoded = text::decode_html_entities(joined, text::HtmlTags::Keep);
    if (!decoded.empty()) paragraphs.push_back(std::move(decoded));
  }
  return paragraphs;
}

bool synopsis_is_long(std::span<const std::string> paragraphs) {
  return paragraphs.size() >= 2 || (paragraphs.size() == 1 && paragraphs.front().size() >= 181);
}

// Minutes are cut off, not rounded: 3,599 seconds give "59 min" and 5,400 give "1 h 30 min".
std::string format_reading_duration(std::uint64_t seconds) {
  const std::uint64_t minutes = seconds / 60;
  if (seconds < 3'600) return fmt::format("{} min", minutes);
  if (seconds < 36'000) {
    const std::uint64_t hours = seconds / 3'600;
    const std::uint64_t rest = minutes % 60;
    if (rest == 0) return fmt::format("{} h", hours);
    return fmt::format("{} h {} min", hours, rest);
  }
  // Adding 30 rounds to the nearest hour, halves up: 37,800 seconds are 630 minutes, and 660 / 60
  // gives "11 h".
  return fmt::format("{} h", (minutes + 30) / 60);
}

// A source not listed shares 0 with every other unknown one, so a new source needs an unused
// number here to be told apart.
std::uint8_t parse_source_kind(std::string_view source) {
  if (source == "guya") return 1;
  if (source == "danke") return 2;
  if (source == "assortedscans") return 3;
  if (source == "weebcentral") return 4;
  if (source == "mangakatana") return 5;
  return 0;
}

std::string format_pace(float chapters_per_week) {
  // Multiplying by 4, rounding and dividing by 4 snaps to quarters: 1.4 becomes 5.6, then 6, then
  // 1.5. Quarters are exact in binary, which makes the equality tests below reliable.
  const double pace = std::round(static_cast<double>(chapters_per_week) * 4.0) / 4.0;
  if (pace == 1.0) return "1 chapter";
  if (pace == std::floor(pace)) return fmt::format("{:.0f} chapters", pace);
  // Two decimals are enough for any quarter; the trailing zeros then go, so "1.50" ends as "1.5".
  std::string number = fmt::format("{:.2f}", pace);
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return number + " chapters";
}

std::string caught_up_estimate(std::size_t unread, float chapters_per_week) {
  // A started day counts as a whole one: 10 unread at 4 a week is 17.5, so 18 days.
  const double raw = std::ceil(static_cast<double>(unread) * 7.0 / chapters_per_week);
  std::uint64_t days = 0;
  // The cap is applied before the cast, because converting a double that is too large for the
  // integer type is undefined behavior. A very small pace can produce such values, even infinity.
  if (raw >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    days = std::numeric_limits<std::uint32_t>::max();
  } else if (raw > 0) {
    days = static_cast<std::uint64_t>(raw);
  }
  if (days < 2) return "in a day";
  if (days < 14) return fmt::format("in {} days", days);
  // The added half unit rounds to the nearest week, month or year: 18 days give 21 / 7 = 3 weeks,
  // and 60 days give 75 / 30 = 2 months.
  if (days < 60) return fmt::format("in {} weeks", (days + 3) / 7);
  if (days >= 730) return fmt::format("in {} years", (days + 182) / 365);
  return fmt::format("in {} months", (days + 15) / 30);
}

// With authors A and B and artists B and C the line reads "A, B, C". The views borrow from `manga`
// and are used up before the return.
std::string credits_line(const records::Manga& manga) {
  std::vector<std::string_view> names(manga.authors.begin(), manga.authors.end());
  for (const auto& artist : manga.artists) {
    if (std::ranges::find(manga.authors, artist) == manga.authors.end()) names.push_back(artist);
  }
  return fmt::format("{}", fmt::join(names, ", "));
}

std::string chapter_count_text(std::size_t count) {
  return text::count_text(count, "chapter", "chapters");
}

std::string shelves_trigger_text(std::size_t shelves) {
  if (shelves == 0) return "Shelves";
  return "On " + text::count_text(shelves, "shelf", "shelves");
}

std::size_t read_in_list(std::span<const records::Chapter> chapters,
                         const std::unordered_set<records::ChapterId>& read) {
  return static_cast<std::size_t>(
      std::ranges::count_if(chapters, [&](const records::Chapter& c) { return read.contains(c.id); }));
}

std::size_t complete_downloads(std::span<const records::DownloadRecord> downloads) {
  return static_cast<std::size_t>(std::ranges::count_if(downloads, [](const auto& d) {
    return d.status == records::DownloadStatus::Complete;
  }));
}

std::optional<std::int64_t> newest_publication(std::span<const records::Chapter> chapters) {
  std::optional<std::int64_t> newest;
  for (const auto& chapter : chapters) {
    if (chapter.published_at_unix && (!newest || *chapter.published_at_unix > *newest)) {
      newest = chapter.published_at_unix;
    }
  }
  return newest;
}

// For a list that isn't empty, exactly one of `start` and `resume` is set. A saved position whose
// chapter is not in the list counts as no position.
ReadingButtons reading_buttons(std::span<const records::Chapter> chapters,
                               const records::SeriesState& state) {
  ReadingButtons buttons;
  if (chapters.empty()) return buttons;
  if (state.progress) {
    const auto found = std::ranges::find_if(chapters, [&](const records::Chapter& c) {
      return c.id == state.progress->chapter_id;
    });
    if (found != chapters.end()) {
      buttons.resume = static_cast<std::size_t>(found - chapters.begin());
    }
  }
  if (!buttons.resume) buttons.start = 0;
  // With nothing read, no first-unread button is offered, even when there is a position to resume.
  if (state.read.empty()) return buttons;
  const auto unread = std::ranges::find_if(
      chapters, [&](const records::Chapter& c) { return !state.read.contains(c.id); });
  if (unread == chapters.end()) return buttons;
  const auto k = static_cast<std::size_t>(unread - chapters.begin());
  // Avoids two buttons for one chapter: with chapters 0 and 1 read, resuming at 2 sets only
  // `resume`, while resuming at 1 also sets `first_unread` to 2. An empty `resume` never equals
  // `k`.
  if (buttons.resume != k) buttons.first_unread = k;
  return buttons;
}

std::vector<BookmarkChip> series_bookmark_chips(std::span<const records::Chapter> chapters,
                                                std::span<const records::PageBookmark> bookmarks,
                                                std::size_t limit) {
  std::vector<BookmarkChip> chips;
  for (const auto& bookmark : bookmarks) {
    // Checked before a chip is added, so a limit of 0 gives none.
    if (chips.size() >= limit) break;
    const auto found = std::ranges::find_if(
        chapters, [&](const records::Chapter& c) { return c.id == bookmark.chapter_id; });
    if (found == chapters.end()) continue;
    BookmarkChip chip;
    chip.chapter = static_cast<std::size_t>(found - chapters.begin());
    chip.page = bookmark.page + 1;
    // A hex escape takes in all hex digits that follow it, so the space after \xB7 also ends the
    // escape.
    chip.label = fmt::format("{} \xC2\xB7 p. {}", data::format_chapter_number(*found), chip.page);
    chips.push_back(std::move(chip));
  }
  return chips;
}

ChapterRowTexts chapter_row_texts(const records::Chapter& chapter, std::int64_t now) {
  ChapterRowTexts texts;
  texts.title = reader::chapter_display_title(chapter);
  const std::string_view number = text::trim_white_space(chapter.number);
  texts.number = number.empty() ? std::string("\xE2\x80\x94") : std::string(number);
  std::vector<std::string> parts;
  if (auto volume = data::chapter_volume_text(chapter)) parts.push_back("Volume " + *volume);
  if (!chapter.groups.empty()) {
    std::vector<std::string_view> names;
    for (const auto& [name, pages] : chapter.groups) names.push_back(name);
    // Sorting makes the text independent of the order in which the groups are stored. The
    // comparison is by bytes, so "Z" comes before "a".
    std::ranges::sort(names);
    parts.push_back(fmt::format("{}", fmt::join(names, ", ")));
  }
  if (chapter.published_at_unix) {
    parts.push_back(vorl::use::format_relative_time(now - *chapter.published_at_unix).str());
  }
  texts.meta = fmt::format("{}", fmt::join(parts, " \xC2\xB7 "));
  return texts;
}

// A filter of only white space becomes empty and therefore keeps every chapter.
std::string normalize_chapter_filter(std::string_view text) {
  return text::lowercase(text::trim_white_space(text));
}

std::vector<std::size_t> filtered_chapter_positions(std::span<const records::Chapter> chapters,
                                                    std::string_view filter) {
  std::vector<std::size_t> rows;
  rows.reserve(chapters.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const auto& chapter = chapters[i];
    bool keep = filter.empty();
    if (!keep) {
      // Only the chapter's text is lower-cased here, so a filter passed with capitals such as
      // "Vol" would not match "vol".
      keep = text::lowercase(reader::chapter_display_title(chapter)).find(filter) !=
             std::string::npos;
    }
    for (auto group = chapter.groups.begin(); !keep && group != chapter.groups.end(); ++group) {
      keep = text::lowercase(group->first).find(filter) != std::string::npos;
    }
    if (keep) rows.push_back(i);
  }
  return rows;
}

std::vector<std::size_t> filter_chapters(std::span<const records::Chapter> chapters,
                                         std::string_view filter, bool newest_first) {
  std::vector<std::size_t> rows = filtered_chapter_positions(chapters, filter);
  // Reverses positions without looking at dates, so the newest come first only when the list
  // itself runs from oldest to newest.
  if (newest_first) std::ranges::reverse(rows);
  return rows;
}

ToolbarCounts toolbar_counts(std::span<const records::Chapter> chapters,
                             const records::SeriesState& state) {
  ToolbarCounts counts;
  for (const auto& chapter : chapters) {
    if (!state.read.contains(chapter.id)) ++counts.unread;
  }
  // Takes the size of the download queue's own selection, so a change to the rule there changes
  // this number as well.
  counts.to_download = services::chapters_to_download(chapters, state).size();
  return counts;
}

}  // namespace velpra::ui::pages::series

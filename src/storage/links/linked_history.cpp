#include "src/storage/links/linked_history.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/storage/chapter_lists.h"
#include "src/storage/links/series_links.h"
#include "src/storage/row_readers.h"
#include "src/storage/series_state.h"
#include "src/storage/try.h"
#include "base/text/chapter_number.h"

namespace velpra::storage {
namespace {

using records::HistoryEntry;

constexpr std::string_view kHistoryRows =
    "SELECT h.manga_json, h.chapter_id, h.chapter_label, h.pinned, h.updated_at, "
    "p.chapter_id, p.page_index, p.page_count, "
    "EXISTS(SELECT 1 FROM read_chapters AS r WHERE r.source_id = h.source_id "
    "AND r.manga_id = h.manga_id AND r.chapter_id = h.chapter_id) "
    "FROM history AS h LEFT JOIN reading_progress AS p "
    "ON p.source_id = h.source_id AND p.manga_id = h.manga_id "
    "ORDER BY h.pinned DESC, h.updated_at DESC";

// The chapter of the same series with the smallest numeric value above the current one's; the
// number text decides between equal values.
constexpr std::string_view kNextChapter =
    "SELECT n.chapter_id, n.number FROM series_chapters AS c "
    "JOIN series_chapters AS n ON n.source_id = c.source_id AND n.manga_id = c.manga_id "
    "AND CAST(n.number AS REAL) > CAST(c.number AS REAL) "
    "WHERE c.source_id = ?1 AND c.manga_id = ?2 AND c.chapter_id = ?3 "
    "ORDER BY CAST(n.number AS REAL), n.number LIMIT 1";

constexpr double kNoScore = -std::numeric_limits<double>::infinity();

// The series' reads widened by its linked copies'; `known` is the series' index when the caller
// has loaded it already.
std::expected<std::unordered_set<records::ChapterId>, StorageError> reads_with_links(
    Connection& connection, const records::SeriesRef& series, const ChapterNumbers* known) {
  VELPRA_TRY_ASSIGN(auto read, read_chapter_ids(connection, series));
  VELPRA_TRY_ASSIGN(const auto copies, linked_keys(connection, series));
  if (copies.size() < 2) return read;
  ChapterNumbers loaded;
  if (known == nullptr) {
    VELPRA_TRY_ASSIGN(loaded, load_chapter_numbers(connection, series));
  }
  const ChapterNumbers& here = known != nullptr ? *known : loaded;
  for (const records::SeriesRef& copy : copies) {
    if (copy == series) continue;
    VELPRA_TRY_ASSIGN(const ChapterNumbers there, load_chapter_numbers(connection, copy));
    VELPRA_TRY_ASSIGN(const auto read_there, read_chapter_ids(connection, copy));
    for (const records::ChapterId& chapter : read_there) {
      const auto number = chapter_number_of(there, chapter.text);
      if (!number) continue;
      if (auto id = translate_chapter_id(here, *number)) {
        read.insert(records::ChapterId{std::move(*id)});
      }
    }
  }
  return read;
}

std::expected<std::vector<HistoryEntry>, StorageError> read_history_entries(Connection& c) {
  VELPRA_TRY_ASSIGN(auto rows,
                    (c.query_list<std::string, std::string, std::string, bool, std::int64_t,
                                  std::optional<std::string>, std::optional<std::uint32_t>,
                                  std::optional<std::uint32_t>, bool>(kHistoryRows)));
  std::vector<HistoryEntry> entries;
  entries.reserve(rows.size());
  for (auto& [json, chapter, label, pinned, updated, saved_chapter, saved_page, saved_count, read] :
       rows) {
    HistoryEntry entry;
    VELPRA_TRY_ASSIGN(entry.manga, read_manga_json(json));
    if (saved_chapter == chapter) {
      entry.page_index = saved_page.value_or(0);
      entry.page_count = saved_count.value_or(0);
    }
    entry.chapter_id = records::ChapterId{std::move(chapter)};
    entry.chapter_label = std::move(label);
    entry.chapter_read = read;
    entry.pinned = pinned;
    entry.updated_at_unix = updated;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// How far ahead an entry is: its chapter's number, or minus infinity without one.
std::expected<double, StorageError> chapter_score(Connection& c, const HistoryEntry& entry) {
  VELPRA_TRY_ASSIGN(const auto number,
                    chapter_number_in(c, records::series_ref(entry.manga), entry.chapter_id.text));
  if (!number) return kNoScore;
  return text::parse_f64(*number).value_or(kNoScore);
}

// Shows a title's entry on the title's preferred copy when that copy has a chapter of exactly
// the entry's chapter number and a stored record; the label, pin and time stay.
std::expected<void, StorageError> move_onto_preferred(Connection& c, std::int64_t title,
                                                      HistoryEntry& entry) {
  VELPRA_TRY_ASSIGN(const auto members, title_members(c, title));
  const auto preferred = std::find_if(members.begin(), members.end(),
                                      [](const TitleMember& m) { return m.preferred; });
  const records::SeriesRef key = records::series_ref(entry.manga);
  if (preferred == members.end() || preferred->key == key) return {};
  VELPRA_TRY_ASSIGN(const auto number, chapter_number_in(c, key, entry.chapter_id.text));
  if (!number) return {};
  VELPRA_TRY_ASSIGN(const ChapterNumbers there, load_chapter_numbers(c, preferred->key));
  const auto chapter = there.chapter_for.find(*number);
  if (chapter == there.chapter_for.end()) return {};
  VELPRA_TRY_ASSIGN(auto manga, find_stored_manga(c, preferred->key));
  if (!manga) return {};
  VELPRA_TRY_ASSIGN(const auto saved, read_progress_position(c, preferred->key));
  const bool on_chapter = saved && saved->chapter_id.text == chapter->second;
  entry.manga = std::move(*manga);
  entry.chapter_id = records::ChapterId{chapter->second};
  entry.page_index = on_chapter ? saved->page_index : 0;
  entry.page_count = on_chapter ? saved->page_count : 0;
  return {};
}

using TitleOf = std::unordered_map<records::SeriesRef, std::int64_t>;

// Keeps one entry per linked title, in place of the title's first entry; then orders pinned
// first, latest first. Gives the title of every linked copy, so that the entries that are kept
// can be moved onto their title's preferred copy (which changes neither pin nor time, and so
// neither the order nor the cut).
std::expected<TitleOf, StorageError> merge_linked_titles(Connection& c,
                                                         std::vector<HistoryEntry>& entries) {
  VELPRA_TRY_ASSIGN(auto links, (c.query_list<std::string, std::string, std::int64_t>(
                                    "SELECT source_id, manga_id, title_id FROM series_links")));
  TitleOf title_of;
  if (links.empty()) return title_of;
  for (auto& [source, manga, title] : links) {
    title_of.emplace(series_key(std::move(source), std::move(manga)), title);
  }
  struct Kept {
    std::size_t position;
    double score;
  };
  std::unordered_map<std::int64_t, Kept> kept;
  std::vector<HistoryEntry> merged;
  merged.reserve(entries.size());
  for (HistoryEntry& entry : entries) {
    const auto title = title_of.find(records::series_ref(entry.manga));
    if (title == title_of.end()) {
      merged.push_back(std::move(entry));
      continue;
    }
    VELPRA_TRY_ASSIGN(const double score, chapter_score(c, entry));
    const auto [first, inserted] = kept.try_emplace(title->second, Kept{merged.size(), score});
    if (inserted) {
      merged.push_back(std::move(entry));
      continue;
    }
    HistoryEntry& held = merged[first->second.position];
    const bool pinned = held.pinned || entry.pinned;
    const std::int64_t updated = std::max(held.updated_at_unix, entry.updated_at_unix);
    if (score > first->second.score) {
      held = std::move(entry);
      first->second.score = score;
    }
    held.pinned = pinned;
    held.updated_at_unix = updated;
  }
  std::stable_sort(merged.begin(), merged.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.updated_at_unix > b.updated_at_unix;
  });
  entries = std::move(merged);
  return title_of;
}

std::optional<records::ChapterCounts> count_chapters(
    const ChapterNumbers& index, const std::unordered_set<records::ChapterId>& read) {
  if (index.number_of.empty()) return std::nullopt;
  std::unordered_set<std::string_view> read_numbers;
  for (const records::ChapterId& chapter : read) {
    const auto stored = index.number_of.find(chapter.text);
    if (stored != index.number_of.end()) read_numbers.insert(stored->second);
  }
  // chapter_for holds each distinct number once.
  return records::ChapterCounts{static_cast<std::uint32_t>(read_numbers.size()),
                                static_cast<std::uint32_t>(index.chapter_for.size())};
}

// The counts of a series without linked copies, by the same rules as count_chapters: its list
// and its read marks, both in chapter id order, walked side by side; no index is built, since
// the library page counts every series it lists.
std::expected<std::optional<records::ChapterCounts>, StorageError> own_chapter_counts(
    Connection& c, const records::SeriesRef& series) {
  const std::array<Param, 2> key{to_param(series.first.text), to_param(series.second.text)};
  VELPRA_TRY_ASSIGN(auto chapters,
                    c.prepare("SELECT chapter_id, number FROM series_chapters "
                              "WHERE source_id = ?1 AND manga_id = ?2 ORDER BY chapter_id"));
  VELPRA_TRY_ASSIGN(auto reads, c.prepare("SELECT chapter_id FROM read_chapters "
                                          "WHERE source_id = ?1 AND manga_id = ?2 "
                                          "ORDER BY chapter_id"));
  VELPRA_TRY(chapters.bind(key));
  VELPRA_TRY(reads.bind(key));
  VELPRA_TRY_ASSIGN(bool read_left, reads.step());
  std::vector<std::string> numbers;
  std::vector<std::string> read_numbers;
  while (true) {
    VELPRA_TRY_ASSIGN(const bool more, chapters.step());
    if (!more) break;
    VELPRA_TRY_ASSIGN(const std::string_view chapter, chapters.row().text_view(0));
    bool read = false;
    while (read_left) {
      VELPRA_TRY_ASSIGN(const std::string_view marked, reads.row().text_view(0));
      if (marked >= chapter) {
        read = marked == chapter;
        break;
      }
      VELPRA_TRY_ASSIGN(read_left, reads.step());
    }
    VELPRA_TRY_ASSIGN(std::string number, chapters.row().text(1));
    if (read) read_numbers.push_back(number);
    numbers.push_back(std::move(number));
  }
  if (numbers.empty()) return std::nullopt;
  const auto distinct = [](std::vector<std::string>& texts) {
    std::sort(texts.begin(), texts.end());
    return static_cast<std::uint32_t>(std::unique(texts.begin(), texts.end()) - texts.begin());
  };
  const std::uint32_t read_count = distinct(read_numbers);
  return records::ChapterCounts{read_count, distinct(numbers)};
}

std::expected<void, StorageError> add_details(Connection& c, HistoryEntry& entry) {
  const records::SeriesRef key = records::series_ref(entry.manga);
  VELPRA_TRY_ASSIGN(const ChapterNumbers index, load_chapter_numbers(c, key));
  VELPRA_TRY_ASSIGN(const auto read, reads_with_links(c, key, &index));
  entry.chapters = count_chapters(index, read);
  entry.chapter_read = read.contains(entry.chapter_id);
  VELPRA_TRY_ASSIGN(
      auto next, (c.query_row<std::string, std::string>(kNextChapter, key.first.text,
                                                        key.second.text, entry.chapter_id.text)));
  entry.next_chapter.reset();
  if (next) {
    auto& [id, number] = *next;
    entry.next_chapter = records::NextChapter{records::ChapterId{std::move(id)}, std::move(number)};
  }
  return {};
}

}  // namespace

std::expected<std::vector<HistoryEntry>, StorageError> list_history(LibraryDatabase& db,
                                                                    std::size_t limit) {
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::vector<HistoryEntry>, StorageError> {
        VELPRA_TRY_ASSIGN(auto entries, read_history_entries(c));
        VELPRA_TRY_ASSIGN(const TitleOf title_of, merge_linked_titles(c, entries));
        // Pinned entries come first here, so the cut drops them last.
        if (entries.size() > limit) entries.resize(limit);
        for (HistoryEntry& entry : entries) {
          const auto title = title_of.find(records::series_ref(entry.manga));
          if (title != title_of.end()) VELPRA_TRY(move_onto_preferred(c, title->second, entry));
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const HistoryEntry& a, const HistoryEntry& b) {
                           return a.updated_at_unix > b.updated_at_unix;
                         });
        for (HistoryEntry& entry : entries) VELPRA_TRY(add_details(c, entry));
        return entries;
      });
}

std::expected<std::unordered_set<records::ChapterId>, StorageError> get_read_chapters_with_links(
    Connection& connection, const records::SeriesRef& series) {
  return reads_with_links(connection, series, nullptr);
}

std::expected<std::unordered_set<records::ChapterId>, StorageError> get_read_chapters_with_links(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) { return get_read_chapters_with_links(c, series); });
}

std::expected<std::optional<records::ChapterCounts>, StorageError> linked_chapter_counts(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(const auto title, title_id_of(connection, series));
  if (!title) return own_chapter_counts(connection, series);
  VELPRA_TRY_ASSIGN(const ChapterNumbers index, load_chapter_numbers(connection, series));
  if (index.number_of.empty()) return std::nullopt;
  VELPRA_TRY_ASSIGN(const auto read, reads_with_links(connection, series, &index));
  return count_chapters(index, read);
}

}  // namespace velpra::storage

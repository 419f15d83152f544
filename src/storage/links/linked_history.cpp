#include "src/storage/links/linked_history.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/text/chapter_number.h"
#include "src/storage/chapter_lists.h"
#include "src/storage/connection_cache.h"
#include "src/storage/links/series_links.h"
#include "src/storage/row_readers.h"
#include "src/storage/series_state.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

using records::HistoryEntry;

// Every history row in the order the cut takes them: pinned first, latest first.
constexpr std::string_view kHistoryOrder =
    "SELECT rowid, pinned, updated_at, source_id, manga_id FROM history "
    "ORDER BY pinned DESC, updated_at DESC";

// The rows to check, every row or those written since the last check (their own columns or
// their series' saved position), with the columns every listed row is read with, in this order,
// so that a value that does not read is named by its place: the record, chapter, label, pin,
// time and the saved position of the row's series; then the row and its key.
constexpr std::string_view kEveryRow =
    "SELECT h.manga_json, h.chapter_id, h.chapter_label, h.pinned, h.updated_at, p.chapter_id, "
    "p.page_index, p.page_count, h.rowid, h.source_id, h.manga_id FROM history AS h "
    "LEFT JOIN reading_progress AS p ON p.source_id = h.source_id AND p.manga_id = h.manga_id";
constexpr std::string_view kRowsWritten =
    "SELECT h.manga_json, h.chapter_id, h.chapter_label, h.pinned, h.updated_at, p.chapter_id, "
    "p.page_index, p.page_count, h.rowid, h.source_id, h.manga_id "
    "FROM temp.history_unchecked AS u "
    "CROSS JOIN history AS h ON h.source_id = u.source_id AND h.manga_id = u.manga_id "
    "LEFT JOIN reading_progress AS p ON p.source_id = h.source_id AND p.manga_id = h.manga_id";
// The list's order, in which the first row that does not read is the one that fails the list.
constexpr std::string_view kInListOrder = " ORDER BY h.pinned DESC, h.updated_at DESC, h.rowid";

// The series a row's record names, where that is not the row's own key.
constexpr std::string_view kOddSeries =
    "SELECT series_source, series_manga FROM temp.history_odd_series "
    "WHERE source_id = ?1 AND manga_id = ?2";
constexpr std::string_view kTitleOf =
    "SELECT title_id FROM series_links WHERE source_id = ?1 AND manga_id = ?2";

// Every row of a title (the rows whose record's series is one of its copies), with that series'
// key, the row's chapter and its stored number there: the rows whose record names their own
// series, then the others. CROSS JOIN keeps the join order: from the title's few links into the
// history.
constexpr std::string_view kTitleRows =
    "SELECT h.rowid, h.pinned, h.updated_at, l.source_id, l.manga_id, h.chapter_id, n.number "
    "FROM series_links AS l "
    "CROSS JOIN history AS h ON h.source_id = l.source_id AND h.manga_id = l.manga_id "
    "LEFT JOIN series_chapters AS n "
    "ON n.source_id = l.source_id AND n.manga_id = l.manga_id "
    "AND n.chapter_id = h.chapter_id "
    "WHERE l.title_id = ?1 AND NOT EXISTS (SELECT 1 FROM temp.history_odd_series AS o "
    "WHERE o.source_id = h.source_id AND o.manga_id = h.manga_id) "
    "UNION ALL "
    "SELECT h.rowid, h.pinned, h.updated_at, l.source_id, l.manga_id, h.chapter_id, n.number "
    "FROM temp.history_odd_series AS o "
    "CROSS JOIN history AS h ON h.source_id = o.source_id AND h.manga_id = o.manga_id "
    "CROSS JOIN series_links AS l ON l.source_id = o.series_source AND l.manga_id = o.series_manga "
    "LEFT JOIN series_chapters AS n "
    "ON n.source_id = l.source_id AND n.manga_id = l.manga_id "
    "AND n.chapter_id = h.chapter_id "
    "WHERE l.title_id = ?1";

// One row of the history for a listed entry, with the saved position of its own series, in
// the columns of the check.
constexpr std::string_view kHistoryRow =
    "SELECT h.manga_json, h.chapter_id, h.chapter_label, h.pinned, h.updated_at, p.chapter_id, "
    "p.page_index, p.page_count FROM history AS h "
    "LEFT JOIN reading_progress AS p ON p.source_id = h.source_id AND p.manga_id = h.manga_id "
    "WHERE h.rowid = ?1";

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

// A history row as the cut sees it: which row, its pin and time (a title's: the merged ones)
// and the title of its series record, if any.
struct Listed {
  std::int64_t row = 0;
  bool pinned = false;
  std::int64_t updated = 0;
  std::optional<std::int64_t> title;
};

// Reads columns 1 to 7 of a history row of the check's columns as the list reads every row,
// keeping nothing: chapter and label text, pin, time, the saved position's chapter, page and
// page count.
std::expected<void, StorageError> check_columns(const Row& row) {
  VELPRA_TRY(row.text_view(1));
  VELPRA_TRY(row.text_view(2));
  VELPRA_TRY(row.boolean(3));
  VELPRA_TRY(row.integer(4));
  VELPRA_TRY(row.optional_text(5));
  VELPRA_TRY(row.optional_u32(6));
  VELPRA_TRY(row.optional_u32(7));
  return {};
}

// Reads the rows of the check's statement as the list reads them: every row's columns first,
// then the records, so that a column that does not read fails before any record, and among
// records the first that does not read. Gives the rows whose record names another series than
// their own key, with that series.
std::expected<std::vector<std::pair<records::SeriesRef, records::SeriesRef>>, StorageError>
read_rows(Connection& c, std::string_view sql) {
  VELPRA_TRY_ASSIGN(auto statement, c.prepare(sql));
  std::vector<std::pair<records::SeriesRef, records::SeriesRef>> odd;
  std::optional<StorageError> unreadable;
  while (true) {
    VELPRA_TRY_ASSIGN(const bool more, statement.step());
    if (!more) break;
    const Row row = statement.row();
    VELPRA_TRY_ASSIGN(const std::string_view json, row.text_view(0));
    VELPRA_TRY(check_columns(row));
    if (unreadable) continue;
    auto manga = read_manga_json(json);
    if (!manga) {
      unreadable.emplace(std::move(manga.error()));
      continue;
    }
    VELPRA_TRY_ASSIGN(std::string source, row.text(9));
    VELPRA_TRY_ASSIGN(std::string id, row.text(10));
    records::SeriesRef own = series_key(std::move(source), std::move(id));
    records::SeriesRef series = records::series_ref(*manga);
    if (series != own) odd.emplace_back(std::move(own), std::move(series));
  }
  if (unreadable) return std::unexpected(std::move(*unreadable));
  return odd;
}

// Reads the rows not known to read: every row, or those written since the last check (a row's
// own columns or its series' saved position). A row anywhere in the history that does not read
// fails the list, the first in list order naming the failure; when all read, they are saved as
// checked.
std::expected<void, StorageError> check_records(Connection& c) {
  VELPRA_TRY_ASSIGN(const bool checked, history_checked(c));
  const std::string_view sql = checked ? kRowsWritten : kEveryRow;
  auto odd = read_rows(c, sql);
  if (!odd) {
    // Read again in list order, which only a failure needs.
    auto in_order = read_rows(c, std::string(sql) + std::string(kInListOrder));
    return std::unexpected(in_order ? std::move(odd.error()) : std::move(in_order.error()));
  }
  return save_history_checked(c, !checked, *odd);
}

// Where a row stands in the list order: pinned first, latest first, then by row (the order in
// which the list's index holds equal rows).
struct Place {
  bool pinned = false;
  std::int64_t updated = 0;
  std::int64_t row = 0;
  bool before(const Place& other) const {
    if (pinned != other.pinned) return pinned;
    if (updated != other.updated) return updated > other.updated;
    return row < other.row;
  }
};

// How far ahead a chapter is: its number read as a float in decimal notation, or minus infinity
// without one (a stored "inf" or "nan" is no number here).
double chapter_score(const std::optional<std::string>& number) {
  if (!number) return kNoScore;
  return text::parse_decimal_f64(*number).value_or(kNoScore);
}

// The title's entry: its rows' merged pin and time, on the row furthest ahead by chapter
// number (the first in list order on equal scores).
std::expected<Listed, StorageError> title_entry(Statement& rows, std::int64_t title) {
  VELPRA_TRY_ASSIGN(auto members,
                    (rows.query_list<std::int64_t, bool, std::int64_t, std::string, std::string,
                                     std::string, std::optional<std::string>>(title)));
  std::optional<std::pair<Place, double>> best;
  Listed merged{.title = title};
  for (auto& [row, pinned, updated, source, id, chapter, number] : members) {
    // A chapter missing from the stored list may still have a number by its id.
    if (!number) {
      number = chapter_number_of(
          empty_chapter_numbers(series_key(std::move(source), std::move(id))), chapter);
    }
    const Place place{pinned, updated, row};
    const double score = chapter_score(number);
    if (!best || score > best->second || (score == best->second && place.before(best->first))) {
      best.emplace(place, score);
    }
    merged.pinned = merged.pinned || pinned;
    merged.updated = std::max(merged.updated, updated);
  }
  if (!best) return std::unexpected(sql_error("Query returned no rows"));
  merged.row = best->first.row;
  return merged;
}

// The history in list order, one entry per linked title in place of the title's first row:
// pinned when any of its rows is, at the latest of their times, with the row furthest ahead by
// chapter number. Pinned entries first, then latest first, cut to `limit`. The rows are walked
// in list order: every pinned row (a title's pinned entry may take a later time from one of
// its unpinned rows, so their order is known only once all are seen), then unpinned rows only
// until the cut is full, since an unpinned title's first row carries its time.
std::expected<std::vector<Listed>, StorageError> list_rows_by_title(Connection& c,
                                                                    std::size_t limit) {
  VELPRA_TRY(check_records(c));
  VELPRA_TRY_ASSIGN(const bool odd,
                    c.query_value<bool>("SELECT EXISTS(SELECT 1 FROM temp.history_odd_series)"));
  VELPRA_TRY_ASSIGN(auto odd_series, c.prepare(kOddSeries));
  VELPRA_TRY_ASSIGN(auto title_of, c.prepare(kTitleOf));
  VELPRA_TRY_ASSIGN(auto title_rows, c.prepare(kTitleRows));
  std::unordered_set<std::int64_t> titles;
  std::vector<Listed> listed;
  bool pinned_sorted = false;
  const auto sort_pinned = [&] {
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.updated > b.updated; });
    pinned_sorted = true;
  };
  VELPRA_TRY_ASSIGN(auto statement, c.prepare(kHistoryOrder));
  while (true) {
    VELPRA_TRY_ASSIGN(const bool more, statement.step());
    if (!more) break;
    Listed item;
    VELPRA_TRY_ASSIGN(
        auto columns,
        (read_row<std::int64_t, bool, std::int64_t, std::string, std::string>(statement.row())));
    auto& [row, pinned, updated, source, id] = columns;
    item.row = row;
    item.pinned = pinned;
    item.updated = updated;
    if (!item.pinned && !pinned_sorted) {
      sort_pinned();
      if (listed.size() >= limit) break;
    }
    // The row's title is the title of the series its record names.
    std::optional<std::tuple<std::string, std::string>> named;
    if (odd) {
      VELPRA_TRY_ASSIGN(named, (odd_series.query_row<std::string, std::string>(source, id)));
    }
    VELPRA_TRY_ASSIGN(const auto title, named ? title_of.query_row<std::int64_t>(
                                                    std::get<0>(*named), std::get<1>(*named))
                                              : title_of.query_row<std::int64_t>(source, id));
    if (title) {
      const std::int64_t title_id = *title;
      if (!titles.insert(title_id).second) continue;
      VELPRA_TRY_ASSIGN(item, title_entry(title_rows, title_id));
    }
    listed.push_back(item);
    if (pinned_sorted && listed.size() >= limit) break;
  }
  if (!pinned_sorted) sort_pinned();
  if (listed.size() > limit) listed.resize(limit);
  return listed;
}

// The entry of a listed row: its record, chapter, label and the page of its saved position
// when that is in its chapter, with the title's pin and time.
std::expected<HistoryEntry, StorageError> read_entry(Statement& statement, const Listed& listed) {
  VELPRA_TRY_ASSIGN(auto row,
                    (statement.query_row<std::string, std::string, std::string, bool, std::int64_t,
                                         std::optional<std::string>, std::optional<std::uint32_t>,
                                         std::optional<std::uint32_t>>(listed.row)));
  if (!row) return std::unexpected(sql_error("Query returned no rows"));
  auto& [json, chapter, label, pinned, updated, saved_chapter, saved_page, saved_count] = *row;
  HistoryEntry entry;
  VELPRA_TRY_ASSIGN(entry.manga, read_manga_json(json));
  if (saved_chapter == chapter) {
    entry.page_index = saved_page.value_or(0);
    entry.page_count = saved_count.value_or(0);
  }
  entry.chapter_id = records::ChapterId{std::move(chapter)};
  entry.chapter_label = std::move(label);
  entry.pinned = listed.pinned;
  entry.updated_at_unix = listed.updated;
  return entry;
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

// The series' counts as saved for this connection, else counted and saved.
std::expected<std::optional<records::ChapterCounts>, StorageError> saved_or_counted(
    Connection& c, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto saved, saved_chapter_counts(c, series));
  if (saved) return *saved;
  VELPRA_TRY_ASSIGN(auto counts, linked_chapter_counts(c, series));
  VELPRA_TRY(save_chapter_counts(c, series, counts));
  return counts;
}

// Works out whether the chapter is read and which comes next; `linked`: the series belongs to
// a title, so that reads on other copies count.
std::expected<ChapterDetails, StorageError> chapter_details(Connection& c,
                                                            const records::SeriesRef& series,
                                                            const records::ChapterId& chapter,
                                                            bool linked) {
  ChapterDetails details;
  if (linked) {
    VELPRA_TRY_ASSIGN(const auto read, reads_with_links(c, series, nullptr));
    details.read = read.contains(chapter);
  } else {
    VELPRA_TRY_ASSIGN(details.read,
                      c.exists("SELECT 1 FROM read_chapters "
                               "WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3",
                               series.first.text, series.second.text, chapter.text));
  }
  VELPRA_TRY_ASSIGN(auto next,
                    (c.query_row<std::string, std::string>(kNextChapter, series.first.text,
                                                           series.second.text, chapter.text)));
  if (next) {
    auto& [id, number] = *next;
    details.next = records::NextChapter{records::ChapterId{std::move(id)}, std::move(number)};
  }
  return details;
}

// The entry's counts, read mark and next chapter, as saved for this connection or else worked
// out and saved.
std::expected<void, StorageError> add_details(Connection& c, HistoryEntry& entry, bool linked) {
  const records::SeriesRef key = records::series_ref(entry.manga);
  VELPRA_TRY_ASSIGN(entry.chapters, saved_or_counted(c, key));
  VELPRA_TRY_ASSIGN(auto saved, saved_chapter_details(c, key, entry.chapter_id.text));
  if (!saved) {
    VELPRA_TRY_ASSIGN(saved, chapter_details(c, key, entry.chapter_id, linked));
    VELPRA_TRY(save_chapter_details(c, key, entry.chapter_id.text, *saved));
  }
  entry.chapter_read = saved->read;
  entry.next_chapter = std::move(saved->next);
  return {};
}

// The listed rows cut to `limit` as entries, each on its title's preferred copy where it can
// be, ordered by time alone, with their details.
std::expected<std::vector<HistoryEntry>, StorageError> read_entries(Connection& c,
                                                                    std::vector<Listed> listed,
                                                                    std::size_t limit) {
  // Pinned rows come first here, so the cut drops them last.
  if (listed.size() > limit) listed.resize(limit);
  VELPRA_TRY_ASSIGN(auto statement, c.prepare(kHistoryRow));
  struct Entry {
    HistoryEntry entry;
    bool linked;
  };
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  for (const Listed& row : listed) {
    VELPRA_TRY_ASSIGN(HistoryEntry entry, read_entry(statement, row));
    if (row.title) VELPRA_TRY(move_onto_preferred(c, *row.title, entry));
    entries.push_back(Entry{std::move(entry), row.title.has_value()});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.entry.updated_at_unix > b.entry.updated_at_unix;
  });
  std::vector<HistoryEntry> out;
  out.reserve(entries.size());
  for (Entry& e : entries) {
    VELPRA_TRY(add_details(c, e.entry, e.linked));
    out.push_back(std::move(e.entry));
  }
  return out;
}

}  // namespace

std::expected<std::vector<HistoryEntry>, StorageError> list_history(LibraryDatabase& db,
                                                                    std::size_t limit) {
  return db.with_connection([&](Connection& c) {
    // One read transaction: one snapshot for the rows and every entry's details.
    return transaction(c, [&]() -> std::expected<std::vector<HistoryEntry>, StorageError> {
      VELPRA_TRY(forget_saved_written_elsewhere(c));
      VELPRA_TRY_ASSIGN(auto listed, list_rows_by_title(c, limit));
      return read_entries(c, std::move(listed), limit);
    });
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

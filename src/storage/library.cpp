#include "src/storage/library.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/threads/cores.h"
#include "src/storage/connection_cache.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/row_readers.h"
#include "src/storage/series_state.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

using records::LibraryEntry;

constexpr std::string_view kLibraryPage =
    "SELECT l.manga_json, l.status, l.favorite, l.pinned, l.added_at, l.last_read_at, "
    "p.chapter_id, p.page_index, p.page_count, "
    "(SELECT MAX(u.found_at) FROM chapter_updates AS u "
    "WHERE u.source_id = l.source_id AND u.manga_id = l.manga_id), "
    "k.source_id IS NOT NULL, k.read, k.total "
    "FROM library AS l "
    "LEFT JOIN reading_progress AS p ON p.source_id = l.source_id AND p.manga_id = l.manga_id "
    "LEFT JOIN chapter_counts AS k "
    "ON k.source_id = l.source_id AND k.manga_id = l.manga_id "
    "ORDER BY l.pinned DESC, COALESCE(l.last_read_at, l.added_at) DESC, "
    "l.title COLLATE NOCASE "
    "LIMIT ?1 OFFSET ?2";

// The entry's own columns: manga_json, status, favorite, pinned, added_at, last_read_at. All but
// the record go into `entry`; the record's text is given in place, for the caller to decode.
std::expected<std::string_view, StorageError> read_entry_fields(const Row& row,
                                                               LibraryEntry& entry) {
  // A record that is not UTF-8 fails as its column, before the record is decoded.
  VELPRA_TRY_ASSIGN(const std::string_view json, row.text_view(0));
  VELPRA_TRY_ASSIGN(const std::string_view status, row.text_view(1));
  VELPRA_TRY_ASSIGN(entry.favorite, row.boolean(2));
  VELPRA_TRY_ASSIGN(entry.pinned, row.boolean(3));
  VELPRA_TRY_ASSIGN(entry.added_at_unix, row.integer(4));
  VELPRA_TRY_ASSIGN(entry.last_read_at_unix, row.optional_integer(5));
  entry.status = read_library_status(status);
  return json;
}

// The same with the record decoded, read in place.
std::expected<LibraryEntry, StorageError> read_entry_columns(const Row& row) {
  LibraryEntry entry;
  VELPRA_TRY_ASSIGN(const std::string_view json, read_entry_fields(row, entry));
  VELPRA_TRY_ASSIGN(entry.manga, read_manga_json(json));
  return entry;
}

// The page's entry in the row, and whether its chapter counts were saved (else they are still
// to count).
std::expected<bool, StorageError> read_page_row(const Row& row, LibraryEntry& entry) {
  VELPRA_TRY_ASSIGN(entry, read_entry_columns(row));
  VELPRA_TRY_ASSIGN(auto chapter, row.optional_text(6));
  VELPRA_TRY_ASSIGN(auto page_index, row.optional_u32(7));
  VELPRA_TRY_ASSIGN(auto page_count, row.optional_u32(8));
  VELPRA_TRY_ASSIGN(entry.last_update_unix, row.optional_integer(9));
  if (chapter) {
    entry.progress = records::LibraryProgress{records::ChapterId{std::move(*chapter)},
                                              page_index.value_or(0), page_count.value_or(0)};
  }
  VELPRA_TRY_ASSIGN(const bool counted, row.boolean(10));
  if (counted) {
    VELPRA_TRY_ASSIGN(const auto read, row.optional_u32(11));
    VELPRA_TRY_ASSIGN(const auto total, row.optional_u32(12));
    if (total) entry.chapters = records::ChapterCounts{read.value_or(0), *total};
  }
  return counted;
}

// Counts the series' chapters over its linked copies and saves the counts.
std::expected<std::optional<records::ChapterCounts>, StorageError> count_and_save(
    Connection& c, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto counts, linked_chapter_counts(c, series));
  VELPRA_TRY(save_chapter_counts(c, series, counts));
  return counts;
}

// The page's rows by rowid, in the page's order.
constexpr std::string_view kPageOrder =
    "SELECT rowid FROM library "
    "ORDER BY pinned DESC, COALESCE(last_read_at, added_at) DESC, title COLLATE NOCASE "
    "LIMIT ?1 OFFSET ?2";
constexpr std::string_view kLibraryByRowid =
    "SELECT manga_json, status, favorite, pinned, added_at, last_read_at, rowid, source_id, "
    "manga_id FROM library ORDER BY rowid";
// Read from the key index alone.
constexpr std::string_view kAllPositions =
    "SELECT source_id, manga_id, chapter_id, page_index, page_count FROM reading_progress";
constexpr std::string_view kAllLastUpdates =
    "SELECT source_id, manga_id, MAX(found_at) FROM chapter_updates "
    "GROUP BY source_id, manga_id";
constexpr std::string_view kAllCounts =
    "SELECT source_id, manga_id, read, total FROM chapter_counts";

// The page's series keys, each with its position in the page, in one open-addressed table over
// one text: the joins look up tens of thousands of keys, and a map of nodes spread over the heap
// costs more than the reading. The first position given for a key stays.
class SeriesPositions {
 public:
  explicit SeriesPositions(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, Slot{});
  }

  void add(std::string_view source, std::string_view manga, std::size_t at) {
    const std::size_t h = hash(source, manga);
    Slot& slot = slots_[slot_of(h, source, manga)];
    if (slot.at != kNone) return;
    slot = {h, text_.size(), source.size(), manga.size(), at};
    text_.append(source);
    text_.append(manga);
  }

  std::optional<std::size_t> find(std::string_view source, std::string_view manga) const {
    const Slot& slot = slots_[slot_of(hash(source, manga), source, manga)];
    if (slot.at == kNone) return std::nullopt;
    return slot.at;
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct Slot {
    std::size_t hash = 0;
    std::size_t offset = 0;
    std::size_t source_size = 0;
    std::size_t manga_size = 0;
    std::size_t at = kNone;
  };

  static std::size_t hash(std::string_view source, std::string_view manga) {
    const std::size_t a = std::hash<std::string_view>{}(source);
    return (a * 0x9E3779B97F4A7C15ull) ^ std::hash<std::string_view>{}(manga);
  }

  // The key's slot, or the empty slot where it would go; the table is never more than half full.
  std::size_t slot_of(std::size_t h, std::string_view source, std::string_view manga) const {
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.at == kNone) return i;
      if (slot.hash == h && slot.source_size == source.size() && slot.manga_size == manga.size() &&
          std::string_view(text_).substr(slot.offset, source.size()) == source &&
          std::string_view(text_).substr(slot.offset + source.size(), manga.size()) == manga) {
        return i;
      }
    }
  }

  std::string text_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// The failure the row-by-row reading meets first: the earliest row's, and within a row the
// first column's, as the passes read the columns in the row's order.
struct FirstFailure {
  std::size_t at = std::numeric_limits<std::size_t>::max();
  std::optional<StorageError> error;
  void note(std::size_t position, StorageError failure) {
    if (position >= at) return;
    at = position;
    error = std::move(failure);
  }
};

// The page's records as the reading copies them out, decoded by a few threads while the rows
// are still being read: the decoding is most of a whole library's reading, and the connection
// stays locked meanwhile. Records go over in blocks small enough for the heap to hand the same
// memory back for the next block. Thread-safe; the failure kept is the earliest entry's.
class RecordDecoders {
 public:
  RecordDecoders(std::vector<LibraryEntry>& entries, unsigned helpers) : entries_(entries) {
    for (unsigned t = 0; t < helpers; ++t) {
      try {
        helpers_.emplace_back([this] { decode_until_closed(); });
      } catch (const std::system_error&) {
        break;  // no thread to spare: fewer decoders do the same work
      }
    }
  }
  RecordDecoders(const RecordDecoders&) = delete;
  RecordDecoders& operator=(const RecordDecoders&) = delete;
  ~RecordDecoders() { finish(); }

  // The record of the entry at `at`, decoded into its series before finish() returns.
  void add(std::size_t at, std::string_view record) {
    if (!block_.places.empty() && block_.text.size() + record.size() > kBlockBytes) {
      hand_over(std::exchange(block_, Block{}));
    }
    if (block_.places.empty()) block_.text.reserve(std::max(kBlockBytes, record.size()));
    block_.places.push_back({at, block_.text.size(), record.size()});
    block_.text.append(record);
  }

  // Decodes what is left, here and on the helpers, and waits for them; the earliest failing
  // entry's position and failure, if one failed.
  FirstFailure finish() {
    if (!block_.places.empty()) hand_over(std::exchange(block_, Block{}));
    {
      std::lock_guard guard(lock_);
      closed_ = true;
    }
    ready_.notify_all();
    decode_until_closed();
    helpers_.clear();
    std::lock_guard guard(lock_);
    return std::exchange(failure_, FirstFailure{});
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  struct Place {
    std::size_t at = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  struct Block {
    std::string text;
    std::vector<Place> places;
  };

  void hand_over(Block block) {
    if (helpers_.empty()) {
      decode(block);
      return;
    }
    bool wake = false;
    {
      std::lock_guard guard(lock_);
      waiting_.push_back(std::move(block));
      wake = idle_ > 0;
    }
    // A decoder still at work takes the block when it is done: no wake-up call for it.
    if (wake) ready_.notify_one();
  }

  void decode_until_closed() {
    while (true) {
      Block block;
      {
        std::unique_lock guard(lock_);
        ++idle_;
        ready_.wait(guard, [&] { return closed_ || !waiting_.empty(); });
        --idle_;
        if (waiting_.empty()) return;
        block = std::move(waiting_.front());
        waiting_.pop_front();
      }
      decode(block);
    }
  }

  void decode(const Block& block) {
    FirstFailure mine;
    for (const Place& place : block.places) {
      auto manga = read_manga_json(std::string_view(block.text).substr(place.offset, place.size));
      if (manga) {
        entries_[place.at].manga = *std::move(manga);
      } else {
        mine.note(place.at, std::move(manga.error()));
      }
    }
    if (!mine.error) return;
    std::lock_guard guard(lock_);
    failure_.note(mine.at, std::move(*mine.error));
  }

  std::vector<LibraryEntry>& entries_;  // each decoder writes only the series of its blocks
  Block block_;                         // the reading thread's, being filled
  std::mutex lock_;                     // guards what follows
  std::condition_variable ready_;
  std::deque<Block> waiting_;
  bool closed_ = false;
  unsigned idle_ = 0;  // decoders waiting for a block
  FirstFailure failure_;
  std::vector<std::jthread> helpers_;  // last: joined before the rest goes
};

// A page of this many entries or more decodes its records on helper threads as well.
constexpr std::size_t kEntriesForHelpers = 512;
constexpr unsigned kMostHelpers = 3;

// One core fewer than the process may use, as the reading thread has one: under an affinity mask
// (a container, taskset) more would only take turns on the same cores.
unsigned decoding_helpers(std::size_t entries) {
  if (entries < kEntriesForHelpers) return 0;
  const std::size_t cores = threads::usable_cores();
  return static_cast<unsigned>(std::min<std::size_t>(kMostHelpers, cores - 1));
}

// Every row of another table keyed by series, for the page's series it holds: `read(row, at)`
// reads the columns from the third on into the entry at `at`.
template <class Read>
std::expected<void, StorageError> join_by_series(Connection& c, std::string_view sql,
                                                 const SeriesPositions& position_of,
                                                 FirstFailure& failure, Read&& read) {
  VELPRA_TRY_ASSIGN(auto statement, c.prepare(sql));
  while (true) {
    VELPRA_TRY_ASSIGN(const bool more, statement.step());
    if (!more) return {};
    const Row row = statement.row();
    const auto source = row.text_bytes(0);
    const auto manga = row.text_bytes(1);
    if (!source || !manga) continue;
    const auto at = position_of.find(*source, *manga);
    if (!at || *at >= failure.at) continue;
    if (auto done = read(row, *at); !done) failure.note(*at, std::move(done.error()));
  }
}

using PageRowids = std::vector<std::pair<std::int64_t, std::size_t>>;  // (rowid, position)

// The series' reading positions and newest updates, into their entries.
std::expected<void, StorageError> join_positions_and_updates(Connection& c,
                                                             const SeriesPositions& position_of,
                                                             FirstFailure& failure,
                                                             std::vector<LibraryEntry>& entries) {
  VELPRA_TRY(join_by_series(
      c, kAllPositions, position_of, failure,
      [&](const Row& row, std::size_t at) -> std::expected<void, StorageError> {
        VELPRA_TRY_ASSIGN(auto chapter, row.optional_text(2));
        VELPRA_TRY_ASSIGN(auto page_index, row.optional_u32(3));
        VELPRA_TRY_ASSIGN(auto page_count, row.optional_u32(4));
        if (chapter) {
          entries[at].progress =
              records::LibraryProgress{records::ChapterId{std::move(*chapter)},
                                       page_index.value_or(0), page_count.value_or(0)};
        }
        return {};
      }));
  return join_by_series(c, kAllLastUpdates, position_of, failure,
                        [&](const Row& row, std::size_t at) -> std::expected<void, StorageError> {
                          VELPRA_TRY_ASSIGN(entries[at].last_update_unix, row.optional_integer(2));
                          return {};
                        });
}

// The page read as one pass over each table, joined here by series, instead of looking up every
// row's position, counts and updates in their indexes: a page of most of a large library reads
// in a fraction of the time. Gives the entries the row-by-row reading gives, its first failure
// included, and which entries have no saved counts.
std::expected<std::pair<std::vector<LibraryEntry>, std::vector<std::size_t>>, StorageError>
read_page_by_tables(Connection& c, std::int64_t bound, std::int64_t offset, std::size_t expected) {
  PageRowids rowids;
  rowids.reserve(expected);
  {
    VELPRA_TRY_ASSIGN(auto order, c.prepare(kPageOrder));
    const std::array<Param, 2> params{to_param(bound), to_param(offset)};
    VELPRA_TRY(order.bind(params));
    while (true) {
      VELPRA_TRY_ASSIGN(const bool more, order.step());
      if (!more) break;
      VELPRA_TRY_ASSIGN(const std::int64_t rowid, order.row().integer(0));
      rowids.emplace_back(rowid, rowids.size());
    }
  }
  std::ranges::sort(rowids);
  std::vector<LibraryEntry> entries(rowids.size());
  SeriesPositions position_of(rowids.size());
  FirstFailure failure;
  RecordDecoders decoders(entries, decoding_helpers(rowids.size()));
  {
    VELPRA_TRY_ASSIGN(auto rows, c.prepare(kLibraryByRowid));
    auto next = rowids.begin();
    while (next != rowids.end()) {
      VELPRA_TRY_ASSIGN(const bool more, rows.step());
      if (!more) break;
      const Row row = rows.row();
      VELPRA_TRY_ASSIGN(const std::int64_t rowid, row.integer(6));
      if (rowid != next->first) continue;
      const std::size_t at = (next++)->second;
      if (at >= failure.at) continue;
      auto json = read_entry_fields(row, entries[at]);
      if (!json) {
        failure.note(at, std::move(json.error()));
        continue;
      }
      decoders.add(at, *json);
      const auto source = row.text_bytes(7);
      const auto manga = row.text_bytes(8);
      if (!source || !manga) continue;
      position_of.add(*source, *manga, at);
    }
  }
  if (auto decoding = decoders.finish(); decoding.error) {
    failure.note(decoding.at, std::move(*decoding.error));
  }
  VELPRA_TRY(join_positions_and_updates(c, position_of, failure, entries));
  // The counts come last in the row-by-row reading: a failing entry of theirs counts only when
  // it comes before every other failure.
  FirstFailure counts_failure;
  counts_failure.at = failure.at;
  std::vector<bool> counted(entries.size(), false);
  auto counts =
      join_by_series(c, kAllCounts, position_of, counts_failure,
                     [&](const Row& row, std::size_t at) -> std::expected<void, StorageError> {
                       counted[at] = true;
                       VELPRA_TRY_ASSIGN(const auto read, row.optional_u32(2));
                       VELPRA_TRY_ASSIGN(const auto total, row.optional_u32(3));
                       if (total) {
                         entries[at].chapters = records::ChapterCounts{read.value_or(0), *total};
                       }
                       return {};
                     });
  if (!counts) return std::unexpected(std::move(counts.error()));
  if (counts_failure.error) failure.note(counts_failure.at, std::move(*counts_failure.error));
  if (failure.error) return std::unexpected(std::move(*failure.error));
  std::vector<std::size_t> uncounted;
  for (std::size_t at = 0; at < counted.size(); ++at) {
    if (!counted[at]) uncounted.push_back(at);
  }
  return std::pair{std::move(entries), std::move(uncounted)};
}

// The page's entries, read in place: a library of thousands of series is read often, and
// growing the list by moving every entry again costs more than the reading. A page of a few
// rows looks each one up; a page of much of the library reads the tables whole. Counts that were
// not saved are counted here and saved with the file.
std::expected<std::vector<LibraryEntry>, StorageError> read_page(Connection& c, std::int64_t bound,
                                                                 std::int64_t offset) {
  VELPRA_TRY_ASSIGN(const std::int64_t stored,
                    c.query_value<std::int64_t>("SELECT COUNT(*) FROM library"));
  std::int64_t expected = std::max<std::int64_t>(0, stored - std::max<std::int64_t>(0, offset));
  if (bound >= 0) expected = std::min(expected, bound);
  std::vector<LibraryEntry> entries;
  std::vector<std::size_t> uncounted;
  if (expected > 0 && expected * 4 >= stored) {
    const auto count = static_cast<std::size_t>(expected);
    VELPRA_TRY_ASSIGN(auto page, read_page_by_tables(c, bound, offset, count));
    entries = std::move(page.first);
    uncounted = std::move(page.second);
  } else {
    entries.reserve(static_cast<std::size_t>(expected));
    VELPRA_TRY_ASSIGN(auto statement, c.prepare(kLibraryPage));
    const std::array<Param, 2> params{to_param(bound), to_param(offset)};
    VELPRA_TRY(statement.bind(params));
    while (true) {
      VELPRA_TRY_ASSIGN(const bool more, statement.step());
      if (!more) break;
      LibraryEntry& entry = entries.emplace_back();
      VELPRA_TRY_ASSIGN(const bool counted, read_page_row(statement.row(), entry));
      if (!counted) uncounted.push_back(entries.size() - 1);
    }
  }
  for (const std::size_t at : uncounted) {
    LibraryEntry& entry = entries[at];
    VELPRA_TRY_ASSIGN(entry.chapters, count_and_save(c, records::series_ref(entry.manga)));
  }
  return entries;
}

}  // namespace

std::expected<void, StorageError> count_library_chapters(Connection& connection) {
  VELPRA_TRY_ASSIGN(const auto uncounted,
                    (connection.query_list<std::string, std::string>(
                        "SELECT l.source_id, l.manga_id FROM library AS l "
                        "LEFT JOIN chapter_counts AS k "
                        "ON k.source_id = l.source_id AND k.manga_id = l.manga_id "
                        "WHERE k.source_id IS NULL")));
  for (const auto& [source, manga] : uncounted) {
    VELPRA_TRY(as_void(count_and_save(
        connection, records::SeriesRef{records::SourceId{source}, records::MangaId{manga}})));
  }
  return {};
}

records::LibraryStatus read_library_status(std::string_view text) {
  return records::parse_library_status(text).value_or(records::LibraryStatus::Reading);
}

namespace {

// The upsert of a whole entry; `last_read` is the SQL of the stored last-read time it writes.
std::expected<void, StorageError> upsert_entry(Connection& c, const records::LibraryEntry& entry,
                                               std::string_view last_read) {
  const std::string json = records::manga_to_json(entry.manga);
  const records::SeriesRef key = records::series_ref(entry.manga);
  std::optional<std::string_view> cover;
  if (entry.manga.cover) cover = entry.manga.cover->href();
  const std::string sql = fmt::format(
      "INSERT INTO library (source_id, manga_id, title, cover_url, manga_json, status, "
      "favorite, pinned, added_at, last_read_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
      "ON CONFLICT(source_id, manga_id) DO UPDATE SET title = excluded.title, "
      "cover_url = excluded.cover_url, manga_json = excluded.manga_json, "
      "status = excluded.status, favorite = excluded.favorite, pinned = excluded.pinned, "
      "last_read_at = {}",
      last_read);
  return as_void(c.execute(sql, key.first.text, key.second.text, entry.manga.title, cover, json,
                           records::stored_text(entry.status), entry.favorite, entry.pinned,
                           entry.added_at_unix, entry.last_read_at_unix));
}

constexpr std::string_view kGivenOrStoredLastRead =
    "COALESCE(excluded.last_read_at, library.last_read_at)";
constexpr std::string_view kLaterLastRead =
    "CASE WHEN excluded.last_read_at IS NULL THEN library.last_read_at "
    "WHEN library.last_read_at IS NULL THEN excluded.last_read_at "
    "ELSE MAX(library.last_read_at, excluded.last_read_at) END";

}  // namespace

std::expected<void, StorageError> add_to_library(LibraryDatabase& db,
                                                 const records::LibraryEntry& entry) {
  return db.with_connection([&](Connection& c) { return add_to_library(c, entry); });
}

std::expected<void, StorageError> add_to_library(Connection& connection,
                                                 const records::LibraryEntry& entry) {
  return upsert_entry(connection, entry, kGivenOrStoredLastRead);
}

std::expected<void, StorageError> update_library_field(LibraryDatabase& db,
                                                       const records::LibraryEntry& entry,
                                                       LibraryField field) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&] { return update_library_field(c, entry, field); });
  });
}

std::expected<void, StorageError> update_library_field(Connection& c,
                                                       const records::LibraryEntry& entry,
                                                       LibraryField field) {
  const records::SeriesRef key = records::series_ref(entry.manga);
  std::int64_t changed = 0;
  constexpr std::string_view kWhere = " WHERE source_id = ?1 AND manga_id = ?2";
  switch (field) {
    case LibraryField::Added:
      return upsert_entry(c, entry, kLaterLastRead);
    case LibraryField::Favorite: {
      VELPRA_TRY_ASSIGN(changed,
                        c.execute(fmt::format("UPDATE library SET favorite = ?3{}", kWhere),
                                  key.first.text, key.second.text, entry.favorite));
      break;
    }
    case LibraryField::Pinned: {
      VELPRA_TRY_ASSIGN(changed, c.execute(fmt::format("UPDATE library SET pinned = ?3{}", kWhere),
                                           key.first.text, key.second.text, entry.pinned));
      break;
    }
    case LibraryField::Status: {
      VELPRA_TRY_ASSIGN(
          changed, c.execute(fmt::format("UPDATE library SET status = ?3{}", kWhere),
                             key.first.text, key.second.text, records::stored_text(entry.status)));
      break;
    }
  }
  // The row went meanwhile: the change adds the series back as it was shown.
  if (changed == 0) return upsert_entry(c, entry, kLaterLastRead);
  return {};
}

std::expected<bool, StorageError> remove_from_library(LibraryDatabase& db,
                                                      const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) { return remove_from_library(c, series); });
}

std::expected<bool, StorageError> remove_from_library(Connection& c,
                                                      const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(const std::int64_t removed,
                    c.execute("DELETE FROM library WHERE source_id = ?1 AND manga_id = ?2",
                              series.first.text, series.second.text));
  return removed > 0;
}

std::expected<std::vector<records::LibraryEntry>, StorageError> list_library_page(
    LibraryDatabase& db, std::size_t limit, std::int64_t offset) {
  // SQLite reads a negative limit as none.
  constexpr auto kMaxLimit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t bound = limit > kMaxLimit ? -1 : static_cast<std::int64_t>(limit);
  return db.with_connection([&](Connection& c) {
    // One transaction: one snapshot for the page and its counts, and one file lock instead of
    // one for each statement.
    return transaction(c, [&]() -> std::expected<std::vector<LibraryEntry>, StorageError> {
      VELPRA_TRY(forget_saved_written_elsewhere(c));
      return read_page(c, bound, offset);
    });
  });
}

std::expected<std::optional<records::LibraryEntry>, StorageError> get_library_entry(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) { return get_library_entry(c, series); });
}

std::expected<std::optional<records::LibraryEntry>, StorageError> get_library_entry(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto statement,
                    connection.prepare("SELECT manga_json, status, favorite, pinned, added_at, "
                                       "last_read_at FROM library "
                                       "WHERE source_id = ?1 AND manga_id = ?2"));
  VELPRA_TRY_ASSIGN(
      auto entries,
      statement.query_mapped(read_entry_columns, series.first.text, series.second.text));
  if (entries.empty()) return std::optional<LibraryEntry>();
  return std::optional<LibraryEntry>(std::move(entries.front()));
}

std::expected<void, StorageError> raise_last_read_at(Connection& connection,
                                                     const records::SeriesRef& series,
                                                     std::int64_t at) {
  return as_void(
      connection.execute("UPDATE library SET last_read_at = MAX(COALESCE(last_read_at, 0), ?3) "
                         "WHERE source_id = ?1 AND manga_id = ?2",
                         series.first.text, series.second.text, at));
}

std::expected<void, StorageError> upsert_reading_progress(
    LibraryDatabase& db, const records::ReadingProgress& progress) {
  const records::SeriesRef series{progress.source_id, progress.manga_id};
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      VELPRA_TRY(c.execute(
          "INSERT INTO reading_progress (source_id, manga_id, chapter_id, page_index, "
          "page_count, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
          "ON CONFLICT(source_id, manga_id) DO UPDATE SET chapter_id = excluded.chapter_id, "
          "page_index = excluded.page_index, page_count = excluded.page_count, "
          "updated_at = excluded.updated_at, device = '' "
          "WHERE excluded.updated_at >= reading_progress.updated_at",
          progress.source_id.text, progress.manga_id.text, progress.chapter_id.text,
          progress.page_index, progress.page_count, progress.updated_at_unix));
      return raise_last_read_at(c, series, progress.updated_at_unix);
    });
  });
}

std::expected<std::optional<records::ReadingProgress>, StorageError> get_reading_progress(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::optional<records::ReadingProgress>, StorageError> {
        VELPRA_TRY_ASSIGN(auto row, read_progress_row(c, series));
        if (!row) return std::nullopt;
        return records::ReadingProgress{series.first,
                                        series.second,
                                        std::move(row->position.chapter_id),
                                        row->position.page_index,
                                        row->position.page_count,
                                        row->updated_at};
      });
}

}  // namespace velpra::storage

/*
 * Gathers the library's tables into one record per series and writes a merged record back as row
 * changes. Reading runs one query after another, and each row finds or creates its series' record
 * through snapshot_entry and fills one part of it. Writing goes through Apply, which compares
 * stored with merged part by part and issues statements only where they differ. Each direction
 * runs in one transaction. The order of the steps matters in both: library rows are read before
 * history rows, and written before the reading position.
 */
#include "src/storage/sync_snapshot.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "src/storage/library.h"
#include "src/storage/row_readers.h"
#include "src/storage/shelves.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

using sync::SeriesRecord;

// The source whose series are the user's own files.
constexpr std::string_view kLocalSource = "local";

// Steps a query without parameters, passing each row to on_row(const Row&), which returns
// std::expected<void, StorageError>; the first failure ends it.
template <class F>
std::expected<void, StorageError> each_row(Connection& c, std::string_view sql, F&& on_row) {
  VELPRA_TRY_ASSIGN(auto statement, c.prepare(sql));
  VELPRA_TRY(statement.bind(std::span<const Param>{}));
  while (true) {
    VELPRA_TRY_ASSIGN(const bool more, statement.step());
    if (!more) return {};
    VELPRA_TRY(on_row(statement.row()));
  }
}

// The record of the row's series (columns 0 and 1), made empty when new; none for a series of
// the source "local", whose other columns are then not read.
std::expected<SeriesRecord*, StorageError> snapshot_entry(SyncSnapshot& snapshot, const Row& row) {
  VELPRA_TRY_ASSIGN(std::string source, row.text(0));
  if (source == kLocalSource) return nullptr;
  VELPRA_TRY_ASSIGN(std::string manga, row.text(1));
  // The key is built before the strings are moved, and they are moved only into a new entry. A
  // later row of the same series finds the record with its names already set.
  auto [at, inserted] = snapshot.try_emplace(series_key(source, manga));
  if (inserted) {
    at->second.source = std::move(source);
    at->second.manga = std::move(manga);
  }
  // The pointer survives later insertions, as an unordered_map keeps its elements in place when it
  // rehashes.
  return &at->second;
}

// Runs the query and hands each non-local row's record and row to fill(record, row).
template <class F>
std::expected<void, StorageError> fill_from(Connection& c, SyncSnapshot& snapshot,
                                            std::string_view sql, F&& fill) {
  return each_row(c, sql, [&](const Row& row) -> std::expected<void, StorageError> {
    VELPRA_TRY_ASSIGN(SeriesRecord * record, snapshot_entry(snapshot, row));
    if (record == nullptr) return {};
    return fill(*record, row);
  });
}

// The first readable JSON wins. The library query runs before the history query, so a library
// row's series is kept, while damaged library JSON leaves the gap for the history row to fill.
void set_series_if_absent(SeriesRecord& record, std::string_view json) {
  if (record.series) return;
  if (auto manga = records::manga_from_json(json)) record.series = std::move(*manga);
}

// A series gets an entry as soon as one of the queries has a row for it, so a record may hold
// nothing but a read mark or a position.
std::expected<SyncSnapshot, StorageError> read_snapshot(Connection& c, std::string_view device_id) {
  SyncSnapshot snapshot;
  VELPRA_TRY(fill_from(
      c, snapshot,
      "SELECT source_id, manga_id, manga_json, status, favorite, pinned, added_at FROM library",
      [](SeriesRecord& record, const Row& row) -> std::expected<void, StorageError> {
        VELPRA_TRY_ASSIGN(
            auto columns,
            (read_row<std::string, std::string, std::string, std::string, bool, bool, std::int64_t>(
                row)));
        // Bound by reference, so the strings can be moved out of the tuple into the record.
        auto& [source, manga, json, status, favorite, pinned, added_at] = columns;
        set_series_if_absent(record, json);
        record.library = sync::LibraryRecord{std::move(status), favorite, pinned, added_at};
        return {};
      }));
  VELPRA_TRY(fill_from(
      c, snapshot,
      "SELECT source_id, manga_id, manga_json, chapter_id, chapter_label, pinned, updated_at "
      "FROM history",
      [](SeriesRecord& record, const Row& row) -> std::expected<void, StorageError> {
        VELPRA_TRY_ASSIGN(auto columns,
                          (read_row<std::string, std::string, std::string, std::string, std::string,
                                    bool, std::int64_t>(row)));
        auto& [source, manga, json, chapter, label, pinned, updated_at] = columns;
        set_series_if_absent(record, json);
        record.history =
            sync::HistoryRecord{std::move(chapter), std::move(label), pinned, updated_at};
        return {};
      }));
  VELPRA_TRY(fill_from(
      c, snapshot,
      "SELECT source_id, manga_id, chapter_id, page_index, page_count, updated_at, device "
      "FROM reading_progress",
      [&](SeriesRecord& record, const Row& row) -> std::expected<void, StorageError> {
        VELPRA_TRY_ASSIGN(auto columns,
                          (read_row<std::string, std::string, std::string, std::uint32_t,
                                    std::uint32_t, std::int64_t, std::string>(row)));
        auto& [source, manga, chapter, page, pages, updated_at, device] = columns;
        // An empty device means this installation. With the real id in its place, the position can
        // be compared with one that came back from a merge.
        if (device.empty()) device = std::string(device_id);
        record.progress =
            sync::ProgressRecord{std::move(chapter), page, pages, updated_at, std::move(device)};
        return {};
      }));
  VELPRA_TRY(
      fill_from(c, snapshot, "SELECT source_id, manga_id, chapter_id, read_at FROM read_chapters",
                [](SeriesRecord& record, const Row& row) -> std::expected<void, StorageError> {
                  VELPRA_TRY_ASSIGN(auto chapter, row.text(2));
                  VELPRA_TRY_ASSIGN(const std::int64_t read_at, row.integer(3));
                  record.read[std::move(chapter)] = read_at;
                  return {};
                }));
  // The record keeps its bookmarks in the order they arrive, so the query sorts them. Rows (c2,
  // 5), (c1, 9), (c1, 2) come out as (c1, 2), (c1, 9), (c2, 5), however they lie in the table.
  VELPRA_TRY(
      fill_from(c, snapshot,
                "SELECT source_id, manga_id, chapter_id, page, created_at FROM page_bookmarks "
                "ORDER BY chapter_id, page",
                [](SeriesRecord& record, const Row& row) -> std::expected<void, StorageError> {
                  VELPRA_TRY_ASSIGN(auto chapter, row.text(2));
                  VELPRA_TRY_ASSIGN(const std::uint32_t page, row.u32(3));
                  VELPRA_TRY_ASSIGN(const std::int64_t created_at, row.integer(4));
                  record.bookmarks.push_back({std::move(chapter), page, created_at});
                  return {};
                }));
  // Shelves are carried by name, not by id, hence the join. A shelf without members yields no row
  // and so does not appear in the snapshot.
  VELPRA_TRY(
      fill_from(c, snapshot,
                "SELECT m.source_id, m.manga_id, s.name FROM shelf_series AS m "
                "JOIN shelves AS s ON s.id = m.shelf_id",
                [](SeriesRecord& record, const Row& row) -> std::expected<void, StorageError> {
                  VELPRA_TRY_ASSIGN(auto name, row.text(2));
                  record.shelves.insert(std::move(name));
                  return {};
                }));
  return snapshot;
}

// The statements below bind ?1 and ?2 to the merged record's key.
struct Apply {
  // The members only refer to their values: the object lives just for the all() call in
  // apply_sync_snapshot, whose arguments outlive it.
  Connection& c;
  // What the tables are taken to hold. Differences are measured against it, not against the
  // current rows, so a part equal in both records is left alone whatever the table holds by then.
  const SeriesRecord& stored;
  const SeriesRecord& merged;
  std::string_view device_id;
  // Set exactly when merged.series is, so the inserts may dereference it once they have checked
  // the series.
  const std::optional<std::string>& manga_json;

  // The key fills ?1 and ?2, so the first of args is ?3. The result is the number of rows changed,
  // which library() and history() use to choose between update and insert.
  template <class... Args>
  std::expected<std::int64_t, StorageError> run(std::string_view sql, const Args&... args) {
    return c.execute(sql, merged.source, merged.manga, args...);
  }

  // An entry that only stored has is deleted. A new or changed one is tried as an UPDATE first and
  // becomes an INSERT only if that hits no row.
  std::expected<void, StorageError> library() {
    if (!merged.library) {
      if (!stored.library) return {};
      return as_void(run("DELETE FROM library WHERE source_id = ?1 AND manga_id = ?2"));
    }
    const sync::LibraryRecord& entry = *merged.library;
    // Compared before the status is normalised, so a status such as "Completed" that is equal on
    // both sides causes no write. Once some field differs, the normalised word is stored with the
    // rest.
    if (stored.library == entry) return {};
    const std::string_view status = records::stored_text(read_library_status(entry.status));
    // MIN keeps the earlier time: with 100 in the row and 500 in merged, it stays 100. Title,
    // cover and JSON are left out, so an existing row keeps its own.
    VELPRA_TRY_ASSIGN(const std::int64_t updated,
                      run("UPDATE library SET status = ?3, favorite = ?4, pinned = ?5, "
                          "added_at = MIN(added_at, ?6) WHERE source_id = ?1 AND manga_id = ?2",
                          status, entry.favorite, entry.pinned, entry.added_at));
    // The count, not stored.library, decides on the insert, so a row that appeared after the
    // snapshot is updated instead of colliding with a new one. Without a series there is no title
    // or JSON to insert, so nothing is written and no error arises.
    if (updated > 0 || !merged.series) return {};
    std::optional<std::string_view> cover;
    if (merged.series->cover) cover = merged.series->cover->href();
    // Has to be set with the insert, because progress() returns early for an unchanged position
    // and would then not reach the new row's last_read_at.
    std::optional<std::int64_t> last_read;
    if (merged.progress) last_read = merged.progress->updated_at;
    return as_void(
        run("INSERT INTO library (source_id, manga_id, title, cover_url, manga_json, status, "
            "favorite, pinned, added_at, last_read_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            merged.series->title, cover, *manga_json, status, entry.favorite, entry.pinned,
            entry.added_at, last_read));
  }

  // Takes the same path as library(), except that updated_at is written as merged has it, even if
  // that is earlier than the row's.
  std::expected<void, StorageError> history() {
    if (!merged.history) {
      if (!stored.history) return {};
      return as_void(run("DELETE FROM history WHERE source_id = ?1 AND manga_id = ?2"));
    }
    const sync::HistoryRecord& entry = *merged.history;
    if (stored.history == entry) return {};
    VELPRA_TRY_ASSIGN(const std::int64_t updated,
                      run("UPDATE history SET chapter_id = ?3, chapter_label = ?4, pinned = ?5, "
                          "updated_at = ?6 WHERE source_id = ?1 AND manga_id = ?2",
                          entry.chapter, entry.label, entry.pinned, entry.updated_at));
    if (updated > 0 || !merged.series) return {};
    return as_void(
        run("INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, "
            "pinned, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            *manga_json, entry.chapter, entry.label, entry.pinned, entry.updated_at));
  }

  // A series has one position, so a merged one replaces the old row. This needs no series record,
  // and removing a position leaves last_read_at as it is.
  std::expected<void, StorageError> progress() {
    if (!merged.progress) {
      if (!stored.progress) return {};
      return as_void(run("DELETE FROM reading_progress WHERE source_id = ?1 AND manga_id = ?2"));
    }
    const sync::ProgressRecord& position = *merged.progress;
    // Both sides carry the real device id here; only the value bound in the statement is turned
    // back into ''.
    if (stored.progress == position) return {};
    // This installation's own positions are kept under ''.
    const std::string_view device =
        position.device == device_id ? std::string_view() : std::string_view(position.device);
    VELPRA_TRY(run(
        "INSERT INTO reading_progress (source_id, manga_id, chapter_id, page_index, page_count, "
        "updated_at, device) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT(source_id, manga_id) DO UPDATE SET chapter_id = excluded.chapter_id, "
        "page_index = excluded.page_index, page_count = excluded.page_count, "
        "updated_at = excluded.updated_at, device = excluded.device",
        position.chapter, position.page, position.pages, position.updated_at, device));
    // A position at 35 leaves a last_read_at of 40, while one at 70 raises it to 70.
    return raise_last_read_at(c, {{merged.source}, {merged.manga}}, position.updated_at);
  }

  // First writes the marks that are new or have another time, then deletes those merged lacks.
  // From {c1: 6, c2: 7} to {c2: 8, c3: 9}, c2 is updated, c3 added and c1 deleted.
  std::expected<void, StorageError> read_marks() {
    for (const auto& [chapter, read_at] : merged.read) {
      const auto before = stored.read.find(chapter);
      if (before != stored.read.end() && before->second == read_at) continue;
      VELPRA_TRY(
          run("INSERT INTO read_chapters (source_id, manga_id, chapter_id, read_at) "
              "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO UPDATE SET read_at = excluded.read_at",
              chapter, read_at));
    }
    for (const auto& [chapter, read_at] : stored.read) {
      if (merged.read.contains(chapter)) continue;
      VELPRA_TRY(run(
          "DELETE FROM read_chapters WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3",
          chapter));
    }
    return {};
  }

  std::expected<void, StorageError> bookmarks() {
    for (const sync::BookmarkRecord& mark : merged.bookmarks) {
      // The whole mark is compared, created_at included, so a changed time alone leads to a write,
      // which the conflict clause turns into an update.
      if (std::ranges::find(stored.bookmarks, mark) != stored.bookmarks.end()) continue;
      VELPRA_TRY(run(
          "INSERT INTO page_bookmarks (source_id, manga_id, chapter_id, page, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET created_at = excluded.created_at",
          mark.chapter, mark.page, mark.created_at));
    }
    for (const sync::BookmarkRecord& mark : stored.bookmarks) {
      // Only chapter and page count here. A mark that went from (c1, 2, 3) to (c1, 2, 99) has just
      // been updated in place, and comparing created_at as well would delete that row again.
      const bool kept = std::ranges::any_of(merged.bookmarks, [&](const auto& m) {
        return m.chapter == mark.chapter && m.page == mark.page;
      });
      if (kept) continue;
      VELPRA_TRY(
          run("DELETE FROM page_bookmarks "
              "WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3 AND page = ?4",
              mark.chapter, mark.page));
    }
    return {};
  }

  // The shelf statements bind the name first.
  std::expected<void, StorageError> shelves() {
    for (const std::string& name : merged.shelves) {
      if (stored.shelves.contains(name)) continue;
      // The shelf must exist before the insert that follows, which finds its id by name and would
      // add nothing, without an error, if no shelf matched.
      VELPRA_TRY(ensure_shelf(c, name));
      VELPRA_TRY(
          c.execute("INSERT OR IGNORE INTO shelf_series (shelf_id, source_id, manga_id) "
                    "SELECT id, ?2, ?3 FROM shelves WHERE name = ?1",
                    name, merged.source, merged.manga));
    }
    // Only the membership goes; the shelf itself stays, even with no series left on it.
    for (const std::string& name : stored.shelves) {
      if (merged.shelves.contains(name)) continue;
      VELPRA_TRY(
          c.execute("DELETE FROM shelf_series WHERE source_id = ?2 AND manga_id = ?3 "
                    "AND shelf_id = (SELECT id FROM shelves WHERE name = ?1)",
                    name, merged.source, merged.manga));
    }
    return {};
  }

  // Stops at the first failure, and the returned error makes the surrounding transaction undo the
  // steps already done. library() comes before progress(), so that a library row inserted by the
  // first is there when the second raises last_read_at.
  std::expected<void, StorageError> all() {
    VELPRA_TRY(library());
    VELPRA_TRY(history());
    VELPRA_TRY(progress());
    VELPRA_TRY(read_marks());
    VELPRA_TRY(bookmarks());
    return shelves();
  }
};

}  // namespace

std::expected<SyncSnapshot, StorageError> read_sync_snapshot(LibraryDatabase& db,
                                                             std::string_view device_id) {
  // One read transaction: every table as of one commit.
  return db.with_connection(
      [&](Connection& c) { return transaction(c, [&] { return read_snapshot(c, device_id); }); });
}

// Both records must be of the same series, as the statements take their key from merged alone.
std::expected<void, StorageError> apply_sync_snapshot(LibraryDatabase& db,
                                                      const sync::SeriesRecord& stored,
                                                      const sync::SeriesRecord& merged,
                                                      std::string_view device_id) {
  // Serialised once, before the connection is taken, and shared by the library and history
  // inserts.
  std::optional<std::string> manga_json;
  if (merged.series) manga_json = records::manga_to_json(*merged.series);
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&] { return Apply{c, stored, merged, device_id, manga_json}.all(); });
  });
}

}  // namespace velpra::storage

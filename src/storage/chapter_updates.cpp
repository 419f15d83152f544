/*
 * Runs queries over chapter_updates and the library, each inside a callback on the connection that
 * with_connection hands out, and passes failures back as StorageError. The list and the unseen
 * count are built from the same join and read-mark test, so both judge a row alike. The per-series
 * readers and the writers work on the table's rows as they stand, hidden ones included. Manifest
 * times come in two steps: one query fetches rows with the record still as text, and that text is
 * parsed afterwards.
 */
#include "src/storage/chapter_updates.h"

#include <string>

#include "src/storage/row_readers.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// Updates of library series, and the test that their chapter is not marked read.
#define VELPRA_LIBRARY_UPDATES \
  "FROM chapter_updates AS u " \
  "JOIN library AS l ON l.source_id = u.source_id AND l.manga_id = u.manga_id "
// A read mark hides an update without touching its row, which is why removing the mark brings the
// update back. The text relies on the alias u from the join above.
#define VELPRA_NOT_READ                                                           \
  "NOT EXISTS (SELECT 1 FROM read_chapters AS r WHERE r.source_id = u.source_id " \
  "AND r.manga_id = u.manga_id AND r.chapter_id = u.chapter_id)"

// The cast makes numbers compare by value: "10" comes before "9.5", which text order would turn
// round, and "extra" casts to 0 and goes last. The limit cuts after sorting, so it keeps the
// newest rows.
constexpr std::string_view kListUpdates =
    "SELECT l.manga_json, u.chapter_id, u.number, u.found_at, u.seen " VELPRA_LIBRARY_UPDATES
    "WHERE " VELPRA_NOT_READ
    " ORDER BY u.found_at DESC, l.title COLLATE NOCASE, CAST(u.number AS REAL) DESC LIMIT ?1";
constexpr std::string_view kCountUnseen =
    "SELECT COUNT(*) " VELPRA_LIBRARY_UPDATES "WHERE u.seen = 0 AND " VELPRA_NOT_READ;

#undef VELPRA_NOT_READ
#undef VELPRA_LIBRARY_UPDATES

// The type list follows the column order of kListUpdates and has to change with it. The bool is
// u.seen.
std::expected<records::ChapterUpdate, StorageError> read_update_row(const Row& row) {
  // The extra parentheses keep the commas of the template list from splitting the macro's
  // argument.
  VELPRA_TRY_ASSIGN(auto columns,
                    (read_row<std::string, std::string, std::string, std::int64_t, bool>(row)));
  auto& [json, chapter, number, found_at, seen] = columns;
  VELPRA_TRY_ASSIGN(records::Manga manga, read_manga_json(json));
  return records::ChapterUpdate{std::move(manga), records::ChapterId{std::move(chapter)},
                                std::move(number), found_at, seen};
}

// The time is optional because the LEFT JOIN gives NULL for a series without a stored manifest.
// The record's text is moved along unparsed, so a broken one does not fail here.
std::expected<LibraryManifestRow, StorageError> read_manifest_row(const Row& row) {
  VELPRA_TRY_ASSIGN(auto columns, (read_row<std::string, std::string, std::optional<std::int64_t>,
                                            std::string>(row)));
  auto& [source, manga, updated_at, json] = columns;
  return LibraryManifestRow{series_key(std::move(source), std::move(manga)), updated_at,
                            std::move(json)};
}

}  // namespace

std::expected<std::vector<records::ChapterUpdate>, StorageError> list_chapter_updates(
    LibraryDatabase& db, std::int64_t limit) {
  return db.with_connection(
      [&](Connection& c) { return c.query_mapped(kListUpdates, read_update_row, limit); });
}

std::expected<std::uint32_t, StorageError> count_unseen_updates(LibraryDatabase& db) {
  return db.with_connection(
      [](Connection& c) { return c.query_value<std::uint32_t>(kCountUnseen); });
}

// This reaches rows the list hides as well, so an update whose chapter is later marked unread
// comes back as already seen.
std::expected<void, StorageError> mark_all_updates_seen(LibraryDatabase& db) {
  return db.with_connection([](Connection& c) {
    return as_void(c.execute("UPDATE chapter_updates SET seen = 1 WHERE seen = 0"));
  });
}

std::expected<void, StorageError> clear_chapter_updates(
    LibraryDatabase& db, const std::optional<records::SeriesRef>& series) {
  return db.with_connection([&](Connection& c) {
    if (!series) return as_void(c.execute("DELETE FROM chapter_updates"));
    return as_void(c.execute("DELETE FROM chapter_updates WHERE source_id = ?1 AND manga_id = ?2",
                             series->first.text, series->second.text));
  });
}

std::expected<std::vector<UpdateTime>, StorageError> get_series_chapter_updates(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::vector<UpdateTime>, StorageError> {
        VELPRA_TRY_ASSIGN(auto rows, (c.query_list<std::string, std::int64_t>(
                                         "SELECT number, found_at FROM chapter_updates "
                                         "WHERE source_id = ?1 AND manga_id = ?2",
                                         series.first.text, series.second.text)));
        std::vector<UpdateTime> out;
        out.reserve(rows.size());
        // The binding is a non-const reference so that the number's text can be moved out of the
        // row instead of copied.
        for (auto& [number, found_at] : rows) out.emplace_back(std::move(number), found_at);
        return out;
      });
}

std::expected<std::unordered_map<records::SeriesRef, std::vector<UpdateTime>>, StorageError>
list_all_chapter_updates(LibraryDatabase& db) {
  using Map = std::unordered_map<records::SeriesRef, std::vector<UpdateTime>>;
  return db.with_connection([](Connection& c) -> std::expected<Map, StorageError> {
    VELPRA_TRY_ASSIGN(auto rows, (c.query_list<std::string, std::string, std::string, std::int64_t>(
                                     "SELECT source_id, manga_id, number, found_at "
                                     "FROM chapter_updates")));
    Map updates;
    for (auto& [source, manga, number, found_at] : rows) {
      // The first row of a series creates its entry. A series without updates therefore has no key
      // at all, rather than an empty list.
      updates[series_key(std::move(source), std::move(manga))].emplace_back(std::move(number),
                                                                            found_at);
    }
    return updates;
  });
}

std::expected<std::vector<SeriesToCheck>, StorageError> list_series_to_check(LibraryDatabase& db) {
  return db.with_connection(
      [](Connection& c) -> std::expected<std::vector<SeriesToCheck>, StorageError> {
        // IS NOT NULL yields 0 for a series without a manifest time and 1 for the others, so times
        // of NULL, 160 and 100 come out as NULL, 100, 160. The LEFT JOIN is what keeps the NULL
        // series in the result.
        VELPRA_TRY_ASSIGN(auto rows,
                          (c.query_list<std::string, std::string, std::optional<std::int64_t>>(
                              "SELECT l.source_id, l.manga_id, m.updated_at FROM library AS l "
                              "LEFT JOIN series_manifests AS m "
                              "ON m.source_id = l.source_id AND m.manga_id = l.manga_id "
                              "WHERE l.status NOT IN ('dropped', 'completed') "
                              "ORDER BY m.updated_at IS NOT NULL, m.updated_at")));
        std::vector<SeriesToCheck> out;
        out.reserve(rows.size());
        for (auto& [source, manga, updated_at] : rows) {
          out.push_back({series_key(std::move(source), std::move(manga)), updated_at});
        }
        return out;
      });
}

std::expected<std::vector<std::pair<records::Manga, std::optional<std::int64_t>>>, StorageError>
list_library_manifest_times(LibraryDatabase& db) {
  VELPRA_TRY_ASSIGN(auto rows, list_library_manifest_rows(db));
  std::vector<std::pair<records::Manga, std::optional<std::int64_t>>> out;
  out.reserve(rows.size());
  for (const LibraryManifestRow& row : rows) {
    // Parsing happens after the connection callback has returned. The first record that fails ends
    // the function and drops those already read.
    VELPRA_TRY_ASSIGN(records::Manga manga, read_library_record(row));
    out.emplace_back(std::move(manga), row.manifest_updated_at);
  }
  return out;
}

std::expected<std::vector<LibraryManifestRow>, StorageError> list_library_manifest_rows(
    LibraryDatabase& db) {
  // The selected columns must stay in the order read_manifest_row reads them, and the status test
  // must match the one in list_series_to_check for both to cover the same series.
  return db.with_connection([](Connection& c) {
    return c.query_mapped(
        "SELECT l.source_id, l.manga_id, m.updated_at, l.manga_json FROM library AS l "
        "LEFT JOIN series_manifests AS m ON m.source_id = l.source_id "
        "AND m.manga_id = l.manga_id WHERE l.status NOT IN ('dropped', 'completed')",
        read_manifest_row);
  });
}

// Needs only the row's own text and no database, so it can be called at any time after the rows
// were listed.
std::expected<records::Manga, StorageError> read_library_record(const LibraryManifestRow& row) {
  return read_manga_json(row.manga_json);
}

}  // namespace velpra::storage

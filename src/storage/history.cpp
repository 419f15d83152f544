/*
 * Writes, pins, removes and counts reading history rows, keyed by source and series id. A local
 * visit overwrites its row, while an entry from elsewhere is merged into it by time. Pinning and
 * removing go through for_each_copy, which looks up the linked copies and runs one statement for
 * each. Clearing and counting share the kPrunable condition, so the count speaks of the same rows
 * the clear deletes. Each function taking the database holds its connection for the whole
 * operation.
 */
#include "src/storage/history.h"

#include <fmt/format.h>

#include <string>

#include "src/storage/links/series_links.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// The rows a clear removes: unpinned, and no copy linked to the series has a pinned row.
constexpr std::string_view kPrunable =
    "history.pinned = 0 AND NOT EXISTS ("
    "SELECT 1 FROM series_links AS mine "
    "JOIN series_links AS theirs ON theirs.title_id = mine.title_id "
    "JOIN history AS other ON other.source_id = theirs.source_id "
    "AND other.manga_id = theirs.manga_id "
    "WHERE mine.source_id = history.source_id AND mine.manga_id = history.manga_id "
    "AND other.pinned = 1)";

// Runs the statement with ?1 and ?2 bound to each linked copy's key in member order, then
// `extra` values, in one transaction: a failure leaves every copy as it was.
template <class... Extra>
std::expected<void, StorageError> for_each_copy(LibraryDatabase& db,
                                                const records::SeriesRef& series,
                                                std::string_view sql, const Extra&... extra) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      // The copies are read inside the transaction that writes them, so the links cannot change
      // between the lookup and the last write.
      VELPRA_TRY_ASSIGN(const auto copies, linked_keys(c, series));
      // Prepared once and run again for each copy with new values bound.
      VELPRA_TRY_ASSIGN(auto statement, c.prepare(sql));
      for (const records::SeriesRef& copy : copies) {
        // Matching no row is a success in SQL, so a copy without history does not stop the loop;
        // an error leaves the lambda and undoes the copies already written.
        VELPRA_TRY(statement.execute(copy.first.text, copy.second.text, extra...));
      }
      return {};
    });
  });
}

}  // namespace

std::expected<void, StorageError> record_history_visit(LibraryDatabase& db,
                                                       const records::Manga& manga,
                                                       const records::ChapterId& chapter,
                                                       std::string_view label, std::int64_t at) {
  // The JSON and the key are made before the connection is taken, which keeps the time under the
  // lock short.
  const std::string json = records::manga_to_json(manga);
  const records::SeriesRef key = records::series_ref(manga);
  return db.with_connection([&](Connection& c) {
    // `pinned` is missing from the update list, which is what keeps an existing pin; the 0 applies
    // to a new row alone. No times are compared: a visit at 50 over a pinned row at 100 leaves a
    // pinned row at 50.
    return as_void(c.execute(
        "INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, "
        "pinned, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6) "
        "ON CONFLICT(source_id, manga_id) DO UPDATE SET manga_json = excluded.manga_json, "
        "chapter_id = excluded.chapter_id, chapter_label = excluded.chapter_label, "
        "updated_at = excluded.updated_at",
        key.first.text, key.second.text, json, chapter.text, label, at));
  });
}

std::expected<void, StorageError> save_history_entry(LibraryDatabase& db,
                                                     const records::Manga& manga,
                                                     const records::ChapterId& chapter,
                                                     std::string_view label, bool pinned,
                                                     std::int64_t at) {
  return db.with_connection([&](Connection& c) {
    // No transaction is opened here: the overload runs a single statement, which SQLite applies
    // whole or not at all.
    return save_history_entry(c, manga, chapter, label, pinned, at);
  });
}

std::expected<void, StorageError> save_history_entry(Connection& connection,
                                                     const records::Manga& manga,
                                                     const records::ChapterId& chapter,
                                                     std::string_view label, bool pinned,
                                                     std::int64_t at) {
  const std::string json = records::manga_to_json(manga);
  const records::SeriesRef key = records::series_ref(manga);
  // The expressions in SET all read the row as it was before the update, so assigning updated_at
  // does not disturb the CASE tests. With a stored unpinned row at 100, an incoming pinned one at
  // 10 keeps the chapter, MAX(100, 10) keeps 100 and MAX(0, 1) sets the pin. At an equal 100 the
  // `>` is false and the stored chapter stays.
  return as_void(connection.execute(
      "INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, "
      "pinned, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(source_id, manga_id) DO UPDATE SET "
      "chapter_id = CASE WHEN excluded.updated_at > history.updated_at "
      "THEN excluded.chapter_id ELSE history.chapter_id END, "
      "chapter_label = CASE WHEN excluded.updated_at > history.updated_at "
      "THEN excluded.chapter_label ELSE history.chapter_label END, "
      "updated_at = MAX(history.updated_at, excluded.updated_at), "
      "pinned = MAX(history.pinned, excluded.pinned)",
      key.first.text, key.second.text, json, chapter.text, label, pinned, at));
}

std::expected<void, StorageError> set_history_pinned(LibraryDatabase& db,
                                                     const records::SeriesRef& series,
                                                     bool pinned) {
  // `pinned` is the one extra value and so becomes ?3, after the copy's key. updated_at is left
  // alone, so pinning does not count as a visit.
  return for_each_copy(
      db, series, "UPDATE history SET pinned = ?3 WHERE source_id = ?1 AND manga_id = ?2", pinned);
}

std::expected<void, StorageError> remove_series_history(LibraryDatabase& db,
                                                        const records::SeriesRef& series) {
  return for_each_copy(db, series, "DELETE FROM history WHERE source_id = ?1 AND manga_id = ?2");
}

std::expected<std::int64_t, StorageError> prune_unpinned_history(LibraryDatabase& db) {
  return db.with_connection([](Connection& c) {
    // kPrunable names the table as `history`, so a statement using it must not give that table an
    // alias. A series without links finds nothing in the subquery and is judged by its own pin.
    // The subquery looks for pinned rows, which this statement never deletes, so the order of
    // deletion does not affect the result.
    return c.execute(
        fmt::format("DELETE FROM history WHERE {}", kPrunable));
  });
}

std::expected<std::int64_t, StorageError> count_prunable_history(LibraryDatabase& db) {
  // The LEFT JOIN keeps series without a link, whose title_id is then NULL. Their key is made with
  // json_array so that pairs such as ('a', 'bc') and ('ab', 'c') stay distinct, as plain joining
  // would not. An unlinked series and two copies of title 2 give three rows but two distinct
  // values, hence 2.
  return db.with_connection([](Connection& c) {
    // A linked title counts once, by its id; a series without a link by its own key.
    return c.query_value<std::int64_t>(fmt::format(
        "SELECT COUNT(DISTINCT CASE WHEN link.title_id IS NULL "
        "THEN json_array(history.source_id, history.manga_id) ELSE link.title_id END) "
        "FROM history LEFT JOIN series_links AS link "
        "ON link.source_id = history.source_id AND link.manga_id = history.manga_id "
        "WHERE {}",
        kPrunable));
  });
}

}  // namespace velpra::storage

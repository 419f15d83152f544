/*
 * Stores shelves and their memberships in two tables, shelves and shelf_series. Functions taking a
 * LibraryDatabase borrow its connection and run the work there, often through an overload taking a
 * Connection, which larger operations can call directly. Assigning series and replacing the whole
 * list run in a transaction and so take effect entirely or not at all. Shelf order lives in the
 * position column, with the id settling ties.
 */
#include "src/storage/shelves.h"

#include <unordered_set>

#include "src/storage/row_readers.h"
#include "src/storage/try.h"
#include "base/text/white_space.h"

namespace velpra::storage {

// The name is stored as passed; create_shelf trims it beforehand. The new position is one above
// the largest, or 1 in an empty table, and a shelf that already has the name keeps its position.
std::expected<void, StorageError> ensure_shelf(Connection& connection, std::string_view name) {
  return as_void(
      connection.execute("INSERT INTO shelves (name, position) "
                         "VALUES (?1, (SELECT COALESCE(MAX(position), 0) + 1 FROM shelves)) "
                         "ON CONFLICT(name) DO NOTHING",
                         name));
}

std::expected<void, StorageError> delete_shelf(Connection& connection, std::int64_t shelf_id) {
  // Memberships go first, and an error here returns before the shelf row is touched.
  VELPRA_TRY(connection.execute("DELETE FROM shelf_series WHERE shelf_id = ?1", shelf_id));
  return as_void(connection.execute("DELETE FROM shelves WHERE id = ?1", shelf_id));
}

std::expected<std::int64_t, StorageError> create_shelf(LibraryDatabase& db, std::string_view name) {
  return db.with_connection([&](Connection& c) { return create_shelf(c, name); });
}

std::expected<std::int64_t, StorageError> create_shelf(Connection& connection,
                                                       std::string_view name) {
  const std::string_view trimmed = text::trim_white_space(name);
  // The insert does nothing when the name exists, so the id is looked up by name afterwards, which
  // serves new and old shelves alike. Both statements must use the trimmed name, or the lookup
  // could miss the row.
  VELPRA_TRY(ensure_shelf(connection, trimmed));
  return connection.query_value<std::int64_t>("SELECT id FROM shelves WHERE name = ?1", trimmed);
}

std::expected<void, StorageError> rename_shelf(LibraryDatabase& db, std::int64_t shelf_id,
                                               std::string_view name) {
  const std::string_view trimmed = text::trim_white_space(name);
  return db.with_connection([&](Connection& c) {
    // as_void drops the statement's own result, so an id that matches no shelf still counts as
    // success.
    return as_void(c.execute("UPDATE shelves SET name = ?2 WHERE id = ?1", shelf_id, trimmed));
  });
}

// Two statements, no transaction: a shelf whose row will not go keeps none of its series.
std::expected<void, StorageError> delete_shelf(LibraryDatabase& db, std::int64_t shelf_id) {
  return db.with_connection([&](Connection& c) { return delete_shelf(c, shelf_id); });
}

std::expected<void, StorageError> set_series_shelves(LibraryDatabase& db, std::int64_t shelf_id,
                                                     std::span<const records::SeriesRef> series,
                                                     bool add) {
  return db.with_connection([&](Connection& c) {
    // The transaction undoes the series already handled when a later one fails.
    return transaction(c, [&] { return set_series_shelves(c, shelf_id, series, add); });
  });
}

std::expected<void, StorageError> set_series_shelves(Connection& connection, std::int64_t shelf_id,
                                                     std::span<const records::SeriesRef> series,
                                                     bool add) {
  // Both statements take the same three parameters in the same order, so one loop serves adding
  // and removing. OR IGNORE passes over a membership that already exists, and DELETE simply
  // matches nothing when there is none.
  const std::string_view sql =
      add ? "INSERT OR IGNORE INTO shelf_series (shelf_id, source_id, manga_id) "
            "VALUES (?1, ?2, ?3)"
          : "DELETE FROM shelf_series WHERE shelf_id = ?1 AND source_id = ?2 AND manga_id = ?3";
  // Prepared once and executed for each series. With an empty span the loop does not run and the
  // call succeeds.
  VELPRA_TRY_ASSIGN(auto statement, connection.prepare(sql));
  for (const records::SeriesRef& one : series) {
    VELPRA_TRY(statement.execute(shelf_id, one.first.text, one.second.text));
  }
  return {};
}

std::expected<std::vector<records::Shelf>, StorageError> list_shelves_with_counts(
    LibraryDatabase& db) {
  return db.with_connection(
      [](Connection& c) -> std::expected<std::vector<records::Shelf>, StorageError> {
        // The left joins keep shelves without members. COUNT(library.manga_id) skips the NULLs
        // left where a member has no library row; COUNT(*) would give 1 for an empty shelf.
        VELPRA_TRY_ASSIGN(auto rows,
                          (c.query_list<std::int64_t, std::string, std::int64_t>(
                              "SELECT shelves.id, shelves.name, COUNT(library.manga_id) "
                              "FROM shelves "
                              "LEFT JOIN shelf_series ON shelf_series.shelf_id = shelves.id "
                              "LEFT JOIN library ON library.source_id = shelf_series.source_id "
                              "AND library.manga_id = shelf_series.manga_id "
                              "GROUP BY shelves.id ORDER BY shelves.position, shelves.id")));
        std::vector<records::Shelf> shelves;
        shelves.reserve(rows.size());
        for (auto& [id, name, count] : rows) {
          // A COUNT is never negative, so the cast to unsigned keeps its value.
          shelves.push_back({id, std::move(name), static_cast<std::uint64_t>(count)});
        }
        return shelves;
      });
}

std::expected<ShelfMembers, StorageError> list_shelf_members(LibraryDatabase& db) {
  return db.with_connection([](Connection& c) -> std::expected<ShelfMembers, StorageError> {
    VELPRA_TRY_ASSIGN(auto rows, (c.query_list<std::int64_t, std::string, std::string>(
                                     "SELECT shelf_id, source_id, manga_id FROM shelf_series")));
    // Entries appear only as rows are met, so a shelf without series has no key here. The map and
    // set do the sorting, which is why the query needs no ORDER BY.
    ShelfMembers members;
    for (auto& [shelf, source, manga] : rows) {
      members[shelf].insert(series_key(std::move(source), std::move(manga)));
    }
    return members;
  });
}

std::expected<std::vector<std::string>, StorageError> list_shelf_names(LibraryDatabase& db) {
  return db.with_connection([](Connection& c) {
    return c.query_list<std::string>("SELECT name FROM shelves ORDER BY position, id");
  });
}

std::expected<void, StorageError> replace_shelves(LibraryDatabase& db,
                                                  std::span<const std::string> names) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      VELPRA_TRY_ASSIGN(auto shelves,
                        (c.query_list<std::int64_t, std::string>("SELECT id, name FROM shelves")));
      // The set holds views into the caller's strings, so it copies no text and relies on names
      // staying unchanged during the call.
      const std::unordered_set<std::string_view> kept(names.begin(), names.end());
      for (const auto& [id, name] : shelves) {
        if (kept.contains(name)) continue;
        // Shelves that drop out are deleted before the upserts, together with their memberships.
        VELPRA_TRY(delete_shelf(c, id));
      }
      // The upsert changes only the position of an existing shelf, so its id, and with it its
      // memberships, stay valid.
      VELPRA_TRY_ASSIGN(auto upsert, c.prepare("INSERT INTO shelves (name, position) "
                                               "VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE "
                                               "SET position = excluded.position"));
      std::int64_t position = 0;
      // The position rises for repeated names too, and the last write wins: B, case, A, New, B
      // leaves case 2, A 3, New 4 and B 5, with 1 unused.
      for (const std::string& name : names) VELPRA_TRY(upsert.execute(name, ++position));
      return {};
    });
  });
}

}  // namespace velpra::storage

/*
 * Keeps the series_links table, where rows sharing a title id are copies of one series, and finds
 * the record stored for a series. Changes start from title_id_of: linking and unlinking then
 * rewrite rows in one transaction, while choosing a preferred copy takes a single UPDATE.
 * Functions that take a Connection run under a lock the caller holds, and those that take a
 * LibraryDatabase get it through with_connection and do their work inside. Listing goes from the
 * title id to title_members and then to find_stored_manga for each member.
 */
#include "src/storage/links/series_links.h"

#include <string>

#include "src/storage/manifests.h"
#include "src/storage/row_readers.h"
#include "src/storage/series_state.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// Has no conflict clause, so an existing row would make it fail; it runs only for a series that
// title_id_of has just found without a row.
constexpr std::string_view kInsertPreferred =
    "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES (?1, ?2, ?3, 1)";
constexpr std::string_view kInsertMember =
    "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES (?1, ?2, ?3, 0)";
// Leaves the preferred flag of a row that exists already as it is.
constexpr std::string_view kJoin =
    "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES (?1, ?2, ?3, 0) "
    "ON CONFLICT(source_id, manga_id) DO UPDATE SET title_id = excluded.title_id";

// Picks one of four cases by which series already have a title. With neither linked and 5 the
// largest id, first gets (6, preferred 1) and second gets (6, preferred 0). Both look-ups come
// before any write, since the writes change what they would find. Must run inside the caller's
// transaction, as most cases take more than one statement.
std::expected<void, StorageError> join_titles(Connection& c, const records::SeriesRef& first,
                                              const records::SeriesRef& second) {
  VELPRA_TRY_ASSIGN(const auto first_title, title_id_of(c, first));
  VELPRA_TRY_ASSIGN(const auto second_title, title_id_of(c, second));
  // Writes the row of the second series only: a new row starts as not preferred, an existing one
  // just gets the title id.
  const auto join = [&](std::int64_t title) {
    return as_void(c.execute(kJoin, second.first.text, second.second.text, title));
  };
  if (!first_title && !second_title) {
    VELPRA_TRY_ASSIGN(const std::int64_t title, read_next_title_id(c));
    VELPRA_TRY(c.execute(kInsertPreferred, first.first.text, first.second.text, title));
    return join(title);
  }
  if (!first_title) {
    VELPRA_TRY(c.execute(kInsertMember, first.first.text, first.second.text, *second_title));
    // The second series has a row with this id already, so the conflict branch writes the same
    // value and its preferred flag survives.
    return join(*second_title);
  }
  if (!second_title) return join(*first_title);
  if (*first_title == *second_title) return {};
  // Moves the whole second title, not just the second series, and clears the flags on the way, or
  // the merged title would hold two preferred members. Titles 1 {A preferred, B} and 2 {D
  // preferred, E}, linked through B and E, become 1 {A preferred, B, D, E}.
  VELPRA_TRY(c.execute("UPDATE series_links SET title_id = ?1, preferred = 0 WHERE title_id = ?2",
                       *first_title, *second_title));
  return join(*first_title);
}

// An UPDATE that matches no row is no SQL error: if the series was unlinked after the links were
// committed, nothing is stored and the row does not come back.
std::expected<void, StorageError> store_link_record(Connection& c, const records::Manga& manga) {
  const records::SeriesRef key = records::series_ref(manga);
  return as_void(
      c.execute("UPDATE series_links SET manga_json = ?3 WHERE source_id = ?1 AND manga_id = ?2",
                key.first.text, key.second.text, records::manga_to_json(manga)));
}

}  // namespace

std::expected<std::optional<std::int64_t>, StorageError> title_id_of(
    Connection& connection, const records::SeriesRef& series) {
  // The conflict target of kJoin requires (source_id, manga_id) to be unique, so at most one row
  // matches and a series belongs to at most one title.
  return connection.query_row<std::int64_t>(
      "SELECT title_id FROM series_links WHERE source_id = ?1 AND manga_id = ?2", series.first.text,
      series.second.text);
}

std::expected<std::vector<TitleMember>, StorageError> title_members(Connection& connection,
                                                                    std::int64_t title_id) {
  // The sort is more than display order: unlink_series takes the front member as the preferred one
  // or as the next in line. Preferred is 1 or 0, hence DESC.
  VELPRA_TRY_ASSIGN(auto rows, (connection.query_list<std::string, std::string, bool>(
                                   "SELECT source_id, manga_id, preferred FROM series_links "
                                   "WHERE title_id = ?1 ORDER BY preferred DESC, source_id, "
                                   "manga_id",
                                   title_id)));
  std::vector<TitleMember> members;
  members.reserve(rows.size());
  for (auto& [source, manga, preferred] : rows) {
    members.push_back({series_key(std::move(source), std::move(manga)), preferred});
  }
  return members;
}

std::expected<std::vector<records::SeriesRef>, StorageError> linked_keys(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(const auto title, title_id_of(connection, series));
  if (!title) return std::vector<records::SeriesRef>{series};
  VELPRA_TRY_ASSIGN(auto members, title_members(connection, *title));
  std::vector<records::SeriesRef> keys;
  keys.reserve(members.size());
  for (TitleMember& member : members) keys.push_back(std::move(member.key));
  return keys;
}

std::expected<std::vector<records::SeriesRef>, StorageError> linked_keys(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) { return linked_keys(c, series); });
}

std::expected<void, StorageError> link_series(LibraryDatabase& db, const records::Manga& first,
                                              const records::Manga& second) {
  const records::SeriesRef first_key = records::series_ref(first);
  const records::SeriesRef second_key = records::series_ref(second);
  // Without this return, an unlinked series given twice would be inserted as preferred and then
  // meet its own row in join, leaving a title with one member.
  if (first_key == second_key) return {};
  // One hold of the lock covers reading the next title id and inserting the rows that use it, so
  // another operation on this database object cannot pick the same id in between.
  VELPRA_TRY(db.with_connection([&](Connection& c) {
    return transaction(c, [&] { return join_titles(c, first_key, second_key); });
  }));
  // The lock is let go between the links and their records, so readers meet link rows without
  // a record; a failure here keeps the committed links and any record stored before it.
  return db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    VELPRA_TRY(store_link_record(c, first));
    return store_link_record(c, second);
  });
}

std::expected<void, StorageError> unlink_series(LibraryDatabase& db,
                                                const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      // Has to be read before the DELETE, because the row being deleted is what holds the id.
      VELPRA_TRY_ASSIGN(const auto title, title_id_of(c, series));
      if (!title) return {};
      VELPRA_TRY(c.execute("DELETE FROM series_links WHERE source_id = ?1 AND manga_id = ?2",
                           series.first.text, series.second.text));
      VELPRA_TRY_ASSIGN(const auto remaining, title_members(c, *title));
      // A lone remaining member goes too, preferred or not, since a title needs at least two.
      if (remaining.size() < 2) {
        return as_void(c.execute("DELETE FROM series_links WHERE title_id = ?1", *title));
      }
      // Member order puts a preferred member first; without one, the first by key takes over.
      if (remaining.front().preferred) return {};
      const records::SeriesRef& next = remaining.front().key;
      return as_void(
          c.execute("UPDATE series_links SET preferred = 1 WHERE source_id = ?1 AND manga_id = ?2",
                    next.first.text, next.second.text));
    });
  });
}

std::expected<void, StorageError> set_preferred_copy(LibraryDatabase& db,
                                                     const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    VELPRA_TRY_ASSIGN(const auto title, title_id_of(c, series));
    if (!title) return {};
    // In SQLite the comparison yields 1 or 0, so a single statement sets the chosen row and clears
    // all others of the title. Exactly one row matches, because the title id was read from that
    // row under the same lock.
    return as_void(
        c.execute("UPDATE series_links SET preferred = (source_id = ?2 AND manga_id = ?3) "
                  "WHERE title_id = ?1",
                  *title, series.first.text, series.second.text));
  });
}

std::expected<std::vector<records::LinkedSeries>, StorageError> list_linked_series(
    LibraryDatabase& db, const records::SeriesRef& series) {
  using Listing = std::vector<records::LinkedSeries>;
  return db.with_connection([&](Connection& c) -> std::expected<Listing, StorageError> {
    VELPRA_TRY_ASSIGN(const auto title, title_id_of(c, series));
    if (!title) return Listing{};
    VELPRA_TRY_ASSIGN(auto members, title_members(c, *title));
    Listing out;
    out.reserve(members.size());
    for (TitleMember& member : members) {
      // Looked up before the key is moved into the result below. A series without a record still
      // gets an entry; only a storage error ends the listing.
      VELPRA_TRY_ASSIGN(auto manga, find_stored_manga(c, member.key));
      out.push_back({std::move(member.key), std::move(manga), member.preferred});
    }
    return out;
  });
}

// Keeps two outcomes apart: a failed query is returned as an error, while a missing or unreadable
// manifest comes back as none, which lets find_stored_manga go on to the other tables.
std::expected<std::optional<records::ParsedManifest>, StorageError> load_stored_manifest(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(const auto text, stored_manifest_text(connection, series));
  if (!text) return std::nullopt;
  auto manifest = records::parse_stored_manifest(*text);
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

std::expected<std::optional<records::Manga>, StorageError> find_stored_manga(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto manifest, load_stored_manifest(connection, series));
  if (manifest) return std::move(manifest->manga);
  // The order of the statements is the order of precedence. All three select one column by the
  // same two parameters, which is what lets them share the loop body.
  for (std::string_view statement :
       {"SELECT manga_json FROM history WHERE source_id = ?1 AND manga_id = ?2",
        "SELECT manga_json FROM library WHERE source_id = ?1 AND manga_id = ?2",
        "SELECT manga_json FROM series_links WHERE source_id = ?1 AND manga_id = ?2"}) {
    // A link row made before its record was stored holds NULL.
    VELPRA_TRY_ASSIGN(const auto text, connection.query_row<std::optional<std::string>>(
                                           statement, series.first.text, series.second.text));
    // Two layers can be empty: the outer when there is no row, the inner when manga_json is NULL.
    // Both must be ruled out before the double dereference below.
    if (!text || !*text) continue;
    if (auto manga = records::manga_from_json(**text)) return std::move(*manga);
  }
  return std::nullopt;
}

std::expected<std::optional<records::Manga>, StorageError> find_stored_manga(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) { return find_stored_manga(c, series); });
}

}  // namespace velpra::storage

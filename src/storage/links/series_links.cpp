#include "src/storage/links/series_links.h"

#include <string>

#include "src/storage/try.h"

namespace velpra::storage {

std::expected<std::optional<std::int64_t>, StorageError> title_id_of(
    Connection& connection, const records::SeriesRef& series) {
  return connection.query_row<std::int64_t>(
      "SELECT title_id FROM series_links WHERE source_id = ?1 AND manga_id = ?2", series.first.text,
      series.second.text);
}

std::expected<std::vector<TitleMember>, StorageError> title_members(Connection& connection,
                                                                    std::int64_t title_id) {
  VELPRA_TRY_ASSIGN(auto rows, (connection.query_list<std::string, std::string, bool>(
                                   "SELECT source_id, manga_id, preferred FROM series_links "
                                   "WHERE title_id = ?1 ORDER BY preferred DESC, source_id, "
                                   "manga_id",
                                   title_id)));
  std::vector<TitleMember> members;
  members.reserve(rows.size());
  for (auto& [source, manga, preferred] : rows) {
    members.push_back(
        {{records::SourceId{std::move(source)}, records::MangaId{std::move(manga)}}, preferred});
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

std::expected<void, StorageError> unlink_series(LibraryDatabase& db,
                                                const records::SeriesRef& series) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      VELPRA_TRY_ASSIGN(const auto title, title_id_of(c, series));
      if (!title) return {};
      VELPRA_TRY(c.execute("DELETE FROM series_links WHERE source_id = ?1 AND manga_id = ?2",
                           series.first.text, series.second.text));
      VELPRA_TRY_ASSIGN(const auto remaining, title_members(c, *title));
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
    return as_void(
        c.execute("UPDATE series_links SET preferred = (source_id = ?2 AND manga_id = ?3) "
                  "WHERE title_id = ?1",
                  *title, series.first.text, series.second.text));
  });
}

}  // namespace velpra::storage

/*
 * Loads what the database knows about duplicate series into one DuplicateFacts and stores the
 * pairs a user dismissed. Both directions put a pair through canonical_pair, so that a pair has
 * one form whichever series is named first. Loading reads three tables inside one with_connection
 * call, so no other holder of the lock can change them in between.
 */
#include "src/storage/duplicates/duplicates.h"

#include <string>

#include "src/storage/row_readers.h"
#include "src/storage/sql.h"
#include "src/storage/try.h"

namespace velpra::storage {

std::expected<records::duplicates::DuplicateFacts, StorageError> load_duplicate_facts(
    LibraryDatabase& db) {
  return db.with_connection(
      [](Connection& c) -> std::expected<records::duplicates::DuplicateFacts, StorageError> {
        records::duplicates::DuplicateFacts facts;
        // Rows without an id are filtered out in the query because the column is read as a plain
        // integer, which has no place for NULL.
        VELPRA_TRY_ASSIGN(const auto matches,
                          (c.query_list<std::string, std::string, std::int64_t>(
                              "SELECT source_id, manga_id, mal_id FROM mal_matches "
                              "WHERE mal_id IS NOT NULL")));
        for (const auto& [source, manga, mal_id] : matches) {
          facts.mal_ids[series_key(source, manga)] = static_cast<std::uint64_t>(mal_id);
        }
        VELPRA_TRY_ASSIGN(const auto links,
                          (c.query_list<std::string, std::string, std::int64_t>(
                              "SELECT source_id, manga_id, title_id FROM series_links")));
        for (const auto& [source, manga, title_id] : links) {
          facts.titles[series_key(source, manga)] = title_id;
        }
        VELPRA_TRY_ASSIGN(const auto pairs,
                          (c.query_list<std::string, std::string, std::string, std::string>(
                              "SELECT source_a, manga_a, source_b, manga_b FROM not_duplicates")));
        for (const auto& [source_a, manga_a, source_b, manga_b] : pairs) {
          // Ordered again on reading, so a row stored the other way round is still found, and two
          // rows for the same pair become one entry of the set.
          facts.dismissed.insert(records::duplicates::canonical_pair(
              series_key(source_a, manga_a), series_key(source_b, manga_b)));
        }
        return facts;
      });
}

std::expected<void, StorageError> dismiss_duplicates(LibraryDatabase& db,
                                                        std::span<const records::SeriesRef> keys,
                                                        std::int64_t dismissed_at) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        // Starting after i gives each pair of positions once: three keys make the pairs 0-1, 0-2
        // and 1-2. With no key or one key nothing is inserted.
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
          const auto [a, b] = records::duplicates::canonical_pair(keys[i], keys[j]);
          // The canonical order makes a repeated pair meet its existing row, which OR IGNORE
          // leaves with its first time. An error leaves the inner lambda at once, so transaction
          // sees it and undoes the earlier inserts.
          VELPRA_TRY(c.execute(
              "INSERT OR IGNORE INTO not_duplicates (source_a, manga_a, source_b, manga_b, "
              "dismissed_at) VALUES (?1, ?2, ?3, ?4, ?5)",
              a.first.text, a.second.text, b.first.text, b.second.text, dismissed_at));
        }
      }
      return std::expected<void, StorageError>{};
    });
  });
}

}  // namespace velpra::storage

/*
 * Stores and reads two tables: mal_matches, with one row per series, and tamsel_pushed, with one
 * row per MyAnimeList id. Each function runs a single statement under the database lock, and the
 * two that store a row upsert, so the newest entry replaces the one before. A status is written as
 * the text from records::stored_text and read back through read_library_status.
 */
#include "src/storage/list_server_ledger.h"

#include <string>

#include "src/storage/library.h"
#include "src/storage/try.h"

namespace velpra::storage {

std::expected<std::optional<MalMatch>, StorageError> get_mal_match(
    LibraryDatabase& db, const records::SeriesRef& series) {
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::optional<MalMatch>, StorageError> {
        VELPRA_TRY_ASSIGN(auto row, (c.query_row<std::optional<std::int64_t>, std::int64_t>(
                                        "SELECT mal_id, checked_at FROM mal_matches "
                                        "WHERE source_id = ?1 AND manga_id = ?2",
                                        series.first.text, series.second.text)));
        // No row means the series was never looked up. A row with a NULL mal_id is a look-up that
        // found nothing and still returns a MalMatch, with its checked_at.
        if (!row) return std::nullopt;
        return MalMatch{std::get<0>(*row), std::get<1>(*row)};
      });
}

std::expected<void, StorageError> upsert_mal_match(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::optional<std::int64_t> mal_id,
                                                   std::int64_t checked_at) {
  return db.with_connection([&](Connection& c) {
    // Takes both columns from the new values even when the id is NULL: (42, 200) followed by no id
    // at 300 leaves (NULL, 300).
    return as_void(c.execute(
        "INSERT INTO mal_matches(source_id, manga_id, mal_id, checked_at) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(source_id, manga_id) "
        "DO UPDATE SET mal_id = excluded.mal_id, checked_at = excluded.checked_at",
        series.first.text, series.second.text, mal_id, checked_at));
  });
}

std::expected<std::unordered_map<std::int64_t, TamselPush>, StorageError> list_tamsel_pushed(
    LibraryDatabase& db) {
  using Pushed = std::unordered_map<std::int64_t, TamselPush>;
  return db.with_connection([](Connection& c) -> std::expected<Pushed, StorageError> {
    // Progress is read as an unsigned 32-bit number, and a row outside that range, such as -1,
    // fails the whole list instead of being skipped.
    VELPRA_TRY_ASSIGN(auto rows,
                      (c.query_list<std::int64_t, std::uint32_t, std::optional<std::string>>(
                          "SELECT mal_id, progress, status FROM tamsel_pushed")));
    Pushed pushed;
    for (auto& [mal_id, progress, status] : rows) {
      TamselPush push{progress, std::nullopt};
      // A NULL status stays none; only text goes through the conversion, where an unknown word
      // would turn into Reading.
      if (status) push.status = read_library_status(*status);
      pushed.insert_or_assign(mal_id, push);
    }
    return pushed;
  });
}

std::expected<void, StorageError> record_tamsel_push(LibraryDatabase& db, std::int64_t mal_id,
                                                     std::uint32_t progress,
                                                     std::optional<records::LibraryStatus> status) {
  // Left empty, it is stored as NULL and also wipes the status of an earlier push: (3, OnHold)
  // followed by (5, none) leaves 5 with no status.
  std::optional<std::string_view> status_text;
  if (status) status_text = records::stored_text(*status);
  return db.with_connection([&](Connection& c) {
    return as_void(c.execute(
        "INSERT INTO tamsel_pushed(mal_id, progress, status) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(mal_id) DO UPDATE SET progress = excluded.progress, status = excluded.status",
        mal_id, progress, status_text));
  });
}

// Empties only the pushes; the look-ups in mal_matches stay.
std::expected<void, StorageError> clear_tamsel_pushed(LibraryDatabase& db) {
  return db.with_connection(
      [](Connection& c) { return as_void(c.execute("DELETE FROM tamsel_pushed")); });
}

}  // namespace velpra::storage

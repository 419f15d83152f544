/*
 * Saves chapter counts in a temporary table and has SQLite triggers delete them once the rows they
 * were made from change. The SQL is built from text: the tables first, then insert, delete and
 * update triggers for each watched table. A trigger never corrects a count, so the next reader
 * must count again and save. Commits by other connections fire no trigger here and are noticed
 * through the file's data_version.
 */
#include "src/storage/count_cache.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// No row means nothing is saved; a row with a NULL total means the series has no stored chapter
// list.
constexpr std::string_view kTables =
    "CREATE TEMP TABLE IF NOT EXISTS chapter_count_cache (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  read INTEGER NOT NULL,\n"
    "  total INTEGER,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ") WITHOUT ROWID;\n"
    // The file's data_version when the counts were last checked.
    "CREATE TEMP TABLE IF NOT EXISTS chapter_count_seen (\n"
    "  id INTEGER PRIMARY KEY CHECK(id = 1),\n"
    "  version INTEGER NOT NULL\n"
    ");\n";

// Forgets the counts of the series in the trigger's row ("NEW" or "OLD") and of every copy
// linked to it.
std::string forget_counts_of(std::string_view row) {
  // The first DELETE serves a series without links, which the join can't find. With (s, a) and (s,
  // b) under one title_id, a change to (s, a) drops both.
  return fmt::format(
      "  DELETE FROM chapter_count_cache\n"
      "  WHERE source_id = {0}.source_id AND manga_id = {0}.manga_id;\n"
      "  DELETE FROM chapter_count_cache WHERE (source_id, manga_id) IN (\n"
      "    SELECT b.source_id, b.manga_id FROM series_links AS a\n"
      "    JOIN series_links AS b ON b.title_id = a.title_id\n"
      "    WHERE a.source_id = {0}.source_id AND a.manga_id = {0}.manga_id);\n",
      row);
}

// A link moves reads between whole groups: everything is counted again.
constexpr std::string_view kForgetAll = "  DELETE FROM chapter_count_cache;\n";

std::string trigger(std::string_view table, std::string_view name, std::string_view event,
                    std::string_view body) {
  return fmt::format(
      "CREATE TEMP TRIGGER IF NOT EXISTS {0}_{1}_counts AFTER {2} ON main.{0} BEGIN\n{3}END;\n",
      table, name, event, body);
}

std::string preparation() {
  const std::string on_new = forget_counts_of("NEW");
  const std::string on_old = forget_counts_of("OLD");
  std::string sql(kTables);
  for (const std::string_view table : {"series_chapters", "read_chapters"}) {
    sql += trigger(table, "insert", "INSERT", on_new);
    sql += trigger(table, "delete", "DELETE", on_old);
    // An update may move a row to another series, so the one it left and the one it joined are
    // both forgotten.
    sql += trigger(table, "update", "UPDATE", on_old + on_new);
  }
  sql += trigger("series_links", "insert", "INSERT", kForgetAll);
  sql += trigger("series_links", "delete", "DELETE", kForgetAll);
  sql += trigger("series_links", "update", "UPDATE OF source_id, manga_id, title_id", kForgetAll);
  return sql;
}

}  // namespace

// The triggers are set on tables in main, which must exist by now.
std::expected<void, StorageError> prepare_count_cache(Connection& connection) {
  return connection.execute_batch(preparation());
}

std::expected<void, StorageError> forget_counts_written_elsewhere(Connection& connection) {
  VELPRA_TRY_ASSIGN(const std::int64_t now,
                    connection.query_value<std::int64_t>("PRAGMA data_version"));
  // Changes a row only on the first call or when the version differs: with 5 stored, 5 gives 0 and
  // keeps the counts, 6 gives 1 and clears them. Temporary tables roll back with the transaction,
  // so version and counts stay in step.
  VELPRA_TRY_ASSIGN(const std::int64_t changed,
                    connection.execute("INSERT INTO temp.chapter_count_seen (id, version) "
                                       "VALUES (1, ?1) ON CONFLICT(id) DO UPDATE "
                                       "SET version = excluded.version "
                                       "WHERE version <> excluded.version",
                                       now));
  if (changed == 0) return {};
  return as_void(connection.execute("DELETE FROM temp.chapter_count_cache"));
}

std::expected<void, StorageError> save_chapter_counts(
    Connection& connection, const records::SeriesRef& series,
    const std::optional<records::ChapterCounts>& counts) {
  std::optional<std::uint32_t> total;
  std::uint32_t read = 0;
  if (counts) {
    total = counts->total;
    read = counts->read;
  }
  return as_void(connection.execute(
      "INSERT OR REPLACE INTO temp.chapter_count_cache (source_id, manga_id, read, total) "
      "VALUES (?1, ?2, ?3, ?4)",
      series.first.text, series.second.text, read, total));
}

}  // namespace velpra::storage

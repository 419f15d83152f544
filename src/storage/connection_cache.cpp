#include "src/storage/connection_cache.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "src/storage/try.h"

namespace velpra::storage {
namespace {

constexpr std::string_view kTables =
    // Each series' chapter counts over its linked copies (total NULL: no stored chapter list), as
    // last counted; a row goes when what it counts changes.
    "CREATE TEMP TABLE IF NOT EXISTS chapter_counts (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  read INTEGER NOT NULL,\n"
    "  total INTEGER,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ") WITHOUT ROWID;\n"
    // A chapter's read mark over linked copies and its next chapter, as the history shows them.
    "CREATE TEMP TABLE IF NOT EXISTS chapter_detail_cache (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  read INTEGER NOT NULL,\n"
    "  next_id TEXT,\n"
    "  next_number TEXT,\n"
    "  PRIMARY KEY(source_id, manga_id, chapter_id)\n"
    ") WITHOUT ROWID;\n"
    // A row here: the series record of every history row was found to read, but for the rows
    // in history_unchecked, written since.
    "CREATE TEMP TABLE IF NOT EXISTS history_checked (\n"
    "  id INTEGER PRIMARY KEY CHECK(id = 1)\n"
    ");\n"
    "CREATE TEMP TABLE IF NOT EXISTS history_unchecked (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ") WITHOUT ROWID;\n"
    // Checked history rows whose record names another series than the row's own key.
    "CREATE TEMP TABLE IF NOT EXISTS history_odd_series (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  series_source TEXT NOT NULL,\n"
    "  series_manga TEXT NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ") WITHOUT ROWID;\n"
    // The file's data_version when the saved data was last checked.
    "CREATE TEMP TABLE IF NOT EXISTS connection_cache_seen (\n"
    "  id INTEGER PRIMARY KEY CHECK(id = 1),\n"
    "  version INTEGER NOT NULL\n"
    ");\n";

// Forgets the counts of the series in the trigger's row ("NEW" or "OLD") and of every copy
// linked to it.
std::string forget_counts_of(std::string_view row) {
  return fmt::format(
      "  DELETE FROM chapter_counts\n"
      "  WHERE source_id = {0}.source_id AND manga_id = {0}.manga_id;\n"
      "  DELETE FROM chapter_counts WHERE (source_id, manga_id) IN (\n"
      "    SELECT b.source_id, b.manga_id FROM series_links AS a\n"
      "    JOIN series_links AS b ON b.title_id = a.title_id\n"
      "    WHERE a.source_id = {0}.source_id AND a.manga_id = {0}.manga_id);\n",
      row);
}

// Whether the series in the trigger's row ("NEW" or "OLD"), or a copy linked to it, has counts
// saved: when none has, forgetting finds nothing. Asked first, so that a write of many rows of one
// series (an import's read marks) forgets on its first row only: the forgetting's look-up of the
// linked copies builds a temporary table, which for every row cost more than the row itself. A
// series without links looks no further than for its own link.
std::string counts_saved_for(std::string_view row) {
  return fmt::format(
      "EXISTS (SELECT 1 FROM chapter_counts\n"
      "  WHERE source_id = {0}.source_id AND manga_id = {0}.manga_id)\n"
      "OR EXISTS (SELECT 1 FROM series_links AS a\n"
      "  WHERE a.source_id = {0}.source_id AND a.manga_id = {0}.manga_id\n"
      "  AND EXISTS (SELECT 1 FROM series_links AS b\n"
      "    JOIN chapter_counts AS c ON c.source_id = b.source_id AND c.manga_id = b.manga_id\n"
      "    WHERE b.title_id = a.title_id))",
      row);
}

// A link row moves reads into or out of its title: the counts of the linked series and of every
// copy of that title are forgotten.
std::string forget_title_of(std::string_view row) {
  return fmt::format(
      "  DELETE FROM chapter_counts\n"
      "  WHERE source_id = {0}.source_id AND manga_id = {0}.manga_id;\n"
      "  DELETE FROM chapter_counts WHERE (source_id, manga_id) IN (\n"
      "    SELECT source_id, manga_id FROM series_links WHERE title_id = {0}.title_id);\n",
      row);
}

// A series' chapter details go with its counts: they hang on the same rows, and are saved only
// while the counts are. Writes to the file then pay for forgetting the counts alone.
constexpr std::string_view kDetailsGoWithCounts =
    "CREATE TEMP TRIGGER IF NOT EXISTS chapter_counts_delete_details\n"
    "AFTER DELETE ON temp.chapter_counts BEGIN\n"
    "  DELETE FROM chapter_detail_cache\n"
    "  WHERE source_id = OLD.source_id AND manga_id = OLD.manga_id;\n"
    "END;\n";

// Forgets the check of the history row in the trigger's row ("NEW" or "OLD"); with `written`,
// the row is to be checked again.
std::string forget_check_of(std::string_view row, bool written) {
  std::string sql = fmt::format(
      "  DELETE FROM history_odd_series\n"
      "  WHERE source_id = {0}.source_id AND manga_id = {0}.manga_id;\n"
      "  DELETE FROM history_unchecked\n"
      "  WHERE source_id = {0}.source_id AND manga_id = {0}.manga_id;\n",
      row);
  if (written) {
    sql +=
        fmt::format("  INSERT INTO history_unchecked VALUES ({0}.source_id, {0}.manga_id);\n", row);
  }
  return sql;
}

// `kind` names what the trigger keeps right ("counts", "checks"); a `when` left empty: always.
std::string trigger(std::string_view table, std::string_view name, std::string_view kind,
                    std::string_view event, std::string_view body, std::string_view when = {}) {
  return fmt::format(
      "CREATE TEMP TRIGGER IF NOT EXISTS {0}_{1}_{2} AFTER {3} ON main.{0}{5}{6} BEGIN\n{4}END;\n",
      table, name, kind, event, body, when.empty() ? "" : "\nWHEN ", when);
}

std::string preparation() {
  const std::string on_new = forget_counts_of("NEW");
  const std::string on_old = forget_counts_of("OLD");
  const std::string saved_new = counts_saved_for("NEW");
  const std::string saved_old = counts_saved_for("OLD");
  std::string sql(kTables);
  for (const std::string_view table : {"series_chapters", "read_chapters"}) {
    sql += trigger(table, "insert", "counts", "INSERT", on_new, saved_new);
    sql += trigger(table, "delete", "counts", "DELETE", on_old, saved_old);
    sql += trigger(table, "update", "counts", "UPDATE", on_old + on_new,
                   fmt::format("({}) OR ({})", saved_old, saved_new));
  }
  const std::string title_new = forget_title_of("NEW");
  const std::string title_old = forget_title_of("OLD");
  sql += trigger("series_links", "insert", "counts", "INSERT", title_new);
  sql += trigger("series_links", "delete", "counts", "DELETE", title_old);
  sql += trigger("series_links", "update", "counts", "UPDATE OF source_id, manga_id, title_id",
                 title_old + title_new);
  sql += kDetailsGoWithCounts;
  // An insert forgets too: a row replaced by INSERT OR REPLACE fires no delete trigger.
  const std::string check_new = forget_check_of("NEW", true);
  const std::string check_old = forget_check_of("OLD", false);
  sql += trigger("history", "insert", "checks", "INSERT", check_new);
  sql += trigger("history", "delete", "checks", "DELETE", check_old);
  // Any column: the check reads every column the list reads.
  sql += trigger("history", "update", "checks", "UPDATE", check_old + check_new);
  // A saved position is read with its series' history row, so writing it calls for a check of
  // that row again. (Deleted first: an upsert's conflict handling would override the trigger's.)
  const std::string position_written =
      "  DELETE FROM history_unchecked\n"
      "  WHERE source_id = NEW.source_id AND manga_id = NEW.manga_id;\n"
      "  INSERT INTO history_unchecked VALUES (NEW.source_id, NEW.manga_id);\n";
  sql += trigger("reading_progress", "insert", "checks", "INSERT", position_written);
  sql += trigger("reading_progress", "update", "checks", "UPDATE", position_written);
  return sql;
}

}  // namespace

std::expected<void, StorageError> prepare_connection_cache(Connection& connection) {
  return connection.execute_batch(preparation());
}

std::expected<void, StorageError> forget_saved_written_elsewhere(Connection& connection) {
  VELPRA_TRY_ASSIGN(const std::int64_t now,
                    connection.query_value<std::int64_t>("PRAGMA data_version"));
  VELPRA_TRY_ASSIGN(const auto seen, connection.query_row<std::int64_t>(
                                         "SELECT version FROM temp.connection_cache_seen"));
  if (seen && *seen == now) return {};
  VELPRA_TRY(connection.execute(
      "INSERT OR REPLACE INTO temp.connection_cache_seen (id, version) VALUES (1, ?1)", now));
  // At the first look nothing is saved yet.
  if (!seen) return {};
  return connection.execute_batch(
      "DELETE FROM temp.chapter_counts;\n"
      "DELETE FROM temp.chapter_detail_cache;\n"
      "DELETE FROM temp.history_checked;\n"
      "DELETE FROM temp.history_unchecked;\n"
      "DELETE FROM temp.history_odd_series;\n");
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
      "INSERT OR REPLACE INTO temp.chapter_counts (source_id, manga_id, read, total) "
      "VALUES (?1, ?2, ?3, ?4)",
      series.first.text, series.second.text, read, total));
}

std::expected<std::optional<std::optional<records::ChapterCounts>>, StorageError>
saved_chapter_counts(Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto row, (connection.query_row<std::uint32_t, std::optional<std::uint32_t>>(
                                  "SELECT read, total FROM temp.chapter_counts "
                                  "WHERE source_id = ?1 AND manga_id = ?2",
                                  series.first.text, series.second.text)));
  using Saved = std::optional<std::optional<records::ChapterCounts>>;
  if (!row) return Saved();
  const auto& [read, total] = *row;
  if (!total) return Saved(std::optional<records::ChapterCounts>());
  return Saved(records::ChapterCounts{read, *total});
}

std::expected<std::optional<ChapterDetails>, StorageError> saved_chapter_details(
    Connection& connection, const records::SeriesRef& series, std::string_view chapter) {
  VELPRA_TRY_ASSIGN(
      auto row, (connection.query_row<bool, std::optional<std::string>, std::optional<std::string>>(
                    "SELECT read, next_id, next_number FROM temp.chapter_detail_cache "
                    "WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3",
                    series.first.text, series.second.text, chapter)));
  if (!row) return std::nullopt;
  auto& [read, next_id, next_number] = *row;
  ChapterDetails details{read, std::nullopt};
  if (next_id && next_number) {
    details.next =
        records::NextChapter{records::ChapterId{std::move(*next_id)}, std::move(*next_number)};
  }
  return details;
}

std::expected<void, StorageError> save_chapter_details(Connection& connection,
                                                       const records::SeriesRef& series,
                                                       std::string_view chapter,
                                                       const ChapterDetails& details) {
  std::optional<std::string_view> next_id;
  std::optional<std::string_view> next_number;
  if (details.next) {
    next_id = details.next->id.text;
    next_number = details.next->number;
  }
  return as_void(connection.execute(
      "INSERT OR REPLACE INTO temp.chapter_detail_cache "
      "(source_id, manga_id, chapter_id, read, next_id, next_number) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      series.first.text, series.second.text, chapter, details.read, next_id, next_number));
}

std::expected<bool, StorageError> history_checked(Connection& connection) {
  return connection.query_value<bool>("SELECT EXISTS(SELECT 1 FROM temp.history_checked)");
}

std::expected<void, StorageError> save_history_checked(
    Connection& connection, bool every_row,
    std::span<const std::pair<records::SeriesRef, records::SeriesRef>> odd) {
  if (every_row) VELPRA_TRY(connection.execute("DELETE FROM temp.history_odd_series"));
  VELPRA_TRY(
      connection.execute_batch("DELETE FROM temp.history_unchecked;\n"
                               "INSERT OR IGNORE INTO temp.history_checked (id) VALUES (1);\n"));
  for (const auto& [row, series] : odd) {
    VELPRA_TRY(connection.execute(
        "INSERT OR REPLACE INTO temp.history_odd_series "
        "(source_id, manga_id, series_source, series_manga) VALUES (?1, ?2, ?3, ?4)",
        row.first.text, row.second.text, series.first.text, series.second.text));
  }
  return {};
}

}  // namespace velpra::storage

#include "src/storage/schema.h"

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "src/storage/chapter_lists.h"
#include "src/storage/connection_cache.h"
#include "src/storage/local_sources.h"
#include "src/storage/try.h"
#include "base/text/utf8.h"

namespace velpra::storage {
namespace {

// The columns and key of reading_time, shared by the creation batch and the rebuild that puts
// the device into the key.
#define VELPRA_READING_TIME_COLUMNS                               \
  "  source_id TEXT NOT NULL,\n"                                  \
  "  manga_id TEXT NOT NULL,\n"                                   \
  "  day INTEGER NOT NULL,\n"                                     \
  "  seconds INTEGER NOT NULL CHECK(seconds >= 0),\n"             \
  "  pages INTEGER NOT NULL DEFAULT 0 CHECK(pages >= 0),\n"       \
  "  chapters INTEGER NOT NULL DEFAULT 0 CHECK(chapters >= 0),\n" \
  "  device TEXT NOT NULL DEFAULT '',\n"                          \
  "  PRIMARY KEY(source_id, manga_id, day, device)\n"

// Every table and index, in order, each index right after its table. IF NOT EXISTS throughout:
// the batch never changes what exists; older tables gain their columns in the steps below.
constexpr std::string_view kCreateSchema =
    "BEGIN;\n"
    "CREATE TABLE IF NOT EXISTS reading_progress (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  page_index INTEGER NOT NULL CHECK(page_index >= 0),\n"
    "  page_count INTEGER NOT NULL CHECK(page_count >= 0),\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  device TEXT NOT NULL DEFAULT '',\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS library (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  title TEXT NOT NULL,\n"
    "  cover_url TEXT,\n"
    "  manga_json TEXT NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  favorite INTEGER NOT NULL DEFAULT 0,\n"
    "  pinned INTEGER NOT NULL DEFAULT 0,\n"
    "  added_at INTEGER NOT NULL,\n"
    "  last_read_at INTEGER,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS library_recent_idx ON library(last_read_at DESC);\n"
    "CREATE INDEX IF NOT EXISTS library_title_idx ON library(title COLLATE NOCASE);\n"
    "CREATE TABLE IF NOT EXISTS series_manifests (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  manifest_json TEXT NOT NULL,\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS downloads (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  manga_title TEXT NOT NULL,\n"
    "  chapter_title TEXT NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  downloaded_pages INTEGER NOT NULL DEFAULT 0 CHECK(downloaded_pages >= 0),\n"
    "  page_count INTEGER NOT NULL CHECK(page_count >= 0),\n"
    "  error TEXT,\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  directory TEXT,\n"
    "  PRIMARY KEY(source_id, manga_id, chapter_id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS downloads_updated_idx ON downloads(updated_at DESC);\n"
    "CREATE TABLE IF NOT EXISTS history (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  manga_json TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  chapter_label TEXT NOT NULL,\n"
    "  pinned INTEGER NOT NULL DEFAULT 0,\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS history_updated_idx ON history(updated_at DESC);\n"
    "CREATE TABLE IF NOT EXISTS read_chapters (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  read_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id, chapter_id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS cubari_sync (\n"
    "  doc TEXT PRIMARY KEY,\n"
    "  etag TEXT NOT NULL,\n"
    "  record TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS series_links (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  title_id INTEGER NOT NULL,\n"
    "  preferred INTEGER NOT NULL DEFAULT 0,\n"
    "  manga_json TEXT,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS series_links_title_idx ON series_links(title_id);\n"
    "CREATE TABLE IF NOT EXISTS series_chapters (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  number TEXT NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id, chapter_id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS mal_matches (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  mal_id INTEGER,\n"
    "  checked_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS tamsel_pushed (\n"
    "  mal_id INTEGER PRIMARY KEY,\n"
    "  progress INTEGER NOT NULL,\n"
    "  status TEXT\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS chapter_updates (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  number TEXT NOT NULL,\n"
    "  found_at INTEGER NOT NULL,\n"
    "  seen INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY(source_id, manga_id, chapter_id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS chapter_updates_found_idx ON chapter_updates(found_at DESC);\n"
    "CREATE TABLE IF NOT EXISTS reading_time (\n" VELPRA_READING_TIME_COLUMNS
    ");\n"
    "CREATE TABLE IF NOT EXISTS page_bookmarks (\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  chapter_id TEXT NOT NULL,\n"
    "  page INTEGER NOT NULL,\n"
    "  created_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source_id, manga_id, chapter_id, page)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS local_series (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  path TEXT NOT NULL,\n"
    "  added_at INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS local_groups (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  folder TEXT NOT NULL,\n"
    "  series TEXT NOT NULL,\n"
    "  added_at INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS shelves (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  name TEXT NOT NULL UNIQUE,\n"
    "  position INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS devices (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  name TEXT NOT NULL,\n"
    "  platform TEXT NOT NULL DEFAULT ''\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS velpra_sync (\n"
    "  doc TEXT PRIMARY KEY,\n"
    "  etag TEXT NOT NULL,\n"
    "  record TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS local_meta (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS shelf_series (\n"
    "  shelf_id INTEGER NOT NULL REFERENCES shelves(id) ON DELETE CASCADE,\n"
    "  source_id TEXT NOT NULL,\n"
    "  manga_id TEXT NOT NULL,\n"
    "  PRIMARY KEY(shelf_id, source_id, manga_id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS not_duplicates (\n"
    "  source_a TEXT NOT NULL,\n"
    "  manga_a TEXT NOT NULL,\n"
    "  source_b TEXT NOT NULL,\n"
    "  manga_b TEXT NOT NULL,\n"
    "  dismissed_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY(source_a, manga_a, source_b, manga_b)\n"
    ");\n"
    "COMMIT;\n";

// Counts each series' chapters marked read on a day, leaving out marks without a time and
// marks that share their exact second with another chapter of the series (chapters marked
// read together, such as "mark earlier chapters read").
constexpr std::string_view kBackfillChapters =
    "UPDATE reading_time SET chapters = (\n"
    "  SELECT COUNT(*) FROM read_chapters AS r\n"
    "  WHERE r.source_id = reading_time.source_id\n"
    "  AND r.manga_id = reading_time.manga_id\n"
    "  AND r.read_at > 0 AND r.read_at / 86400 = reading_time.day\n"
    "  AND NOT EXISTS (\n"
    "    SELECT 1 FROM read_chapters AS o\n"
    "    WHERE o.source_id = r.source_id AND o.manga_id = r.manga_id\n"
    "    AND o.read_at = r.read_at AND o.chapter_id <> r.chapter_id))";

constexpr std::string_view kRebuildReadingTime =
    "BEGIN;\n"
    "ALTER TABLE reading_time RENAME TO reading_time_old;\n"
    "CREATE TABLE reading_time (\n" VELPRA_READING_TIME_COLUMNS
    ");\n"
    "INSERT INTO reading_time (source_id, manga_id, day, seconds, pages, chapters)\n"
    "SELECT source_id, manga_id, day, seconds, pages, chapters\n"
    "FROM reading_time_old;\n"
    "DROP TABLE reading_time_old;\n"
    "COMMIT;\n";

#undef VELPRA_READING_TIME_COLUMNS

// At 18 every stored path was escaped ("%" and ill-formed bytes as %XX); at 16 and 17 a path is
// its plain text and only a path that is not UTF-8 is escaped, behind its own prefix. Each escaped
// path of an 18 file is put in that form, naming the same file.
std::expected<void, StorageError> unescape_paths(Connection& connection, std::string_view table,
                                                 std::string_view column) {
  VELPRA_TRY_ASSIGN(auto stored, (connection.query_list<std::string, std::string>(fmt::format(
                                     "SELECT id, {} FROM {} WHERE instr({}, '%') > 0", column,
                                     table, column))));
  for (const auto& [id, text] : stored) {
    const std::string path_text =
        stored_path_text(std::filesystem::path(text::unescape_ill_formed(text)));
    VELPRA_TRY(connection.execute(fmt::format("UPDATE {} SET {} = ?2 WHERE id = ?1", table, column),
                                  id, path_text));
  }
  return {};
}

// What earlier builds added to the layout of 16 at 17 and 18.
constexpr std::string_view kDropEarlierBuildsAdditions =
    "DROP TABLE IF EXISTS chapter_counts;\n"
    "DROP INDEX IF EXISTS library_page_idx;\n"
    "DROP INDEX IF EXISTS history_pinned_idx;\n"
    "DROP INDEX IF EXISTS series_chapters_number_idx;\n"
    "DROP INDEX IF EXISTS chapter_updates_series_idx;\n";

// A batch that failed inside its transaction leaves it open; end it here rather than leave it
// to the connection's close.
std::expected<void, StorageError> run_batch(Connection& connection, std::string_view sql) {
  auto done = connection.execute_batch(sql);
  if (!done && connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
  return done;
}

std::expected<bool, StorageError> has_column(Connection& connection, std::string_view table,
                                             std::string_view column) {
  return connection.exists(
      fmt::format("SELECT 1 FROM pragma_table_info('{}') WHERE name = '{}'", table, column));
}

// Adds the column unless the table has it already.
std::expected<void, StorageError> add_column(Connection& connection, std::string_view table,
                                             std::string_view column, std::string_view definition) {
  VELPRA_TRY_ASSIGN(const bool present, has_column(connection, table, column));
  if (present) return {};
  return connection.execute_batch(fmt::format("ALTER TABLE {} ADD COLUMN {}", table, definition));
}

std::expected<void, StorageError> add_reading_time_chapters(Connection& connection) {
  VELPRA_TRY_ASSIGN(const bool present, has_column(connection, "reading_time", "chapters"));
  if (present) return {};
  VELPRA_TRY(connection.execute_batch(
      "ALTER TABLE reading_time ADD COLUMN chapters INTEGER NOT NULL DEFAULT 0 "
      "CHECK(chapters >= 0)"));
  return connection.execute_batch(kBackfillChapters);
}

// The device check of the step that keys reading data by device.
std::expected<bool, StorageError> has_device_column(Connection& connection,
                                                   std::string_view table) {
  return has_column(connection, table, "device");
}

std::expected<void, StorageError> add_devices(Connection& connection) {
  VELPRA_TRY_ASSIGN(const bool progress_has_device,
                    has_device_column(connection, "reading_progress"));
  if (!progress_has_device) {
    VELPRA_TRY(connection.execute_batch(
        "ALTER TABLE reading_progress ADD COLUMN device TEXT NOT NULL DEFAULT ''"));
  }
  VELPRA_TRY_ASSIGN(const bool time_has_device, has_device_column(connection, "reading_time"));
  if (time_has_device) return {};
  return run_batch(connection, kRebuildReadingTime);
}

// A file of an earlier build at 17 or 18 back to the layout of 16, in one transaction that moves
// the version with the rows, so that no path is ever unescaped twice.
std::expected<void, StorageError> back_to_current_version(Connection& connection,
                                                         std::int64_t v) {
  return transaction(connection, [&]() -> std::expected<void, StorageError> {
    if (v == 18) {
      VELPRA_TRY(unescape_paths(connection, "local_series", "path"));
      VELPRA_TRY(unescape_paths(connection, "local_groups", "folder"));
    }
    VELPRA_TRY(connection.execute_batch(kDropEarlierBuildsAdditions));
    return connection.execute_batch(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
  });
}

std::expected<void, StorageError> migrate(Connection& connection) {
  VELPRA_TRY(apply_connection_settings(connection));
  VELPRA_TRY_ASSIGN(const std::int64_t v,
                    connection.query_value<std::int64_t>("PRAGMA user_version"));
  if (v > kNewestReadableVersion) {
    return std::unexpected(StorageError{StorageError::NewerSchema{v, kSchemaVersion}});
  }
  VELPRA_TRY(run_batch(connection, kCreateSchema));
  if (v > kSchemaVersion) VELPRA_TRY(back_to_current_version(connection, v));
  if (v < 7) {
    // One transaction, so a failure leaves every list as it was for the next open to redo.
    VELPRA_TRY(
        transaction(connection, [&] { return rebuild_chapter_lists_from_manifests(connection); }));
  }
  if (v < 10) VELPRA_TRY(connection.execute("DELETE FROM mal_matches WHERE mal_id IS NULL"));
  if (v <= 10) VELPRA_TRY(add_column(connection, "tamsel_pushed", "status", "status TEXT"));
  if (v <= 12) VELPRA_TRY(add_column(connection, "downloads", "directory", "directory TEXT"));
  if (v <= 14) VELPRA_TRY(add_reading_time_chapters(connection));
  if (v <= 15) VELPRA_TRY(add_devices(connection));
  return connection.execute_batch(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
}

}  // namespace

std::expected<void, StorageError> apply_connection_settings(Connection& connection) {
  // The wait first: setting the journal mode reads the file, and a file that another program
  // holds locked for a moment must make it wait like every later statement, not fail at once.
  return connection.execute_batch(
      "PRAGMA busy_timeout = 5000;\n"
      "PRAGMA foreign_keys = 1;\n"
      "PRAGMA journal_mode = WAL;\n");
}

std::expected<LibraryDatabase, StorageError> migrate_library_database(Connection connection) {
  VELPRA_TRY(migrate(connection));
  VELPRA_TRY(prepare_connection_cache(connection));
  return LibraryDatabase(std::move(connection));
}

}  // namespace velpra::storage

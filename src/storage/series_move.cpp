/*
 * Carries one series' reading rows over to another series with SQL, pairing chapters through a
 * match table. carry_over does the writing and opens no transaction, so its callers wrap it:
 * preview_move runs it and rolls back, move_series runs it between two snapshots of both series.
 * undo_move takes a fresh snapshot and writes the earlier one back only if the fresh one equals
 * the one taken after the move. Snapshots hold raw values in a fixed order, so plain equality can
 * tell whether something changed.
 */
#include "src/storage/series_move.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "src/storage/chapter_lists.h"
#include "src/storage/chapter_match.h"
#include "src/storage/links/series_links.h"
#include "src/storage/series_state.h"
#include "src/storage/try.h"

namespace velpra::storage {

namespace {

using records::SeriesRef;

// The tables of one series a move writes, in snapshot order.
constexpr std::array<std::string_view, 8> kMovedTables = {
    "library",        "shelf_series", "read_chapters", "reading_progress",
    "page_bookmarks", "history",      "reading_time",  "mal_matches"};

// Runs a statement whose parameter count is known only at run time, such as the insert of a
// snapshot row. Rows it returns are discarded.
std::expected<void, StorageError> run(Connection& c, std::string_view sql,
                                      std::span<const Param> values) {
  VELPRA_TRY_ASSIGN(Statement statement, c.prepare(sql));
  // SQLite rejects a bind on a statement that was stepped and not reset.
  statement.reset();
  VELPRA_TRY(statement.bind(values));
  while (true) {
    VELPRA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) break;
  }
  return {};
}

// Row mapper for snapshot_table: takes the values in column order, unconverted, so that comparing
// and reinserting work on what was stored.
std::expected<std::vector<RawValue>, StorageError> raw_row(const Row& row) {
  std::vector<RawValue> values;
  for (int i = 0; i < row.column_count(); ++i) {
    VELPRA_TRY_ASSIGN(RawValue value, row.raw(i));
    values.push_back(std::move(value));
  }
  return values;
}

// Column names come from the schema at run time, so a column added to a table is snapshotted and
// restored without a change here. The table name is formatted in because SQLite cannot bind
// identifiers; it comes from kMovedTables.
std::expected<TableSnapshot, StorageError> snapshot_table(Connection& c, const SeriesRef& key,
                                                          std::string_view table) {
  TableSnapshot out{key, std::string(table), {}, {}};
  VELPRA_TRY_ASSIGN(out.columns, c.query_list<std::string>(fmt::format(
                                     "SELECT name FROM pragma_table_info('{}')", table)));
  // Sorting by each column position in turn gives equal contents equal order, however the rows are
  // stored. Three columns make "1, 2, 3".
  std::string order;
  for (std::size_t i = 1; i <= out.columns.size(); ++i) {
    order += fmt::format("{}{}", i == 1 ? "" : ", ", i);
  }
  VELPRA_TRY_ASSIGN(out.rows, c.query_mapped(fmt::format("SELECT * FROM {} WHERE source_id = ?1 "
                                                         "AND manga_id = ?2 ORDER BY {}",
                                                         table, order),
                                             raw_row, key.first.text, key.second.text));
  return out;
}

// Entries come in a fixed sequence, the source's tables and then the target's, because the vectors
// are compared element by element. A series paired with itself yields its tables twice but its
// title once.
std::expected<SeriesSnapshot, StorageError> snapshot_series(Connection& c, const SeriesRef& source,
                                                            const SeriesRef& target) {
  SeriesSnapshot out;
  for (const SeriesRef* key : {&source, &target}) {
    for (std::string_view table : kMovedTables) {
      VELPRA_TRY_ASSIGN(TableSnapshot entry, snapshot_table(c, *key, table));
      out.tables.push_back(std::move(entry));
    }
  }
  for (const SeriesRef* key : {&source, &target}) {
    VELPRA_TRY_ASSIGN(const auto title, title_id_of(c, *key));
    if (title && std::ranges::find(out.title_ids, *title) == out.title_ids.end()) {
      out.title_ids.push_back(*title);
    }
  }
  if (out.title_ids.empty()) return out;
  std::string marks;
  std::vector<Param> ids;
  for (std::int64_t id : out.title_ids) {
    marks += marks.empty() ? "?" : ", ?";
    ids.push_back(to_param(id));
  }
  // Read by title and not by series, since carry_over rewrites preferred on each row of a shared
  // title, third copies included.
  VELPRA_TRY_ASSIGN(Statement links,
                    c.prepare(fmt::format("SELECT source_id, manga_id, title_id, preferred, "
                                          "manga_json FROM series_links WHERE title_id IN ({}) "
                                          "ORDER BY source_id, manga_id",
                                          marks)));
  VELPRA_TRY(links.bind(ids));
  while (true) {
    VELPRA_TRY_ASSIGN(const bool more, links.step());
    if (!more) break;
    VELPRA_TRY_ASSIGN(auto row,
                      (read_row<RawValue, RawValue, RawValue, RawValue, RawValue>(links.row())));
    // All five values have the same type, so the compiler cannot catch a swap: the SELECT list,
    // these names and LinkRow's fields must keep one order.
    auto& [source_id, manga_id, title_id, preferred, manga_json] = row;
    out.links.push_back({std::move(source_id), std::move(manga_id), std::move(title_id),
                         std::move(preferred), std::move(manga_json)});
  }
  return out;
}

// Replaces both series' rows and link groups with those in before; after only supplies title ids.
// It needs the caller's transaction, as an error midway leaves earlier deletes done until a
// rollback.
std::expected<bool, StorageError> restore_snapshot(Connection& c, const SeriesSnapshot& before,
                                                   const SeriesSnapshot& after) {
  for (const TableSnapshot& entry : before.tables) {
    // Runs even when the snapshot has no rows for this table; that is how rows the move created on
    // an empty target go away again.
    VELPRA_TRY(
        c.execute(fmt::format("DELETE FROM {} WHERE source_id = ?1 AND manga_id = ?2", entry.table),
                  entry.key.first.text, entry.key.second.text));
    std::string names;
    std::string marks;
    for (const std::string& column : entry.columns) {
      names += fmt::format("{}{}", names.empty() ? "" : ", ", column);
      marks += marks.empty() ? "?" : ", ?";
    }
    const std::string insert =
        fmt::format("INSERT OR REPLACE INTO {} ({}) VALUES ({})", entry.table, names, marks);
    for (const auto& row : entry.rows) {
      std::vector<Param> values;
      for (const RawValue& value : row) values.push_back(to_param(value));
      auto inserted = run(c, insert, values);
      // A shelf deleted since the move takes its memberships with it.
      if (!inserted && entry.table != "shelf_series") return std::unexpected(inserted.error());
    }
  }
  // The INSERT below has no conflict clause, so the current rows of these titles have to be gone
  // first. An id in both lists is just deleted twice.
  for (const auto* ids : {&before.title_ids, &after.title_ids}) {
    for (std::int64_t id : *ids) {
      VELPRA_TRY(c.execute("DELETE FROM series_links WHERE title_id = ?1", id));
    }
  }
  for (const LinkRow& row : before.links) {
    const std::array<Param, 5> values = {to_param(row.source_id), to_param(row.manga_id),
                                         to_param(row.title_id), to_param(row.preferred),
                                         to_param(row.manga_json)};
    VELPRA_TRY(run(c,
                   "INSERT INTO series_links (source_id, manga_id, title_id, preferred, "
                   "manga_json) VALUES (?1, ?2, ?3, ?4, ?5)",
                   values));
  }
  return true;
}

// Gives the target a manifest and chapter list if it has none stored; an existing manifest stays,
// and one without chapters is not stored. The tables written here are not in kMovedTables, so an
// undo leaves them as they are.
std::expected<void, StorageError> store_target_manifest(Connection& c, const SeriesRef& target,
                                                        const records::ParsedManifest& manifest,
                                                        std::int64_t now) {
  VELPRA_TRY_ASSIGN(const bool stored,
                    c.query_value<bool>("SELECT EXISTS(SELECT 1 FROM series_manifests WHERE "
                                        "source_id = ?1 AND manga_id = ?2)",
                                        target.first.text, target.second.text));
  if (stored || manifest.chapters.empty()) return {};
  VELPRA_TRY(c.execute(
      "INSERT INTO series_manifests (source_id, manga_id, manifest_json, updated_at) "
      "VALUES (?1, ?2, ?3, ?4)",
      target.first.text, target.second.text, records::write_stored_manifest(manifest), now));
  return replace_series_chapters(c, manifest, false, now);
}

}  // namespace

// Each step upserts on the target under its own conflict rule, then deletes what it moved from the
// source, mostly only without keep. The two series must differ, which both callers check: with one
// key on both sides the delete would remove the row just written.
std::expected<CarryOver, StorageError> carry_over(Connection& c, const SeriesRef& source,
                                                  const records::ParsedManifest& target_manifest,
                                                  bool keep, std::int64_t now) {
  const SeriesRef target = records::series_ref(target_manifest.manga);
  const std::string& s_source = source.first.text;
  const std::string& s_manga = source.second.text;
  const std::string& t_source = target.first.text;
  const std::string& t_manga = target.second.text;
  CarryOver out;

  VELPRA_TRY(store_target_manifest(c, target, target_manifest, now));
  VELPRA_TRY_ASSIGN(const ChapterMatchTable table,
                    load_chapter_match_table(c, source, target_manifest));

  // Read in full before the loop, which inserts into and deletes from the same table.
  VELPRA_TRY_ASSIGN(const auto read,
                    (c.query_list<std::string, std::int64_t>(
                        "SELECT chapter_id, read_at FROM read_chapters WHERE source_id = ?1 AND "
                        "manga_id = ?2",
                        s_source, s_manga)));
  out.read_chapters_total = static_cast<std::int64_t>(read.size());
  for (const auto& [chapter, read_at] : read) {
    // Unmatched chapters are skipped before the delete and so stay on the source. Two chapters
    // matching the same target chapter share one row there, yet both are counted.
    const MatchCandidate* match = match_moved_chapter(table, chapter);
    if (match == nullptr) continue;
    // The earlier time wins: 10 on the source against 3 on the target leaves 3.
    VELPRA_TRY(c.execute(
        "INSERT INTO read_chapters (source_id, manga_id, chapter_id, read_at) VALUES (?1, ?2, "
        "?3, ?4) ON CONFLICT(source_id, manga_id, chapter_id) DO UPDATE SET read_at = "
        "MIN(read_at, excluded.read_at)",
        t_source, t_manga, match->chapter_id, read_at));
    if (!keep) {
      VELPRA_TRY(c.execute(
          "DELETE FROM read_chapters WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3",
          s_source, s_manga, chapter));
    }
    ++out.read_chapters;
  }

  VELPRA_TRY_ASSIGN(const auto progress, read_progress_row(c, source));
  if (progress) {
    const MatchCandidate* match = match_moved_chapter(table, progress->position.chapter_id.text);
    out.position = match != nullptr;
    if (match != nullptr) {
      std::uint32_t page_index = progress->position.page_index;
      std::uint32_t page_count = progress->position.page_count;
      // Page indexes start at 0, so page 30 of 40 becomes 0 of 20, while page 5 becomes 5 of 20.
      // If the target's page count is unknown, the source's index and count go over unchanged.
      if (match->page_count) {
        page_count = *match->page_count;
        if (page_index >= page_count) page_index = 0;
      }
      // The newer position wins and a tie goes to the source. If the target's is newer, nothing is
      // written, but the source row is still deleted below.
      VELPRA_TRY(c.execute(
          "INSERT INTO reading_progress (source_id, manga_id, chapter_id, page_index, "
          "page_count, updated_at, device) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
          "ON CONFLICT(source_id, manga_id) DO UPDATE SET chapter_id = excluded.chapter_id, "
          "page_index = excluded.page_index, page_count = excluded.page_count, "
          "updated_at = excluded.updated_at, device = excluded.device "
          "WHERE excluded.updated_at >= reading_progress.updated_at",
          t_source, t_manga, match->chapter_id, page_index, page_count, progress->updated_at, ""));
      if (!keep) {
        VELPRA_TRY(c.execute("DELETE FROM reading_progress WHERE source_id = ?1 AND manga_id = ?2",
                             s_source, s_manga));
      }
    }
  }

  VELPRA_TRY_ASSIGN(const auto bookmarks,
                    (c.query_list<std::string, std::uint32_t, std::int64_t>(
                        "SELECT chapter_id, page, created_at FROM page_bookmarks WHERE "
                        "source_id = ?1 AND manga_id = ?2",
                        s_source, s_manga)));
  out.bookmarks_total = static_cast<std::int64_t>(bookmarks.size());
  for (const auto& [chapter, page, created_at] : bookmarks) {
    const MatchCandidate* match = match_moved_chapter(table, chapter);
    // With 20 pages, page 19 fits and page 20 stays behind. An unknown page count lets any page
    // through.
    if (match == nullptr || (match->page_count && page >= *match->page_count)) continue;
    // A bookmark the target already has keeps its created_at; the source's still counts as
    // carried.
    VELPRA_TRY(
        c.execute("INSERT OR IGNORE INTO page_bookmarks (source_id, manga_id, chapter_id, page, "
                  "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                  t_source, t_manga, match->chapter_id, page, created_at));
    if (!keep) {
      VELPRA_TRY(
          c.execute("DELETE FROM page_bookmarks WHERE source_id = ?1 AND manga_id = ?2 AND "
                    "chapter_id = ?3 AND page = ?4",
                    s_source, s_manga, chapter, page));
    }
    ++out.bookmarks;
  }

  const std::string manga_json = records::manga_to_json(target_manifest.manga);
  VELPRA_TRY_ASSIGN(const auto history, read_history_row(c, source));
  if (history) {
    const MatchCandidate* match = match_moved_chapter(table, history->chapter_id.text);
    out.history = match != nullptr;
    if (match != nullptr) {
      // Chapter and label follow the newer row, a tie going to the source; with source 60 and
      // target 99 the target's chapter stays. SQLite evaluates the SET expressions against the row
      // as it was, so setting updated_at does not disturb the CASE tests.
      VELPRA_TRY(c.execute(
          "INSERT INTO history (source_id, manga_id, manga_json, chapter_id, chapter_label, "
          "pinned, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
          "ON CONFLICT(source_id, manga_id) DO UPDATE SET manga_json = excluded.manga_json, "
          "chapter_id = CASE WHEN excluded.updated_at >= history.updated_at "
          "THEN excluded.chapter_id ELSE history.chapter_id END, "
          "chapter_label = CASE WHEN excluded.updated_at >= history.updated_at "
          "THEN excluded.chapter_label ELSE history.chapter_label END, "
          "pinned = history.pinned OR excluded.pinned, "
          "updated_at = MAX(history.updated_at, excluded.updated_at)",
          t_source, t_manga, manga_json, match->chapter_id, history->chapter_label, history->pinned,
          history->updated_at));
      // Does not depend on keep, but does need a match: an unmatched history row stays on the
      // source.
      VELPRA_TRY(c.execute("DELETE FROM history WHERE source_id = ?1 AND manga_id = ?2", s_source,
                           s_manga));
    }
  }

  VELPRA_TRY_ASSIGN(const auto library, read_library_state(c, source));
  if (library) {
    std::optional<std::string_view> cover;
    if (target_manifest.manga.cover) cover = target_manifest.manga.cover->href();
    // Title, cover and manga_json come from the manifest, status from the source. SQLite's MAX of
    // several arguments is NULL if one is NULL, so each COALESCE falls back on the other side: 60
    // and NULL become MAX(60, 60), and two NULLs stay NULL.
    VELPRA_TRY(c.execute(
        "INSERT INTO library (source_id, manga_id, title, cover_url, manga_json, status, "
        "favorite, pinned, added_at, last_read_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "?10) ON CONFLICT(source_id, manga_id) DO UPDATE SET title = excluded.title, "
        "cover_url = excluded.cover_url, manga_json = excluded.manga_json, "
        "status = excluded.status, favorite = library.favorite OR excluded.favorite, "
        "pinned = library.pinned OR excluded.pinned, "
        "added_at = MIN(library.added_at, excluded.added_at), "
        "last_read_at = MAX(COALESCE(library.last_read_at, excluded.last_read_at), "
        "COALESCE(excluded.last_read_at, library.last_read_at))",
        t_source, t_manga, target_manifest.manga.title, cover, manga_json, library->status,
        library->favorite, library->pinned, library->added_at, library->last_read_at));
    if (!keep) {
      VELPRA_TRY(c.execute("DELETE FROM library WHERE source_id = ?1 AND manga_id = ?2", s_source,
                           s_manga));
    }
    out.library = true;
  }

  // Counted before the delete below, and including shelves the target is already on, which the
  // insert skips.
  VELPRA_TRY_ASSIGN(out.shelves, count_series_shelves(c, source));
  VELPRA_TRY(c.execute(
      "INSERT OR IGNORE INTO shelf_series (shelf_id, source_id, manga_id) SELECT shelf_id, ?3, "
      "?4 FROM shelf_series WHERE source_id = ?1 AND manga_id = ?2",
      s_source, s_manga, t_source, t_manga));
  if (!keep) {
    VELPRA_TRY(c.execute("DELETE FROM shelf_series WHERE source_id = ?1 AND manga_id = ?2",
                         s_source, s_manga));
  }

  VELPRA_TRY_ASSIGN(out.seconds, sum_series_reading_seconds(c, source, ""));
  // Time on the same day and device is added up: 100 seconds joining 40 make 140. The SELECT's
  // WHERE also lets SQLite's parser tell ON CONFLICT from a join's ON.
  VELPRA_TRY(c.execute(
      "INSERT INTO reading_time (source_id, manga_id, day, seconds, pages, chapters, device) "
      "SELECT ?3, ?4, day, seconds, pages, chapters, device FROM reading_time WHERE "
      "source_id = ?1 AND manga_id = ?2 AND device = ?5 "
      "ON CONFLICT(source_id, manga_id, day, device) DO UPDATE SET "
      "seconds = seconds + excluded.seconds, pages = pages + excluded.pages, "
      "chapters = chapters + excluded.chapters",
      s_source, s_manga, t_source, t_manga, ""));
  // Runs with keep too: the time was added to the target, so leaving it here would count it under
  // both series.
  VELPRA_TRY(
      c.execute("DELETE FROM reading_time WHERE source_id = ?1 AND manga_id = ?2 AND device = ?3",
                s_source, s_manga, ""));

  // The source's match stays in place. A target with its own mal_id keeps it, and the change count
  // is then 0, so mal_match reports an actual write.
  VELPRA_TRY_ASSIGN(const std::int64_t mal_changes,
                    c.execute("INSERT INTO mal_matches (source_id, manga_id, mal_id, checked_at) "
                              "SELECT ?3, ?4, mal_id, checked_at FROM mal_matches WHERE "
                              "source_id = ?1 AND manga_id = ?2 AND mal_id IS NOT NULL "
                              "ON CONFLICT(source_id, manga_id) DO UPDATE SET "
                              "mal_id = excluded.mal_id, checked_at = excluded.checked_at "
                              "WHERE mal_matches.mal_id IS NULL",
                              s_source, s_manga, t_source, t_manga));
  out.mal_match = mal_changes > 0;

  VELPRA_TRY_ASSIGN(const auto source_title, title_id_of(c, source));
  VELPRA_TRY_ASSIGN(const auto target_title, title_id_of(c, target));
  // Applies only to copies already linked under one title. The comparison gives 1 for the target's
  // row and 0 for the others, so one preferred copy remains.
  if (source_title && target_title && *source_title == *target_title) {
    VELPRA_TRY(
        c.execute("UPDATE series_links SET preferred = (source_id = ?2 AND manga_id = ?3) "
                  "WHERE title_id = ?1",
                  *source_title, t_source, t_manga));
  }

  VELPRA_TRY_ASSIGN(out.downloads, count_series_downloads(c, source));
  return out;
}

// Gets its numbers by doing the move and rolling it back. No count in carry_over depends on keep,
// and the time 0 only reaches rows that are rolled back.
std::expected<CarryOver, StorageError> preview_move(LibraryDatabase& db, const SeriesRef& source,
                                                    const records::ParsedManifest& target) {
  if (source == records::series_ref(target.manga)) return CarryOver{};
  return db.with_connection([&](Connection& c) -> std::expected<CarryOver, StorageError> {
    VELPRA_TRY(c.execute_batch("BEGIN DEFERRED"));
    auto counted = carry_over(c, source, target, false, 0);
    // Success and failure both end here. Some SQLite errors close the transaction themselves, and
    // a ROLLBACK would then fail.
    if (c.in_transaction()) (void)c.execute_batch("ROLLBACK");
    return counted;
  });
}

std::expected<MoveUndo, StorageError> move_series(LibraryDatabase& db, const SeriesRef& source,
                                                  const records::ParsedManifest& target, bool keep,
                                                  std::int64_t now) {
  const SeriesRef target_key = records::series_ref(target.manga);
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<MoveUndo, StorageError> {
      MoveUndo undo{source, target_key, {}, {}};
      VELPRA_TRY_ASSIGN(undo.before, snapshot_series(c, source, target_key));
      if (source != target_key) VELPRA_TRY(carry_over(c, source, target, keep, now));
      VELPRA_TRY_ASSIGN(undo.after, snapshot_series(c, source, target_key));
      return undo;
    });
  });
}

// Ends in an error, in false for a refusal, or in true after the commit. The snapshots hold all
// devices' rows, so another device's reading time added to the source since the move is enough for
// a refusal.
std::expected<bool, StorageError> undo_move(LibraryDatabase& db, const MoveUndo& undo) {
  return db.with_connection([&](Connection& c) -> std::expected<bool, StorageError> {
    VELPRA_TRY(c.execute_batch("BEGIN DEFERRED"));
    auto now = snapshot_series(c, undo.source, undo.target);
    std::expected<bool, StorageError> done = !now ? std::unexpected(std::move(now.error()))
                                             : *now != undo.after
                                                 ? std::expected<bool, StorageError>(false)
                                                 : restore_snapshot(c, undo.before, undo.after);
    // Only a completed restore is committed. If COMMIT fails as busy, SQLite keeps the transaction
    // open, and the rollback below closes it.
    if (done && *done) {
      if (auto committed = c.execute_batch("COMMIT"); !committed)
        done = std::unexpected(committed.error());
    }
    if (c.in_transaction()) (void)c.execute_batch("ROLLBACK");
    return done;
  });
}

}  // namespace velpra::storage

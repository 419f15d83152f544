#pragma once
// Moving a series to a copy of it on another source: its reading (read chapters, position,
// bookmarks, history, library row, shelves, this device's reading time, MyAnimeList match)
// carries over by chapter number; downloads and everything of other series stay. A move can be
// undone while neither series changed since.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/records/ids.h"
#include "src/records/manifest.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// What carries over (or would): counts of the old series' rows and what became of them.
struct CarryOver {
  std::int64_t read_chapters = 0;  // read chapters that have a match on the new series
  std::int64_t read_chapters_total = 0;
  std::int64_t bookmarks = 0;  // bookmarks that carried over
  std::int64_t bookmarks_total = 0;
  std::int64_t shelves = 0;    // shelves the old series is on
  std::int64_t seconds = 0;    // reading seconds on this device
  std::int64_t downloads = 0;  // downloads of the old series (they never move)
  // None: the old series has no such row; false: its chapter has no match on the new series.
  std::optional<bool> position;
  std::optional<bool> history;
  bool library = false;    // the old series had a library row and it carried over
  bool mal_match = false;  // a MyAnimeList match was copied to the new series
  friend bool operator==(const CarryOver&, const CarryOver&) = default;
};

// One table's rows of one series, every value as stored.
struct TableSnapshot {
  records::SeriesRef key;
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<RawValue>> rows;
  friend bool operator==(const TableSnapshot&, const TableSnapshot&) = default;
};

// A series_links row, every value as stored.
struct LinkRow {
  RawValue source_id;
  RawValue manga_id;
  RawValue title_id;
  RawValue preferred;
  RawValue manga_json;
  friend bool operator==(const LinkRow&, const LinkRow&) = default;
};

// Both series' rows in the tables a move writes, and their link groups.
struct SeriesSnapshot {
  std::vector<TableSnapshot> tables;
  std::vector<std::int64_t> title_ids;  // the old series' link title, then the new one's
  std::vector<LinkRow> links;           // every row of those titles, by source and series id
  friend bool operator==(const SeriesSnapshot&, const SeriesSnapshot&) = default;
};

struct MoveUndo {
  records::SeriesRef source;
  records::SeriesRef target;
  SeriesSnapshot before;
  SeriesSnapshot after;
};

// What a move of source to target would carry over; changes nothing.
std::expected<CarryOver, StorageError> preview_move(LibraryDatabase& db,
                                                    const records::SeriesRef& source,
                                                    const records::ParsedManifest& target);

// Moves source to target in one transaction. With keep, the old series keeps its read chapters,
// position, bookmarks, library row and shelves; its history row and this device's reading time
// move either way. now (Unix seconds) dates a target manifest stored by the move. A series moved
// onto itself carries nothing.
std::expected<MoveUndo, StorageError> move_series(LibraryDatabase& db,
                                                  const records::SeriesRef& source,
                                                  const records::ParsedManifest& target, bool keep,
                                                  std::int64_t now);

// Puts both series back as they were before the move: true when done; false, changing nothing,
// when either series or their link groups changed since the move.
std::expected<bool, StorageError> undo_move(LibraryDatabase& db, const MoveUndo& undo);

// The carry-over itself, inside the caller's transaction and lock.
std::expected<CarryOver, StorageError> carry_over(Connection& connection,
                                                  const records::SeriesRef& source,
                                                  const records::ParsedManifest& target, bool keep,
                                                  std::int64_t now);

}  // namespace velpra::storage

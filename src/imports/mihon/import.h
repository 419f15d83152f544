#pragma once
// Bringing a read Mihon or Tachiyomi backup into the library: each favourite series on a source
// Velpra reads (MangaDex, WeebCentral, MangaKatana) becomes a library entry with its read
// chapters, its place in the history and its shelves (Mihon's categories); the others are listed
// as left out. A series already in the library keeps its entry and history; it only gains read
// marks and shelves. A series added by the import takes the backup's latest visit as its
// history, replacing a row left from before.
//
// Series are written one after the other, each database operation taking the lock for its own
// statement or transaction, so the UI's reads and other writers run between them. There is no
// transaction around the import: a storage failure ends it and keeps everything written before.
// Runs on a background thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/catalog/series.h"
#include "src/imports/mihon/backup_reader.h"
#include "src/mangadex/build.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::imports::mihon {

struct LeftOutSeries {
  std::string title;   // as the backup has it, possibly empty
  std::string source;  // the backup's source name, else "Source " and the id
  friend bool operator==(const LeftOutSeries&, const LeftOutSeries&) = default;
};

struct MihonImportSummary {
  std::vector<LeftOutSeries> left_out;  // backup order
  std::uint64_t imported = 0;
  std::uint64_t already_in_library = 0;
  std::uint64_t chapters_read = 0;  // chapter keys handed to be marked, repeats included
  std::uint64_t shelves_used = 0;
};

struct ImportOptions {
  // Where the sources' sites are, for the series' addresses.
  mangadex::Hosts mangadex_hosts;
  catalog::Hosts catalog_hosts;
};

// Writes the backup's series into the library as of `now` (Unix seconds). The first storage
// error ends the import; what was written before it stays.
std::expected<MihonImportSummary, storage::StorageError> import_mihon_backup(
    storage::LibraryDatabase& db, const MihonBackup& backup, std::int64_t now,
    const ImportOptions& options = {});

// A chapter's id from its number: the shortest decimal text of the float read back as a double
// and written again without exponent ("10.5", "0.0000001", "0"), "ch-" first for MangaDex. None
// for a number below zero or one that is not finite.
std::optional<std::string> chapter_key_from_number(float number, bool prefixed);

}  // namespace velpra::imports::mihon

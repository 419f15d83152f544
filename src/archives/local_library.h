#pragma once
// Local series in the library database: importing one from the user's files, and the page files
// of a stored local series' chapter for the reader.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "src/archives/local_error.h"
#include "src/archives/local_series.h"
#include "src/records/manifest.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::archives {

// A failure of the files or of the library database.
struct LocalLibraryError {
  std::variant<LocalError, storage::StorageError> kind;
};

// The file error's own text, or the database error's.
std::string display(const LocalLibraryError& error);

// Reads the source and stores where its files are (the first time added stays) and the series'
// manifest with its chapter list, at the time `now`. Gives what was stored.
std::expected<records::ParsedManifest, LocalLibraryError> import_local_source(
    storage::LibraryDatabase& db, const LocalSource& source,
    const std::filesystem::path& covers_root, std::int64_t now);

// Stores where the series' files are (the first time added stays) and its manifest with its
// chapter list, at the time `now`, in one transaction.
std::expected<void, storage::StorageError> store_local_series(
    storage::LibraryDatabase& db, const LocalSource& source,
    const records::ParsedManifest& manifest, std::int64_t now);

// Told the name of each write of save_local_series as it is made ("source", "manifest",
// "library" inside the transaction, then "committed"), so that a test can stop the process
// between them.
using LocalSaveStep = std::function<void(std::string_view)>;

// As store_local_series, and adds the series to the library at `now` (reading, neither favorite
// nor pinned) when it is not there, all in one transaction: a failure or a crash leaves either
// every row or none, never a source the library has not got, which a later scan would take for
// a series the user removed.
std::expected<void, storage::StorageError> save_local_series(
    storage::LibraryDatabase& db, const LocalSource& source,
    const records::ParsedManifest& manifest, std::int64_t now, const LocalSaveStep& step = {});

// Reads a stored local series from its files again and stores its new manifest (new chapters
// are recorded as updates). A series without a stored source has no such chapter.
std::expected<records::ParsedManifest, LocalLibraryError> reread_local_series(
    storage::LibraryDatabase& db, const records::MangaId& series,
    const std::filesystem::path& covers_root, std::int64_t now);

using LocalPageList = std::expected<std::vector<records::Page>, LocalLibraryError>;

// The pages of a stored local series' chapter, each as the file: URL of a page file, read through
// the series' stored source with `root` (the data folder's "local") as extraction root. A series
// without a stored source has no such chapter. Blocking.
LocalPageList load_local_chapter_pages(storage::LibraryDatabase& db,
                                       const records::MangaId& series,
                                       const records::ChapterId& chapter,
                                       const std::filesystem::path& root);

// The same with the file work on the `blocking` executor (see async_local_chapter_pages); `done`
// runs there. The database must outlive the read.
void start_local_chapter_page_list(asio::any_io_executor blocking, storage::LibraryDatabase& db,
                                   records::MangaId series, records::ChapterId chapter,
                                   std::filesystem::path root,
                                   std::function<void(LocalPageList)> done);

}  // namespace velpra::archives

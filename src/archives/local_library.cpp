/*
 * Connects local archives and folders with the library database. Importing reads a source into a
 * manifest and stores both; rereading and page loading start from the source stored under the
 * series id. Saves go through one function that writes inside a single transaction and can also
 * add the series to the library. Storage and file errors are both carried in LocalLibraryError, so
 * callers handle one type.
 */
#include "src/archives/local_library.h"

#include <asio/post.hpp>

#include "src/archives/local_pages.h"
#include "src/storage/library.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"
#include "src/storage/try.h"

namespace velpra::archives {

std::string display(const LocalLibraryError& error) {
  if (const auto* local = std::get_if<LocalError>(&error.kind)) return display(*local);
  // Whatever is not a LocalError must be a StorageError here, or std::get throws.
  return storage::display(std::get<storage::StorageError>(error.kind));
}

std::expected<records::ParsedManifest, LocalLibraryError> import_local_source(
    storage::LibraryDatabase& db, const LocalSource& source,
    const std::filesystem::path& covers_root, std::int64_t now) {
  // Reading comes first, so a source that can't be read leaves the database untouched.
  auto manifest = read_local_source(source, covers_root);
  if (!manifest) return std::unexpected(LocalLibraryError{std::move(manifest.error())});
  // Stores without adding the series to the library.
  if (auto saved = store_local_series(db, source, *manifest, now); !saved) {
    return std::unexpected(LocalLibraryError{std::move(saved.error())});
  }
  return *std::move(manifest);
}

namespace {

// Reports each step by name as it is done. "source", "manifest" and "library" are told while the
// transaction is still open, so a listener must not take them as saved for good; only "committed"
// means that.
std::expected<void, storage::StorageError> write_local_series(
    storage::LibraryDatabase& db, const LocalSource& source,
    const records::ParsedManifest& manifest, std::int64_t now, bool add, const LocalSaveStep& step) {
  const auto told = [&](std::string_view name) {
    // store_local_series passes an empty function, and calling that would throw.
    if (step) step(name);
  };
  auto written = db.with_connection([&](storage::Connection& c) {
    return storage::transaction(c, [&]() -> std::expected<void, storage::StorageError> {
      VELPRA_TRY(storage::save_local_source(c, manifest.manga.id.text, source, now));
      told("source");
      VELPRA_TRY(storage::save_series_manifest(c, manifest, now));
      told("manifest");
      if (!add) return {};
      VELPRA_TRY_ASSIGN(const auto entry,
                        storage::get_library_entry(c, records::series_ref(manifest.manga)));
      // A series already in the library keeps its entry and the time it was added; "library" is
      // then not told.
      if (entry) return {};
      records::LibraryEntry added;
      added.manga = manifest.manga;
      added.added_at_unix = now;
      VELPRA_TRY(storage::add_to_library(c, added));
      told("library");
      return {};
    });
  });
  if (written) told("committed");
  return written;
}

}  // namespace

std::expected<void, storage::StorageError> store_local_series(
    storage::LibraryDatabase& db, const LocalSource& source,
    const records::ParsedManifest& manifest, std::int64_t now) {
  return write_local_series(db, source, manifest, now, false, {});
}

std::expected<void, storage::StorageError> save_local_series(
    storage::LibraryDatabase& db, const LocalSource& source,
    const records::ParsedManifest& manifest, std::int64_t now, const LocalSaveStep& step) {
  return write_local_series(db, source, manifest, now, true, step);
}

}  // namespace velpra::archives

namespace velpra::archives {
namespace {

// There are two layers to check: the lookup itself may fail, or it may succeed and find no source
// for the series. The second case is reported as NoSuchChapter.
std::expected<LocalSource, LocalLibraryError> stored_source(storage::LibraryDatabase& db,
                                                            const records::MangaId& series) {
  auto source = storage::find_local_source(db, series.text);
  if (!source) return std::unexpected(LocalLibraryError{std::move(source.error())});
  if (!*source) return std::unexpected(LocalLibraryError{LocalError{LocalError::NoSuchChapter{}}});
  return **std::move(source);
}

LocalPageList to_page_list(LocalPagesResult files) {
  if (!files) return std::unexpected(LocalLibraryError{std::move(files.error())});
  std::vector<records::Page> pages;
  pages.reserve(files->size());
  for (const std::filesystem::path& file : *files) {
    auto url = local_file_url(file);
    // One file without a URL fails the whole list; skipping it would shift the numbers of the
    // pages after it.
    if (!url) return std::unexpected(LocalLibraryError{LocalError{LocalError::NoPages{}}});
    pages.push_back({*std::move(url), std::nullopt});
  }
  return pages;
}

}  // namespace

// Reads the stored source again and overwrites what was saved from it. Library membership is not
// touched, since the import only stores.
std::expected<records::ParsedManifest, LocalLibraryError> reread_local_series(
    storage::LibraryDatabase& db, const records::MangaId& series,
    const std::filesystem::path& covers_root, std::int64_t now) {
  auto source = stored_source(db, series);
  if (!source) return std::unexpected(std::move(source.error()));
  return import_local_source(db, *source, covers_root, now);
}

// Does all its work on the calling thread, the database lookup included;
// start_local_chapter_page_list is the form that returns at once.
LocalPageList load_local_chapter_pages(storage::LibraryDatabase& db,
                                       const records::MangaId& series,
                                       const records::ChapterId& chapter,
                                       const std::filesystem::path& root) {
  auto source = stored_source(db, series);
  if (!source) return std::unexpected(std::move(source.error()));
  return to_page_list(local_chapter_pages(*source, chapter.text, root));
}

// The database is held by reference and must outlive the posted work. The other arguments are
// moved into the task, as the caller's copies may be gone when it runs.
void start_local_chapter_page_list(asio::any_io_executor blocking, storage::LibraryDatabase& db,
                                   records::MangaId series, records::ChapterId chapter,
                                   std::filesystem::path root,
                                   std::function<void(LocalPageList)> done) {
  // The lambda is mutable so that its captures can be moved onward.
  asio::post(blocking, [blocking, &db, series = std::move(series), chapter = std::move(chapter),
                        root = std::move(root), done = std::move(done)]() mutable {
    auto source = stored_source(db, series);
    // On this path the callback runs directly in the posted task, on the blocking executor.
    if (!source) return done(std::unexpected(std::move(source.error())));
    // The same executor is handed on for the page work, and the callback moves into the last step,
    // which converts the files to page URLs.
    detail::start_local_chapter_pages(
        blocking, *std::move(source), std::move(chapter.text), std::move(root), open_local_archive,
        [done = std::move(done)](LocalPagesResult files) { done(to_page_list(std::move(files))); });
  });
}

}  // namespace velpra::archives

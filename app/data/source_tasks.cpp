/*
 * Loads series, chapter pages and search results for the page queries, trying what is on this
 * machine or on the network in a set order and giving failures as texts. Series loads save what
 * they read, and a later load whose source fails answers with that copy and the reason. Chapter
 * pages come from local files, then a complete download, then the chosen group. The callback-style
 * network calls are wrapped as coroutines that rethrow what was thrown, and they are started
 * through `run_io`, which turns a throw into an error text. Each task takes its `Services` by
 * value, so the database and network stack stay reachable across suspensions.
 */
#include "app/data/source_tasks.h"

#include <exception>
#include <tuple>

#include "base/text/utf8.h"
#include "base/url/file_url.h"
#include "base/variant/overloaded.h"
#include "framework/io/asio_bridge.h"
#include "framework/log/log.h"
#include "src/archives/local_library.h"
#include "src/archives/local_pages.h"
#include "src/archives/local_series.h"
#include "src/downloads/downloads_manager.h"
#include "src/records/time.h"
#include "src/sources/catalog.h"
#include "src/sources/fetch.h"
#include "src/storage/downloads.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"

namespace velpra::ui::data {
namespace {

constexpr std::string_view kTarget = "velpra::ui::data";

records::SeriesRef series_ref(const std::string& source, const std::string& manga) {
  return {records::SourceId{source}, records::MangaId{manga}};
}

// A failure to save is logged and goes no further, because the caller already has the series in
// hand and can show it without the copy.
void save_for_offline(storage::LibraryDatabase& db, const records::ParsedManifest& manifest,
                      std::string_view message) {
  if (auto saved = storage::save_series_manifest(db, manifest, records::unix_now_seconds());
      !saved) {
    fw::log::warn(kTarget, "{} error={}", message, storage::display(saved.error()));
  }
}

// Falls back on the saved copy after the error `reason`.
DataResult<records::Series> saved_copy_or(storage::LibraryDatabase& db,
                                          const records::SeriesRef& series, std::string reason) {
  // There are three outcomes: the read failed, there is no copy, or there is one. A failed read
  // gives both texts, as in "no network (the saved copy could not be read: ...)"; no copy gives
  // `reason` alone.
  auto copy = storage::get_series_manifest(db, series);
  if (!copy) {
    return std::unexpected(
        reason + " (the saved copy could not be read: " + storage::display(copy.error()) + ")");
  }
  if (!*copy) return std::unexpected(std::move(reason));
  // The result is an expected holding an optional, hence the two dereferences. The reason travels
  // with the copy, which is how a reader of the series can tell it from a fresh one.
  return records::Series{**std::move(copy), std::move(reason)};
}

// Reads the files first and turns to the saved copy when that fails. It doesn't touch the network,
// so local series load whether or not networking started.
DataResult<records::Series> load_local_series(const start::Services& services,
                                              const std::string& manga) {
  auto read = reload_local_series_files(services, manga);
  if (read) {
    // The copy stands in when the files go missing later.
    save_for_offline(*services.storage, *read, "could not save a local series");
    return records::Series{*std::move(read), std::nullopt};
  }
  // A copy that can't be read is treated like a missing one here: the error about the files is
  // returned, as it names the place to look.
  auto copy = storage::get_series_manifest(
      *services.storage, series_ref(std::string(archives::kLocalSourceId), manga));
  if (copy && *copy) {
    // `read.error()` already starts with the location when the files themselves failed, so the
    // reason reads like "The files can't be read: /pictures/Series: ...".
    return records::Series{**std::move(copy), std::string(kLocalFilesUnreadable) + read.error()};
  }
  return std::unexpected(std::move(read.error()));
}

// Where the series' files are: the archive or folder, or the library folder of a group.
std::string local_location_text(const storage::LocalSource& source) {
  // The lambdas spell out a reference as their return type; without it each would return a copy of
  // the path.
  const auto& path = std::visit(
      Overloaded{[](const storage::LocalSource::Series& s) -> const std::filesystem::path& {
                   return s.path;
                 },
                 [](const storage::LocalSource::Group& g) -> const std::filesystem::path& {
                   return g.folder;
                 }},
      source.kind);
  // A native path is raw bytes that need not be valid UTF-8, while this text ends up in error
  // messages.
  return text::to_valid_utf8(path.native());
}

// Wraps each file as a local page image, keeping the order given, which is thus the reading order.
// Local pages have no description.
std::vector<records::ReaderPage> file_pages(const std::vector<std::filesystem::path>& files) {
  std::vector<records::ReaderPage> pages;
  pages.reserve(files.size());
  for (const auto& file : files) {
    pages.push_back({records::PageImage{records::PageImage::Local{file}}, std::nullopt});
  }
  return pages;
}

// The files of the chapter's complete download, when it has one whose files are all there.
std::optional<std::vector<records::ReaderPage>> downloaded_pages(const sources::NetworkStack& stack,
                                                                 storage::LibraryDatabase& db,
                                                                 const records::SeriesRef& series,
                                                                 const std::string& chapter) {
  // A database error is logged and answered like "no download", so the caller can still go on to
  // the group's pages.
  auto records = storage::list_series_downloads(db, series);
  if (!records) {
    fw::log::warn(kTarget, "could not read the downloads error={}",
                  storage::display(records.error()));
    return std::nullopt;
  }
  for (const auto& record : *records) {
    // Records of other chapters and unfinished downloads are passed over, even when an unfinished
    // one already has all its files.
    if (record.chapter_id.text != chapter || record.status != records::DownloadStatus::Complete) {
      continue;
    }
    auto files = downloads::list_downloaded_pages(stack.downloads, record);
    // The first complete record decides. If its files can't be listed, the search stops and the
    // chapter counts as not downloaded.
    if (!files) return std::nullopt;
    return file_pages(*files);
  }
  return std::nullopt;
}

fw::Task<DataResult<std::vector<records::Page>>> endpoint_pages_on_io(
    start::SharedNetworkStack stack, std::string endpoint, std::string source) {
  // The lambda captures by reference, which holds because the parameters live in this coroutine's
  // frame while it is suspended.
  auto [thrown, result] = co_await fw::io::await_op<void(
      std::exception_ptr, sources::FetchResult<std::vector<records::Page>>)>([&](auto handler) {
    sources::fetch_endpoint_pages(std::move(endpoint), stack, std::move(source),
                                  std::move(handler));
  });
  // Rethrowing hands the exception to the task's join, where `await_on_io` makes it a "background
  // task failed: " text. An ordinary failure stays in `result`.
  if (thrown) std::rethrow_exception(thrown);
  // `result` is a structured binding, which `co_return` would not move from by itself.
  co_return std::move(result);
}

// Works as `endpoint_pages_on_io` does: the handler resumes the coroutine, a thrown exception is
// rethrown and a failed search comes back as the result's error.
fw::Task<DataResult<records::SearchPage>> search_on_io(start::SharedNetworkStack stack,
                                                       std::string provider, std::string query,
                                                       bool adult,
                                                       std::optional<std::string> cursor) {
  auto [thrown, result] = co_await fw::io::await_op<void(
      std::exception_ptr, sources::FetchResult<records::SearchPage>)>([&](auto handler) {
    sources::search_provider_page(stack, std::move(provider), std::move(query), adult,
                                  std::move(cursor), std::move(handler));
  });
  if (thrown) std::rethrow_exception(thrown);
  co_return std::move(result);
}

}  // namespace

// Gives the bare answer, with no saving and no fallback; `load_series` adds both. An exception
// leaves this task as an exception, so callers that want a text have to go through `run_io`.
fw::Task<DataResult<records::ParsedManifest>> fetch_series_on_io(start::SharedNetworkStack stack,
                                                                 std::string source,
                                                                 std::string manga, bool adult) {
  auto [thrown, result] = co_await fw::io::await_op<void(
      std::exception_ptr, sources::FetchResult<records::ParsedManifest>)>([&](auto handler) {
    sources::fetch_series_details(stack, std::move(source), std::move(manga), adult,
                                  std::move(handler));
  });
  if (thrown) std::rethrow_exception(thrown);
  co_return std::move(result);
}

DataResult<records::ParsedManifest> reload_local_series_files(const start::Services& services,
                                                              const std::string& manga) {
  // The lookup has a failure of its own, apart from finding nothing: a database error gives its
  // text, an id that isn't recorded gives `kLocalNotAdded`.
  auto source = storage::find_local_source(*services.storage, manga);
  if (!source) return std::unexpected(storage::display(source.error()));
  if (!*source) return std::unexpected(std::string(kLocalNotAdded));
  auto manifest = archives::read_local_source(**source, services.local_folder);
  if (!manifest) {
    return std::unexpected(local_location_text(**source) + ": " +
                           archives::display(manifest.error()));
  }
  // Progress kept under a chapter's earlier id follows it before the chapters are shown.
  if (auto carried = storage::carry_local_chapter_ids(*services.storage, *manifest); !carried) {
    fw::log::warn(kTarget, "could not carry over local chapter ids error={}",
                  storage::display(carried.error()));
  }
  return *std::move(manifest);
}

// The parameters are taken by value because the coroutine goes on using them after it has been
// suspended.
fw::Task<DataResult<records::Series>> load_series(start::Services services, bool adult,
                                                  std::string source, std::string manga) {
  if (source == archives::kLocalSourceId) co_return load_local_series(services, manga);
  // The reference stays valid across the `co_await` below because `services`, kept in this frame,
  // shares ownership of the database.
  auto& db = *services.storage;
  const auto series = series_ref(source, manga);
  // When networking didn't start, `services.network` holds the text saying why, and that text
  // becomes the copy's reason or the error.
  if (!services.network) co_return saved_copy_or(db, series, services.network.error());
  auto fetched = co_await run_io(fetch_series_on_io(*services.network, source, manga, adult));
  if (fetched) {
    // Saving has to come before the return, which moves the manifest out of `fetched`.
    save_for_offline(db, *fetched, "could not save the series for offline reading");
    co_return records::Series{*std::move(fetched), std::nullopt};
  }
  co_return saved_copy_or(db, series, std::move(fetched.error()));
}

std::optional<records::Series> saved_series(const start::Services& services,
                                            const std::string& source, const std::string& manga) {
  auto copy = storage::get_series_manifest(*services.storage, series_ref(source, manga));
  // A failed read and a missing copy both give none, so a caller that needs the error has to use
  // `load_series`. The result carries no reason, since no source was asked.
  if (!copy || !*copy) return std::nullopt;
  return records::Series{**std::move(copy), std::nullopt};
}

fw::Task<DataResult<records::ChapterPages>> load_chapter_pages(start::Services services,
                                                               std::string source,
                                                               std::string manga,
                                                               std::string chapter,
                                                               GroupSource group) {
  auto& db = *services.storage;
  // Local chapters are settled in this branch, so `group` is ignored and may be absent.
  if (source == archives::kLocalSourceId) {
    auto stored = storage::find_local_source(db, manga);
    if (!stored) co_return std::unexpected(storage::display(stored.error()));
    if (!*stored) co_return std::unexpected(std::string(kLocalNotAdded));
    auto files = archives::local_chapter_pages(**stored, chapter, services.local_folder);
    if (!files) co_return std::unexpected(archives::display(files.error()));
    co_return records::ChapterPages{file_pages(*files), true};
  }
  // Listing a download's files takes the network stack's `downloads`, so this step needs a stack.
  if (services.network) {
    if (auto pages = downloaded_pages(**services.network, db, series_ref(source, manga), chapter)) {
      co_return records::ChapterPages{*std::move(pages), true};
    }
  }
  // Checked after the download, so a chapter that is on disk opens even when its group is absent.
  if (!group) co_return std::unexpected(std::string(kNoSuchGroup));
  auto pages =
      co_await fetch_group_pages(std::move(services), std::move(source), *std::move(group));
  if (!pages) co_return std::unexpected(std::move(pages.error()));
  // An empty list is a success for `fetch_group_pages`; it becomes an error here, so a web chapter
  // never comes back without pages.
  if (pages->empty()) co_return std::unexpected(std::string(kNoPages));
  records::ChapterPages out;
  out.pages.reserve(pages->size());
  for (auto& page : *pages) {
    out.pages.push_back({records::PageImage{records::PageImage::Remote{std::move(page.url)}},
                         std::move(page.description)});
  }
  co_return out;
}

fw::Task<DataResult<std::vector<records::Page>>> fetch_group_pages(start::Services services,
                                                                   std::string source,
                                                                   records::GroupPages group) {
  // A ready list is returned before the network is looked at, so it works with networking down.
  if (auto* ready = std::get_if<records::GroupPages::Direct>(&group)) co_return std::move(*ready);
  if (!services.network) co_return std::unexpected(services.network.error());
  co_return co_await run_io(endpoint_pages_on_io(
      *services.network, std::get<records::GroupPages::AdapterPath>(std::move(group)),
      std::move(source)));
}

// Search results are neither saved nor looked up locally, so without networking the start-up error
// is the answer.
fw::Task<DataResult<records::SearchPage>> run_search(start::Services services, std::string provider,
                                                     std::string query, bool adult,
                                                     std::optional<std::string> cursor) {
  if (!services.network) co_return std::unexpected(services.network.error());
  co_return co_await run_io(search_on_io(*services.network, std::move(provider), std::move(query),
                                         adult, std::move(cursor)));
}

}  // namespace velpra::ui::data

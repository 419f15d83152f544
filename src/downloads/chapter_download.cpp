#include "src/downloads/chapter_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <map>
#include <memory>

#include "src/downloads/blocking.h"
#include "src/records/time.h"
#include "src/storage/downloads.h"
#include "base/text/utf8.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::downloads {

namespace fs = std::filesystem;

namespace {

using records::DownloadRecord;
using records::DownloadStatus;

records::SeriesRef series_of(const DownloadRecord& record) {
  return {record.source_id, record.manga_id};
}

DownloadResult save(storage::LibraryDatabase& db, DownloadRecord& record) {
  record.updated_at_unix = records::unix_now_seconds();
  auto saved = storage::save_download_record(db, record);
  if (!saved) return std::unexpected(database_error(std::move(saved.error())));
  return {};
}

std::error_code system_sync(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::system_category()};
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  // A file system that keeps nothing to sync (some refuse it on folders) has nothing to lose.
  if (synced || error == EINVAL || error == ENOTSUP) return {};
  return {error, std::system_category()};
}

using SyncToDisk = std::function<std::error_code(const fs::path&)>;

SyncToDisk disk_sync(const DownloadsManager& manager) {
  if (manager.sync_to_disk) return manager.sync_to_disk;
  return &system_sync;
}

// The chapter folder's entries and the folders above it up to the download folder.
std::error_code sync_folders(const SyncToDisk& sync, const fs::path& folder, const fs::path& root) {
  // The folder's own entry lives in its parent; further up only within the download folder.
  fs::path dir = folder;
  for (bool first = true;; first = false) {
    if (auto ec = sync(dir)) return ec;
    fs::path up = dir.parent_path();
    if (up == dir || (!first && !path_within(up, root))) return {};
    dir = std::move(up);
  }
}

// A chapter counts as downloaded only once a crash can no longer take it back: every page file's
// data, the chapter folder's entries and the folders above it up to the download folder.
std::error_code sync_chapter_files(const DownloadsManager& manager, const fs::path& folder,
                                   const fs::path& root) {
  const SyncToDisk sync = disk_sync(manager);
  for (const auto& [index, page] : existing_page_files(folder)) {
    if (auto ec = sync(page)) return ec;
  }
  return sync_folders(sync, folder, root);
}

// The page files of a download go to disk one after another on a strand of the file executor
// while later pages load, so that the chapter's end waits only for the last of them. The first
// failure is kept (on the strand) and the syncs after it are skipped.
class PageSyncs {
 public:
  PageSyncs(const DownloadsManager& manager, const asio::any_io_executor& blocking)
      : strand_(asio::make_strand(blocking)),
        state_(std::make_shared<State>(State{disk_sync(manager), {}})) {}

  void add(fs::path page) {
    asio::post(strand_, [state = state_, page = std::move(page)] {
      if (!state->failure) state->failure = state->sync(page);
    });
  }
  // Once every sync added before has run: the first failure.
  asio::awaitable<std::error_code> done() {
    return detail::on_blocking(strand_, [state = state_] { return state->failure; });
  }

 private:
  struct State {
    SyncToDisk sync;
    std::error_code failure;
  };
  asio::strand<asio::any_io_executor> strand_;
  std::shared_ptr<State> state_;
};

asio::awaitable<bool> cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

struct Placed {
  std::error_code error;
  bool source_gone = false;  // the cache file went away (a prune or clear) before it was placed
  fs::path destination;
};

// Names the page after the cache file's content and puts it in the folder.
Placed place_cached_page(const fs::path& cached, const fs::path& folder, std::uint64_t index) {
  const fs::path destination = folder / page_file_name(index, page_file_extension(cached));
  Placed placed{.error = place_page_file(cached, destination)};
  placed.destination = destination;
  if (placed.error) {
    std::error_code ec;
    placed.source_gone = !fs::exists(cached, ec) && !ec;
  }
  return placed;
}

// Loads the page into the cache and places it, giving the placed file; a cache file removed
// before it could be placed is loaded once more.
asio::awaitable<std::expected<fs::path, DownloadError>> fetch_page(const DownloadsManager& manager,
                                                                   const url::Url& url,
                                                                   const fs::path& folder,
                                                                   std::uint64_t index) {
  const auto& blocking = images::pipeline_blocking(*manager.images);
  for (int attempt = 0;; ++attempt) {
    auto load = images::async_load_image(manager.images, url, asio::use_awaitable);
    auto loaded = co_await std::move(load);
    if (!loaded) co_return std::unexpected(image_error(std::move(loaded.error())));
    fs::path cached = std::move(*loaded);
    auto job = [cached, folder, index] { return place_cached_page(cached, folder, index); };
    auto place = detail::on_blocking(blocking, std::move(job));
    const Placed placed = co_await std::move(place);
    if (!placed.error) co_return placed.destination;
    if (!placed.source_gone || attempt > 0) co_return std::unexpected(io_error(placed.error));
  }
}

std::vector<std::string> path_components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.lexically_normal()) {
    if (!part.empty()) parts.push_back(part.native());
  }
  return parts;
}

}  // namespace

bool path_within(const fs::path& path, const fs::path& folder) {
  const auto inner = path_components(path);
  const auto outer = path_components(folder);
  return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::error_code place_page_file(const fs::path& source, const fs::path& destination) {
  fs::path part = destination;
  part.replace_extension(std::to_string(::getpid()) + ".part");
  std::error_code ec;
  fs::remove(part, ec);
  fs::create_hard_link(source, part, ec);
  if (ec) {
    // Another volume, a file system without links, a missing source: a copy serves, or says why.
    ec.clear();
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
    if (ec) return ec;
  }
  fs::rename(part, destination, ec);
  return ec;
}

namespace {

// Makes a chapter's folder and its series folder. Removing another chapter of the series removes
// the series folder once it is empty, which can happen between this making the series folder and
// the chapter's inside it; the making is then tried again.
std::error_code make_chapter_folder(const fs::path& folder) {
  std::error_code ec;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ec.clear();
    fs::create_directories(folder, ec);
    if (ec != std::errc::no_such_file_or_directory) return ec;
  }
  return ec;
}

}  // namespace

std::error_code remove_chapter_files(const fs::path& folder) {
  std::vector<fs::path> ours;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = path_text(it->path().filename());
    if (parse_page_file_name(name) || name.ends_with(".part")) ours.push_back(it->path());
  }
  if (ec) return ec;
  for (const auto& file : ours) {
    if (!fs::remove(file, ec) && ec) return ec;
  }
  // Anything else the user put there keeps the folder, and so its series folder.
  if (!fs::remove(folder, ec) || ec) return {};
  fs::remove(folder.parent_path(), ec);
  return {};
}

namespace detail {

asio::io_context& manager_io(const DownloadsManager& manager) {
  return images::pipeline_io(*manager.images);
}

asio::awaitable<DownloadResult> download_chapter(DownloadsManager manager, DownloadRecord record,
                                                 std::vector<records::Page> pages) {
  auto& db = *manager.database;
  const auto& blocking = images::pipeline_blocking(*manager.images);

  auto stored = storage::get_download_record(db, series_of(record), record.chapter_id);
  if (!stored) co_return std::unexpected(database_error(std::move(stored.error())));
  if (*stored && (*stored)->directory) record.directory = (*stored)->directory;
  if (!record.directory) {
    auto chosen = readable_chapter_directory(manager, record, download_folder(manager));
    if (!chosen) co_return std::unexpected(std::move(chosen.error()));
    record.directory = path_text(*chosen);
  }

  record.status = DownloadStatus::Downloading;
  record.error.reset();
  if (auto saved = save(db, record); !saved) co_return saved;

  const fs::path folder = chapter_directory(manager, record);
  auto make_folder = [folder] { return make_chapter_folder(folder); };
  auto make = on_blocking(blocking, std::move(make_folder));
  const std::error_code made = co_await std::move(make);
  if (made) co_return std::unexpected(io_error(made));

  auto list_folder = [folder] { return existing_page_files(folder); };
  auto listing = on_blocking(blocking, std::move(list_folder));
  const auto present = co_await std::move(listing);

  // One page at a time: each is fetched, placed and counted before the next is asked for, so a
  // chapter holds at most one of the pipeline's fetch permits.
  PageSyncs syncs(manager, blocking);
  for (std::uint64_t i = 0; i < pages.size(); ++i) {
    if (auto there = present.find(i); there != present.end()) {
      syncs.add(there->second);
    } else {
      auto fetch = fetch_page(manager, pages[i].url, folder, i);
      auto fetched = co_await std::move(fetch);
      if (!fetched) {
        // A dropped task leaves the row as it was last saved.
        auto ask = cancelled();
        const bool dropped = co_await std::move(ask);
        if (dropped) co_return std::unexpected(std::move(fetched.error()));
        if (fetched.error().kind == DownloadErrorKind::Image) {
          record.status = DownloadStatus::Failed;
          record.error = display(fetched.error());
          if (auto saved = save(db, record); !saved) co_return saved;
        }
        co_return std::unexpected(std::move(fetched.error()));
      }
      syncs.add(std::move(*fetched));
    }
    // Not waited for on disk: lost in a crash, a page count only sets the row back, and the pages
    // already in the folder are not fetched again.
    record.downloaded_pages = static_cast<std::uint32_t>(i + 1);
    if (auto saved = save(db, record); !saved) co_return saved;
  }

  auto pages_synced = syncs.done();
  std::error_code synced = co_await std::move(pages_synced);
  if (!synced) {
    auto sync_folders_up = [sync = disk_sync(manager), folder, root = download_folder(manager)] {
      return sync_folders(sync, folder, root);
    };
    auto syncing = on_blocking(blocking, std::move(sync_folders_up));
    synced = co_await std::move(syncing);
  }
  if (synced) co_return std::unexpected(io_error(synced));

  record.status = DownloadStatus::Complete;
  record.error.reset();
  co_return save(db, record);
}

asio::awaitable<TextResult> delete_chapter_download(DownloadsManager manager,
                                                    DownloadRecord record) {
  const auto& blocking = images::pipeline_blocking(*manager.images);
  auto remove = [folder = chapter_directory(manager, record)] {
    return remove_chapter_files(folder);
  };
  auto removing = on_blocking(blocking, std::move(remove));
  const std::error_code removed = co_await std::move(removing);
  if (removed) co_return std::unexpected(removed.message());
  auto deleted =
      storage::delete_download_record(*manager.database, series_of(record), record.chapter_id);
  if (!deleted) co_return std::unexpected(storage::display(deleted.error()));
  co_return TextResult{};
}

namespace {

// The extension a moved page keeps: its own, unless that says nothing of the content.
std::string moved_extension(const fs::path& page) {
  const std::string own = page.extension().native();
  if (own.size() > 1 && own != ".image" && text::is_valid_utf8(own)) return own.substr(1);
  return page_file_extension(page);
}

// Puts each page into `to` under its number, linked (or copied across volumes) rather than
// renamed: until the row points at the new folder the old one stays whole, so a move that stops
// half-way leaves a chapter that still reads and can be moved again. Stops at the first page
// that cannot be put there.
std::error_code copy_pages(const std::vector<fs::path>& pages, const fs::path& to) {
  for (std::uint64_t k = 0; k < pages.size(); ++k) {
    const fs::path destination = to / page_file_name(k, moved_extension(pages[k]));
    if (auto ec = place_page_file(pages[k], destination)) return ec;
  }
  return {};
}

}  // namespace

asio::awaitable<DownloadResult> relocate_chapter_download(DownloadsManager manager,
                                                          DownloadRecord record) {
  const auto& blocking = images::pipeline_blocking(*manager.images);
  const fs::path current = download_folder(manager);
  const fs::path old_folder = chapter_directory(manager, record);
  if (record.directory && path_within(old_folder, current)) co_return DownloadResult{};

  auto list = [manager, record] { return list_downloaded_pages(manager, record); };
  auto listing = on_blocking(blocking, std::move(list));
  const auto pages = co_await std::move(listing);
  if (!pages) co_return std::unexpected(DownloadError{.kind = DownloadErrorKind::MissingPage});

  auto chosen = readable_chapter_directory(manager, record, current);
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  // The copies are on disk before the row points at them and the old files go.
  auto move = [manager, pages = *pages, to = *chosen, current] {
    std::error_code ec = make_chapter_folder(to);
    if (!ec) ec = copy_pages(pages, to);
    return ec ? ec : sync_chapter_files(manager, to, current);
  };
  auto moving = on_blocking(blocking, std::move(move));
  const std::error_code moved = co_await std::move(moving);
  if (moved) co_return std::unexpected(io_error(moved));

  record.directory = path_text(*chosen);
  auto saved = storage::save_download_record(*manager.database, record);
  if (!saved) co_return std::unexpected(database_error(std::move(saved.error())));

  auto remove = [old_folder] { return remove_chapter_files(old_folder); };
  auto removing = on_blocking(blocking, std::move(remove));
  const std::error_code removed = co_await std::move(removing);
  if (removed) co_return std::unexpected(io_error(removed));
  co_return DownloadResult{};
}

}  // namespace detail
}  // namespace velpra::downloads

#pragma GCC diagnostic pop

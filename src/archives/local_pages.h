#pragma once
// The page files of a local series' chapter. A folder chapter is listed; an archive chapter is
// extracted once per archive version (path, size and modification time) into a cache folder under
// the extraction root, root / series id / key, which appears under that name only once every page
// is in it. Reads of one archive version take turns across the process, so two readers never
// fill or replace each other's folders.

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/archives/archive_pages.h"
#include "src/archives/local_error.h"
#include "src/archives/local_series.h"

namespace velpra::archives {

using LocalPagesResult = std::expected<std::vector<std::filesystem::path>, LocalError>;

// One holder per key at a time; the others wait in arrival order without holding a thread.
class PathTurns {
 public:
  // Runs `go` now when the key is free (on this thread), else when the holder before leaves (on
  // that holder's thread). `go` should be short: it posts the real work somewhere.
  void enter(const std::string& key, std::function<void()> go);
  // Hands the key to the next waiter, or frees it.
  void leave(const std::string& key);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::function<void()>>> waiting_;  // held keys
};

// The turns of every extraction in the process, keyed by the final folder's path.
PathTurns& extraction_turns();

// Where the archive's current version is extracted for the series: root / series id / the first
// 20 hexadecimal digits of SHA-256 of "path:size:seconds". Io when the archive cannot be read.
std::expected<std::filesystem::path, LocalError> extraction_folder(
    const LocalSource& source, const std::filesystem::path& archive,
    const std::filesystem::path& root);

// The chapter's page files in page order (blocking; waiting for another read's turn blocks this
// thread). NoSuchChapter when the source has no entry of that id, NoPages when it has no pages.
LocalPagesResult local_chapter_pages(const LocalSource& source, std::string_view chapter_id,
                                     const std::filesystem::path& root,
                                     const ArchiveOpener& open_archive = open_local_archive);

namespace detail {
// Runs the read on `blocking`; `done` runs there too.
void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, std::filesystem::path root,
                               ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done);
}  // namespace detail

// The same read with the file work on the `blocking` executor; a read waiting for its turn holds
// no thread. The handler gets a LocalPagesResult on its associated executor (else `blocking`).
template <class Handler>
void async_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, std::filesystem::path root,
                               Handler handler, ArchiveOpener open_archive = open_local_archive) {
  auto shared = std::make_shared<Handler>(std::move(handler));
  auto executor = asio::get_associated_executor(*shared, blocking);
  detail::start_local_chapter_pages(
      std::move(blocking), std::move(source), std::move(chapter_id), std::move(root),
      std::move(open_archive), [shared, executor](LocalPagesResult result) {
        asio::post(executor, [shared, result = std::move(result)]() mutable {
          (*shared)(std::move(result));
        });
      });
}

}  // namespace velpra::archives

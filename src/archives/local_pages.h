#pragma once
// The page files of a local series' chapter. A folder chapter is listed; an archive chapter is
// extracted once per archive version (path, size and modification time) into a cache folder under
// the extraction root, root / series id / key: every page is copied into the staging folder
// key + ".partial", which gets the marker ".complete" and is then renamed to the key, so a folder
// named by the key alone always holds every page. The page list answers after the rename.

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/archives/archive_pages.h"
#include "src/archives/local_error.h"
#include "src/archives/local_series.h"

namespace velpra::archives {

using LocalPagesResult = std::expected<std::vector<std::filesystem::path>, LocalError>;

// Where the archive's current version is extracted for the series: root / series id / the first
// 20 hexadecimal digits of SHA-256 of "path:size:seconds". Io when the archive cannot be read.
std::expected<std::filesystem::path, LocalError> extraction_folder(
    const LocalSource& source, const std::filesystem::path& archive,
    const std::filesystem::path& root);

// The chapter's page files in page order (blocking). An archive not extracted yet is extracted
// whole first; a staging folder left by an earlier run is discarded and the extraction redone.
// Reads of the same archive in this process take turns, so the later one lists what the earlier
// one extracted. NoSuchChapter when the source has no entry of that id, NoPages when it has no
// pages, TooLarge ("over 2 GB of pages") when the pages come to more than 2 GiB.
LocalPagesResult local_chapter_pages(const LocalSource& source, std::string_view chapter_id,
                                     const std::filesystem::path& root,
                                     const ArchiveOpener& open_archive = open_local_archive);

namespace detail {
// Runs the read on `blocking`; `done` runs there.
void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, std::filesystem::path root,
                               ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done);
}  // namespace detail

// The same read with the file work on the `blocking` executor. The handler gets a
// LocalPagesResult on its associated executor (else `blocking`).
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

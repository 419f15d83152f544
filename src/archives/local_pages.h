#pragma once
// The page files of a local series' chapter. A folder chapter is listed; an archive chapter is
// extracted once per archive version (path, size and modification time) into a cache folder under
// the extraction root, root / series id / key. The page list answers as soon as the archive's
// central directory is read: the pages come into place one by one behind it, each written under
// a temporary name and renamed, pages someone waits for first, and ".complete" marks the folder
// once every page is in it. One extraction runs per folder in the process, shared by every read.

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/archives/archive_pages.h"
#include "src/archives/local_error.h"
#include "src/archives/local_series.h"

namespace velpra::archives {

using LocalPagesResult = std::expected<std::vector<std::filesystem::path>, LocalError>;

// Where extractions run unless told otherwise: two threads of their own, one page per step.
asio::any_io_executor extraction_executor();

// Where the archive's current version is extracted for the series: root / series id / the first
// 20 hexadecimal digits of SHA-256 of "path:size:seconds". Io when the archive cannot be read.
std::expected<std::filesystem::path, LocalError> extraction_folder(
    const LocalSource& source, const std::filesystem::path& archive,
    const std::filesystem::path& root);

// The chapter's page files in page order (blocking). An archive not yet extracted answers once
// its central directory is read, and its pages are then written on `extraction` (see
// await_local_page); a folder left without ".complete" (the program stopped half-way) is
// finished, keeping the pages already in place, and so is one whose pages failed. NoSuchChapter when the source has no entry of
// that id, NoPages when it has no pages.
LocalPagesResult local_chapter_pages(const LocalSource& source, std::string_view chapter_id,
                                     const std::filesystem::path& root,
                                     const ArchiveOpener& open_archive = open_local_archive,
                                     asio::any_io_executor extraction = extraction_executor());

// Moves these pages, in this order, to the front of their folders' running extractions. Pages
// already in place, and files no extraction is writing, are left alone.
void prefer_local_pages(std::span<const std::filesystem::path> pages);

// Blocks until the page file given by local_chapter_pages is in place, extracting it next when it
// is not. A page whose extraction failed is extracted again (on `extraction` when its
// extraction had ended): a failure is never kept. At once for a file no extraction is writing.
// The failure of this attempt for that page only, or Io when the extraction stopped before
// reaching it.
std::expected<void, LocalError> await_local_page(
    const std::filesystem::path& page,
    const asio::any_io_executor& extraction = extraction_executor());

namespace detail {
// Runs the read on `blocking`, the extraction too; `done` runs there.
void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, std::filesystem::path root,
                               ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done);
}  // namespace detail

// The same read with the file work, the extraction included, on the `blocking` executor. The
// handler gets a LocalPagesResult on its associated executor (else `blocking`).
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

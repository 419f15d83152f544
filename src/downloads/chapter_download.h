#pragma once
// Saving one chapter for offline reading, and moving or deleting saved chapters. Each operation is
// an Asio operation on the image pipeline's io_context (a strand of its own) and completes with
// (std::exception_ptr, result): an exception is a fault; every expected failure is in the result.
// Dropping an operation at an await (cancelling it through the handler's slot, from any thread)
// stops it there: the page fetch in flight is cancelled and the chapter's row keeps its last saved
// state; the completion, once none of its page loads runs any more, then carries a result or an
// `operation_aborted` exception, which the dropped caller no longer reads.

#include <asio/awaitable.hpp>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "src/downloads/downloads_manager.h"
#include "src/net/spawn_on_strand.h"

namespace velpra::downloads {

using DownloadResult = std::expected<void, DownloadError>;
using TextResult = std::expected<void, std::string>;

namespace detail {
asio::awaitable<DownloadResult> download_chapter(DownloadsManager manager,
                                                 records::DownloadRecord record,
                                                 std::vector<records::Page> pages);
asio::awaitable<TextResult> delete_chapter_download(DownloadsManager manager,
                                                    records::DownloadRecord record);
asio::awaitable<DownloadResult> relocate_chapter_download(DownloadsManager manager,
                                                          records::DownloadRecord record);
asio::io_context& manager_io(const DownloadsManager& manager);
}  // namespace detail

// Puts every page of the chapter into its folder, fetching through the image pipeline only the
// pages whose files are missing, and saves the row after every page: downloading at the start,
// complete at the end, failed with the pipeline's text when a page cannot be fetched (`Image`).
// The page counts in between are not waited for on disk; each page file is synced while the
// next page loads, and "complete" is saved only after every page file and the folders holding
// them are synced, so a crash never leaves a complete row over pages that did not reach the disk
// (a failing sync is `Io`).
// A row that records a folder keeps it; otherwise a readable folder in the current download
// folder is chosen. `Database` and `Io` leave the row as last saved.
template <class Token>
auto download_chapter(DownloadsManager manager, records::DownloadRecord record,
                      std::vector<records::Page> pages, Token&& token) {
  auto& io = detail::manager_io(manager);
  return net::spawn_on_strand(
      io, detail::download_chapter(std::move(manager), std::move(record), std::move(pages)),
      std::forward<Token>(token));
}

// Puts `source` at `destination` through a temporary name (the destination's extension replaced
// by the process id and ".part"): a hard link, else a copy, then a rename over the destination.
// Never leaves a half-written file under the final name. Blocking: the operations here run it on
// the pipeline's file executor.
std::error_code place_page_file(const std::filesystem::path& source,
                                const std::filesystem::path& destination);

// Removes the page files and ".part" files of a chapter folder, then the folder when that left it
// empty, then its parent when that is empty too. Other files stay (and keep the folder). A
// missing folder is no error. Blocking, like `place_page_file`.
std::error_code remove_chapter_files(const std::filesystem::path& folder);

// Removes the chapter's files and then its row; an error gives its text (files already removed
// stay removed; the row stays when a file could not be removed).
template <class Token>
auto delete_chapter_download(DownloadsManager manager, records::DownloadRecord record,
                             Token&& token) {
  auto& io = detail::manager_io(manager);
  return net::spawn_on_strand(
      io, detail::delete_chapter_download(std::move(manager), std::move(record)),
      std::forward<Token>(token));
}

// Brings a complete chapter into the current download folder, keeping each page's number and
// extension (pages are linked or copied there), then points the row at the new folder and removes
// the old files. Until the row is saved the old folder stays whole, and the copies are synced to
// disk before it is. Nothing to do when the recorded folder already lies inside the current one.
// `MissingPage` when the chapter is not complete or a page file is missing (nothing changed),
// else `Database` or `Io`.
template <class Token>
auto relocate_chapter_download(DownloadsManager manager, records::DownloadRecord record,
                               Token&& token) {
  auto& io = detail::manager_io(manager);
  return net::spawn_on_strand(
      io, detail::relocate_chapter_download(std::move(manager), std::move(record)),
      std::forward<Token>(token));
}

// Whether `path` is `folder` or lies inside it, comparing whole path components.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace velpra::downloads

#pragma once
// The library-folder scanner's work on the library: the series found in each library folder
// become local series in the library, and a known series whose chapter list changed is read
// again. Every scan lists each folder and reads the ComicInfo of each archive in it afresh.

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/archives/archive_pages.h"
#include "src/archives/library_scan.h"
#include "src/archives/local_library.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::archives {

// What one scan of one library folder did.
struct FolderScanResult {
  std::optional<std::string> error;  // why the folder could not be read; the counts are then 0
  std::uint64_t found = 0;           // candidate series in the folder that were read
  std::uint64_t added = 0;           // series added to the library
  std::uint64_t updated = 0;         // library series whose chapter list changed, read again
  std::uint64_t missing = 0;         // the folder's library series not found any more
  std::uint64_t unread = 0;          // series past the limit a folder is read up to, not read
  friend bool operator==(const FolderScanResult&, const FolderScanResult&) = default;
};

// Each folder's text with its status, in the order the folders were given.
using FolderScanResultList = std::vector<std::pair<std::string, FolderScanResult>>;

// The ids of the local series and groups stored as lying directly in the folder that are in the
// library.
std::expected<std::vector<std::string>, storage::StorageError> library_series_in_folder(
    storage::LibraryDatabase& db, const std::filesystem::path& folder);

// Removes the library rows of each folder's series (library_series_in_folder), in order; their
// reading progress, history and files stay. How many were removed; the first storage failure ends
// it, and the rows removed before it stay removed.
std::expected<std::size_t, storage::StorageError> remove_folder_series(
    storage::LibraryDatabase& db, std::span<const std::string> folders);

// The text under which a folder the user picked is kept as a library folder: its canonical path
// as text::name_text (a UTF-8 path as it is, another escaped, so its bytes survive); none when it
// is not a folder that can be read.
std::optional<std::string> library_folder_text(const std::filesystem::path& picked);
// The folder a library folder's text names.
std::filesystem::path library_folder_path(std::string_view text);

// Scans library folders into the library. Shared across threads: scans take turns under its
// own lock. The database must outlive it.
class FolderScanner {
 public:
  // `covers_root` is the data folder's "local"; archives are opened through `open_archive`.
  FolderScanner(storage::LibraryDatabase& db, std::filesystem::path covers_root,
                ArchiveOpener open_archive = open_local_archive);

  // Scans one folder at the time `now` and stores what it found: a series not yet known is read
  // and added to the library; a known library series is read again when its chapter ids differ
  // from the stored ones; a known series the user removed from the library is added again only
  // when the folder is `requested`. A series that cannot be read or saved is not counted and
  // has its own warning in the log. A folder with more series than are read says so in its
  // status and the log. Blocking.
  FolderScanResult save_library_folder_series(const std::filesystem::path& folder, bool requested,
                                              std::int64_t now);

  // Scans each folder in turn on the `blocking` executor, with the system clock's time taken
  // per folder; a folder is requested when its text is in `requested`. `done` runs there. The
  // scanner must outlive the scan.
  void start_scan(asio::any_io_executor blocking, std::vector<std::string> folders,
                  std::set<std::string> requested, std::function<void(FolderScanResultList)> done);

  // Scans each folder in turn, `now()` asked once per folder as it begins. Blocking.
  FolderScanResultList scan_folders(const std::vector<std::string>& folders,
                                    const std::set<std::string>& requested,
                                    const std::function<std::int64_t()>& now);

  // Tells `step` of each write that adds a series (see save_local_series). Before any scan.
  void watch_saves(LocalSaveStep step) { save_step_ = std::move(step); }

 private:
  storage::LibraryDatabase& db_;
  std::filesystem::path covers_root_;
  ArchiveOpener open_archive_;
  LocalSaveStep save_step_;
  // Held for a whole scan: two scans at once would both take a new series for new.
  std::mutex mutex_;
};

}  // namespace velpra::archives

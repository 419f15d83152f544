#pragma once
// The file-system interface of the file browser: every disk access of the explorer, the file
// operations and the dialog goes through it. Operations copy their arguments, start a blocking job
// in the background and return its task at once; `watch` and `capabilities` answer at once.
// Callers hold it as a shared pointer; implementations are usable from any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "ui-library/components/files/fs/dir_entry.h"
#include "ui-library/components/image_file_reader.h"

namespace fw {
class App;
}

namespace vorl::components {

template <class T>
using FsResult = std::expected<T, FsError>;
template <class T>
using FsTask = fw::Task<FsResult<T>>;

// Where a delete to the Trash put the entry, so that exactly that item can be restored.
struct TrashedItem {
  std::filesystem::path item;  // the entry inside the Trash's files/ folder
  friend bool operator==(const TrashedItem&, const TrashedItem&) = default;
};

// Takes a large folder's entries in `sort_entries` order before they are examined (each one's
// `detailed` false), once, on the thread that reads the folder.
using EarlyEntries = std::function<void(std::shared_ptr<const std::vector<DirEntry>>)>;

// Keeps a watch alive; dropping it ends the watch and its stream.
using WatchHandle = std::shared_ptr<void>;

// One list of changed paths per change the system reports.
struct FolderWatch {
  fw::Receiver<std::vector<std::filesystem::path>> changes;
  WatchHandle handle;  // empty when the folder could not be watched (the stream never yields)
};

// Also the reader the image loader reads the browser's pictures through (`read_limited`).
class FileSystem : public ImageFileReader {
 public:

  // The entries of a folder, unsorted, hidden ones included; entries that cannot be examined are
  // left out. Fails only when the folder cannot be opened.
  virtual FsTask<std::vector<DirEntry>> read_dir(const std::filesystem::path& dir) = 0;
  // The same entries in `sort_entries` order (folders first, natural order of names). By
  // default `read_dir`, then sorted.
  virtual FsTask<std::vector<DirEntry>> read_dir_sorted(const std::filesystem::path& dir);
  // `read_dir_sorted`, first offering the entries to `early` when the folder's own records give
  // their order long before every entry is examined. By default `read_dir_sorted`, offering
  // nothing.
  virtual FsTask<std::vector<DirEntry>> read_dir_sorted_early(const std::filesystem::path& dir,
                                                              EarlyEntries early);
  // One entry for `path` (following a link; a dangling link is `Symlink`).
  virtual FsTask<DirEntry> metadata(const std::filesystem::path& path) = 0;
  // At most `max_bytes` from the start of a regular file.
  virtual FsTask<std::string> read_limited(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) = 0;
  FsTask<std::string> read(const std::filesystem::path& path) {
    return read_limited(path, std::numeric_limits<std::uint64_t>::max());
  }
  // Replaces the file's contents atomically: the target is the old file or the whole new one.
  virtual FsTask<void> write(const std::filesystem::path& path, std::string bytes) = 0;
  // A new empty file; fails when anything exists at the path.
  virtual FsTask<void> create_file(const std::filesystem::path& path) = 0;
  // One new folder; fails when the parent is missing or anything exists at the path.
  virtual FsTask<void> create_dir(const std::filesystem::path& path) = 0;
  // Renames or moves an entry within its file system; never replaces an existing entry.
  virtual FsTask<void> rename(const std::filesystem::path& from,
                              const std::filesystem::path& to) = 0;
  // Copies a file or a folder tree whole, or leaves nothing under `to`. A link is copied as what
  // it leads to; a tree whose links lead back into it is refused.
  virtual FsTask<void> copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // To the Trash (giving the item it became, when known) or removed for good. A link is removed
  // as a link; its target is never touched.
  virtual FsTask<std::optional<TrashedItem>> delete_entry(const std::filesystem::path& path,
                                                          bool permanently) = 0;
  // Puts back what was deleted from `path`: `item` while it is still in the Trash, else the most
  // recent item deleted from `path`. Never overwrites.
  virtual FsTask<void> restore_from_trash(const std::filesystem::path& path,
                                          std::optional<TrashedItem> item) = 0;
  // The path with every link and "." or ".." resolved; fails when nothing is there. The "into
  // itself" guards of moves and copies compare these, so a link cannot smuggle a folder into its
  // own subtree.
  virtual FsTask<std::filesystem::path> canonical(const std::filesystem::path& path) = 0;
  // Changes of one folder (not its subfolders).
  virtual FolderWatch watch(const std::filesystem::path& dir) = 0;
  virtual FileSystemCapabilities capabilities() const = 0;

  fw::Task<ImageFileBytes> read_image_file(std::filesystem::path path,
                                           std::uint64_t limit) final;
};

// App-wide file system, looked up by type.
struct GlobalFileSystem {
  std::shared_ptr<FileSystem> fs;
};

// The app's file system: the installed GlobalFileSystem, else a new LocalFileSystem on the
// blocking-I/O executor, installed as one. UI thread.
std::shared_ptr<FileSystem> global_file_system(fw::App& app);

}  // namespace vorl::components

/*
 * Moves blocking disk calls off the calling thread: an operation copies its arguments into a job
 * for the background executor, the job calls into local_fs or trash_store, and the caller gets a
 * task for the result. Deleting has steps of its own, since it picks between removal for good and
 * two ways into the trash. Watching spawns no job but returns a channel that the platform's
 * notices feed. The FileSystem methods near the end are defaults built on the basic reads, and
 * global_file_system gives the callers of one app a shared instance.
 */
#include "ui-library/components/files/fs/local_file_system.h"

#include <algorithm>

#include "base/text/utf8.h"
#include "framework/app/app.h"
#include "framework/async/blocking_io.h"
#include "framework/platform/folder_watch.h"
#include "framework/platform/trash.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/fs/local_ops.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/files/fs/trash_store.h"

namespace vorl::components {

using std::filesystem::path;

// The job may run after this call has returned, so it holds its own copy of the path and not the
// caller's reference.
FsTask<std::vector<DirEntry>> LocalFileSystem::read_dir(const path& dir) {
  return executor_.spawn([dir] { return local_fs::read_dir(dir); });
}

FsTask<std::vector<DirEntry>> LocalFileSystem::read_dir_sorted(const path& dir) {
  return executor_.spawn([dir] { return local_fs::read_dir_sorted(dir); });
}

FsTask<std::vector<DirEntry>> LocalFileSystem::read_dir_sorted_early(const path& dir,
                                                                     EarlyEntries early) {
  return executor_.spawn(
      [dir, early = std::move(early)] { return local_fs::read_dir_sorted(dir, early); });
}

FsTask<DirEntry> LocalFileSystem::metadata(const path& p) {
  return executor_.spawn([p] { return local_fs::metadata(p); });
}

FsTask<std::string> LocalFileSystem::read_limited(const path& p, std::uint64_t max_bytes) {
  return executor_.spawn([p, max_bytes] { return local_fs::read_limited(p, max_bytes); });
}

FsTask<void> LocalFileSystem::write(const path& p, std::string bytes) {
  return executor_.spawn([p, bytes = std::move(bytes)] { return local_fs::write(p, bytes); });
}

FsTask<void> LocalFileSystem::create_file(const path& p) {
  return executor_.spawn([p] { return local_fs::create_file(p); });
}

FsTask<void> LocalFileSystem::create_dir(const path& p) {
  return executor_.spawn([p] { return local_fs::create_dir(p); });
}

FsTask<void> LocalFileSystem::rename(const path& from, const path& to) {
  return executor_.spawn([from, to] { return local_fs::rename(from, to); });
}

FsTask<void> LocalFileSystem::copy(const path& from, const path& to) {
  return executor_.spawn([from, to] { return local_fs::copy(from, to); });
}

FsTask<std::optional<TrashedItem>> LocalFileSystem::delete_entry(const path& entry,
                                                                 bool permanently) {
  // A link named "link/" or "link/." is still the link, never the folder it leads to.
  return executor_.spawn(
      [p = entry_path(entry), permanently]() -> FsResult<std::optional<TrashedItem>> {
        if (permanently) {
          if (auto removed = local_fs::remove_permanently(p); !removed) {
            return std::unexpected(removed.error());
          }
          // Success with an empty optional: nothing went to the trash, so there is no item to
          // record for a later restore.
          return std::nullopt;
        }
        // The movers to the trash fold a ".." by its text; the entry is where the disk leads.
        path named = p;
        // Only the parent is resolved, because resolving the whole path would follow a link in the
        // last place and trash its target. With "link" leading to "far/deep", "link/../x" becomes
        // "far/x".
        if (std::ranges::find(p, path("..")) != p.end() && p.has_parent_path()) {
          auto folder = local_fs::canonical(p.parent_path());
          if (!folder) return std::unexpected(folder.error());
          named = *folder / p.filename();
        }
        // The desktop's mover takes names as text: ours keeps the bytes of any other name.
        if (!velpra::text::is_valid_utf8(named.native())) return trash_store::move_to_trash(named);
        auto moved = fw::platform::move_to_trash(named.native());
        if (!moved) return std::unexpected(other_error(moved.error()));
        return TrashedItem{path(*moved)};
      });
}

FsTask<void> LocalFileSystem::restore_from_trash(const path& p, std::optional<TrashedItem> item) {
  return executor_.spawn([p, item] { return trash_store::restore(p, item); });
}

FsTask<path> LocalFileSystem::canonical(const path& p) {
  return executor_.spawn([p] { return local_fs::canonical(p); });
}

FolderWatch LocalFileSystem::watch(const path& dir) {
  auto [sender, receiver] = fw::unbounded_channel<std::vector<path>>();
  auto handle = fw::platform::watch_folder(
      dir.native(), [sender = std::move(sender)](std::vector<std::string> changed) {
        std::vector<path> paths(changed.begin(), changed.end());
        // The result of the send is dropped, as a notice whose receiver is gone has nobody left to
        // tell.
        static_cast<void>(sender.send(std::move(paths)));
      });
  return FolderWatch{std::move(receiver), std::move(handle)};
}

namespace {

// Takes the task by value so that it lives in the coroutine's frame across the wait. A failed
// listing passes through with its error.
FsTask<std::vector<DirEntry>> sorted_listing(FsTask<std::vector<DirEntry>> listing) {
  auto listed = co_await std::move(listing);
  if (listed) sort_entries(*listed);
  co_return listed;
}

}  // namespace

FsTask<std::vector<DirEntry>> FileSystem::read_dir_sorted(const path& dir) {
  return sorted_listing(read_dir(dir));
}

// The callback is left unnamed and is not called here, so callers must take the listing from the
// task and treat an early offer as optional.
FsTask<std::vector<DirEntry>> FileSystem::read_dir_sorted_early(const path& dir, EarlyEntries) {
  return read_dir_sorted(dir);
}

// The path comes by value because the coroutine still uses it after suspending, when a caller's
// temporary would be gone.
fw::Task<ImageFileBytes> FileSystem::read_image_file(path p, std::uint64_t limit) {
  auto bytes = co_await read_limited(p, limit);
  if (!bytes) co_return std::unexpected(display(bytes.error()));
  co_return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// An installed global wins; one that holds a null pointer counts as not installed. To be shared by
// all callers, a file system must be set before the first call, as later calls return what that
// one stored.
std::shared_ptr<FileSystem> global_file_system(fw::App& app) {
  if (auto* global = app.try_global<GlobalFileSystem>(); global != nullptr && global->fs) {
    return global->fs;
  }
  auto fs = std::make_shared<LocalFileSystem>(fw::blocking_io_executor());
  app.set_global(GlobalFileSystem{fs});
  return fs;
}

}  // namespace vorl::components

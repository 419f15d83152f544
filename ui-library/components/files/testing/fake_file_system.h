#pragma once
// An in-memory file system for tests: settable capabilities, failures injected at the Nth call or
// for a path, delays on the executor clock (to force the order in which jobs finish), and call
// counters. Operations run as tasks on the given executor, like the real one's jobs.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/async/executor.h"
#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components::testing {

class FakeFileSystem final : public FileSystem {
 public:
  // Starts with the folder "/" only; not case-sensitive, no Trash and no restore.
  explicit FakeFileSystem(fw::BackgroundExecutor executor);

  // ---- Setting up ----
  void set_capabilities(FileSystemCapabilities caps);
  void add_dir(const std::filesystem::path& path);  // with its missing parents
  void add_file(const std::filesystem::path& path, std::string content,
                std::int64_t modified_ns = 0);  // with its missing parent folders
  void add_link(const std::filesystem::path& path, const std::filesystem::path& target);

  // The call numbered `n` (counting every operation from 1) fails with `error`.
  void fail_call(std::size_t n, FsError error);
  // Every operation whose first path is `path` fails with `error` until cleared.
  void fail_path(const std::filesystem::path& path, FsError error);
  void clear_failures();
  // Operations on `path` finish only after `delay` on the executor clock.
  void delay_path(const std::filesystem::path& path, fw::Duration delay);
  // Sorted reads offer their entries early, before their delay, as a large local folder's are.
  void offer_early_listings(bool offer);

  // ---- Looking ----
  bool exists(const std::filesystem::path& path) const;
  bool is_dir(const std::filesystem::path& path) const;
  std::optional<std::string> content(const std::filesystem::path& path) const;
  // The spelling of the entry's path as stored (differs in case on a case-insensitive system).
  std::optional<std::filesystem::path> stored_path(const std::filesystem::path& path) const;
  std::size_t trash_size() const;
  // How many times an operation ("read_dir", "rename", ...) was called; all with "".
  std::size_t calls(const std::string& operation = "") const;
  // Every path below "/" in order, folders with a trailing "/".
  std::vector<std::string> tree() const;

  // ---- FileSystem ----
  FsTask<std::vector<DirEntry>> read_dir(const std::filesystem::path& dir) override;
  FsTask<std::vector<DirEntry>> read_dir_sorted_early(const std::filesystem::path& dir,
                                                      EarlyEntries early) override;
  FsTask<DirEntry> metadata(const std::filesystem::path& path) override;
  FsTask<std::string> read_limited(const std::filesystem::path& path,
                                   std::uint64_t max_bytes) override;
  FsTask<void> write(const std::filesystem::path& path, std::string bytes) override;
  FsTask<void> create_file(const std::filesystem::path& path) override;
  FsTask<void> create_dir(const std::filesystem::path& path) override;
  FsTask<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FsTask<void> copy(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FsTask<std::optional<TrashedItem>> delete_entry(const std::filesystem::path& path,
                                                  bool permanently) override;
  FsTask<void> restore_from_trash(const std::filesystem::path& path,
                                  std::optional<TrashedItem> item) override;
  FsTask<std::filesystem::path> canonical(const std::filesystem::path& path) override;
  FolderWatch watch(const std::filesystem::path& dir) override;
  FileSystemCapabilities capabilities() const override;

  struct Node {
    std::filesystem::path path;  // as spelled when made
    EntryKind kind = EntryKind::File;
    std::string content;
    std::int64_t modified_ns = 0;
    std::filesystem::path target;  // of a link
  };
  struct Trashed {
    std::filesystem::path original;
    std::filesystem::path item;
    std::vector<Node> nodes;  // the entry and everything below it, paths relative to original
  };
  struct State;

 private:
  template <class T, class F>
  FsTask<T> run(std::string operation, std::filesystem::path first, F body);

  fw::BackgroundExecutor executor_;
  std::shared_ptr<State> state_;
};

}  // namespace vorl::components::testing

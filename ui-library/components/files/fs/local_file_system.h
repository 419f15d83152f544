#pragma once
// The local Linux file system behind the file-system interface. Every operation runs its blocking
// calls as one job on the given background executor; the object keeps no other state, so it is
// usable from any thread.

#include <memory>

#include "framework/async/executor.h"
#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components {

class LocalFileSystem final : public FileSystem {
 public:
  explicit LocalFileSystem(fw::BackgroundExecutor executor) : executor_(std::move(executor)) {}

  FsTask<std::vector<DirEntry>> read_dir(const std::filesystem::path& dir) override;
  FsTask<std::vector<DirEntry>> read_dir_sorted(const std::filesystem::path& dir) override;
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
  // Trash, watch and restore; names are case-sensitive.
  FileSystemCapabilities capabilities() const override {
    return {.trash = true, .watch_changes = true, .restore = true, .case_sensitive = true};
  }

 private:
  fw::BackgroundExecutor executor_;
};

}  // namespace vorl::components

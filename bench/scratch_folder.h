#pragma once
// Scratch folders for benchmarks, removed when the process ends: most fixtures live for the whole
// run and are never destroyed, and a library with its covers is over 100 MB.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace velpra::bench {

namespace detail {
struct ScratchFolders {
  std::mutex mutex;
  std::vector<std::filesystem::path> made;
};
// Never destroyed: the removal at exit runs after static destructors may have run.
inline ScratchFolders& scratch_folders() {
  static auto* folders = new ScratchFolders;
  return *folders;
}
}  // namespace detail

// A new folder in the system's temporary folder named from `prefix` ("velpra-shell"); empty when
// it cannot be made.
inline std::filesystem::path make_scratch_folder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  static const bool registered = [] {
    std::atexit([] {
      auto& folders = detail::scratch_folders();
      std::lock_guard lock(folders.mutex);
      for (const auto& folder : folders.made) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    });
    return true;
  }();
  (void)registered;
  auto& folders = detail::scratch_folders();
  std::lock_guard lock(folders.mutex);
  folders.made.emplace_back(pattern);
  return pattern;
}

// A user's files were written long before they are copied: flushes what the benchmark itself wrote
// on the file system holding `dir`, before a clock runs, so that a copy's own flush pays only for
// the copy.
inline void settle_disk(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace velpra::bench

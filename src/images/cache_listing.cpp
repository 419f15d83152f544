#include "src/images/cache_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace velpra::images {

bool is_cache_file_name(const std::filesystem::path& name) {
  const std::string s = name.filename().string();
  if (s == "..") return false;
  const auto dot = s.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         s.compare(dot + 1, std::string::npos, "image") == 0;
}

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::filesystem::file_time_type file_time(const struct timespec& t) {
  using namespace std::chrono;
  const sys_time<nanoseconds> since{seconds(t.tv_sec) + nanoseconds(t.tv_nsec)};
  return time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(since));
}

}  // namespace

// One lstat per entry, relative to the open folder: the prune after every fetch lists the whole
// folder, so each entry costs one system call and no path lookup from the root.
std::expected<std::vector<ImageCacheEntry>, std::error_code> list_image_cache(
    const std::filesystem::path& folder) {
  std::vector<ImageCacheEntry> out;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno == ENOENT) return out;
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  const int fd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    // A link is never a cache file, whatever it points to; nor is anything not a regular file.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_REG) continue;
    const std::string_view name = entry->d_name;
    if (!is_cache_file_name(std::filesystem::path(name))) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    out.push_back({folder / name, static_cast<std::uint64_t>(st.st_size), file_time(st.st_mtim)});
  }
  return out;
}

std::weak_ordering compare_cache_age(const ImageCacheEntry& a, const ImageCacheEntry& b) {
  // An empty optional orders before every time.
  return a.modified <=> b.modified;
}

}  // namespace velpra::images

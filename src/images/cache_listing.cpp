/*
 * Walks a cache folder one entry at a time and yields the regular files whose names end in
 * ".image", with size and last write. `open` makes the listing, `next_cache_file` moves it
 * forward, and `list_image_cache` runs it to the end into a vector. The open directory handle is
 * the shared state: it holds the read position, so a listing can be gone through once.
 */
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
#include <utility>

namespace velpra::images {

// Only the last dot counts and case matters: "a.b.image" passes, "abc.IMAGE" does not. In ".image"
// the dot is the first character, so the name has no extension and is refused.
bool is_cache_file_name(const std::filesystem::path& name) {
  const std::string s = name.filename().string();
  if (s == "..") return false;
  const auto dot = s.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         s.compare(dot + 1, std::string::npos, "image") == 0;
}

namespace {

// The timespec counts from the Unix epoch while the file clock may have another one, so the value
// has to go through `from_sys` before it compares with other file times.
std::filesystem::file_time_type file_time(const struct timespec& t) {
  using namespace std::chrono;
  const sys_time<nanoseconds> since{seconds(t.tv_sec) + nanoseconds(t.tv_nsec)};
  return time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(since));
}

}  // namespace

// Owns the directory handle and closes it exactly once, which is why copying is ruled out. `dir`
// must not be null; `open` makes this object only after `opendir` succeeded.
struct CacheFolderListing::Open {
  Open(std::filesystem::path folder, DIR* dir) : folder(std::move(folder)), dir(dir) {}
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  ~Open() { ::closedir(dir); }
  std::filesystem::path folder;
  DIR* dir;
};

CacheFolderListing::CacheFolderListing(std::unique_ptr<Open> open) : open_(std::move(open)) {}
CacheFolderListing::CacheFolderListing(CacheFolderListing&&) noexcept = default;
CacheFolderListing& CacheFolderListing::operator=(CacheFolderListing&&) noexcept = default;
// The destructor and the moves are defined here and not in the header, because deleting an `Open`
// needs its full definition.
CacheFolderListing::~CacheFolderListing() = default;

std::expected<CacheFolderListing, std::error_code> CacheFolderListing::open(
    const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A missing folder becomes a listing without a handle, for which `next_cache_file` gives
    // nothing at once. Callers thus see an empty cache and not an error.
    if (errno == ENOENT) return CacheFolderListing(nullptr);
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return CacheFolderListing(std::make_unique<Open>(folder, dir));
}

// One lstat per entry, relative to the open folder: the prune after every fetch lists the whole
// folder, so each entry costs one system call and no path lookup from the root.
std::optional<ImageCacheEntry> next_cache_file(CacheFolderListing& listing) {
  if (!listing.open_) return std::nullopt;
  DIR* dir = listing.open_->dir;
  const int fd = ::dirfd(dir);
  // Each call goes on where the last one stopped. Some file systems report no entry type, so
  // DT_UNKNOWN is let through and settled by the stat below.
  while (const dirent* entry = ::readdir(dir)) {
    // A link is never a cache file, whatever it points to; nor is anything not a regular file.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_REG) continue;
    const std::string_view name = entry->d_name;
    if (!is_cache_file_name(std::filesystem::path(name))) continue;
    struct stat st {};
    // The file may have vanished since it was read from the folder, so a failed stat passes over
    // the entry and does not end the listing.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    // `name` points into the entry, which the next `readdir` may overwrite; joining it to the
    // folder copies it in time.
    return ImageCacheEntry{listing.open_->folder / name, static_cast<std::uint64_t>(st.st_size),
                           file_time(st.st_mtim)};
  }
  return std::nullopt;
}

std::expected<std::vector<ImageCacheEntry>, std::error_code> list_image_cache(
    const std::filesystem::path& folder) {
  auto listing = CacheFolderListing::open(folder);
  if (!listing) return std::unexpected(listing.error());
  std::vector<ImageCacheEntry> out;
  while (auto file = next_cache_file(*listing)) out.push_back(std::move(*file));
  return out;
}

std::weak_ordering compare_cache_age(const ImageCacheEntry& a, const ImageCacheEntry& b) {
  // An empty optional orders before every time.
  return a.modified <=> b.modified;
}

}  // namespace velpra::images

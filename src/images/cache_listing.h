#pragma once
// The files of the image cache folder: regular files named "*.image". Anything else in the folder
// (partial downloads, folders, links, other names) is never counted or removed by the cache.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace velpra::images {

struct ImageCacheEntry {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::optional<std::filesystem::file_time_type> modified;  // the last write; none if not told
};

// The eviction order: oldest last write first, entries without a time before all others.
std::weak_ordering compare_cache_age(const ImageCacheEntry& a, const ImageCacheEntry& b);

// True for a name whose extension, after its last "." (not the first character), is exactly
// "image".
bool is_cache_file_name(const std::filesystem::path& name);

// An image cache folder open for reading, one entry at a time.
class CacheFolderListing {
 public:
  // A missing folder lists nothing; a folder that exists but cannot be opened is an error.
  static std::expected<CacheFolderListing, std::error_code> open(
      const std::filesystem::path& folder);

  CacheFolderListing(CacheFolderListing&&) noexcept;
  CacheFolderListing& operator=(CacheFolderListing&&) noexcept;
  ~CacheFolderListing();

 private:
  struct Open;
  explicit CacheFolderListing(std::unique_ptr<Open> open);
  friend std::optional<ImageCacheEntry> next_cache_file(CacheFolderListing& listing);
  std::unique_ptr<Open> open_;  // none for a missing folder
};

// The next cache file of the listing with its size and last write, as the listing reports them;
// entries that cannot be read, other names, folders and links are passed over. None once the
// entries run out.
std::optional<ImageCacheEntry> next_cache_file(CacheFolderListing& listing);

// Every cache file of a folder, as `next_cache_file` yields them.
std::expected<std::vector<ImageCacheEntry>, std::error_code> list_image_cache(
    const std::filesystem::path& folder);

}  // namespace velpra::images

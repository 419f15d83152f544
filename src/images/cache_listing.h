#pragma once
// The files of the image cache folder: regular files named "*.image". Anything else in the folder
// (partial downloads, folders, links, other names) is never counted or removed by the cache.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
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

// The cache files of a folder; entries that cannot be read are skipped. A missing folder gives
// none; a folder that exists but cannot be listed is an error.
std::expected<std::vector<ImageCacheEntry>, std::error_code> list_image_cache(
    const std::filesystem::path& folder);

}  // namespace velpra::images

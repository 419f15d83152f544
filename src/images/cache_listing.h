#pragma once
// The files of the image cache folder: regular files named "*.image". Anything else in the folder
// (partial downloads, folders, links, other names) is never counted or removed by the cache.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velpra::images {

struct CacheFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::filesystem::file_time_type last_write;
};

// The eviction order: oldest last write first.
std::weak_ordering compare_cache_age(const CacheFile& a, const CacheFile& b);

// True for a name whose extension, after its last "." (not the first character), is exactly
// "image".
bool is_cache_file_name(const std::filesystem::path& name);

// The cache files of a folder; entries that cannot be read are skipped. A missing folder gives
// none; a folder that exists but cannot be listed is an error.
std::expected<std::vector<CacheFile>, std::error_code> list_cache_files(
    const std::filesystem::path& folder);

}  // namespace velpra::images

#pragma once
// The image cache on disk: a flat folder with one file per image URL, named by the SHA-256 of the
// URL's text and ".image", holding the body as fetched. It is kept under a size limit by removing
// the least recently written files. The file system is its whole state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace velpra::images {

inline constexpr std::uint64_t kImageCacheLimit = 1'073'741'824;  // 1 GiB

// The folder joined with the 64 lower-case hexadecimal digits of the SHA-256 of the URL text and
// ".image". Touches no file.
std::filesystem::path image_cache_file(const std::filesystem::path& folder,
                                       std::string_view url_text);

// The name a cache file is written under before it is complete: "image" replaced by the process
// id and ".part" (<hex>.4711.part).
std::filesystem::path image_cache_part_file(const std::filesystem::path& cache_file, long pid);

// Removes the oldest written cache files until their total size is at most `limit`. A file that
// cannot be removed is skipped. Only a failure to list the folder is an error.
std::expected<void, std::error_code> prune_image_cache(const std::filesystem::path& folder,
                                                       std::uint64_t limit);

// The total size of the cache files.
std::expected<std::uint64_t, std::error_code> image_cache_total(
    const std::filesystem::path& folder);

// Removes every cache file and gives the bytes freed (files that could not be removed do not
// count).
std::expected<std::uint64_t, std::error_code> remove_image_cache_files(
    const std::filesystem::path& folder);

}  // namespace velpra::images

/*
 * Maps image URLs to file names and keeps the folder's total size down by deleting files. Sizing,
 * clearing and pruning each take a fresh listing from `list_image_cache`, so they agree on what a
 * cache file is and hold no state between calls.
 */
#include "src/images/image_cache.h"

#include <algorithm>
#include <string>

#include "src/crypto/sha256.h"
#include "src/images/cache_listing.h"

namespace velpra::images {

std::filesystem::path image_cache_file(const std::filesystem::path& folder,
                                       std::string_view url_text) {
  return folder / (crypto::sha256_hex(url_text) + ".image");
}

std::filesystem::path image_cache_part_file(const std::filesystem::path& cache_file, long pid) {
  auto part = cache_file;
  // `replace_extension` adds the dot itself, so "ab.image" becomes "ab.4711.part". Its extension
  // is no longer "image", so pruning and clearing pass over it.
  part.replace_extension(std::to_string(pid) + ".part");
  return part;
}

std::expected<void, std::error_code> prune_image_cache(const std::filesystem::path& folder,
                                                       std::uint64_t limit) {
  auto files = list_image_cache(folder);
  if (!files) return std::unexpected(files.error());
  std::uint64_t total = 0;
  for (const auto& f : *files) total += f.size;
  if (total <= limit) return {};
  // Oldest first; files of equal age stay in listing order.
  std::stable_sort(files->begin(), files->end(),
                   [](const ImageCacheEntry& a, const ImageCacheEntry& b) {
                     return std::is_lt(compare_cache_age(a, b));
                   });
  for (const auto& f : *files) {
    if (total <= limit) break;
    std::error_code ec;
    // Only a file this call removed lowers the total. Three files of 5 bytes with a limit of 14
    // start at 15, and one removal gives 10 and stops. The `min` keeps the unsigned total from
    // wrapping.
    if (std::filesystem::remove(f.path, ec) && !ec) total -= std::min(total, f.size);
  }
  return {};
}

std::expected<std::uint64_t, std::error_code> image_cache_total(
    const std::filesystem::path& folder) {
  auto files = list_image_cache(folder);
  if (!files) return std::unexpected(files.error());
  std::uint64_t total = 0;
  for (const auto& f : *files) total += f.size;
  return total;
}

std::expected<std::uint64_t, std::error_code> remove_image_cache_files(
    const std::filesystem::path& folder) {
  auto files = list_image_cache(folder);
  if (!files) return std::unexpected(files.error());
  std::uint64_t freed = 0;
  for (const auto& f : *files) {
    std::error_code ec;
    // `remove` gives false without an error when the file is already gone, so its bytes are not
    // counted as freed here.
    if (std::filesystem::remove(f.path, ec) && !ec) freed += f.size;
  }
  return freed;
}

}  // namespace velpra::images

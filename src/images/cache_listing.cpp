#include "src/images/cache_listing.h"

#include <string>
#include <system_error>

namespace velpra::images {

bool is_cache_file_name(const std::filesystem::path& name) {
  const std::string s = name.filename().string();
  if (s == "..") return false;
  const auto dot = s.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         s.compare(dot + 1, std::string::npos, "image") == 0;
}

std::expected<std::vector<CacheFile>, std::error_code> list_cache_files(
    const std::filesystem::path& folder) {
  std::vector<CacheFile> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return out;
  if (ec) return std::unexpected(ec);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    if (!is_cache_file_name(entry.path())) continue;
    std::error_code e1;
    // symlink_status: a link is never a cache file, whatever it points to.
    if (!std::filesystem::is_regular_file(entry.symlink_status(e1)) || e1) continue;
    std::error_code e2, e3;
    const auto size = entry.file_size(e2);
    const auto time = entry.last_write_time(e3);
    if (e2 || e3) continue;
    out.push_back({entry.path(), size, time});
  }
  return out;
}

}  // namespace velpra::images

/*
 * Walks the list line by line and keeps each line that parses as a URL and yields a local path.
 */
#include "framework/platform/uri_list.h"

#include "base/url/file_url.h"
#include "base/url/url.h"

namespace fw::platform {

std::vector<std::string> local_paths_from_uri_list(std::string_view bytes) {
  std::vector<std::string> paths;
  while (!bytes.empty()) {
    auto end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Without a line feed, npos + 1 would wrap to 0 and the last line would repeat forever.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto url = velpra::url::parse(line);
    if (!url) continue;
    if (auto path = velpra::url::path_from_file_url(*url)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace fw::platform

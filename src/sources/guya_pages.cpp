/*
 * Turns a chapter's page file names into full image addresses below a site root. page_image_urls
 * calls next_page_image_url until it gives nothing, and that function takes names off the front of
 * the span until page_url accepts one. The group is tested before a name is taken, each name
 * inside page_url.
 */
#include "src/sources/guya_pages.h"

#include <algorithm>
#include <array>

#include "src/net/site_url.h"

namespace velpra::sources {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<url::Url> page_url(const url::Url& root, const GuyaChapterFolder& where,
                                 std::string_view name) {
  // "001.jpg?token=1" gives the file "001.jpg" and the query "token=1". Without a "?", mark is
  // npos and substr keeps the whole name.
  const auto mark = name.find('?');
  const std::string_view file = name.substr(0, mark);
  // A dot segment would be left out of the address, which would then name the group's folder.
  if (file.empty() || net::is_dot_segment(file) ||
      file.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::array<std::string_view, 7> segments = {
      "media", "manga", where.slug, "chapters", where.folder, where.group, file};
  auto joined = net::join_site_url(root, segments);
  if (!joined) return std::nullopt;
  if (mark == std::string_view::npos) return std::move(*joined);
  auto with = net::with_query(*joined, name.substr(mark + 1));
  if (!with) return std::nullopt;
  return std::move(*with);
}

}  // namespace

std::optional<url::Url> next_page_image_url(const url::Url& root, const GuyaChapterFolder& where,
                                            std::span<const std::string>& files) {
  if (!std::ranges::all_of(where.group, is_ascii_alnum)) {
    // Emptying the span leaves a caller that loops on it nothing more to ask for.
    files = {};
    return std::nullopt;
  }
  while (!files.empty()) {
    const std::string_view name = files.front();
    // The name leaves the span before it is tried, so a refused name is not met again and the loop
    // must end.
    files = files.subspan(1);
    if (auto found = page_url(root, where, name)) return found;
  }
  return std::nullopt;
}

std::vector<url::Url> page_image_urls(const url::Url& root, const GuyaChapterFolder& where,
                                      std::span<const std::string> files) {
  std::vector<url::Url> urls;
  while (auto u = next_page_image_url(root, where, files)) urls.push_back(std::move(*u));
  return urls;
}

}  // namespace velpra::sources

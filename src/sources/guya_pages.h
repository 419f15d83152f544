#pragma once
// The image addresses of a chapter's pages on a guya-style scanlator site:
// <root>/media/manga/<slug>/chapters/<folder>/<group>/<file>, with the file's own query.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/url/url.h"

namespace velpra::sources {

// Where a chapter's page files live on the site.
struct GuyaChapterFolder {
  std::string_view slug;    // the series
  std::string_view folder;  // the chapter's folder
  std::string_view group;   // the group id; only ASCII letters and digits are taken
};

// Takes page file names from the front of `files` until one gives an address, and returns it;
// `files` is left after that name. A name is split at its first "?" into file and query; a file
// that is empty, is "." or ".." (in any spelling), or holds "/" or "\" is skipped, and so is
// every file when the group id is not made of ASCII letters and digits only. None once the
// names run out.
std::optional<url::Url> next_page_image_url(const url::Url& root, const GuyaChapterFolder& where,
                                            std::span<const std::string>& files);

// Every page address the names give, in order.
std::vector<url::Url> page_image_urls(const url::Url& root, const GuyaChapterFolder& where,
                                      std::span<const std::string> files);

}  // namespace velpra::sources

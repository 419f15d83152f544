#pragma once
// "file:" URLs of local paths (RFC 8089, as on Linux: "file://" and the percent-encoded path).

#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.h"

namespace velpra::url {

// The file URL of an absolute path: "/home/a/My Manga" gives "file:///home/a/My%20Manga".
// Repeated slashes and "." are dropped; ".." takes the segment before it away, as parsing the
// URL would. None for a relative path.
std::optional<Url> file_url_from_path(std::string_view path);

// The absolute path a file URL names, percent escapes decoded. None for other schemes, for a
// host other than the local one ("file://server/share"), and for a segment that decodes to a
// '/' or a NUL byte, which no file name can hold.
std::optional<std::string> path_from_file_url(const Url& url);

}  // namespace velpra::url

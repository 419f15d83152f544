/*
 * Converts between absolute paths and file URLs, one '/'-separated segment at a time. Towards a
 * URL, segments are escaped and joined, and `parse` then resolves ".." and builds the result. Back
 * again, the URL's path is split first and each segment decoded on its own.
 */
#include "base/url/file_url.h"

#include "base/url/internal.h"

namespace velpra::url {

std::optional<Url> file_url_from_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  // The path set, plus '%' (a file name may hold one) and '\' (a separator in file URLs).
  static const internal::ByteSet segment_set =
      internal::ByteSet(internal::byte_set(PercentEncodeSet::Path)).add("%\\");
  std::string text = "file://";
  bool first = true;
  std::size_t start = 1;
  while (start <= path.size()) {
    // `start` may equal the size, which gives one last empty name, so a trailing slash is dropped.
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    text.push_back('/');
    if (first && name.size() == 2 && internal::is_ascii_alpha(name[0]) && name[1] == '|') {
      // A first segment "C|" would read back as the drive letter "C:".
      text.push_back(name[0]);
      text += "%7C";
    } else {
      internal::append_encoded(text, name, segment_set);
    }
    first = false;
  }
  // Nothing but slashes and "." was found, so the URL names the root.
  if (first) text.push_back('/');
  auto url = parse(text);
  if (!url) return std::nullopt;
  return std::move(*url);
}

std::optional<std::string> path_from_file_url(const Url& url) {
  if (url.scheme() != "file") return std::nullopt;
  if (url.host_kind() != HostKind::Empty && url.host_kind() != HostKind::None) return std::nullopt;
  const std::string_view path = url.pathname();
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string out;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Decoding after the split lets an escaped slash show up inside a name: "a%2Fb" is refused
    // below rather than read as two segments.
    const std::string name = percent_decode(path.substr(start, end - start));
    start = end + 1;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    out.push_back('/');
    out += name;
  }
  return out;
}

}  // namespace velpra::url

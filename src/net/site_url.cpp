/*
 * Changes an address by cutting its text in front of the path, writing the new path or query and
 * putting the rest back behind it. The assembled text is parsed again, so a caller receives a
 * parsed URL or an error. Paths are also split into decoded pieces.
 */
#include "src/net/site_url.h"

#include "base/url/percent_encoding.h"

namespace velpra::net {
namespace {

bool is_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  // One dot is plain and the other escaped: ".%2e" is split after its first character, "%2e."
  // before its last.
  if (s.size() == 4) return (s[0] == '.' && is_dot(s.substr(1))) || (s[3] == '.' && is_dot(s.substr(0, 3)));
  if (s.size() == 6) return is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
  return false;
}

std::string encode_segment(std::string_view segment, bool special) {
  const std::string encoded = url::percent_encode(segment, url::PercentEncodeSet::Path);
  std::string out;
  out.reserve(encoded.size());
  for (const char c : encoded) {
    // The path encoding leaves "/" and "\" alone, and the final parse would split the segment
    // there. It leaves "%" too, so "%41" stays "%41".
    if (c == '/') {
      out += "%2F";
    } else if (c == '\\' && special) {
      out += "%5C";
    } else {
      out += c;
    }
  }
  return out;
}

// The text of the URL from its start up to where its path begins.
std::string_view before_path(const url::Url& u) {
  std::size_t tail = u.pathname().size();
  if (const auto q = u.query()) tail += 1 + q->size();
  if (const auto f = u.fragment()) tail += 1 + f->size();
  return u.href().substr(0, u.href().size() - tail);
}

std::expected<url::Url, SiteUrlError> reparse(const std::string& text) {
  auto parsed = url::parse(text);
  if (!parsed) return std::unexpected(SiteUrlError::InvalidResult);
  return std::move(*parsed);
}

}  // namespace

bool is_dot_segment(std::string_view segment) { return is_dot(segment) || is_double_dot(segment); }

std::string_view display(SiteUrlError error) {
  switch (error) {
    case SiteUrlError::RootCannotHoldPath:
      return "the site root cannot hold a path";
    case SiteUrlError::InvalidResult:
      return "the joined site address is not a valid URL";
  }
  return "the joined site address is not a valid URL";
}

std::expected<url::Url, SiteUrlError> join_site_url(const url::Url& root,
                                                    std::span<const std::string_view> segments) {
  if (root.has_opaque_path()) return std::unexpected(SiteUrlError::RootCannotHoldPath);
  std::string path(root.pathname());
  // "https://site/" and "https://site/base/" end in an empty segment that the first one fills.
  bool fill_last = path.ends_with('/');
  for (const auto segment : segments) {
    // Skipped before fill_last changes, so the next kept segment still takes the root's empty last
    // one.
    if (is_dot_segment(segment)) continue;
    if (!fill_last) path += '/';
    fill_last = false;
    path += encode_segment(segment, root.is_special());
  }
  std::string text(before_path(root));
  text += path;
  if (const auto q = root.query()) (text += '?') += *q;
  if (const auto f = root.fragment()) (text += '#') += *f;
  return reparse(text);
}

std::expected<url::Url, SiteUrlError> with_query(const url::Url& address, std::string_view query) {
  std::string text(before_path(address));
  text += address.pathname();
  text += '?';
  // Escapes "#", which would otherwise end the query and begin a fragment.
  text += url::percent_encode(query, address.is_special() ? url::PercentEncodeSet::SpecialQuery
                                                          : url::PercentEncodeSet::Query);
  if (const auto f = address.fragment()) (text += '#') += *f;
  return reparse(text);
}

std::vector<std::string> path_segments(const url::Url& address) {
  std::vector<std::string> out;
  std::string_view path = address.pathname();
  while (!path.empty()) {
    auto slash = path.find('/');
    auto piece = path.substr(0, slash);
    // Decoded only after the split, so "c%2Fd" gives one piece, "c/d".
    if (!piece.empty()) out.push_back(url::percent_decode_utf8(piece));
    // npos + 1 wraps to 0, so without this stop the loop would never end.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace velpra::net

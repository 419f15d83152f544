#pragma once
// Addresses on a scanlator site: path segments appended to the site's root address.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/url/url.h"

namespace velpra::net {

enum class SiteUrlError {
  RootCannotHoldPath,  // "the site root cannot hold a path"
  InvalidResult,       // "the joined site address is not a valid URL"
};

std::string_view display(SiteUrlError error);

// Whether URLs read the segment as "." or ".." (also spelled "%2e", ".%2E", …).
bool is_dot_segment(std::string_view segment);

// The root with the segments appended to its path in order, each encoded as one path segment
// ("/" and, in web URLs, "\" inside a segment are escaped). Segments that are "." or "..", or
// that URLs read as those ("%2e", ".%2E", …), are left out, so a segment never climbs out of the
// root. A root whose path ends in "/" takes the first segment in place of that empty last
// segment. The root's query and fragment stay. Fails when the root cannot take path segments
// ("mailto:…").
std::expected<url::Url, SiteUrlError> join_site_url(const url::Url& root,
                                                    std::span<const std::string_view> segments);

// The pieces of the URL's path between "/", percent-decoded (as UTF-8), empty ones left out.
std::vector<std::string> path_segments(const url::Url& address);

// The URL with its query set to `query`, encoded as a query; the fragment stays.
std::expected<url::Url, SiteUrlError> with_query(const url::Url& address, std::string_view query);

}  // namespace velpra::net

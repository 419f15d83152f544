#pragma once
// Cubari's proxy API: a series kept on another site (an image-host gallery, a scanlator or
// catalog site) as one series document, and the page list behind a chapter endpoint.
// Maps are ordered by the byte order of their keys, so chapter keys 1, 10 and 2 come in that
// order; a key given twice keeps its later value.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/payloads/error.h"

namespace velpra::payloads {

// A page given as an object.
struct ProxyPageDetailed {
  std::string src;  // the image link
  std::optional<std::string> description;
};

// One page: the image link as a string (Url), or an object (Detailed).
struct ProxyPage : std::variant<std::string, ProxyPageDetailed> {
  using Url = std::string;
  using Detailed = ProxyPageDetailed;
  using variant::variant;
};

// What one group offers for a chapter: the link of a chapter endpoint whose answer is a page
// list (Link), or the pages themselves (Pages).
struct ProxyGroup : std::variant<std::string, std::vector<ProxyPage>> {
  using Link = std::string;
  using Pages = std::vector<ProxyPage>;
  using variant::variant;
};

// One group's release time of a chapter: an integer (Number), or a text kept as it came (Text).
struct ProxyTimestamp : std::variant<std::int64_t, std::string> {
  using Number = std::int64_t;
  using Text = std::string;
  using variant::variant;
};

struct ProxyChapter {
  std::string title;
  std::optional<std::string> volume;
  std::map<std::string, ProxyGroup> groups;  // by group key
  std::map<std::string, ProxyTimestamp> release_date;
};

// The series document.
struct ProxySeries {
  std::string slug;
  std::string title;
  std::string description;
  std::string author;
  std::string artist;
  std::map<std::string, std::string> groups;  // group key to group name
  std::optional<std::string> cover;
  std::map<std::string, ProxyChapter> chapters;  // by chapter key
};

// The series document of a whole answer body. An error's text ends with " at line L column C".
std::expected<ProxySeries, PayloadError> parse_proxy_series(std::string_view body);

// The page list a chapter endpoint answers with: a JSON array of pages.
std::expected<std::vector<ProxyPage>, PayloadError> parse_proxy_page_list(std::string_view body);

}  // namespace velpra::payloads

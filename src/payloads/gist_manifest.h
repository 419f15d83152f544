#pragma once
// Gist manifests: one JSON file that describes a series and all its chapters, reached through a
// Cubari or manifest link the user pastes. Shaped like the proxy's series document, with keys and
// types of its own. Maps are ordered by the byte order of their keys; a repeated key keeps its
// later value.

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
struct RawPageDetailed {
  std::string src;  // the image link
  std::optional<std::string> description;
};

// One page: the image link as a string (Url), or an object (Detailed).
struct RawPage : std::variant<std::string, RawPageDetailed> {
  using Url = std::string;
  using Detailed = RawPageDetailed;
  using variant::variant;
};

// What one group offers for a chapter: the link of a chapter endpoint (Link), or the pages
// themselves (Pages).
struct RawGroup : std::variant<std::string, std::vector<RawPage>> {
  using Link = std::string;
  using Pages = std::vector<RawPage>;
  using variant::variant;
};

// A chapter's last update time: an integer (Number), or a text kept as it came (Text).
struct RawTimestamp : std::variant<std::int64_t, std::string> {
  using Number = std::int64_t;
  using Text = std::string;
  using variant::variant;
};

struct RawChapter {
  std::string title;
  std::optional<std::string> volume;
  std::map<std::string, RawGroup> groups;  // by group name
  std::optional<RawTimestamp> last_updated;
};

// The manifest.
struct RawManifest {
  std::string title;
  std::string description;
  std::string artist;
  std::string author;
  std::optional<std::string> cover;
  std::map<std::string, RawChapter> chapters;  // by chapter key
};

// The manifest of a whole body. An error's text ends with " at line L column C".
std::expected<RawManifest, PayloadError> parse_raw_manifest(std::string_view body);

}  // namespace velpra::payloads

#pragma once
// Gist manifests: one JSON file that describes a series and all its chapters, reached through a
// Cubari or manifest link the user pastes. Shaped like the proxy's series document, with keys and
// types of its own. Maps are ordered by the byte order of their keys; a repeated key keeps its
// later value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velpra::payloads {

// One page: the image link as a string, or an object with "src" and an optional "description".
struct RawPage {
  struct Url {
    std::string url;
  };
  struct Detailed {
    std::string src;
    std::optional<std::string> description;
  };
  std::variant<Url, Detailed> form;
};

// What one group offers for a chapter: the link of a chapter endpoint, or the pages themselves.
struct RawGroup {
  struct Link {
    std::string link;
  };
  struct Pages {
    std::vector<RawPage> pages;
  };
  std::variant<Link, Pages> form;
};

// A chapter's last update time: an integer, or a text kept as it came.
struct RawTimestamp {
  struct Number {
    std::int64_t value = 0;
  };
  struct Text {
    std::string text;
  };
  std::variant<Number, Text> form;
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

}  // namespace velpra::payloads

#pragma once
// Cubari's proxy API: a series kept on another site (an image-host gallery, a scanlator or
// catalog site) as one series document, and the page list behind a chapter endpoint.
// Maps are ordered by the byte order of their keys, so chapter keys 1, 10 and 2 come in that
// order; a key given twice keeps its later value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velpra::payloads {

// One page: the image link as a string, or an object with "src" and an optional "description".
struct ProxyPage {
  struct Url {
    std::string url;
  };
  struct Detailed {
    std::string src;
    std::optional<std::string> description;
  };
  std::variant<Url, Detailed> form;
};

// What one group offers for a chapter: the link of a chapter endpoint whose answer is a page
// list, or the pages themselves.
struct ProxyGroup {
  struct Link {
    std::string link;
  };
  struct Pages {
    std::vector<ProxyPage> pages;
  };
  std::variant<Link, Pages> form;
};

// One group's release time of a chapter: an integer, or a text kept as it came.
struct ProxyTimestamp {
  struct Number {
    std::int64_t value = 0;
  };
  struct Text {
    std::string text;
  };
  std::variant<Number, Text> form;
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

}  // namespace velpra::payloads

#pragma once
// A series with its chapters, as the source clients build it and as the library database keeps
// the last known state of every series it fetched (so a series still opens offline).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/records/ids.h"
#include "src/records/manga.h"
#include "src/url/url.h"

namespace velpra::records {

// One page image.
struct Page {
  url::Url url = blank_url();  // always absolute
  std::optional<std::string> description;  // the caption the source gives
  friend bool operator==(const Page&, const Page&) = default;
};

// Where one scanlation group's pages of a chapter come from.
struct GroupPages {
  // The pages themselves, in reading order.
  struct Direct {
    std::vector<Page> pages;
    friend bool operator==(const Direct&, const Direct&) = default;
  };
  // A path on the Cubari proxy from which the page list is fetched when the chapter opens.
  struct AdapterPath {
    std::string path;
    friend bool operator==(const AdapterPath&, const AdapterPath&) = default;
  };
  std::variant<Direct, AdapterPath> value;
  friend bool operator==(const GroupPages&, const GroupPages&) = default;
};

struct Chapter {
  ChapterId id;
  std::string number;  // as the source client set it; never parsed here
  std::string title;   // may be empty
  std::optional<std::string> volume;
  std::map<std::string, GroupPages> groups;  // by group name, ascending by bytes
  std::optional<std::int64_t> published_at_unix;
  friend bool operator==(const Chapter&, const Chapter&) = default;
};

struct ParsedManifest {
  Manga manga;
  std::vector<Chapter> chapters;  // in the order the source client produced them
  friend bool operator==(const ParsedManifest&, const ParsedManifest&) = default;
};

std::string debug_text(const Page& page);
// Direct([…]) or AdapterPath("…").
std::string debug_text(const GroupPages& group);
std::string debug_text(const Chapter& chapter);
std::string debug_text(const ParsedManifest& manifest);

}  // namespace velpra::records

#pragma once
// A series with its chapters, as the source clients build it and as the library database keeps
// the last known state of every series it fetched (so a series still opens offline).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "src/records/ids.h"
#include "src/records/manga.h"
#include "base/url/url.h"

namespace velpra::records {

// One page image.
struct Page {
  url::Url url = blank_url();  // always absolute
  std::optional<std::string> description;  // the caption the source gives
  friend bool operator==(const Page&, const Page&) = default;
};

// Where one scanlation group's pages of a chapter come from: the pages themselves (Direct, in
// reading order), or a path on the Cubari proxy from which the page list is fetched when the
// chapter opens (AdapterPath).
struct GroupPages : std::variant<std::vector<Page>, std::string> {
  using Direct = std::vector<Page>;
  using AdapterPath = std::string;
  using variant::variant;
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

// Stable sort by chapter number (the whole number text read as a 64-bit float, IEEE total
// order; `fallback` for a number that does not read), then by id bytes. Every source orders its
// chapter list this way; only the fallback differs.
void sort_chapters_by_number(std::vector<Chapter>& chapters, double fallback);

// The stored manifest's JSON text: compact, every key always written ("volume":null,
// "groups":{}, …), groups in name order, each as {"Direct":[…]} or {"AdapterPath":"…"}.
std::string write_stored_manifest(const ParsedManifest& manifest);
// Reads a whole stored manifest; only whitespace may follow. Any bad part, a page address
// that is not an absolute URL included, fails the whole read. A group named twice keeps the
// later value.
std::expected<ParsedManifest, json::Error> parse_stored_manifest(std::string_view text);

std::string debug_text(const Page& page);
// Direct([…]) or AdapterPath("…").
std::string debug_text(const GroupPages& group);
std::string debug_text(const Chapter& chapter);
std::string debug_text(const ParsedManifest& manifest);

}  // namespace velpra::records

VELPRA_JSON_CODEC(velpra::records::Page);
VELPRA_JSON_CODEC(velpra::records::GroupPages);
VELPRA_JSON_CODEC(velpra::records::Chapter);
VELPRA_JSON_CODEC(velpra::records::ParsedManifest);

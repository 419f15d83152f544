#pragma once
// One series as Velpra knows it, whichever source it came from, with the attribution that says
// where it belongs. Its key is (attribution.source, id).

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "src/records/ids.h"
#include "src/records/manga_format.h"
#include "base/url/url.h"

namespace velpra::records {

// "about:blank": what a URL field holds until it is set. Readers always set the required URL
// fields, so it never comes out of a read.
const url::Url& blank_url();

// The source a series belongs to and its address there.
struct Attribution {
  SourceId source;          // the source half of the series' key
  std::string source_name;  // the source's display name, such as "MangaDex"
  url::Url original_url = blank_url();  // its page at the source, or a file: URL for own files
  friend bool operator==(const Attribution&, const Attribution&) = default;
};

struct Manga {
  MangaId id;
  std::string title;        // may be empty
  std::string description;  // empty when the source gives none
  std::vector<std::string> authors;
  std::vector<std::string> artists;
  std::optional<url::Url> cover;      // a web address, or a file: URL for own files
  std::optional<MangaFormat> format;  // absent when the source does not say
  Attribution attribution;
  friend bool operator==(const Manga&, const Manga&) = default;
};

// The series' key: its attribution's source and its id.
SeriesRef series_ref(const Manga& manga);

// The JSON form, kept in the library database's rows, stored manifests and sync documents:
// an object with the eight keys in declaration order, every key always written (null for an
// absent cover or format), no whitespace. Readers (json::Codec<Manga>, here and below) take the
// object with keys in any order (unknown keys skipped, a key twice refused; a missing cover or
// format is absent, any other key missing fails) or an array of the values in order, in which
// only the format may be left off. URL fields take absolute URLs and hold them normalised.
void write_manga(const Manga& manga, std::string& out);
std::string manga_to_json(const Manga& manga);
// One series, or its attribution, from where `in` stands, leaving `in` after it; false on a
// failure, which `in` then holds. The readers of records that embed a series go through them.
bool parse_manga(json::Reader& in, Manga& out);
bool parse_attribution(json::Reader& in, Attribution& out);
// The whole text is one series; only whitespace may follow it ("trailing characters").
std::expected<Manga, json::Error> manga_from_json(std::string_view text);
// A series from a parsed value, by the same rules; failures carry no position.
std::expected<Manga, json::Error> manga_from_value(const json::Value& value);
std::expected<Attribution, json::Error> attribution_from_value(const json::Value& value);

// "Manga { id: MangaId("…"), title: "…", … }".
std::string debug_text(const Attribution& attribution);
std::string debug_text(const Manga& manga);

}  // namespace velpra::records

VELPRA_JSON_CODEC(velpra::records::Attribution);
VELPRA_JSON_CODEC(velpra::records::Manga);

/*
 * Reads, writes and prints a series and its attribution. Two constant field tables tie JSON keys
 * to struct members, and the record built on each serves both reading and writing. The codecs at
 * the end hand reads to parse_manga and parse_attribution, which run the records, while the
 * whole-text and whole-value functions enter through json::read and json::write. The debug texts
 * are built apart from the tables, so a new member has to be added in both places.
 */
#include "src/records/manga.h"

#include "base/json/codec.h"
#include "src/records/debug_text.h"
#include "src/records/url_form.h"

namespace velpra::records {
namespace {

using json::Absence;

// Table order is the written key order and also the element order of the array form, so moving a
// row changes how arrays read. All three values are required: ["md","x"] is refused with length 2.
constexpr json::Field kAttributionFields[] = {
    json::field<&Attribution::source>("source"),
    json::field<&Attribution::source_name>("source_name"),
    json::field<&Attribution::original_url, UrlForm>("original_url"),
};
// The name appears in messages such as "expected struct Attribution with 3 elements".
constexpr json::Record<Attribution> kAttribution{.name = "Attribution",
                                                 .fields = kAttributionFields};

// In the array form the cover must be given (null when there is none); only the format,
// the last optional field, may be left off before the attribution.
constexpr json::Field kMangaFields[] = {
    json::field<&Manga::id>("id"),
    json::field<&Manga::title>("title"),
    json::field<&Manga::description>("description"),
    json::field<&Manga::authors>("authors"),
    json::field<&Manga::artists>("artists"),
    json::field<&Manga::cover, OptionalUrlForm>("cover"),
    json::field<&Manga::format>("format", Absence::Default),
    json::field<&Manga::attribution>("attribution"),
};
constexpr json::Record<Manga> kManga{.name = "Manga", .fields = kMangaFields};

}  // namespace

const url::Url& blank_url() {
  // Parsed once, on the first call, so later calls return the same object. The result is
  // dereferenced unchecked because the text is a fixed absolute URL.
  static const url::Url blank = *url::parse("about:blank");
  return blank;
}

SeriesRef series_ref(const Manga& manga) { return {manga.attribution.source, manga.id}; }

bool parse_manga(json::Reader& in, Manga& out) { return kManga.read(in, out); }

bool parse_attribution(json::Reader& in, Attribution& out) { return kAttribution.read(in, out); }

// Appends, so text already in `out` stays in front of the series.
void write_manga(const Manga& manga, std::string& out) { out += json::write(manga); }

std::string manga_to_json(const Manga& manga) { return json::write(manga); }

std::expected<Manga, json::Error> manga_from_json(std::string_view text) {
  return json::read<Manga>(text);
}

std::expected<Manga, json::Error> manga_from_value(const json::Value& value) {
  return json::read<Manga>(value);
}

std::expected<Attribution, json::Error> attribution_from_value(const json::Value& value) {
  return json::read<Attribution>(value);
}

std::string debug_text(const Attribution& a) {
  std::string out;
  DebugStruct(out, "Attribution")
      .field("source", a.source)
      .field("source_name", a.source_name)
      .field("original_url", a.original_url)
      .finish();
  return out;
}

std::string debug_text(const Manga& m) {
  std::string out;
  DebugStruct(out, "Manga")
      .field("id", m.id)
      .field("title", m.title)
      .field("description", m.description)
      .field("authors", m.authors)
      .field("artists", m.artists)
      .field("cover", m.cover)
      .field("format", m.format)
      .field("attribution", m.attribution)
      .finish();
  return out;
}

}  // namespace velpra::records

// Every read of a series or an attribution, embedded or whole, goes through the named readers.
static_assert(velpra::json::detail::belongs(velpra::records::kAttribution));
static_assert(velpra::json::detail::belongs(velpra::records::kManga));
// Defined at global scope, since a member of a velpra::json specialisation cannot be defined from
// inside velpra::records.
bool velpra::json::Codec<velpra::records::Attribution>::read(Reader& in,
                                                             records::Attribution& out) {
  return records::parse_attribution(in, out);
}
void velpra::json::Codec<velpra::records::Attribution>::write(
    Writer& out, const records::Attribution& value) {
  records::kAttribution.write(out, value);
}
bool velpra::json::Codec<velpra::records::Manga>::read(Reader& in, records::Manga& out) {
  return records::parse_manga(in, out);
}
void velpra::json::Codec<velpra::records::Manga>::write(Writer& out,
                                                        const records::Manga& value) {
  records::kManga.write(out, value);
}

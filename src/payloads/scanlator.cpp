/*
 * Maps the JSON answers of two payload families, Ma and Guya, onto their records. Each record has
 * a field table naming its JSON keys, a Record tying that table to a type name, and a codec
 * declared above the tables and defined below them. The parse functions hand the whole body to
 * read_body, which picks the codec by type and returns either the full value or a PayloadError,
 * with no conversion afterwards.
 */
#include "src/payloads/scanlator.h"

#include "src/payloads/reading.h"

// A new record needs a line here, before the tables and parsers that use its codec, and a matching
// definition at the end of the file.
VELPRA_JSON_CODEC(velpra::payloads::MaListing);
VELPRA_JSON_CODEC(velpra::payloads::MaList);
VELPRA_JSON_CODEC(velpra::payloads::MaSeries);
VELPRA_JSON_CODEC(velpra::payloads::MaChapter);
VELPRA_JSON_CODEC(velpra::payloads::MaChapters);
VELPRA_JSON_CODEC(velpra::payloads::MaPage);
VELPRA_JSON_CODEC(velpra::payloads::MaPages);
VELPRA_JSON_CODEC(velpra::payloads::GuyaListing);
VELPRA_JSON_CODEC(velpra::payloads::GuyaChapter);
VELPRA_JSON_CODEC(velpra::payloads::GuyaSeries);

namespace velpra::payloads {
namespace {

using json::Absence;

// The strings are the JSON keys; renaming a member leaves the format alone, but changing a string
// does not. Order counts too, since a record can also be read from an array by position: insert a
// field in the middle and later elements shift.
constexpr json::Field kMaListingFields[] = {
    json::field<&MaListing::slug>("slug"),
    json::field<&MaListing::title>("title"),
    json::field<&MaListing::cover>("cover"),
};
// The name appears in error texts, as in "expected struct Build with 3 elements" for the release
// feed, so renaming it changes messages.
constexpr json::Record<MaListing> kMaListing{.name = "MaListing", .fields = kMaListingFields};

// With Absence::Default a missing key leaves the member at its default value, so an empty object
// reads as a MaList without error.
constexpr json::Field kMaListFields[] = {
    json::field<&MaList::last>("last", Absence::Default),
    json::field<&MaList::results>("results", Absence::Default),
};
constexpr json::Record<MaList> kMaList{.name = "MaList", .fields = kMaListFields};

// Keys not listed in the table are skipped, so extra data in the answer does no harm, but a field
// wanted later must be added here to be read.
constexpr json::Field kMaSeriesFields[] = {
    json::field<&MaSeries::slug>("slug"),
    json::field<&MaSeries::title>("title"),
    json::field<&MaSeries::cover>("cover"),
    json::field<&MaSeries::description>("description"),
    json::field<&MaSeries::authors>("authors", Absence::Default),
    json::field<&MaSeries::artists>("artists", Absence::Default),
};
constexpr json::Record<MaSeries> kMaSeries{.name = "MaSeries", .fields = kMaSeriesFields};

constexpr json::Field kMaChapterFields[] = {
    json::field<&MaChapter::id>("id"),
    json::field<&MaChapter::title>("title"),
    json::field<&MaChapter::number>("number"),
    json::field<&MaChapter::volume>("volume"),
    json::field<&MaChapter::groups>("groups", Absence::Default),
};
constexpr json::Record<MaChapter> kMaChapter{.name = "MaChapter", .fields = kMaChapterFields};

// Unlike in kMaListFields, last has no Absence::Default here, so the two tables are not
// interchangeable.
constexpr json::Field kMaChaptersFields[] = {
    json::field<&MaChapters::last>("last"),
    json::field<&MaChapters::results>("results", Absence::Default),
};
constexpr json::Record<MaChapters> kMaChapters{.name = "MaChapters", .fields = kMaChaptersFields};

constexpr json::Field kMaPageFields[] = {
    json::field<&MaPage::image>("image"),
    json::field<&MaPage::number>("number"),
};
constexpr json::Record<MaPage> kMaPage{.name = "MaPage", .fields = kMaPageFields};

// The only field may be absent, so an empty object is a successful read. Success alone doesn't
// show that the answer had any pages.
constexpr json::Field kMaPagesFields[] = {
    json::field<&MaPages::results>("results", Absence::Default),
};
constexpr json::Record<MaPages> kMaPages{.name = "MaPages", .fields = kMaPagesFields};

constexpr json::Field kGuyaListingFields[] = {
    json::field<&GuyaListing::slug>("slug"),
    json::field<&GuyaListing::author>("author"),
    json::field<&GuyaListing::artist>("artist"),
    json::field<&GuyaListing::description>("description"),
    json::field<&GuyaListing::cover>("cover"),
    json::field<&GuyaListing::last_updated>("last_updated"),
};
constexpr json::Record<GuyaListing> kGuyaListing{.name = "GuyaListing",
                                                 .fields = kGuyaListingFields};

// A chapter without groups or release_date still reads; the other four fields are not given that
// fallback here.
constexpr json::Field kGuyaChapterFields[] = {
    json::field<&GuyaChapter::volume>("volume"),
    json::field<&GuyaChapter::title>("title"),
    json::field<&GuyaChapter::folder>("folder"),
    json::field<&GuyaChapter::is_public>("is_public"),
    json::field<&GuyaChapter::groups>("groups", Absence::Default),
    json::field<&GuyaChapter::release_date>("release_date", Absence::Default),
};
constexpr json::Record<GuyaChapter> kGuyaChapter{.name = "GuyaChapter",
                                                 .fields = kGuyaChapterFields};

// A missing chapters key is accepted and gives the member's default value, so callers can't take a
// successful read as proof that chapters were sent.
constexpr json::Field kGuyaSeriesFields[] = {
    json::field<&GuyaSeries::title>("title"),
    json::field<&GuyaSeries::description>("description"),
    json::field<&GuyaSeries::author>("author"),
    json::field<&GuyaSeries::artist>("artist"),
    json::field<&GuyaSeries::groups>("groups", Absence::Default),
    json::field<&GuyaSeries::cover>("cover"),
    json::field<&GuyaSeries::chapters>("chapters", Absence::Default),
};
constexpr json::Record<GuyaSeries> kGuyaSeries{.name = "GuyaSeries", .fields = kGuyaSeriesFields};

}  // namespace

// The body must hold exactly one value: anything but whitespace after it fails the read. The same
// goes for the other parsers below.
std::expected<MaList, PayloadError> parse_ma_list(std::string_view body) {
  return detail::read_body<MaList>(body);
}

std::expected<MaSeries, PayloadError> parse_ma_series(std::string_view body) {
  return detail::read_body<MaSeries>(body);
}

std::expected<MaChapters, PayloadError> parse_ma_chapters(std::string_view body) {
  return detail::read_body<MaChapters>(body);
}

std::expected<MaPages, PayloadError> parse_ma_pages(std::string_view body) {
  return detail::read_body<MaPages>(body);
}

// The outer object is a plain map, so it needs no field table; only its values go through the
// GuyaListing codec. The map key is not copied into the record, whose slug comes from the entry
// itself. Iteration order is unspecified, so callers that need a stable order must sort.
std::expected<std::unordered_map<std::string, GuyaListing>, PayloadError> parse_guya_listing(
    std::string_view body) {
  return detail::read_body<std::unordered_map<std::string, GuyaListing>>(body);
}

std::expected<GuyaSeries, PayloadError> parse_guya_series(std::string_view body) {
  return detail::read_body<GuyaSeries>(body);
}

}  // namespace velpra::payloads

namespace pl = velpra::payloads;
// The tables sit in an unnamed namespace, yet pl:: reaches them within this file. These
// definitions therefore have to stay here, below the tables.
VELPRA_JSON_DEFINE_CODEC(pl::MaListing, pl::kMaListing)
VELPRA_JSON_DEFINE_CODEC(pl::MaList, pl::kMaList)
VELPRA_JSON_DEFINE_CODEC(pl::MaSeries, pl::kMaSeries)
VELPRA_JSON_DEFINE_CODEC(pl::MaChapter, pl::kMaChapter)
VELPRA_JSON_DEFINE_CODEC(pl::MaChapters, pl::kMaChapters)
VELPRA_JSON_DEFINE_CODEC(pl::MaPage, pl::kMaPage)
VELPRA_JSON_DEFINE_CODEC(pl::MaPages, pl::kMaPages)
VELPRA_JSON_DEFINE_CODEC(pl::GuyaListing, pl::kGuyaListing)
VELPRA_JSON_DEFINE_CODEC(pl::GuyaChapter, pl::kGuyaChapter)
VELPRA_JSON_DEFINE_CODEC(pl::GuyaSeries, pl::kGuyaSeries)

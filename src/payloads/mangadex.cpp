/*
 * Reads MangaDex answer bodies into structs by means of constant tables: a field table binds
 * members to JSON keys, and a record joins that table to the name used in error texts. The public
 * parse functions pass a body to detail::read_body for the wanted type, whose codec is declared
 * ahead of the tables and defined from its record after them. The envelope tables are templates
 * over the attribute type A, so series and chapters share one description of entity, single answer
 * and page.
 */
#include "src/payloads/mangadex.h"

#include "src/payloads/reading.h"

namespace velpra::payloads::detail {

// The image-server answer as read: a parsed URL has no empty state to read into.
struct AtHomeRead {
  // Empty only until the read has succeeded: the field table requires the key, which lets
  // parse_at_home_response dereference this without a test.
  std::optional<url::Url> base_url;
  AtHomeChapter chapter;
};

}  // namespace velpra::payloads::detail

// The types listed here are the ones defined at the end of the file, and the two lists must be
// kept in step. The entities and their attributes are absent because the tables reach them through
// NamedPart forms instead.
VELPRA_JSON_CODEC(velpra::payloads::Relationship);
VELPRA_JSON_CODEC(velpra::payloads::ApiTagAttributes);
VELPRA_JSON_CODEC(velpra::payloads::ApiTag);
VELPRA_JSON_CODEC(velpra::payloads::ApiSingle<velpra::payloads::MangaEntity>);
VELPRA_JSON_CODEC(velpra::payloads::ApiSingle<velpra::payloads::ChapterEntity>);
VELPRA_JSON_CODEC(velpra::payloads::ApiCollection<velpra::payloads::MangaEntity>);
VELPRA_JSON_CODEC(velpra::payloads::ApiCollection<velpra::payloads::ChapterEntity>);
VELPRA_JSON_CODEC(velpra::payloads::AtHomeChapter);
VELPRA_JSON_CODEC(velpra::payloads::detail::AtHomeRead);
VELPRA_JSON_CODEC(velpra::payloads::TokenResponse);
VELPRA_JSON_CODEC(velpra::payloads::StatusResponse);

namespace velpra::payloads {
namespace {

using json::Absence;

// The order of the rows is also the order of the array form, so ["g1","author"] reads as id and
// type. Both are required, while missing attributes stay a null value.
constexpr json::Field kRelationshipFields[] = {
    json::field<&Relationship::id>("id"),
    json::field<&Relationship::type>("type"),
    json::field<&Relationship::attributes>("attributes", Absence::Default),
};
constexpr json::Record<Relationship> kRelationship{.name = "Relationship",
                                                   .fields = kRelationshipFields};

constexpr json::Field kTagAttributesFields[] = {
    json::field<&ApiTagAttributes::name>("name", Absence::Default),
};
constexpr json::Record<ApiTagAttributes> kTagAttributes{.name = "ApiTagAttributes",
                                                        .fields = kTagAttributesFields};

constexpr json::Field kTagFields[] = {
    json::field<&ApiTag::attributes>("attributes", Absence::Default),
};
constexpr json::Record<ApiTag> kTag{.name = "ApiTag", .fields = kTagFields};

// With every row defaulted, both {} and [] read as a series without attributes. A key that is
// present is still checked: null suits the optional members but is refused for the maps and lists.
constexpr json::Field kMangaAttributesFields[] = {
    json::field<&MangaAttributes::title>("title", Absence::Default),
    json::field<&MangaAttributes::alt_titles>("altTitles", Absence::Default),
    json::field<&MangaAttributes::description>("description", Absence::Default),
    json::field<&MangaAttributes::content_rating>("contentRating", Absence::Default),
    json::field<&MangaAttributes::links>("links", Absence::Default),
    json::field<&MangaAttributes::original_language>("originalLanguage", Absence::Default),
    json::field<&MangaAttributes::tags>("tags", Absence::Default),
};
constexpr json::Record<MangaAttributes> kMangaAttributes{.name = "MangaAttributes",
                                                         .fields = kMangaAttributesFields};

// In the array form the chapter number and the volume must be given (null if need be); the
// title and every position after the volume may be left off.
constexpr json::Field kChapterAttributesFields[] = {
    json::field<&ChapterAttributes::chapter>("chapter"),
    json::field<&ChapterAttributes::title>("title", Absence::Default),
    json::field<&ChapterAttributes::volume>("volume"),
    json::field<&ChapterAttributes::external_url>("externalUrl", Absence::Default),
    json::field<&ChapterAttributes::is_unavailable>("isUnavailable", Absence::Default),
    json::field<&ChapterAttributes::pages>("pages", Absence::Default),
    json::field<&ChapterAttributes::readable_at>("readableAt", Absence::Default),
};
// In the object form a missing "chapter" or "volume" leaves the optional empty, so {} is accepted.
// In the array form ["12"] fails with length 2: the title at position 1 is defaulted, the volume
// at position 2 is not.
constexpr json::Record<ChapterAttributes> kChapterAttributes{.name = "ChapterAttributes",
                                                             .fields = kChapterAttributesFields};

// A part that its named reader reads and its record writes.
template <class T, bool (*Read)(json::Reader&, T&), const json::Record<T>& Written>
struct NamedPart {
  // Going through the named function gives an attribute or entity the same reading inside an
  // envelope as when that function is called directly.
  static bool read(json::Reader& in, T& out) { return Read(in, out); }
  static void write(json::Writer& out, const T& value) { Written.write(out, value); }
};

// Declared without a body, so an entity over an attribute type that has no specialization below
// does not compile.
template <class A>
struct AttributesOf;
template <>
struct AttributesOf<MangaAttributes> {
  using Form = NamedPart<MangaAttributes, &parse_manga_attributes, kMangaAttributes>;
};
template <>
struct AttributesOf<ChapterAttributes> {
  using Form = NamedPart<ChapterAttributes, &parse_chapter_attributes, kChapterAttributes>;
};

// An entity must carry "attributes", though an empty object will do. "type" has no row and is
// skipped like other unknown keys, so a wrong one goes unnoticed.
template <class A>
constexpr json::Field kEntityFields[] = {
    json::field<&ApiEntity<A>::id>("id"),
    json::field<&ApiEntity<A>::attributes, typename AttributesOf<A>::Form>("attributes"),
    json::field<&ApiEntity<A>::relationships>("relationships", Absence::Default),
};
template <class A>
constexpr json::Record<ApiEntity<A>> kEntity{.name = "ApiEntity", .fields = kEntityFields<A>};

// The parse_api_entity named here is defined further down in terms of kEntity<A>; the header's
// declaration is what allows the reference at this point.
template <class A>
using EntityForm = NamedPart<ApiEntity<A>, &parse_api_entity<A>, kEntity<A>>;

template <class A>
constexpr json::Field kSingleFields[] = {
    json::field<&ApiSingle<ApiEntity<A>>::data, EntityForm<A>>("data"),
};
template <class A>
constexpr json::Record<ApiSingle<ApiEntity<A>>> kSingle{.name = "ApiSingle",
                                                        .fields = kSingleFields<A>};

template <class A>
constexpr json::Field kCollectionFields[] = {
    json::field<&ApiCollection<ApiEntity<A>>::data,
                json::VectorOf<ApiEntity<A>, EntityForm<A>>>("data"),
    json::field<&ApiCollection<ApiEntity<A>>::offset, json::Usize>("offset"),
    json::field<&ApiCollection<ApiEntity<A>>::total, json::Usize>("total"),
};
template <class A>
constexpr json::Record<ApiCollection<ApiEntity<A>>> kCollection{.name = "ApiCollection",
                                                                .fields = kCollectionFields<A>};

constexpr json::Field kAtHomeChapterFields[] = {
    json::field<&AtHomeChapter::hash>("hash"),
    json::field<&AtHomeChapter::data>("data", Absence::Default),
    json::field<&AtHomeChapter::data_saver>("dataSaver", Absence::Default),
};
constexpr json::Record<AtHomeChapter> kAtHomeChapter{.name = "AtHomeChapter",
                                                     .fields = kAtHomeChapterFields};

// Optional members such as ChapterAttributes::chapter may be missing from an object without an
// error. Required rules that out for base_url, which would otherwise be dereferenced while empty.
constexpr json::Field kAtHomeFields[] = {
    json::field<&detail::AtHomeRead::base_url, detail::UrlText>("baseUrl", Absence::Required),
    json::field<&detail::AtHomeRead::chapter>("chapter"),
};
// Carries the name of the public struct and not of AtHomeRead, so error texts speak of the type
// callers know.
constexpr json::Record<detail::AtHomeRead> kAtHome{.name = "AtHomeResponse",
                                                   .fields = kAtHomeFields};

constexpr json::Field kTokenFields[] = {
    json::field<&TokenResponse::access_token>("access_token"),
};
constexpr json::Record<TokenResponse> kToken{.name = "TokenResponse", .fields = kTokenFields};

constexpr json::Field kStatusFields[] = {
    json::field<&StatusResponse::statuses>("statuses", Absence::Default),
};
constexpr json::Record<StatusResponse> kStatus{.name = "StatusResponse", .fields = kStatusFields};

}  // namespace

template <class A>
bool parse_api_entity(json::Reader& in, ApiEntity<A>& out) {
  return kEntity<A>.read(in, out);
}
// The template bodies stand in this file alone, so other files link against these explicit
// instantiations. A further attribute type needs its own line here and in the similar groups
// below.
template bool parse_api_entity(json::Reader&, MangaEntity&);
template bool parse_api_entity(json::Reader&, ChapterEntity&);

bool parse_manga_attributes(json::Reader& in, MangaAttributes& out) {
  return kMangaAttributes.read(in, out);
}

bool parse_chapter_attributes(json::Reader& in, ChapterAttributes& out) {
  return kChapterAttributes.read(in, out);
}

template <class E>
std::expected<ApiSingle<E>, PayloadError> parse_api_single(std::string_view body) {
  return detail::read_body<ApiSingle<E>>(body);
}

template <class E>
std::expected<ApiCollection<E>, PayloadError> parse_api_collection(std::string_view body) {
  return detail::read_body<ApiCollection<E>>(body);
}

template std::expected<ApiSingle<MangaEntity>, PayloadError> parse_api_single(std::string_view);
template std::expected<ApiSingle<ChapterEntity>, PayloadError> parse_api_single(std::string_view);
template std::expected<ApiCollection<MangaEntity>, PayloadError> parse_api_collection(
    std::string_view);
template std::expected<ApiCollection<ChapterEntity>, PayloadError> parse_api_collection(
    std::string_view);

std::expected<AtHomeResponse, PayloadError> parse_at_home_response(std::string_view body) {
  auto read = detail::read_body<detail::AtHomeRead>(body);
  // Must come before the dereferences of read. The response is then built in one step, since its
  // URL cannot be left empty and filled in later.
  if (!read) return std::unexpected(std::move(read.error()));
  return AtHomeResponse{std::move(*read->base_url), std::move(read->chapter)};
}

std::expected<TokenResponse, PayloadError> parse_token_response(std::string_view body) {
  return detail::read_body<TokenResponse>(body);
}

std::expected<StatusResponse, PayloadError> parse_status_response(std::string_view body) {
  return detail::read_body<StatusResponse>(body);
}

}  // namespace velpra::payloads

namespace pl = velpra::payloads;
// These stand after the tables because they refer to the records by name. Envelope codecs are
// keyed by entity type but take the record for its attribute type, so MangaEntity goes with
// kSingle<MangaAttributes>.
VELPRA_JSON_DEFINE_CODEC(pl::Relationship, pl::kRelationship)
VELPRA_JSON_DEFINE_CODEC(pl::ApiTagAttributes, pl::kTagAttributes)
VELPRA_JSON_DEFINE_CODEC(pl::ApiTag, pl::kTag)
VELPRA_JSON_DEFINE_CODEC(pl::ApiSingle<pl::MangaEntity>, pl::kSingle<pl::MangaAttributes>)
VELPRA_JSON_DEFINE_CODEC(pl::ApiSingle<pl::ChapterEntity>, pl::kSingle<pl::ChapterAttributes>)
VELPRA_JSON_DEFINE_CODEC(pl::ApiCollection<pl::MangaEntity>, pl::kCollection<pl::MangaAttributes>)
VELPRA_JSON_DEFINE_CODEC(pl::ApiCollection<pl::ChapterEntity>,
                         pl::kCollection<pl::ChapterAttributes>)
VELPRA_JSON_DEFINE_CODEC(pl::AtHomeChapter, pl::kAtHomeChapter)
VELPRA_JSON_DEFINE_CODEC(pl::detail::AtHomeRead, pl::kAtHome)
VELPRA_JSON_DEFINE_CODEC(pl::TokenResponse, pl::kToken)
VELPRA_JSON_DEFINE_CODEC(pl::StatusResponse, pl::kStatus)

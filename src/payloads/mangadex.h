#pragma once
// MangaDex's answers. The REST API wraps its content in a JSON:API envelope whose "data" holds
// one entity or a page of entities, each with its id, its own attributes and its relationships.
// The image-server lookup, the sign-in token and the reading statuses come without envelope.
// The maps keyed by language code ("en", "ja-ro") promise no order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json/reader.h"
#include "base/json/value.h"
#include "src/payloads/error.h"
#include "base/url/url.h"

namespace velpra::payloads {

using LanguageMap = std::unordered_map<std::string, std::string>;

// A related entity. Every kind is kept ("author", "artist", "cover_art", "scanlation_group",
// "manga" and any other).
struct Relationship {
  std::string id;
  std::string type;
  json::Value attributes;  // as it came; null unless the request asked to include the kind
};

struct ApiTagAttributes {
  LanguageMap name;
};

struct ApiTag {
  ApiTagAttributes attributes;
};

// The attributes of a series entity.
struct MangaAttributes {
  LanguageMap title;
  std::vector<LanguageMap> alt_titles;  // "altTitles"
  LanguageMap description;
  std::optional<std::string> content_rating;  // "contentRating"
  // "links": by site code, each value as it came ("mal" holds the MyAnimeList id).
  std::optional<std::unordered_map<std::string, json::Value>> links;
  std::optional<std::string> original_language;  // "originalLanguage"
  std::vector<ApiTag> tags;
};

// The attributes of a chapter entity.
struct ChapterAttributes {
  std::optional<std::string> chapter;  // the chapter number as text
  std::optional<std::string> title;
  std::optional<std::string> volume;
  std::optional<std::string> external_url;  // "externalUrl": hosted elsewhere
  bool is_unavailable = false;              // "isUnavailable"
  std::uint32_t pages = 0;
  std::optional<std::string> readable_at;  // "readableAt": a date-time with offset
};

// One entity: its id, its attributes A, and its relationships in the answer's order. The
// entity's "type" is not looked at.
template <class A>
struct ApiEntity {
  std::string id;
  A attributes;
  std::vector<Relationship> relationships;
};

using MangaEntity = ApiEntity<MangaAttributes>;
using ChapterEntity = ApiEntity<ChapterAttributes>;

// An answer about one entity.
template <class E>
struct ApiSingle {
  E data;
};

// One page of a list of entities.
template <class E>
struct ApiCollection {
  std::vector<E> data;
  std::uint64_t offset = 0;  // the position of the first entity in the whole result
  std::uint64_t total = 0;   // the size of the whole result
};

struct AtHomeChapter {
  std::string hash;                     // the chapter's folder on the image server
  std::vector<std::string> data;        // page files at full quality, under "data"
  std::vector<std::string> data_saver;  // "dataSaver": reduced quality, under "data-saver"
};

// The image-server lookup for one chapter.
struct AtHomeResponse {
  url::Url base_url;  // "baseUrl"
  AtHomeChapter chapter;
};

// The sign-in's token answer.
struct TokenResponse {
  std::string access_token;
};

// The signed-in user's reading statuses: series id to status word.
struct StatusResponse {
  std::unordered_map<std::string, std::string> statuses;
};

// Each reader takes a whole answer body; an error's text ends with " at line L column C".
// The envelope readers exist for E = MangaEntity and E = ChapterEntity.
template <class E>
std::expected<ApiSingle<E>, PayloadError> parse_api_single(std::string_view body);
template <class E>
std::expected<ApiCollection<E>, PayloadError> parse_api_collection(std::string_view body);
std::expected<AtHomeResponse, PayloadError> parse_at_home_response(std::string_view body);
std::expected<TokenResponse, PayloadError> parse_token_response(std::string_view body);
std::expected<StatusResponse, PayloadError> parse_status_response(std::string_view body);

// The readers of one value where `in` stands, through which the envelope readers read their
// entities and each entity its attributes. False on failure, the reader error held by `in`.
// An entity's attributes are read by the attribute reader of A (one of the two below); the
// entity reader exists for A = MangaAttributes and A = ChapterAttributes.
template <class A>
bool parse_api_entity(json::Reader& in, ApiEntity<A>& out);
bool parse_manga_attributes(json::Reader& in, MangaAttributes& out);
bool parse_chapter_attributes(json::Reader& in, ChapterAttributes& out);

}  // namespace velpra::payloads

/*
 * Reads a WebFinger answer into a Jrd through two field tables and picks the remoteStorage URLs
 * out of it. parse_jrd keeps the reason for a failure; discover_storage calls it and folds every
 * failure into an empty result.
 */
#include "src/payloads/webfinger.h"

#include <algorithm>

#include "src/payloads/reading.h"

VELPRA_JSON_CODEC(velpra::payloads::Link);
VELPRA_JSON_CODEC(velpra::payloads::Jrd);

namespace velpra::payloads {
namespace {

using json::Absence;

// The order here is also the order of positions when a link comes as an array: ["r",null] reads,
// as only "properties" may be left off the end.
constexpr json::Field kLinkFields[] = {
    json::field<&Link::rel>("rel"),
    json::field<&Link::href>("href"),
    json::field<&Link::properties>("properties", Absence::Default),
};
constexpr json::Record<Link> kLink{.name = "Link", .fields = kLinkFields};

constexpr json::Field kJrdFields[] = {
    json::field<&Jrd::links>("links", Absence::Default),
};
constexpr json::Record<Jrd> kJrd{.name = "Jrd", .fields = kJrdFields};

std::optional<url::Url> https_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || parsed->scheme() != "https") return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

std::expected<Jrd, PayloadError> parse_jrd(std::string_view body) {
  return detail::read_body<Jrd>(body);
}

std::optional<StorageDiscovery> discover_storage(std::string_view body) {
  const auto jrd = parse_jrd(body);
  if (!jrd) return std::nullopt;
  // Takes the first match in document order.
  const auto chosen = std::ranges::find(jrd->links, kRemoteStorageRel, &Link::rel);
  if (chosen == jrd->links.end() || !chosen->href) return std::nullopt;
  auto root = https_url(*chosen->href);
  if (!root) return std::nullopt;
  for (const json::Member& property : chosen->properties) {
    // A key occurs once in the object, so the first match settles the result.
    if (property.key != kImplicitGrantProperty) continue;
    const std::string* text = property.value.as_string();
    if (!text) return std::nullopt;
    auto endpoint = https_url(*text);
    if (!endpoint) return std::nullopt;
    return StorageDiscovery{std::move(*root), std::move(*endpoint)};
  }
  return std::nullopt;
}

}  // namespace velpra::payloads

// These name kLink and kJrd, so they must come after both records.
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::Link, velpra::payloads::kLink)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::Jrd, velpra::payloads::kJrd)

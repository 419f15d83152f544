#pragma once
// WebFinger resource descriptors (RFC 7033) as remoteStorage discovery reads them: the storage
// root of a user's address and the authorization endpoint of its OAuth implicit grant.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "src/payloads/error.h"
#include "base/url/url.h"

namespace velpra::payloads {

// The relation of a remoteStorage link, as the remoteStorage Internet-Draft names it.
inline constexpr std::string_view kRemoteStorageRel =
    "http://tools.ietf.org/id/draft-dejong-remotestorage";
// The property of a remoteStorage link that names the authorization endpoint.
inline constexpr std::string_view kImplicitGrantProperty =
    "http://tools.ietf.org/html/rfc6749#section-4.2";

struct Link {
  std::string rel;
  std::optional<std::string> href;
  // In the order of the text; a name given twice keeps its first position and last value.
  json::Object properties;
};

// The descriptor; its other members ("subject", "aliases", "properties") are skipped.
struct Jrd {
  std::vector<Link> links;
};

// The descriptor of a whole answer; every link must read, not only the one discovery uses.
std::expected<Jrd, PayloadError> parse_jrd(std::string_view body);

struct StorageDiscovery {
  url::Url storage_root;
  url::Url authorization_endpoint;
};

// What the answer says about the account: from the first link whose relation is
// kRemoteStorageRel, its "href" as the storage root and its kImplicitGrantProperty as the authorization endpoint, both absolute https
// URLs. Nothing when the answer does not read, when there is no such link, or when the link
// chosen lacks either URL; later links are not tried.
std::optional<StorageDiscovery> discover_storage(std::string_view body);

}  // namespace velpra::payloads

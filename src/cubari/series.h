#pragma once
// Cubari proxy series and gist manifests turned into the library's records, with their
// chapters in one order: by number read as a 64-bit float, unreadable numbers first.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/payloads/cubari_proxy.h"
#include "src/payloads/gist_manifest.h"
#include "src/records/manifest.h"
#include "src/sources/source_error.h"
#include "base/url/url.h"

namespace velpra::cubari {

inline constexpr std::string_view kProxySourcePrefix = "cubari-proxy:";
inline constexpr std::string_view kManifestSourceId = "cubari-manifest";
inline constexpr std::string_view kManifestSourceName = "Cubari";

// Where Cubari lives; tests point these at the loopback server.
struct Hosts {
  std::string site = "https://cubari.moe";              // the reader; chapter endpoints
  std::string proxy_api = "https://cubari.moe/read/api";  // + "/<kind>/series/<slug>/"
  // Where gist slugs lead (roots without a trailing "/").
  std::string raw_content = "https://raw.githubusercontent.com";
  std::string gist_content = "https://gist.githubusercontent.com";
  std::string short_link = "https://git.io";
};

// Stable sort by `number` read as a 64-bit float in IEEE total order; a number that does not
// read counts as minus infinity, so those chapters come first in the order they came.
void order_chapters(std::vector<records::Chapter>& chapters);

// A chapter endpoint link as a series gives it (absolute, or a path on the Cubari site), checked
// before its pages are fetched: fails with "chapter endpoint is not hosted by Cubari" when it
// leads to another origin.
std::expected<url::Url, std::string> resolve_chapter_endpoint(std::string_view link,
                                                              const Hosts& hosts);
inline constexpr std::string_view kNotHostedText = "chapter endpoint is not hosted by Cubari";

// The pages of a page list, in order; a link that is not a valid address fails the list.
std::expected<std::vector<records::Page>, sources::SourceError> page_records(
    const std::vector<payloads::ProxyPage>& pages);

// The series `word` + ":" + `slug` of source "cubari-proxy:" + `word` (the word kept as written,
// an alias included): title, description, author and artist (each a one-name list when not
// empty), a cover that is an https address, the Cubari reader page as its address. Chapter id
// and number are the chapter key; groups take their names from the series' group table (the
// key when it has none); a group's endpoint link becomes an AdapterPath of the address it resolves to
// (absolute, or on the Cubari site);
// the publication time is the latest release time, a text counting only when it is a decimal
// integer. A page or endpoint link that is not a valid address fails the series.
std::expected<records::ParsedManifest, sources::SourceError> manifest_from_proxy_series(
    const payloads::ProxySeries& series, std::string_view word, std::string_view slug,
    const Hosts& hosts);

// The series of a gist manifest, source "cubari-manifest", id and address the manifest URL.
// A manifest whose title or description is blank is refused. Groups keep their keys as names;
// `last_updated` is the publication time, a text counting only when it is a decimal integer.
std::expected<records::ParsedManifest, sources::SourceError> manifest_from_gist(
    const payloads::RawManifest& manifest, const url::Url& manifest_url, const Hosts& hosts);
inline constexpr std::string_view kBlankManifestText = "the manifest has no title or description";

}  // namespace velpra::cubari

#include "src/sources/catalog.h"

#include <fmt/format.h>

#include <algorithm>

#include "src/cubari/kinds.h"
#include "src/url/url.h"

namespace velpra::sources {
namespace {

constexpr std::string_view kProxyPrefix = "cubari-proxy:";

// The word after "cubari-proxy:", when the id has that form.
std::optional<std::string_view> proxy_word(std::string_view source_id) {
  if (!source_id.starts_with(kProxyPrefix)) return std::nullopt;
  return source_id.substr(kProxyPrefix.size());
}

}  // namespace

std::optional<SourceKind> source_kind(std::string_view source_id) {
  if (auto word = proxy_word(source_id)) {
    if (cubari::proxy_kind_of_source(*word)) return SourceKind::CubariProxy;
    return std::nullopt;
  }
  for (const auto& entry : kSourceKinds) {
    if (entry.kind != SourceKind::CubariProxy && entry.id == source_id) return entry.kind;
  }
  return std::nullopt;
}

std::optional<std::string> source_display_name(std::string_view source_id) {
  auto kind = source_kind(source_id);
  if (!kind) return std::nullopt;
  if (*kind == SourceKind::CubariProxy) return cubari::proxy_kind_label(*proxy_word(source_id));
  for (const auto& entry : kSourceKinds) {
    if (entry.kind == *kind) return std::string(entry.name);
  }
  return std::nullopt;
}

bool is_adult_only_source(std::string_view source_id) {
  auto word = proxy_word(source_id);
  return word && cubari::proxy_kind_of_source(*word) == cubari::kAdultOnlyKind;
}

std::vector<std::string> source_hosts(const SourceHosts& hosts, SourceKind kind) {
  std::vector<std::string_view> roots;
  switch (kind) {
    case SourceKind::MangaDex:
      roots = {hosts.mangadex.api, hosts.mangadex.auth, hosts.mangadex.site, hosts.mangadex.covers};
      break;
    case SourceKind::Guya:
      roots = {hosts.guya};
      break;
    case SourceKind::Danke:
      roots = {hosts.danke};
      break;
    case SourceKind::AssortedScans:
      roots = {hosts.assortedscans};
      break;
    case SourceKind::CubariManifest:
      roots = {hosts.cubari.site, hosts.cubari.raw_content, hosts.cubari.gist_content,
               hosts.cubari.short_link};
      break;
    case SourceKind::CubariProxy:
      roots = {hosts.cubari.site, hosts.cubari.proxy_api, hosts.weebcentral, hosts.mangakatana};
      break;
    case SourceKind::Local:
      break;
  }
  std::vector<std::string> out;
  for (auto root : roots) {
    auto parsed = url::parse(root);
    if (!parsed) continue;
    std::string host(parsed->hostname());
    if (std::find(out.begin(), out.end(), host) == out.end()) out.push_back(std::move(host));
  }
  return out;
}

std::optional<SearchProvider> find_search_provider(std::string_view key) {
  for (const auto& provider : kSearchProviders) {
    if (provider.key == key) return provider;
  }
  return std::nullopt;
}

std::string cannot_search_text(std::string_view key) {
  return fmt::format("{} cannot be searched.", key);
}

}  // namespace velpra::sources

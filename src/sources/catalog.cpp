/*
 * Answers questions about source ids and keeps the user's search provider preferences. Ids are
 * matched against the kSourceKinds table, except those with the proxy prefix, whose remaining word
 * is judged by the Cubari code. Preferences are read through resolve_search_providers, which
 * completes a partial stored order, and moving a provider works on that completed list.
 */
#include "src/sources/catalog.h"

#include <fmt/format.h>

#include <algorithm>

#include "src/cubari/kinds.h"
#include "base/url/url.h"

namespace velpra::sources {
namespace {

// Must stay equal to the id of the CubariProxy entry in kSourceKinds.
constexpr std::string_view kProxyPrefix = "cubari-proxy:";

// The word after "cubari-proxy:", when the id has that form.
std::optional<std::string_view> proxy_word(std::string_view source_id) {
  if (!source_id.starts_with(kProxyPrefix)) return std::nullopt;
  // The word may be empty, and it is a view into the caller's string, valid only as long as that
  // string.
  return source_id.substr(kProxyPrefix.size());
}

}  // namespace

std::optional<SourceKind> source_kind(std::string_view source_id) {
  if (auto word = proxy_word(source_id)) {
    if (cubari::proxy_kind_of_source(*word)) return SourceKind::CubariProxy;
    // A prefixed id with an unknown word ends here and is never compared with the table.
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
  // Dereferencing is sound because source_kind gives CubariProxy only when proxy_word found a
  // word.
  if (*kind == SourceKind::CubariProxy) return cubari::proxy_kind_label(*proxy_word(source_id));
  for (const auto& entry : kSourceKinds) {
    if (entry.kind == *kind) return std::string(entry.name);
  }
  return std::nullopt;
}

bool is_adult_only_source(std::string_view source_id) {
  auto word = proxy_word(source_id);
  // Kinds are compared, not words, so an alias of the adult-only kind counts too. An unknown word
  // has no kind and gives false.
  return word && cubari::proxy_kind_of_source(*word) == cubari::kAdultOnlyKind;
}

std::vector<std::string> source_hosts(const SourceHosts& hosts, SourceKind kind) {
  std::vector<std::string> roots;
  auto site_root = [&](std::string_view source_id) {
    // A site missing from the configured list contributes no host.
    if (auto* site = scanlators::find_scanlator_site(hosts.scanlator_sites, source_id)) {
      roots.emplace_back(site->root.href());
    }
  };
  switch (kind) {
    case SourceKind::MangaDex:
      roots = {hosts.mangadex.api, hosts.mangadex.auth, hosts.mangadex.site, hosts.mangadex.covers};
      break;
    case SourceKind::Guya:
      site_root("guya");
      break;
    case SourceKind::Danke:
      site_root("danke");
      break;
    case SourceKind::AssortedScans:
      site_root("assortedscans");
      break;
    case SourceKind::CubariManifest:
      roots = {hosts.cubari.site, hosts.cubari.raw_content, hosts.cubari.gist_content,
               hosts.cubari.short_link};
      break;
    case SourceKind::CubariProxy:
      roots = {hosts.cubari.site, hosts.cubari.proxy_api, hosts.catalog.weebcentral,
               hosts.catalog.mangakatana};
      break;
    case SourceKind::Local:
      break;
  }
  std::vector<std::string> out;
  for (const auto& root : roots) {
    auto parsed = url::parse(root);
    if (!parsed) continue;
    std::string host(parsed->hostname());
    // Keeps the first occurrence, which preserves role order. Two roots on one host with different
    // ports give a single entry.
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

std::vector<SearchProvider> resolve_search_providers(const settings::ProviderPrefs& prefs) {
  std::vector<SearchProvider> out;
  for (const auto& key : prefs.order) {
    if (auto provider = find_search_provider(key)) out.push_back(*provider);
  }
  // With the stored order danke, x, danke, the loop above yields danke twice, and this one appends
  // mangadex, guya, assortedscans, weebcentral and mangakatana.
  for (const auto& provider : kSearchProviders) {
    auto listed = [&](const SearchProvider& p) { return p.key == provider.key; };
    if (std::none_of(out.begin(), out.end(), listed)) out.push_back(provider);
  }
  return out;
}

void move_search_provider(settings::ProviderPrefs& prefs, std::string_view key,
                          MoveDirection direction) {
  std::vector<std::string> keys;
  for (const auto& provider : resolve_search_providers(prefs)) keys.emplace_back(provider.key);
  // A key listed twice is moved at its first place.
  auto at = std::find(keys.begin(), keys.end(), key);
  if (at == keys.end()) return;
  auto p = static_cast<std::size_t>(at - keys.begin());
  if (direction == MoveDirection::Up) {
    if (p == 0) return;
    std::swap(keys[p], keys[p - 1]);
  } else {
    if (p + 1 >= keys.size()) return;
    std::swap(keys[p], keys[p + 1]);
  }
  // Reached only after a real swap. The stored list now names every provider, and unknown keys it
  // held are gone.
  prefs.order = std::move(keys);
}

void toggle_search_provider(settings::ProviderPrefs& prefs, std::string_view key) {
  auto at = std::find(prefs.off.begin(), prefs.off.end(), key);
  if (at != prefs.off.end()) {
    // Removes one entry per call, so a key stored twice stays off until toggled again.
    prefs.off.erase(at);
  } else {
    prefs.off.emplace_back(key);
  }
}

std::string cannot_search_text(std::string_view key) {
  return fmt::format("{} cannot be searched.", key);
}

}  // namespace velpra::sources

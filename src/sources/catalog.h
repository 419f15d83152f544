#pragma once
// The sources the program reads: their kinds with source ids, display names and hosts, which
// source is adult-only, and the search providers of the explore page.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/catalog/series.h"
#include "src/cubari/series.h"
#include "src/mangadex/build.h"
#include "src/scanlators/site.h"
#include "src/settings/prefs.h"

namespace velpra::sources {

enum class SourceKind {
  MangaDex,
  Guya,
  Danke,
  AssortedScans,
  CubariManifest,
  CubariProxy,  // "cubari-proxy:" + a word the Cubari proxy serves (an alias kept as written)
  Local,        // the user's own files, never read over the network
};

struct SourceKindEntry {
  SourceKind kind;
  std::string_view id;  // the source id; for CubariProxy the prefix of its ids
  std::string_view name;
};

inline constexpr std::array<SourceKindEntry, 7> kSourceKinds{{
    {SourceKind::MangaDex, "mangadex", "MangaDex"},
    {SourceKind::Guya, "guya", "Guya"},
    {SourceKind::Danke, "danke", "Danke fürs Lesen"},
    {SourceKind::AssortedScans, "assortedscans", "Assorted Scans"},
    {SourceKind::CubariManifest, "cubari-manifest", "Cubari"},
    {SourceKind::CubariProxy, "cubari-proxy:", "Cubari"},
    {SourceKind::Local, "local", "Your files"},
}};

// The kind of a source id (exact bytes); "cubari-proxy:" + word only for a word the proxy serves.
std::optional<SourceKind> source_kind(std::string_view source_id);

// The name the user sees for a source id: the kind's name, the proxy kind's label for a
// "cubari-proxy:" id; none for an unknown id.
std::optional<std::string> source_display_name(std::string_view source_id);

// Whether the source's series are all adult-only: "cubari-proxy:nhentai".
bool is_adult_only_source(std::string_view source_id);

inline constexpr std::string_view kAdultDisabledText = "adult content is disabled in Settings";

// Where every source lives, by role. The program uses the defaults; tests point them at the
// loopback server.
struct SourceHosts {
  mangadex::Hosts mangadex;  // API, sign-in, web site, covers
  cubari::Hosts cubari;      // reader site, proxy API, gist, raw and short-link hosts
  catalog::Hosts catalog;    // WeebCentral and MangaKatana
  std::vector<scanlators::ScanlatorSite> scanlator_sites = scanlators::known_scanlator_sites();
};

// The host names (lower case, no port) a kind's requests and links go to, in role order;
// addresses that do not parse are left out.
std::vector<std::string> source_hosts(const SourceHosts& hosts, SourceKind kind);

// A search provider of the explore page.
struct SearchProvider {
  std::string_view key;
  std::string_view name;
  std::string_view description;
};

// The providers in their default order.
inline constexpr std::array<SearchProvider, 6> kSearchProviders{{
    {"mangadex", "MangaDex", "The largest scanlation catalog"},
    {"guya", "Guya", "Kaguya-sama and friends"},
    {"danke", "Danke fürs Lesen", "Yuri one-shots and series"},
    {"assortedscans", "Assorted Scans", "A scanlation group's catalog"},
    {"weebcentral", "WeebCentral", "A large catalog, opened through Cubari"},
    {"mangakatana", "MangaKatana", "A large catalog, opened through Cubari"},
}};

// The provider of a key (exact bytes), or none.
std::optional<SearchProvider> find_search_provider(std::string_view key);

// The providers in the user's order: the known keys of `order` as stored (a key stored twice
// comes twice, unknown keys are skipped), then every provider not yet listed in catalog order.
std::vector<SearchProvider> resolve_search_providers(const settings::ProviderPrefs& prefs);

enum class MoveDirection { Up, Down };

// Swaps the provider with its neighbour in the resolved order and stores that whole order; a key
// not listed, or one already at that edge, changes nothing.
void move_search_provider(settings::ProviderPrefs& prefs, std::string_view key,
                          MoveDirection direction);

// Switches a provider on (its first entry in `off` removed) or off (appended to `off`).
void toggle_search_provider(settings::ProviderPrefs& prefs, std::string_view key);

// "{key} cannot be searched."
std::string cannot_search_text(std::string_view key);

}  // namespace velpra::sources

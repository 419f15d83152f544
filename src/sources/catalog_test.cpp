/*
 * Checks the source catalog's lookups and the ordering of search providers. The source tests
 * compare ids and kinds with tables of expected answers. The provider tests pass hand-built
 * preferences to the resolve, move and toggle functions and read back the lists they leave,
 * including preferences with stale or repeated keys.
 */
#include "src/sources/catalog.h"

#include <gtest/gtest.h>

namespace velpra::sources {
namespace {

TEST(SourceCatalog, KindsNamesAndTheAdultOnlySource) {
  struct Case {
    std::string_view id;
    std::optional<SourceKind> kind;
    std::optional<std::string> name;
    bool adult_only;
  };
  // The rejected rows pin the edges of id matching: an empty alias after the colon, a capital
  // letter in an alias or id, and a known id with one letter more all give neither kind nor name.
  const Case cases[] = {
      {"mangadex", SourceKind::MangaDex, "MangaDex", false},
      {"danke", SourceKind::Danke, "Danke fürs Lesen", false},
      {"cubari-manifest", SourceKind::CubariManifest, "Cubari", false},
      {"cubari-proxy:imgchest", SourceKind::CubariProxy, "ImageChest", false},
      {"cubari-proxy:mk", SourceKind::CubariProxy, "mk", false},  // an alias names itself
      {"cubari-proxy:nhentai", SourceKind::CubariProxy, "NHentai", true},
      {"cubari-proxy:", std::nullopt, std::nullopt, false},
      {"cubari-proxy:Imgur", std::nullopt, std::nullopt, false},
      {"local", SourceKind::Local, "Your files", false},
      {"localx", std::nullopt, std::nullopt, false},
      {"Guya", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(source_kind(c.id), c.kind) << c.id;
    EXPECT_EQ(source_display_name(c.id), c.name) << c.id;
    EXPECT_EQ(is_adult_only_source(c.id), c.adult_only) << c.id;
  }
}

TEST(SourceCatalog, HostsByKindFollowTheHostTable) {
  SourceHosts hosts;
  hosts.cubari.site = "https://127.0.0.1:8443";
  hosts.cubari.proxy_api = "https://127.0.0.1:8443/read/api";
  EXPECT_EQ(source_hosts(hosts, SourceKind::MangaDex),
            (std::vector<std::string>{"api.mangadex.org", "auth.mangadex.org", "mangadex.org",
                                      "uploads.mangadex.org"}));
  EXPECT_EQ(source_hosts(hosts, SourceKind::CubariProxy),
            (std::vector<std::string>{"127.0.0.1", "weebcentral.com", "mangakatana.com"}));
  EXPECT_EQ(source_hosts(hosts, SourceKind::Guya), std::vector<std::string>{"guya.cubari.moe"});
  EXPECT_TRUE(source_hosts(hosts, SourceKind::Local).empty());
}

TEST(SearchProviders, CatalogOrderAndUnknownKeys) {
  std::vector<std::string_view> keys;
  for (const auto& p : kSearchProviders) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"mangadex", "guya", "danke", "assortedscans",
                                                 "weebcentral", "mangakatana"}));
  EXPECT_EQ(find_search_provider("weebcentral")->description,
            "A large catalog, opened through Cubari");
  EXPECT_FALSE(find_search_provider("Guya"));
  EXPECT_EQ(cannot_search_text("foo"), "foo cannot be searched.");
}

std::vector<std::string_view> keys_of(const std::vector<SearchProvider>& providers) {
  std::vector<std::string_view> keys;
  for (const auto& p : providers) keys.push_back(p.key);
  return keys;
}

TEST(SearchProviders, OrderResolvesKnownKeysThenTheRest) {
  using Keys = std::vector<std::string_view>;
  EXPECT_EQ(keys_of(resolve_search_providers({})),
            (Keys{"mangadex", "guya", "danke", "assortedscans", "weebcentral", "mangakatana"}));
  // Stored keys lead in their stored order, "gone" is skipped because no provider has it, and the
  // four keys not stored follow in catalog order.
  settings::ProviderPrefs prefs{.order = {"weebcentral", "gone", "mangadex"}};
  EXPECT_EQ(keys_of(resolve_search_providers(prefs)),
            (Keys{"weebcentral", "mangadex", "guya", "danke", "assortedscans", "mangakatana"}));
  prefs.order = {"guya", "guya"};
  EXPECT_EQ(keys_of(resolve_search_providers(prefs)).size(), 7u);  // stored twice, listed twice
}

TEST(SearchProviders, MovingAndSwitching) {
  settings::ProviderPrefs prefs{.order = {"gone", "mangadex"}};
  const auto stored = prefs;
  move_search_provider(prefs, "mangadex", MoveDirection::Up);       // already first
  move_search_provider(prefs, "mangakatana", MoveDirection::Down);  // already last
  move_search_provider(prefs, "gone", MoveDirection::Down);         // not a provider
  EXPECT_EQ(prefs, stored);
  // A real move writes out the whole resolved order: danke swaps with guya, the one before it, and
  // the stale "gone" drops out of what is stored.
  move_search_provider(prefs, "danke", MoveDirection::Up);
  EXPECT_EQ(prefs.order, (std::vector<std::string>{"mangadex", "danke", "guya", "assortedscans",
                                                   "weebcentral", "mangakatana"}));

  // One toggle takes out just the first match, so three entries become two and guya is still
  // listed.
  prefs.off = {"guya", "danke", "guya"};
  toggle_search_provider(prefs, "guya");
  EXPECT_EQ(prefs.off, (std::vector<std::string>{"danke", "guya"}));
  // From absent, the first toggle adds the key and the second removes it, leaving the list as it
  // was.
  toggle_search_provider(prefs, "mangadex");
  toggle_search_provider(prefs, "mangadex");
  EXPECT_EQ(prefs.off, (std::vector<std::string>{"danke", "guya"}));
}

}  // namespace
}  // namespace velpra::sources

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

}  // namespace
}  // namespace velpra::sources

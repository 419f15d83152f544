#pragma once
// What only the test copy of the program reads (the release build never does): a loopback HTTPS
// server that stands in for every source, and the CA that signed its certificate, from the
// environment. Tests of pages with sources lay their server out the same way.

#include <string>
#include <string_view>

#include "src/sources/catalog.h"
#include "base/url/url.h"

namespace fw {
class App;
}

namespace velpra::ui::start::testing {

// "https://127.0.0.1:<port>" of the server standing in for the sources.
inline constexpr std::string_view kTestSourceServerVariable = "VELPRA_TEST_SOURCE_SERVER";

// Every source's hosts below `base`: MangaDex "/md" (its sign-in "/md-auth", site "/md-site" and
// covers "/md-covers"), Cubari the server itself with its proxy API "/read/api" (gists "/raw",
// "/gist" and short links "/git"), the catalog sites "/wc" and "/mk", each scanlator site
// "/<its source id>".
inline sources::SourceHosts source_hosts_below(const std::string& base) {
  sources::SourceHosts hosts;
  hosts.mangadex.api = base + "/md";
  hosts.mangadex.auth = base + "/md-auth";
  hosts.mangadex.site = base + "/md-site";
  hosts.mangadex.covers = base + "/md-covers";
  hosts.cubari.site = base;
  hosts.cubari.proxy_api = base + "/read/api";
  hosts.cubari.raw_content = base + "/raw";
  hosts.cubari.gist_content = base + "/gist";
  hosts.cubari.short_link = base + "/git";
  hosts.catalog.weebcentral = base + "/wc";
  hosts.catalog.mangakatana = base + "/mk";
  for (auto& site : hosts.scanlator_sites) {
    if (auto root = url::parse(base + "/" + site.source_id)) site.root = *root;
  }
  return hosts;
}

// Sets the app's TestCopySources from the server variable and the CA file variable of the test
// copy's feed: every source below the server. Nothing, with a warning, when the server is not an
// https address on a loopback host or the CA file can't be read; nothing when the server variable
// is unset.
void use_test_copy_sources(fw::App& app);

}  // namespace velpra::ui::start::testing

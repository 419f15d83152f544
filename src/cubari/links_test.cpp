/*
 * Runs read_gallery_link on literal links with the default hosts and checks which alternative or
 * error comes back. The table-driven tests print the link on failure, because one test body covers
 * many inputs.
 */
#include "src/cubari/links.h"

#include <gtest/gtest.h>

#include "base/text/case_mapping.h"

namespace velpra::cubari {
namespace {

TEST(GalleryLink, ReaderLinksGiveKeyAndSegments) {
  struct Case {
    std::string_view text;
    SourcePath path;
  };
  for (const Case& c : {
           Case{"https://cubari.moe/read/imgur/abc/1/3/", {"imgur", {"abc", "1", "3"}}},
           Case{"  https://www.cubari.moe/read/mk/one-piece.17/  ", {"mk", {"one-piece.17"}}},
           Case{"https://cubari.moe/read/weird/a%20b/", {"weird", {"a b"}}},
           Case{"https://cubari.moe/read/imgur/", {"imgur", {}}},
           Case{"https://imgur.com/a/XyZ12", {"imgur", {"XyZ12"}}},
           Case{"https://imgchest.com/p/k3j", {"imgchest", {"k3j"}}},
           Case{"https://nhentai.net/g/177013/", {"nhentai", {"177013"}}},
       }) {
    auto link = read_gallery_link(c.text);
    ASSERT_TRUE(link) << c.text;
    // Stops the test here on a manifest, before std::get would throw for the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<SourcePath>(*link)) << c.text;
    EXPECT_EQ(std::get<SourcePath>(*link), c.path) << c.text;
  }
}

TEST(GalleryLink, GistLinksGiveTheManifest) {
  // "raw/u/r/main/m.json" in URL-safe base64 without padding.
  auto link = read_gallery_link("https://cubari.moe/read/gist/cmF3L3Uvci9tYWluL20uanNvbg/");
  ASSERT_TRUE(link);
  EXPECT_EQ(display(std::get<ManifestRef>(*link)),
            "https://raw.githubusercontent.com/u/r/main/m.json");
  // A direct link is kept as parsed, so its query has to survive.
  auto direct = read_gallery_link("https://gist.githubusercontent.com/u/1/raw/m.json?x=1");
  ASSERT_TRUE(direct);
  EXPECT_EQ(display(std::get<ManifestRef>(*direct)),
            "https://gist.githubusercontent.com/u/1/raw/m.json?x=1");
}

TEST(GalleryLink, AnythingElseIsNotSupported) {
  // Several of these are near misses: a reader path on a foreign host, a first segment other than
  // "read", an imgur link without "a" or "gallery", and a gist link that fails only for being
  // http.
  for (std::string_view text :
       {"", "not a link", "https://example.com/read/imgur/abc/", "https://cubari.moe/",
        "https://cubari.moe/browse/imgur/abc/", "https://imgur.com/XyZ12", "mailto:a@b",
        "http://gist.githubusercontent.com/u/1/raw/m.json"}) {
    auto link = read_gallery_link(text);
    ASSERT_FALSE(link) << text;
    EXPECT_EQ(display(link.error()), "the URL is not a supported Cubari or manifest link");
  }
  // How a pasted link's message shows it.
  EXPECT_EQ(text::uppercase_first(display(GalleryLinkError::NotSupported)) + ".",
            "The URL is not a supported Cubari or manifest link.");
}

}  // namespace
}  // namespace velpra::cubari

#include "src/cubari/gist_slug.h"

#include <gtest/gtest.h>

#include "src/crypto/base64.h"

namespace velpra::cubari {
namespace {

std::string slug_of(std::string_view text, crypto::Base64Variant v) {
  return crypto::base64_encode(text, v);
}

TEST(GistSlug, DecodedPrefixPicksTheHostElseTheShortLink) {
  using enum crypto::Base64Variant;
  struct Case {
    std::string slug;
    std::string href;
  };
  for (const Case& c : {
           Case{slug_of("raw/u/r/main/s.json", UrlSafeUnpadded),
                "https://raw.githubusercontent.com/u/r/main/s.json"},
           Case{slug_of("gist/u/abc/raw/s.json", UrlSafe),  // padded form
                "https://gist.githubusercontent.com/u/abc/raw/s.json"},
           Case{slug_of("other/x", UrlSafeUnpadded), "https://git.io/b3RoZXIveA"},
           // The part before the "/" must be "gist" or "raw" whole, not begin with it.
           Case{slug_of("gistx/y", UrlSafeUnpadded),
                "https://git.io/" + slug_of("gistx/y", UrlSafeUnpadded)},
           Case{slug_of("rawr/y", UrlSafeUnpadded),
                "https://git.io/" + slug_of("rawr/y", UrlSafeUnpadded)},
           Case{"abc", "https://git.io/abc"},  // no "/" after decoding
           Case{"not base64!", "https://git.io/not%20base64!"},
       }) {
    auto u = gist_slug_url(c.slug);
    ASSERT_TRUE(u.has_value()) << c.slug;
    EXPECT_EQ(u->href(), c.href);
  }
  // Bytes that are not UTF-8 lead to the short link too.
  auto odd = slug_of("raw/\xff", UrlSafeUnpadded);
  EXPECT_EQ(gist_slug_url(odd)->href(), "https://git.io/" + odd);
}

}  // namespace
}  // namespace velpra::cubari

/*
 * Compares whole result strings for joining segments to a root and for setting a query, so a lost
 * separator, query or fragment shows up as well as a wrong path.
 */
#include "src/net/site_url.h"

#include <gtest/gtest.h>

#include <vector>

namespace velpra::net {
namespace {

// Failures come back as text in place of the URL, so one string comparison covers both outcomes.
std::string joined(std::string_view root, std::vector<std::string_view> segments) {
  auto r = url::parse(root);
  if (!r) return "bad root";
  auto j = join_site_url(*r, segments);
  return j ? std::string(j->href()) : std::string(display(j.error()));
}

// An empty segment between two others is kept and gives "a//b". The backslash stays plain under
// "foo:", which is not a special scheme, and becomes "%5C" under "https:".
TEST(SiteUrl, AppendsEachSegmentAsOnePathSegment) {
  struct Case {
    const char* root;
    std::vector<std::string_view> segments;
    const char* want;
  } cases[] = {
      {"https://guya.moe/", {"media", "manga", "Kaguya"}, "https://guya.moe/media/manga/Kaguya"},
      {"https://guya.moe", {"a"}, "https://guya.moe/a"},
      {"https://site.example/base/", {"a", "b"}, "https://site.example/base/a/b"},
      {"https://site.example/base", {"a"}, "https://site.example/base/a"},
      {"https://site.example/", {"a b", "c/d", "e\\f", "g?h#i", "%41"},
       "https://site.example/a%20b/c%2Fd/e%5Cf/g%3Fh%23i/%41"},
      {"https://site.example/", {"caf\xc3\xa9"}, "https://site.example/caf%C3%A9"},
      {"https://site.example/", {"a", "", "b"}, "https://site.example/a//b"},
      {"https://site.example/?x=1#top", {"a"}, "https://site.example/a?x=1#top"},
      {"foo://host", {"a"}, "foo://host/a"},
      {"foo://host/p", {"a\\b"}, "foo://host/p/a\\b"},
      {"https://site.example/", {}, "https://site.example/"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(c.root, c.segments), c.want) << c.root;
}

// The six left-out segments add no slashes, and "..." is an ordinary name.
TEST(SiteUrl, DotSegmentsAreLeftOutInEverySpelling) {
  EXPECT_EQ(joined("https://site.example/base/",
                   {".", "..", "%2e", "%2E%2e", ".%2e", "%2e.", "a", "..."}),
            "https://site.example/base/a/...");
}

TEST(SiteUrl, RootsWithoutAPathFail) {
  EXPECT_EQ(joined("mailto:someone@example.com", {"a"}), "the site root cannot hold a path");
  // Fails even with nothing to append, since the root is checked before the segments.
  EXPECT_EQ(joined("data:text/plain,x", {}), "the site root cannot hold a path");
}

TEST(SiteUrl, QueryIsEncodedAsAQuery) {
  auto base = url::parse("https://site.example/a#f");
  ASSERT_TRUE(base);
  EXPECT_EQ(with_query(*base, "token=1&x=a b#c")->href(),
            "https://site.example/a?token=1&x=a%20b%23c#f");
  // An empty query still writes its "?".
  EXPECT_EQ(with_query(*base, "")->href(), "https://site.example/a?#f");
}

}  // namespace
}  // namespace velpra::net

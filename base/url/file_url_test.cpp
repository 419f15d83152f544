/*
 * Checks both directions of the file URL conversion against tables. The first test chains them, so
 * an error in either shows in the path read back; the others cover input that must be refused.
 */
#include "base/url/file_url.h"

#include <gtest/gtest.h>

namespace velpra::url {
namespace {

TEST(FileUrl, AbsolutePathsBecomeFileUrlsAndReadBack) {
  struct Case {
    const char* path;
    const char* href;
    // Differs from `path` where slashes, "." or ".." were resolved: "/a/../b/." comes back as
    // "/b".
    const char* back;  // the path the URL names
  } cases[] = {
      {"/home/a/My Manga/#1?.cbz", "file:///home/a/My%20Manga/%231%3F.cbz",
       "/home/a/My Manga/#1?.cbz"},
      {"/", "file:///", "/"},
      {"/tmp/100%/a%2e%2e", "file:///tmp/100%25/a%252e%252e", "/tmp/100%/a%2e%2e"},
      {"/back\\slash", "file:///back%5Cslash", "/back\\slash"},
      {"/caf\xC3\xA9/\x01", "file:///caf%C3%A9/%01", "/caf\xC3\xA9/\x01"},
      {"/C|/x", "file:///C%7C/x", "/C|/x"},
      {"/C:/x", "file:///C:/x", "/C:/x"},
      {"/a|b/{}^`", "file:///a|b/%7B%7D%5E%60", "/a|b/{}^`"},
      {"//a//./b/", "file:///a/b", "/a/b"},
      {"/a/../b/.", "file:///b", "/b"},
      {"/..", "file:///", "/"},
      {"/ trailing space ", "file:///%20trailing%20space%20", "/ trailing space "},
  };
  for (const auto& c : cases) {
    const auto url = file_url_from_path(c.path);
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(url.has_value()) << c.path;
    EXPECT_EQ(url->href(), c.href) << c.path;
    EXPECT_EQ(path_from_file_url(*url), c.back) << c.path;
  }
}

// "./a" is refused for its first character, before any "." is dropped.
TEST(FileUrl, RelativePathsHaveNoUrl) {
  EXPECT_EQ(file_url_from_path(""), std::nullopt);
  EXPECT_EQ(file_url_from_path("a/b"), std::nullopt);
  EXPECT_EQ(file_url_from_path("./a"), std::nullopt);
}

// Localhost counts as no host, and a trailing slash is kept in this direction. The last two rows
// decode to a '/' and a NUL inside a segment.
TEST(FileUrl, OnlyLocalFileUrlsNameAPath) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"file://localhost/a%20b?q#f", "/a b"},
      {"file:///C:/x", "/C:/x"},
      {"FILE:/x/y/", "/x/y/"},
      {"file://server/share", std::nullopt},
      {"https://example.com/a", std::nullopt},
      {"sc:///a", std::nullopt},
      {"file:///a%2F..%2Fetc", std::nullopt},
      {"file:///a%00b", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.url);
    // Every row must parse, so a missing path comes from path_from_file_url and not from a bad
    // URL.
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(path_from_file_url(*url), c.path) << c.url;
  }
}

}  // namespace
}  // namespace velpra::url

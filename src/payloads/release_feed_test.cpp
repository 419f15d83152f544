/*
 * Checks parse_release from body text to public records: one realistic feed, a table of small
 * bodies with their exact outcomes, and repeated build keys. The table fixes the error wording as
 * well as what is accepted, so a change to field order, record names or defaults can show up here.
 */
#include "src/payloads/release_feed.h"

#include <gtest/gtest.h>

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::outcome;

// Windows comes first so that the key-order check means something, and channel and sha256 are keys
// the field tables don't know, which must be skipped. In this raw string \n stays a JSON escape
// for the reader to decode.
constexpr const char* kFeed = R"({
  "version": "v1.4.0",
  "date": "2026-11-30",
  "notes": "Faster library loading.\nFixes for spreads.",
  "channel": "stable",
  "builds": {
    "windows-x64": {"url": "https://downloads.example.org/velpra-1.4.0-win.zip", "size": 48213504,
                    "signature": "untrusted comment: signature\nRWQ...", "sha256": "ab"},
    "linux-x64": {"url": "https://downloads.example.org/velpra-1.4.0-linux.tar.gz",
                  "size": 51380224, "signature": "untrusted comment: signature\nRWR..."}
  }
})";

TEST(ReleaseFeed, ReadsAFeedWithItsBuildsInKeyOrder) {
  const auto release = parse_release(kFeed);
  // Stops the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->version, "v1.4.0");
  EXPECT_EQ(release->date, "2026-11-30");
  std::vector<std::string> keys;
  for (const auto& [key, build] : release->builds) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"linux-x64", "windows-x64"}));
  // The map has no transparent comparator, so at needs a std::string made from the string_view
  // key.
  const Build& linux_build = release->builds.at(std::string(kReleaseBuildKey));
  EXPECT_EQ(linux_build.url.href(), "https://downloads.example.org/velpra-1.4.0-linux.tar.gz");
  EXPECT_EQ(linux_build.size, 51380224u);
  // Here \n is a real newline, so equality also proves that the JSON escape was decoded.
  EXPECT_EQ(linux_build.signature, "untrusted comment: signature\nRWR...");
}

// Object and array forms follow the same defaults: ["1"] passes because date, notes and builds may
// be absent, while a build of two elements fails because signature may not. Absent differs from
// null: a missing date reads as empty, a null one is an error. An empty build object reports url,
// the first missing field in table order.
TEST(ReleaseFeed, Rules) {
  const auto minimal = parse_release(R"({"version":"1.0"})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->date, "");
  EXPECT_EQ(minimal->notes, "");
  EXPECT_TRUE(minimal->builds.empty());

  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"date":"x"})", "missing field `version`"},
      {R"({"version":"1","date":null})", "invalid type: null, expected a string"},
      {R"({"version":"1","builds":[]})", "invalid type: sequence, expected a map"},
      {R"({"version":"1","builds":{"a":{"url":"https://x.example/a","size":-1,"signature":"s"}}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"version":"1","builds":{"a":{"url":"https://x.example/a","size":10.0,"signature":"s"}}})",
       "invalid type: floating point `10.0`, expected u64"},
      {R"({"version":"1","builds":{"a":{"url":"https://x.example/a"}}})", "missing field `size`"},
      {R"({"version":"1","builds":{"a":{}}})", "missing field `url`"},
      {R"({"version":"1","builds":{"a":{"url":5,"size":1,"signature":"s"}}})",
       "invalid type: integer `5`, expected a string representing an URL"},
      {R"({"version":"1","builds":{"a":{"url":"velpra.zip","size":1,"signature":"s"}}})",
       "relative URL without a base: \"velpra.zip\""},
      {R"({"version":"1","builds":{"a":{"url":"ftp://x.example/a","size":1,"signature":"s"}}})",
       "ok"},
      {R"({"version":"1","builds":{"a":["https://x.example/a",1,"s"]}})", "ok"},
      {R"({"version":"1","builds":{"a":["https://x.example/a",1]}})",
       "invalid length 2, expected struct Build with 3 elements"},
      {R"({"version":"1","builds":{"a":5}})", "invalid type: integer `5`, expected struct Build"},
      {R"(["1","d","n",{}])", "ok"},
      {R"(["1"])", "ok"},
      {R"([])", "invalid length 0, expected struct Release with 4 elements"},
      {R"(["1","d","n",{},5])", "trailing characters"},
      {R"({"version":"1","version":"2"})", "duplicate field `version`"},
      {R"({"version":"1","x":{"y":[1,2,3]},"builds":{"a":["https://x.example/a",1,"s"]}})", "ok"},
      {R"({"version":"1"}x)", "trailing characters"},
  };
  // The expected texts omit the line and column ending that parse_release puts on its errors.
  // Streaming the body identifies the failing row.
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_release(c.body)), c.outcome) << c.body;
}

// Repeated map keys are accepted, unlike a repeated record field such as version, which fails. Of
// the two linux-x64 builds, sizes 2 and 3, the one with size 3 remains.
TEST(ReleaseFeed, ALaterBuildUnderTheSameKeyWins) {
  const auto release = parse_release(
      R"({"version":"1","builds":{"windows-x64":["https://x.example/1",1,"s"],
          "linux-x64":["https://x.example/2",2,"s"],"linux-x64":["https://x.example/3",3,"s"]}})");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->builds.begin()->first, "linux-x64");
  EXPECT_EQ(release->builds.at("linux-x64").size, 3u);
}

}  // namespace
}  // namespace velpra::payloads

/*
 * Checks parsing and serialising of form-encoded lists, then that the two agree on one pair.
 */
#include "base/url/form_urlencoded.h"

#include <gtest/gtest.h>

namespace velpra::url::form_urlencoded {
namespace {

TEST(FormUrlencoded, ParseSplitsDecodesAndSkipsEmptyPieces) {
  struct Case {
    const char* text;
    Pairs pairs;
  } cases[] = {
      {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
      {"a+b=c%20d+%2B", {{"a b", "c d +"}}},
      {"&&a&", {{"a", ""}}},
      {"a==b&=x&=", {{"a", "=b"}, {"", "x"}, {"", ""}}},
      {"%zz=%4", {{"%zz", "%4"}}},
      {"%FF=%C3%A9", {{"\xEF\xBF\xBD", "\xC3\xA9"}}},
      {"", {}},
  };
  // The text is printed on failure to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.pairs) << c.text;
}

// The pair with the byte 0xFF comes out as an escaped U+FFFD, so it would not read back unchanged.
TEST(FormUrlencoded, SerializeWritesSpacesAsPlusAndEncodesTheRest) {
  const Pairs pairs = {
      {"grant_type", "password"},
      {"user name", "a&b=c"},
      {"\xC3\xA9", "*-._~!'()+"},
      {"bad", "\xFF"},
  };
  EXPECT_EQ(serialize(pairs),
            "grant_type=password&user+name=a%26b%3Dc&%C3%A9=*-._%7E%21%27%28%29%2B&bad=%EF%BF%BD");
  EXPECT_EQ(serialize({}), "");
  // Index 2 holds non-ASCII text and a literal '+', which must not return as a space.
  EXPECT_EQ(parse(serialize(pairs))[2], pairs[2]);
}

}  // namespace
}  // namespace velpra::url::form_urlencoded

/*
 * Checks the encoder against written-out results and against itself byte by byte, then the decoder
 * with valid, broken and non-UTF-8 escapes.
 */
#include "base/url/percent_encoding.h"

#include <gtest/gtest.h>

namespace velpra::url {
namespace {

// One line of ASCII punctuation through each set shows exactly which bytes each one adds.
TEST(PercentEncoding, EachSetEncodesItsBytes) {
  // Space and all 32 ASCII punctuation characters, in byte order.
  const std::string punctuation = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  struct Case {
    PercentEncodeSet set;
    const char* encoded;
  } cases[] = {
      {PercentEncodeSet::C0Control, " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
      {PercentEncodeSet::Fragment, "%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~"},
      {PercentEncodeSet::Query, "%20!%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
      {PercentEncodeSet::SpecialQuery, "%20!%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
      {PercentEncodeSet::Path, "%20!%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~"},
      {PercentEncodeSet::Userinfo,
       "%20!%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
      {PercentEncodeSet::Component,
       "%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
      {PercentEncodeSet::FormUrlencoded,
       "%20%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D%"
       "7E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(punctuation, c.set), c.encoded) << static_cast<int>(c.set);
  }
}

// Texts mixing plain runs and escaped bytes at their ends and side by side encode as their bytes
// one at a time do.
TEST(PercentEncoding, ATextEncodesAsItsBytesOneByOne) {
  // 'a' and 'b' stay plain in the three sets below, 0x7F and 0xC3 are escaped in all of them, and
  // the others depend on the set.
  const std::string alphabet = std::string("ab ~%/\x7F\xC3", 8);
  const PercentEncodeSet sets[] = {PercentEncodeSet::C0Control, PercentEncodeSet::Path,
                                   PercentEncodeSet::FormUrlencoded};
  // A fixed seed gives the same texts on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  std::uint32_t seed = 7;
  for (int n = 0; n < 400; ++n) {
    std::string text;
    // Lengths cycle from 0 to 8, so empty texts are covered.
    for (int len = n % 9; len > 0; --len) {
      seed = seed * 1'103'515'245u + 12'345u;
      // The upper bits are used because the low bits of such a generator repeat after a few steps.
      text.push_back(alphabet[(seed >> 16) % alphabet.size()]);
    }
    for (const auto set : sets) {
      std::string one_by_one;
      // With one byte per call no run can form, which makes this the plain reference for the run
      // copying.
      for (char c : text) one_by_one += percent_encode(std::string_view(&c, 1), set);
      EXPECT_EQ(percent_encode(text, set), one_by_one) << static_cast<int>(set) << " " << text;
    }
  }
}

TEST(PercentEncoding, ControlsAndNonAsciiBytesAreAlwaysEncoded) {
  // The explicit length keeps the NUL, which would otherwise end the string after "a".
  EXPECT_EQ(percent_encode(std::string("a\0\x1F\x7F", 4), PercentEncodeSet::C0Control),
            "a%00%1F%7F");
  // 0xFF never occurs in UTF-8 and is still encoded like any other byte.
  EXPECT_EQ(percent_encode("\xE2\x80\xA0\xFF", PercentEncodeSet::C0Control), "%E2%80%A0%FF");
}

// In "%%41" the first '%' has no two hex digits after it and stays, while the second starts a
// valid escape. '+' is left alone, as only form decoding reads it as a space.
TEST(PercentEncoding, DecodeTakesOnlyTwoHexDigitEscapes) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"%41%4a%4A", "AJJ"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%%41", "%A"},
      {"%00x", std::string("\0x", 2)},
      {"%E2%80%A0", "\xE2\x80\xA0"},
      {"%FF", "\xFF"},
      {"a+b", "a+b"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.text), c.bytes) << c.text;
}

TEST(PercentEncoding, Utf8DecodeReplacesIllFormedSequences) {
  EXPECT_EQ(percent_decode_utf8("%C3%A9"), "\xC3\xA9");
  // The expected literal is split because 'b' is a hex digit and would be read as part of "\xBD".
  EXPECT_EQ(percent_decode_utf8("a%FFb"),
            "a\xEF\xBF\xBD"
            "b");
  // The two bytes of a cut-off sequence become one U+FFFD, not two.
  EXPECT_EQ(percent_decode_utf8("%E2%80x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(percent_decode_utf8("%zz+"), "%zz+");
}

}  // namespace
}  // namespace velpra::url

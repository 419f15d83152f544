#include "base/text/white_space.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace velpra::text {
namespace {

// The White_Space ranges of the Unicode Character Database's PropList.txt.
std::set<char32_t> white_space_of_prop_list(const char* path) {
  std::set<char32_t> set;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("; White_Space ") == std::string::npos) continue;
    unsigned first = 0;
    unsigned last = 0;
    if (std::sscanf(line.c_str(), "%x..%x", &first, &last) != 2) last = first;
    for (unsigned c = first; c <= last; ++c) set.insert(c);
  }
  return set;
}

TEST(WhiteSpace, IsExactlyTheUnicodeWhiteSpaceProperty) {
  const char* path = "/usr/share/unicode/PropList.txt";  // Debian unicode-data, from setup-deps
  const std::set<char32_t> expected = white_space_of_prop_list(path);
  ASSERT_EQ(expected.size(), 25u) << "read " << path;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    EXPECT_EQ(is_white_space(c), expected.contains(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(WhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
  const char* whites[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",
                          "\u0085", "\u00A0", "\u1680", "\u2000", "\u2005", "\u200A",
                          "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char* w : whites) {
    const std::string text = std::string(w) + w + "a" + w + "b" + w;
    EXPECT_EQ(trim_white_space(text), std::string("a") + w + "b") << text;
  }
}

TEST(WhiteSpace, TrimKeepsWhatIsNotWhiteSpace) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\u3000 ", ""},
      {"  Shelf name  ", "Shelf name"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      {"\uFEFFx", "\uFEFFx"},
      {"\u180Ex", "\u180Ex"},              // no longer white space since Unicode 6.3
      {"\x1Cx\x1F", "\x1Cx\x1F"},          // information separators are not white space
      {"\u00A1x\u00A1", "\u00A1x\u00A1"},  // shares its lead byte with U+00A0 and U+0085
      {"\u2030x\u2010", "\u2030x\u2010"},  // neighbours of the U+2000 block
      {"x\U0001F600 ", "x\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(WhiteSpace, MalformedBytesAreContentNotWhiteSpace) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"\x85 x", "\x85 x"},                // a lone continuation byte of U+0085
      {" x\xC2", "x\xC2"},                 // a cut lead byte
      {"x\xA0 ", "x\xA0"},                 // U+00A0 without its lead byte
      {"\xE3\x80 x", "\xE3\x80 x"},        // U+3000 cut short
      {"\xC0\xA0x", "\xC0\xA0x"},          // overlong space
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x"},  // overlong space, three bytes
      {" \x80\x80\x80\x80", "\x80\x80\x80\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed);
}

}  // namespace
TEST(WhiteSpace, ControlsBecomeOneSpaceEach) {
  EXPECT_EQ(controls_as_spaces("a\tb\nc\x7f"
                               "d"),
            "a b c d");
  EXPECT_EQ(controls_as_spaces(std::string("x\0y", 3)), "x y");
  EXPECT_EQ(controls_as_spaces("a\xc2\x85"
                               "b\xc2\x9f"),
            "a b ");                                                      // U+0085, U+009F
  EXPECT_EQ(controls_as_spaces("\xc2\xa0\xc3\xa9"), "\xc2\xa0\xc3\xa9");  // U+00A0 and é stay
  EXPECT_EQ(controls_as_spaces("\xc2"), "\xc2");                          // a cut sequence stays
  // Dropped instead: the same characters, nothing in their place.
  EXPECT_EQ(without_controls(std::string("a\tb\0c\x7f", 6) + "d\xc2\x85\xc2\xa0"), "abcd\xc2\xa0");
}

}  // namespace velpra::text

TEST(WhiteSpace, CollapseJoinsPiecesWithOneSpace) {
  EXPECT_EQ(velpra::text::collapse_whitespace("  My \t\n  Series\u3000x "), "My Series x");
  EXPECT_EQ(velpra::text::collapse_whitespace(" \n "), "");
}

/*
 * Checks the case mapping functions against fixed UTF-8 pairs and against each other. The fixed
 * pairs cover mappings that change the length, text that must stay as it is, and texts the
 * per-character path refuses. Two sweeps go wider: one compares the code point mapping with the
 * whole-text mapping, the other moves ASCII runs past two-byte letters to exercise the eight-byte
 * step.
 */
#include "base/text/case_mapping.h"

#include <gtest/gtest.h>

namespace velpra::text {
namespace {

TEST(CaseMapping, UppercaseFirstMapsOneCharacterFully) {
  // Some literals are split after a hex escape because a following letter such as e or a would be
  // read as another hex digit.
  struct Case {
    std::string_view text;
    std::string_view upper;
  } cases[] = {
      {"email", "Email"},
      {"Email", "Email"},
      {"\xC3\x9F"
       "e",
       "SSe"},                                     // ß expands to two letters
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // é → É, the rest unchanged
      {"1st", "1st"},
      {"", ""},
      {"\xFF"
       "abc",
       "\xFF"
       "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(uppercase_first(c.text), c.upper) << c.text;
}

}  // namespace
}  // namespace velpra::text

TEST(CaseMapping, LowercaseIsFullAndKeepsAsciiFast) {
  EXPECT_EQ(velpra::text::lowercase("Page 2.JPG"), "page 2.jpg");
  // İ is C4 B0 and becomes i plus U+0307, 69 CC 87, so the text grows by a byte.
  EXPECT_EQ(velpra::text::lowercase("ÉCOLE İ"), "école i̇");  // İ lowercases to two characters
}

TEST(CaseMapping, UppercaseIsFullAndLeavesSymbols) {
  // Pure ASCII takes the branch without ICU; the next text goes through ICU.
  EXPECT_EQ(velpra::text::uppercase("ctrl f5"), "CTRL F5");
  EXPECT_EQ(velpra::text::uppercase("straße ⇧ é"), "STRASSE ⇧ É");
}

TEST(CaseMapping, AsciiOnlyLowercasingAndComparison) {
  EXPECT_EQ(velpra::text::ascii_lowercase("ComicInfo.XML É"), "comicinfo.xml É");
  EXPECT_TRUE(velpra::text::equals_ascii_case_insensitive("COMICINFO.xml", "comicinfo.XML"));
  // The two letters differ in their second byte, 89 against A9, and bytes from 0x80 up are
  // compared as they are.
  EXPECT_FALSE(velpra::text::equals_ascii_case_insensitive("É", "é"));
  EXPECT_FALSE(velpra::text::equals_ascii_case_insensitive("a", "ab"));
}

// One character at a time gives what lower-casing the character as a text gives.
TEST(CaseMapping, LowercaseCodePointAgreesWithTheFullMapping) {
  // Encodes one code point as UTF-8: U+00E9 gives C3 from its upper bits and A9 from its lower
  // six.
  auto encode = [](char32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
  };
  for (char32_t c = 0; c < 0x20000; ++c) {
    // Surrogates have no well-formed UTF-8, so the text side would yield U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char32_t out[3];
    std::size_t n = velpra::text::lowercase_code_point(c, out);
    std::string mapped;
    for (std::size_t i = 0; i < n; ++i) mapped += encode(out[i]);
    ASSERT_EQ(mapped, velpra::text::lowercase(encode(c))) << std::hex << static_cast<unsigned>(c);
  }
}

// Letter by letter only where that is the full mapping; other texts are refused and left to
// the full mapping.
TEST(CaseMapping, PerCharacterLowercasingAppendsOrRefuses) {
  // Refused are a capital sigma, whose form depends on its neighbours; İ, which becomes two
  // characters; Ⱥ, whose lower case needs three bytes; and 日本, whose characters already do.
  struct Case {
    const char* text;
    const char* lowered;
    bool per_character;
  } cases[] = {{"ÉCOLE Ōoku", "école ōoku", true}, {"ÆRØ ДОМ", "ærø дом", true},
               {"Ǆemal", "ǆemal", true},           {"ΟΔΟΣ", "οδος", false},
               {"İSTANBUL", "i̇stanbul", false},    {"ȺB", "ⱥb", false},
               {"日本", "日本", false}};
  for (const Case& c : cases) {
    // The x shows that text is appended after what was there, and that a refusal restores it.
    std::string out = "x";
    EXPECT_EQ(velpra::text::append_lowercase_per_character(c.text, out), c.per_character)
        << c.text;
    EXPECT_EQ(out, c.per_character ? std::string("x") + c.lowered : "x") << c.text;
    std::string full = "x";
    velpra::text::append_lowercase(c.text, full);
    EXPECT_EQ(full, std::string("x") + c.lowered) << c.text;
  }
  // Every ASCII byte, at every place in a run of eight and beside a two-byte letter.
  std::string ascii;
  for (int b = 0; b < 128; ++b) ascii.push_back(static_cast<char>(b));
  // Moving the start shifts each byte through the eight positions of a block: A is in position 1
  // for lead 0 and position 0 for lead 1.
  for (std::size_t lead = 0; lead < 9; ++lead) {
    const std::string text = ascii.substr(0, lead) + "É" + ascii.substr(lead) + "Ō" + ascii;
    const std::string want = velpra::text::ascii_lowercase(ascii.substr(0, lead)) + "é" +
                             velpra::text::ascii_lowercase(ascii.substr(lead)) + "ō" +
                             velpra::text::ascii_lowercase(ascii);
    std::string out;
    EXPECT_TRUE(velpra::text::append_lowercase_per_character(text, out)) << lead;
    EXPECT_EQ(out, want) << lead;
  }
}

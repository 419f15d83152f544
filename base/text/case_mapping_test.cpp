#include "base/text/case_mapping.h"

#include <gtest/gtest.h>

namespace velpra::text {
namespace {

TEST(CaseMapping, UppercaseFirstMapsOneCharacterFully) {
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
  EXPECT_EQ(velpra::text::lowercase("ÉCOLE İ"), "école i̇");  // İ lowercases to two characters
}

TEST(CaseMapping, UppercaseIsFullAndLeavesSymbols) {
  EXPECT_EQ(velpra::text::uppercase("ctrl f5"), "CTRL F5");
  EXPECT_EQ(velpra::text::uppercase("straße ⇧ é"), "STRASSE ⇧ É");
}

TEST(CaseMapping, AsciiOnlyLowercasingAndComparison) {
  EXPECT_EQ(velpra::text::ascii_lowercase("ComicInfo.XML É"), "comicinfo.xml É");
  EXPECT_TRUE(velpra::text::equals_ascii_case_insensitive("COMICINFO.xml", "comicinfo.XML"));
  EXPECT_FALSE(velpra::text::equals_ascii_case_insensitive("É", "é"));
  EXPECT_FALSE(velpra::text::equals_ascii_case_insensitive("a", "ab"));
}

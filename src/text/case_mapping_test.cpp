#include "src/text/case_mapping.h"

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

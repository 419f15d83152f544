/*
 * Runs one table of byte strings through both the check and the repair, so that the two functions
 * are held to the same idea of well-formed text.
 */
#include "src/text/utf8.h"

#include <gtest/gtest.h>

namespace velpra::text {
namespace {

TEST(Utf8, TellsWellFormedTextFromEveryKindOfMalformedSequence) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"\xE2\x82", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(std::string(c.bytes));
    // The repair must leave valid text alone and must change every malformed case in the table.
    EXPECT_EQ(to_valid_utf8(c.bytes) == c.bytes, c.valid);
  }
}

}  // namespace
}  // namespace velpra::text

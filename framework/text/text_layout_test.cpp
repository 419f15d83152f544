#include <gtest/gtest.h>

#include "framework/text/text_system.h"

namespace fw {
namespace {

TEST(ImeOffsets, Utf8AndUtf16OffsetsConvertBothWays) {
  // "a", "é" (2 bytes, 1 unit), "😀" (4 bytes, 2 units), "b".
  const std::string text =
      "a\xc3\xa9\xf0\x9f\x98\x80"
      "b";
  struct Case {
    std::size_t utf8, utf16;
  } cases[] = {{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_offset(text, c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf8_offset(text, c.utf16), c.utf8) << c.utf16;
  }
  // Inside a sequence or a surrogate pair: its start; past the end: the end.
  EXPECT_EQ(utf16_offset(text, 2), 1u);
  EXPECT_EQ(utf16_offset(text, 5), 2u);
  EXPECT_EQ(utf8_offset(text, 3), 3u);
  EXPECT_EQ(utf16_offset(text, 99), 5u);
  EXPECT_EQ(utf8_offset(text, 99), text.size());
  // Ill-formed bytes count one unit each.
  EXPECT_EQ(utf16_offset("\xff\xfe"
                         "a",
                         3),
            3u);
  EXPECT_EQ(decode_utf8("\xe2\x82", 0).code_point, U'\uFFFD');
}

}  // namespace
}  // namespace fw

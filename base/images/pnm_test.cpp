/*
 * Decodes small Netpbm files written as string literals and compares either the RGBA pixels or the
 * exact error text. They go through the public decode(), so recognising the format is covered
 * along with the parsing. Changing an error's wording therefore means changing the expected
 * strings here.
 */
#include <gtest/gtest.h>

#include "base/images/decode.h"

namespace velpra::images {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by the view's length, so zero bytes inside binary samples are kept.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Pnm, ReadsHeadersAndSamplesOfEachKind) {
  using namespace std::string_view_literals;
  // Samples are rounded to the nearest: 500 of 1000 gives (500 × 255 + 500) / 1000 = 128, and 8 of
  // 15 gives 136. In P4, 0xA0 starts with bits 101, black, white, black; in P7 a 1 is white
  // instead. The sv suffix keeps a literal holding \x00 from being cut there.
  struct {
    std::string_view file;
    Bytes expected;
  } const cases[] = {
      {"P2\n# made by hand\n2 1 # two wide\n255\n0 255\n", {0, 0, 0, 255, 255, 255, 255, 255}},
      {"P1 3 1 101", {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"P2 1 1 1000 500", {128, 128, 128, 255}},
      {"P3 1 1 15 15 0 8", {255, 0, 136, 255}},
      {"P4 3 2\n\xA0\x40"sv, {0,   0,   0,   255, 255, 255, 255, 255, 0,   0,   0,   255,
                              255, 255, 255, 255, 0,   0,   0,   255, 255, 255, 255, 255}},
      {"P5 1 1 65535\n\xFF\xFF"sv, {255, 255, 255, 255}},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x40\x80"sv,
       {64, 64, 64, 128}},
      {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"sv,
       {0, 0, 0, 255, 255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    const auto image = decode(bytes_of(c.file));
    ASSERT_TRUE(image) << display(image.error());
    EXPECT_EQ(image->frames[0].image.pixels, c.expected);
  }
}

TEST(Pnm, RefusesBadHeadersAndSamples) {
  // A width over 2^32 - 1 counts as invalid and does not wrap round. Text that runs out reports an
  // early end, while a letter in a sample's place reports a bad number.
  struct {
    std::string_view file;
    const char* text;
  } const cases[] = {
      {"P2 1 1 10 11", "The Pnm data is corrupt: sample 11 is above the maximum 10"},
      {"P2 1 1 0 0", "The Pnm data is corrupt: maximum value 0"},
      {"P2 1 1 70000 0", "The Pnm data is corrupt: maximum value 70000"},
      {"P3 1 1 255 a b c", "The Pnm data is corrupt: a sample is not a number"},
      {"P3 1 1 255 1 2", "The Pnm data is corrupt: the data ends too early"},
      {"P5 2 2 255\nabc", "The Pnm data is corrupt: the data ends too early"},
      {"P6 x 1 255\n", "The Pnm data is corrupt: the header's size is missing or invalid"},
      {"P6 99999999999 1 255\n",
       "The Pnm data is corrupt: the header's size is missing or invalid"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n",
       "The Pnm data is corrupt: the header's depth is missing or invalid"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOUR 3\nENDHDR\n",
       "The Pnm data is corrupt: unknown header line COLOUR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    const auto image = decode(bytes_of(c.file));
    ASSERT_FALSE(image);
    EXPECT_EQ(display(image.error()), c.text);
  }
}

}  // namespace
}  // namespace velpra::images

/*
 * Builds small BMP files in memory and checks what decode makes of them: exact pixels for the
 * layouts it reads, exact error text for those it refuses. A case describes a picture as a Bmp
 * value, dib_of turns that into header, masks, palette and pixels, and file_of puts the file
 * header in front. Nothing on the way checks one field against another, so a case can also
 * describe a file that is cut short or not supported.
 */
#include <gtest/gtest.h>

#include "base/images/decode.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::put_u16;
using fixtures::put_u32;
using Bytes = std::vector<std::uint8_t>;

// The defaults give an uncompressed 24-bit picture with a 40-byte header, so a case names just
// what differs. A negative height means that the rows are stored from the top down.
struct Bmp {
  std::uint32_t header_size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;  // after a 40-byte header, else inside the header
  Bytes palette;                     // stored entries, 4 bytes each (3 with the 12-byte header)
  Bytes pixels;                      // rows as stored, padding included
};

// A DIB: the header, masks, palette and pixels with no file header (as an ICO holds it).
Bytes dib_of(const Bmp& bmp) {
  Bytes out;
  put_u32(out, bmp.header_size);
  if (bmp.header_size == 12) {
    // This header is complete after four 16-bit fields (4 + 4 × 2 = 12 bytes), so compression and
    // masks are not written for it.
    put_u16(out, static_cast<std::uint16_t>(bmp.width));
    put_u16(out, static_cast<std::uint16_t>(bmp.height));
    put_u16(out, 1);
    put_u16(out, bmp.bits);
  } else {
    put_u32(out, static_cast<std::uint32_t>(bmp.width));
    put_u32(out, static_cast<std::uint32_t>(bmp.height));
    put_u16(out, 1);
    put_u16(out, bmp.bits);
    put_u32(out, bmp.compression);
    // Twenty bytes are written by now; the rest of the header becomes zero, including the count of
    // palette colours. This must come before the masks, which are appended after a 40-byte header
    // but overwrite bytes inside a longer one.
    out.resize(bmp.header_size, 0);
    for (std::size_t i = 0; i < bmp.masks.size(); ++i) {
      if (bmp.header_size == 40) {
        put_u32(out, bmp.masks[i]);
      } else {
        // Little-endian, in place from offset 40: byte 2 of mask 1 lands at 40 + 4 + 2 = 46. The
        // header must be long enough for its masks; four of them end at byte 56 of the 108.
        for (int b = 0; b < 4; ++b)
          out[40 + i * 4 + b] = static_cast<std::uint8_t>(bmp.masks[i] >> (8 * b));
      }
    }
  }
  out.insert(out.end(), bmp.palette.begin(), bmp.palette.end());
  out.insert(out.end(), bmp.pixels.begin(), bmp.pixels.end());
  return out;
}

Bytes file_of(const Bmp& bmp) {
  const Bytes dib = dib_of(bmp);
  Bytes out = {'B', 'M'};
  put_u32(out, static_cast<std::uint32_t>(14 + dib.size()));
  put_u32(out, 0);
  // The pixels come last, so their offset is the file size less their own. The 5-6-5 case has 40 +
  // 12 + 4 bytes after the file header, which gives 14 + 56 - 4 = 66.
  put_u32(out, static_cast<std::uint32_t>(14 + dib.size() - bmp.pixels.size()));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

TEST(Bmp, ReadsEachLayoutFromBytes) {
  // RGBA from the top row down, while the 24-bit cases store blue, green, red and pad each 6-byte
  // row to 8.
  const Bytes red_green_blue_white = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
  struct {
    const char* name;
    Bmp bmp;
    // Channels of fewer than 8 bits are scaled with rounding: 0x8410 in 5-6-5 holds 16, 32, 16,
    // which become 132, 130, 132. In the run-length case the top row gets three pixels, and the
    // fourth, which no code writes, is expected as transparent black.
    Bytes expected;
  } const cases[] = {
      {"24 bits, bottom-up",
       {.width = 2,
        .height = 2,
        .pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
       red_green_blue_white},
      {"24 bits, top-down",
       {.width = 2,
        .height = -2,
        .pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
       red_green_blue_white},
      {"16 bits, 5-6-5 masks after the header",
       {.width = 2,
        .height = 1,
        .bits = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x00, 0xF8, 0x10, 0x84}},
       {255, 0, 0, 255, 132, 130, 132, 255}},
      {"16 bits without masks: 5-5-5",
       {.width = 1, .height = 1, .bits = 16, .pixels = {0xE0, 0x03, 0, 0}},
       {0, 255, 0, 255}},
      {"32 bits with an alpha mask after the header",
       {.width = 1,
        .height = 1,
        .bits = 32,
        .compression = 6,
        .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        .pixels = {0x30, 0x20, 0x10, 0x80}},
       {0x10, 0x20, 0x30, 0x80}},
      {"32 bits, alpha mask inside a V4 header",
       {.header_size = 108,
        .width = 1,
        .height = 1,
        .bits = 32,
        .compression = 3,
        .masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        .pixels = {0x30, 0x20, 0x10, 0x80}},
       {0x30, 0x20, 0x10, 0x80}},
      {"32 bits without masks: the fourth byte is not alpha",
       {.width = 1, .height = 1, .bits = 32, .pixels = {0x30, 0x20, 0x10, 0x00}},
       {0x10, 0x20, 0x30, 255}},
      {"OS/2 core header, 1 bit, 3-byte palette",
       {.header_size = 12,
        .width = 3,
        .height = 1,
        .bits = 1,
        .palette = {0, 0, 255, 255, 0, 0},
        .pixels = {0b10100000, 0, 0, 0}},
       {0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255}},
      {"4 bits, run-length coded: a run, then three absolute pixels",
       {.width = 4,
        .height = 2,
        .bits = 4,
        .compression = 2,
        .palette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0},
        .pixels = {4, 0x12, 0, 0, 0, 3, 0x34, 0x10, 0, 1}},
       {0,   0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0,   0, 0,
        255, 0, 0,   255, 0,   255, 0,   255, 255, 0, 0, 255, 0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp bmp = c.bmp;
    // The case lists five entries, but a zero colour count in the header stands for all 16 of a
    // 4-bit picture. The padding has to happen before file_of, which derives the pixel offset from
    // the sizes.
    if (bmp.bits == 4 && bmp.compression == 2) {
      bmp.palette.resize(16 * 4, 0);  // the full 16 entries
    }
    const auto image = decode(file_of(bmp));
    ASSERT_TRUE(image) << display(image.error());
    EXPECT_EQ(image->frames[0].image.pixels, c.expected);
  }
}

// The last two cases are truncated: a 2 x 2 picture needs two rows of 8 bytes and gets one, and
// the run-length data paints its single pixel but stops without an end code.
TEST(Bmp, RefusesWhatItCannotRead) {
  struct {
    Bmp bmp;
    const char* text;
  } const cases[] = {
      {{.width = 1, .height = 1, .bits = 2, .pixels = {0, 0, 0, 0}},
       "The Bmp data is corrupt: 2 bits per pixel"},
      {{.width = 1, .height = 1, .compression = 4, .pixels = {0, 0, 0, 0}},
       "The Bmp data is corrupt: compression 4 is not supported"},
      {{.header_size = 64, .width = 1, .height = 1, .pixels = {0, 0, 0, 0}},
       "The Bmp data is corrupt: header version of 64 bytes is not supported"},
      {{.width = 2, .height = 2, .pixels = {0, 0, 0, 0, 0, 0, 0, 0}},
       "The Bmp data is corrupt: the data ends too early"},
      {{.width = 1,
        .height = 1,
        .bits = 8,
        .compression = 1,
        .palette = Bytes(1024, 0),
        .pixels = {1, 0}},
       "The Bmp data is corrupt: the data ends too early"},
  };
  for (const auto& c : cases) {
    const auto image = decode(file_of(c.bmp));
    ASSERT_FALSE(image);
    EXPECT_EQ(display(image.error()), c.text);
  }
}

}  // namespace
}  // namespace velpra::images

/*
 * Checks icon decoding through read_info and decode, on icons built in memory. icon_bitmap makes a
 * headerless bitmap, and icon_file puts a directory in front of such bitmaps or of PNG bytes. Some
 * tests then overwrite single bytes at fixed positions, which hold only while the two builders
 * keep their layout.
 */
#include <gtest/gtest.h>

#include "base/images/decode.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;
using fixtures::put_u16;
using fixtures::put_u32;
using Bytes = std::vector<std::uint8_t>;

// An ICO directory over the given entries, each the bytes of a PNG or of a headerless bitmap.
Bytes icon_file(const std::vector<Bytes>& entries) {
  Bytes out;
  put_u16(out, 0);
  put_u16(out, 1);
  put_u16(out, static_cast<std::uint16_t>(entries.size()));
  // Picture data starts after the 6-byte header and one 16-byte record per entry, so at 6 + 48 =
  // 54 for three entries. Each offset adds the lengths before it, so the data must be appended in
  // the same order as the records.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Bytes& entry : entries) {
    out.insert(out.end(), {0, 0, 0, 0});  // the directory's own size and colour count are not read
    put_u16(out, 1);
    put_u16(out, 32);
    put_u32(out, static_cast<std::uint32_t>(entry.size()));
    put_u32(out, offset);
    offset += static_cast<std::uint32_t>(entry.size());
  }
  for (const Bytes& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

// A 32-bit icon bitmap: colour rows bottom-up (BGRA), then the one-bit mask rows.
Bytes icon_bitmap(std::int32_t width, std::int32_t height, const Bytes& bgra, const Bytes& mask) {
  Bytes out;
  put_u32(out, 40);
  put_u32(out, static_cast<std::uint32_t>(width));
  put_u32(out, static_cast<std::uint32_t>(height * 2));
  put_u16(out, 1);
  put_u16(out, 32);
  // Sixteen bytes are written so far; the zeros complete the 40-byte header, including a
  // compression field of 0 for plain pixels.
  out.resize(40, 0);
  out.insert(out.end(), bgra.begin(), bgra.end());
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

TEST(Ico, TakesTheLargestEntryAndReadsPngEntries) {
  const Bytes png = fixture("png-rgba.png");
  const Bytes small = icon_bitmap(1, 1, {1, 2, 3, 255}, {0, 0, 0, 0});
  // The PNG sits in the middle, so taking simply the first or the last entry would fail.
  const Bytes bytes = icon_file({small, png, small});
  const auto info = read_info(bytes);
  ASSERT_TRUE(info) << display(info.error());
  EXPECT_EQ(info->size, (PixelSize{32, 24}));
  const auto image = decode(bytes);
  ASSERT_TRUE(image) << display(image.error());
  EXPECT_EQ(image->format, ImageFormat::Ico);
  EXPECT_EQ(image->frames[0].image.pixels, fixture("png-rgba.png.rgba"));
}

TEST(Ico, OfTwoEntriesTheSameSizeTakesTheDeeperOne) {
  Bytes shallow = icon_bitmap(1, 1, {}, {});
  shallow[14] = 24;  // 24 bits: three bytes and a padded row
  shallow.resize(40);
  shallow.insert(shallow.end(), {9, 9, 9, 0, 0, 0, 0, 0});
  const Bytes deep = icon_bitmap(1, 1, {1, 2, 3, 255}, {0, 0, 0, 0});
  // Both orders are tried, since the depth must decide and not the position.
  for (const auto& order : {std::vector{shallow, deep}, std::vector{deep, shallow}}) {
    const auto image = decode(icon_file(order));
    ASSERT_TRUE(image) << display(image.error());
    EXPECT_EQ(image->frames[0].image.pixels, (Bytes{3, 2, 1, 255}));
  }
}

TEST(Ico, AThirtyTwoBitEntryWithNoAlphaAtAllUsesItsMask) {
  // 2 × 2, bottom row first; the mask makes the bottom-left pixel transparent.
  const Bytes bgra = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120, 0};
  // Each mask row is padded to four bytes, and its highest bit belongs to the leftmost pixel.
  const Bytes mask = {0b10000000, 0, 0, 0, 0b00000000, 0, 0, 0};
  const auto image = decode(icon_file({icon_bitmap(2, 2, bgra, mask)}));
  ASSERT_TRUE(image) << display(image.error());
  EXPECT_EQ(image->frames[0].image.pixels,
            (Bytes{90, 80, 70, 255, 120, 110, 100, 255, 30, 20, 10, 0, 60, 50, 40, 255}));
}

TEST(Ico, EntriesOutsideTheFileOrAnEmptyDirectoryAreCorrupt) {
  Bytes outside = icon_file({icon_bitmap(1, 1, {1, 2, 3, 255}, {0, 0, 0, 0})});
  // The low offset byte goes from 22 to 255, past the end of the 70-byte file.
  outside[18] = 0xFF;  // the entry's offset
  EXPECT_EQ(display(decode(outside).error()), "The Ico data is corrupt: the data ends too early");
  EXPECT_EQ(display(decode(icon_file({})).error()),
            "The Ico data is corrupt: the directory lists no picture");
}

}  // namespace
}  // namespace velpra::images

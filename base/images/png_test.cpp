/*
 * Encodes pictures as PNG and decodes the result again, so that an encoder fault shows as a
 * changed pixel whatever the compression level. The colour type is read straight from the encoded
 * bytes, because decode() hands back RGBA for each type and would hide a wrong choice. Fixture
 * files supply real pictures, while tiny literal ones pin down the grey and alpha cases. The row
 * writer is also called out of turn, to check that a refused call leaves it usable.
 */
#include "base/images/png.h"

#include <gtest/gtest.h>

#include "base/images/decode.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;

TEST(EncodePng, PicturesReadBackUnchanged) {
  for (const char* file : {"png-rgba.png", "jpeg-page.jpg", "gif-interlaced.gif"}) {
    SCOPED_TRACE(file);
    const auto source = decode(fixture(file));
    ASSERT_TRUE(source);
    const RgbaImage& image = source->frames[0].image;
    for (const PngCompression compression :
         {PngCompression::Stored, PngCompression::Fast, PngCompression::FastAdaptive,
          PngCompression::Default, PngCompression::FastAnyFilter}) {
      const auto png = encode_png(image, compression);
      ASSERT_TRUE(png) << display(png.error());
      const auto back = decode(*png);
      ASSERT_TRUE(back) << display(back.error());
      EXPECT_EQ(back->format, ImageFormat::Png);
      EXPECT_EQ(back->frames[0].image, image);
    }
  }
}

TEST(EncodePng, OpaquePicturesAreWrittenWithoutAlpha) {
  const auto opaque = decode(fixture("jpeg-page.jpg"));
  const auto translucent = decode(fixture("png-rgba.png"));
  ASSERT_TRUE(opaque && translucent);
  // The IHDR colour type: 2 is RGB, 6 is RGBA.
  EXPECT_EQ(encode_png(opaque->frames[0].image)->at(25), 2);
  // Byte 25 follows the 8-byte signature, the IHDR length and type (4 + 4), width and height (4 +
  // 4) and the bit depth (1).
  EXPECT_EQ(encode_png(translucent->frames[0].image)->at(25), 6);
  // Kept when asked for, and the pixels still read back.
  const auto kept = encode_png(opaque->frames[0].image, PngCompression::Fast, PngGrey::AsColour,
                               PngAlpha::Always);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->at(25), 6);
  EXPECT_EQ(decode(*kept)->frames[0].image, opaque->frames[0].image);
}

TEST(EncodePng, GreyPicturesAreWrittenAsGreyOnlyWhenAsked) {
  // 2 × 2 pictures: grey opaque, grey with alpha, one coloured pixel.
  const RgbaImage grey{2, 2, {0, 0, 0, 255, 90, 90, 90, 255, 200, 200, 200, 255, 255, 255, 255, 255}};
  const RgbaImage grey_alpha{2, 2, {0, 0, 0, 0, 90, 90, 90, 40, 200, 200, 200, 255, 7, 7, 7, 128}};
  // One green sample of 91 beside 90s is enough to make the picture coloured; being opaque, it
  // then gets type 2, not 6.
  const RgbaImage coloured{2, 2, {0, 0, 0, 255, 90, 91, 90, 255, 200, 200, 200, 255, 1, 1, 1, 255}};
  struct Row {
    const RgbaImage* image;
    PngGrey grey;
    int colour_type;  // IHDR: 0 grey, 2 RGB, 4 grey + alpha, 6 RGBA
  };
  // The last row repeats the first picture without asking for grey: the same pixels go from type 0
  // to type 2.
  for (const Row& row : {Row{&grey, PngGrey::WhenAllGrey, 0}, Row{&grey_alpha, PngGrey::WhenAllGrey, 4},
                         Row{&coloured, PngGrey::WhenAllGrey, 2}, Row{&grey, PngGrey::AsColour, 2}}) {
    SCOPED_TRACE(row.colour_type);
    const auto png = encode_png(*row.image, PngCompression::Fast, row.grey);
    ASSERT_TRUE(png) << display(png.error());
    EXPECT_EQ(png->at(25), row.colour_type);
    const auto back = decode(*png);
    ASSERT_TRUE(back) << display(back.error());
    EXPECT_EQ(back->frames[0].image, *row.image);
  }
}

TEST(PngRowWriter, RowsWrittenInBandsReadBackAsOnePicture) {
  const auto source = decode(fixture("png-rgba.png"));
  ASSERT_TRUE(source);
  const RgbaImage& image = source->frames[0].image;  // 32 × 24 with alpha
  auto writer = PngRowWriter::start({image.width, image.height}, PngCompression::Fast, false, false);
  ASSERT_TRUE(writer);
  const std::size_t stride = std::size_t{image.width} * 4;
  ASSERT_TRUE(writer->write_rows(image.pixels.data(), 5));
  // Only 5 of the 24 rows are in, so finish() must fail, yet the writer has to accept the
  // remaining rows afterwards.
  EXPECT_FALSE(writer->finish()) << "not every row was written";
  // Continues at byte 5 × 128 = 640 of the pixels; 5 + 19 rows complete the height of 24.
  ASSERT_TRUE(writer->write_rows(image.pixels.data() + 5 * stride, 19));
  EXPECT_FALSE(writer->write_rows(image.pixels.data(), 1)) << "no row past the bottom";
  const auto png = writer->finish();
  ASSERT_TRUE(png);
  const auto back = decode(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frames[0].image, image);
}

TEST(EncodePng, RefusesEmptyOrMismatchedPictures) {
  EXPECT_EQ(display(encode_png(RgbaImage{}).error()),
            "The PNG could not be encoded: the picture has no pixels");
  // A 2 × 2 picture needs 2 × 2 × 4 = 16 bytes, so 15 is one short.
  EXPECT_EQ(display(encode_png(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}).error()),
            "The PNG could not be encoded: the pixel buffer does not match the picture's size");
}

}  // namespace
}  // namespace velpra::images

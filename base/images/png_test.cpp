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
    for (const PngCompression compression : {PngCompression::Fast, PngCompression::Default}) {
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
  EXPECT_EQ(encode_png(translucent->frames[0].image)->at(25), 6);
}

TEST(EncodePng, RefusesEmptyOrMismatchedPictures) {
  EXPECT_EQ(display(encode_png(RgbaImage{}).error()),
            "The PNG could not be encoded: the picture has no pixels");
  EXPECT_EQ(display(encode_png(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}).error()),
            "The PNG could not be encoded: the pixel buffer does not match the picture's size");
}

}  // namespace
}  // namespace velpra::images

#include "base/images/resample.h"

#include <gtest/gtest.h>

#include "base/images/decode.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;

RgbaImage row_of(std::vector<std::uint8_t> pixels) {
  const auto width = static_cast<std::uint32_t>(pixels.size() / 4);
  return RgbaImage{width, 1, std::move(pixels)};
}

std::vector<std::uint8_t> reds(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) out.push_back(image.pixels[i]);
  return out;
}

TEST(ResizeTent, MatchesImageMagicksTriangleFilterWithinOneStep) {
  const auto source = decode(fixture("png-rgba.png"));
  ASSERT_TRUE(source);
  for (const PixelSize size : {PixelSize{12, 9}, PixelSize{45, 40}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    const RgbaImage resized = resize_tent(source->frames[0].image, size);
    EXPECT_EQ((PixelSize{resized.width, resized.height}), size);
    const std::vector<std::uint8_t> want = fixture("resize-tent-" + std::to_string(size.width) +
                                                   "x" + std::to_string(size.height) + ".rgba");
    ASSERT_EQ(resized.pixels.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_LE(std::abs(int(resized.pixels[i]) - int(want[i])), 1) << "byte " << i;
    }
  }
}

TEST(ResizeTent, WeighsNeighboursByATentNotABox) {
  // Halving 0 0 255 255: the tent reaches one output pixel's width past each side.
  EXPECT_EQ(reds(resize_tent(row_of({0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}),
                             {2, 1})),
            (std::vector<std::uint8_t>{36, 219}));
  // Doubling 0 255 interpolates linearly between the pixel centres.
  EXPECT_EQ(reds(resize_tent(row_of({0, 0, 0, 255, 255, 0, 0, 255}), {4, 1})),
            (std::vector<std::uint8_t>{0, 64, 191, 255}));
}

TEST(ResizeTent, TransparentPixelsLendNoColour) {
  const RgbaImage half = resize_tent(row_of({255, 0, 0, 255, 0, 0, 255, 0}), {1, 1});
  EXPECT_EQ(half.pixels, (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

TEST(ResizeTent, SameSizeIsUnchangedAndEmptySizesGiveEmptyPictures) {
  const auto source = decode(fixture("png-rgba.png"));
  ASSERT_TRUE(source);
  const RgbaImage& image = source->frames[0].image;
  EXPECT_EQ(resize_tent(image, {image.width, image.height}), image);
  EXPECT_EQ(resize_tent(image, {0, 5}), RgbaImage{});
  // One direction kept: that direction is copied exactly.
  const RgbaImage taller = resize_tent(row_of({10, 20, 30, 40, 50, 60, 70, 80}), {2, 3});
  for (std::uint32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(
        std::vector<std::uint8_t>(taller.pixels.begin() + y * 8, taller.pixels.begin() + y * 8 + 8),
        (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
  }
}

}  // namespace
}  // namespace velpra::images

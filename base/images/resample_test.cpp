/*
 * Checks resize_tent against stored fixture bytes, small rows worked out by hand, and a slow
 * version of the same tent in doubles. Comparisons with the fixtures and the slow version allow a
 * difference of one per byte; the hand-worked, same-size and flat-colour cases demand exact bytes.
 * Which pass down an opaque row takes depends on the processor: without AVX2 the same tests
 * exercise the float pass instead of the integer one.
 */
#include "base/images/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/images/decode.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;

// The length must be a multiple of 4. The width is taken first because the move empties the
// vector.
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
    // The loop indexes both buffers by one count, so unequal lengths must end the test here.
    ASSERT_EQ(resized.pixels.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_LE(std::abs(int(resized.pixels[i]) - int(want[i])), 1) << "byte " << i;
    }
  }
}

// Halving: the first output centre is 1 and the radius 2, so the weights are 0.75, 0.75, 0.25 and
// 0, summing to 1.75; 255 × 0.25 / 1.75 = 36.4 gives 36. Doubling: the second centre is 0.75, so
// the weights are 0.75 and 0.25, and 63.75 gives 64.
TEST(ResizeTent, WeighsNeighboursByATentNotABox) {
  // Halving 0 0 255 255: the tent reaches one output pixel's width past each side.
  EXPECT_EQ(reds(resize_tent(row_of({0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}),
                             {2, 1})),
            (std::vector<std::uint8_t>{36, 219}));
  // Doubling 0 255 interpolates linearly between the pixel centres.
  EXPECT_EQ(reds(resize_tent(row_of({0, 0, 0, 255, 255, 0, 0, 255}), {4, 1})),
            (std::vector<std::uint8_t>{0, 64, 191, 255}));
}

// Both pixels weigh one half, so alpha is 127.5, rounded up to 128. The blue is multiplied by its
// alpha of 0 before summing, and dividing by the summed alpha brings red back to 255.
TEST(ResizeTent, TransparentPixelsLendNoColour) {
  const RgbaImage half = resize_tent(row_of({255, 0, 0, 255, 0, 0, 255, 0}), {1, 1});
  EXPECT_EQ(half.pixels, (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

TEST(ResizeTent, SameSizeIsUnchangedAndEmptySizesGiveEmptyPictures) {
  const auto source = decode(fixture("png-rgba.png"));
  ASSERT_TRUE(source);
  const RgbaImage& image = source->frames[0].image;
  EXPECT_EQ(resize_tent(image, {image.width, image.height}), image);
  // The zero check comes first and returns a default picture, not one 0 wide and 5 high.
  EXPECT_EQ(resize_tent(image, {0, 5}), RgbaImage{});
  // One direction kept: that direction is copied exactly.
  const RgbaImage taller = resize_tent(row_of({10, 20, 30, 40, 50, 60, 70, 80}), {2, 3});
  for (std::uint32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(
        std::vector<std::uint8_t>(taller.pixels.begin() + y * 8, taller.pixels.begin() + y * 8 + 8),
        (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
  }
}

// The tent of the header's comment in doubles, one output pixel at a time, with colours weighted
// by alpha: the yardstick for the fast passes below.
RgbaImage reference_tent(const RgbaImage& image, PixelSize size) {
  // Weights cover the whole source line, zero beyond the tent. The sum cannot be 0: some pixel
  // centre lies within half a pixel of `centre`, and the radius is at least 1.
  auto weights = [](std::uint32_t from, std::uint32_t to, std::uint32_t i) {
    const double scale = double(to) / from;
    const double radius = scale < 1 ? 1 / scale : 1;
    const double centre = (i + 0.5) / scale;
    std::vector<double> w(from);
    double sum = 0;
    for (std::uint32_t j = 0; j < from; ++j) {
      w[j] = std::max(0.0, 1 - std::abs(j + 0.5 - centre) / radius);
      sum += w[j];
    }
    for (double& v : w) v /= sum;
    return w;
  };
  RgbaImage out{size.width, size.height, std::vector<std::uint8_t>(size.width * size.height * 4)};
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const auto wy = weights(image.height, size.height, y);
    for (std::uint32_t x = 0; x < size.width; ++x) {
      const auto wx = weights(image.width, size.width, x);
      double c[4] = {0, 0, 0, 0};
      for (std::uint32_t j = 0; j < image.height; ++j) {
        if (wy[j] == 0) continue;
        for (std::uint32_t i = 0; i < image.width; ++i) {
          if (wx[i] == 0) continue;
          const std::uint8_t* px = &image.pixels[(j * image.width + i) * 4];
          const double w = wy[j] * wx[i], a = px[3];
          for (int k = 0; k < 3; ++k) c[k] += w * px[k] * a / 255;
          c[3] += w * a;
        }
      }
      std::uint8_t* o = &out.pixels[(y * size.width + x) * 4];
      // The buffer starts zeroed, so a fully transparent pixel stays 0, 0, 0, 0 and the division
      // by alpha is avoided.
      if (c[3] <= 0) continue;
      for (int k = 0; k < 3; ++k)
        o[k] = static_cast<std::uint8_t>(std::min(255.0, c[k] * 255 / c[3] + 0.5));
      o[3] = static_cast<std::uint8_t>(std::min(255.0, c[3] + 0.5));
    }
  }
  return out;
}

TEST(ResizeTent, OpaqueAndTranslucentRowsAgreeWithTheTentInDoubles) {
  // Noise whose rows 30 to 41 are translucent (one of them fully transparent): opaque rows take
  // the fast integer pass down, output rows that reach a translucent one the weighted pass.
  RgbaImage image{64, 96, std::vector<std::uint8_t>(64 * 96 * 4)};
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Unsigned wraparound is intended, and the fixed seed repeats the same noise each run. The top
    // byte is used because the low bits of such a generator repeat quickly.
    seed = seed * 1664525 + 1013904223;
    const std::size_t row = i / (64 * 4);
    const bool alpha = i % 4 == 3;
    image.pixels[i] = static_cast<std::uint8_t>(seed >> 24);
    if (alpha) image.pixels[i] = row < 30 || row > 41 ? 255 : row == 35 ? 0 : image.pixels[i];
  }
  // Width 17 gives taps longer than 6, which take resample_row's general loop; the last size also
  // shrinks across while enlarging down.
  for (const PixelSize size :
       {PixelSize{23, 37}, PixelSize{32, 48}, PixelSize{130, 200}, PixelSize{17, 150}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    const RgbaImage fast = resize_tent(image, size);
    const RgbaImage want = reference_tent(image, size);
    ASSERT_EQ(fast.pixels.size(), want.pixels.size());
    for (std::size_t i = 0; i < want.pixels.size(); ++i) {
      ASSERT_LE(std::abs(int(fast.pixels[i]) - int(want.pixels[i])), 1) << "byte " << i;
    }
  }
}

TEST(ResizeTent, AFlatColourStaysExactlyItself) {
  RgbaImage flat{50, 333, {}};
  for (std::size_t i = 0; i < std::size_t{50} * 333; ++i) {
    flat.pixels.insert(flat.pixels.end(), {7, 200, 13, 255});
  }
  // From 333 rows to 3, the middle output row weighs over 200 source rows. Rounded separately to
  // 1/16384, those weights could miss a total of 1 by enough to shift 200 by a step, so this size
  // exercises the correction on the largest weight.
  for (const PixelSize size : {PixelSize{25, 166}, PixelSize{7, 3}, PixelSize{101, 1000}}) {
    const RgbaImage resized = resize_tent(flat, size);
    for (std::size_t i = 0; i < resized.pixels.size(); i += 4) {
      ASSERT_EQ(
          (std::vector<std::uint8_t>(resized.pixels.begin() + i, resized.pixels.begin() + i + 4)),
          (std::vector<std::uint8_t>{7, 200, 13, 255}))
          << size.width << "x" << size.height << " pixel " << i / 4;
    }
  }
}

}  // namespace
}  // namespace velpra::images

#include "framework/platform/qt/detail/alpha_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace fw::platform {
namespace {

// The blur as its definition reads: each box's mean over the pixels in reach, with 0 past the
// edges, rounded, along each row and then each column, one pixel at a time.
void plain_blur(std::vector<std::uint8_t>& mask, int w, int h, int stride, double sigma) {
  if (sigma < 0.5) return;
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const double m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4);
  const int lower_count = static_cast<int>(std::lround(m));
  for (int k = 0; k < 3; ++k) {
    const int radius = ((k < lower_count ? lower : lower + 2) - 1) / 2;
    if (radius <= 0) continue;
    const int span = 2 * radius + 1;
    const auto box = [&](int count, auto&& at) {
      std::vector<int> out(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        int sum = 0;
        for (int j = i - radius; j <= i + radius; ++j) {
          if (j >= 0 && j < count) sum += at(j);
        }
        out[static_cast<std::size_t>(i)] = (sum + span / 2) / span;
      }
      for (int i = 0; i < count; ++i)
        at(i) = static_cast<std::uint8_t>(out[static_cast<std::size_t>(i)]);
    };
    for (int y = 0; y < h; ++y) {
      box(w,
          [&](int x) -> std::uint8_t& { return mask[static_cast<std::size_t>(y * stride + x)]; });
    }
    for (int x = 0; x < w; ++x) {
      box(h,
          [&](int y) -> std::uint8_t& { return mask[static_cast<std::size_t>(y * stride + x)]; });
    }
  }
}

TEST(AlphaBlur, GivesTheDefinitionsPixelsAndLeavesTheRowsPaddingAlone) {
  struct Case {
    int width, height, stride;
    double sigma;
  };
  const Case cases[] = {
      {1, 1, 4, 3},        // reach far past the only pixel
      {5, 3, 8, 8},        // every box wider than the mask
      {64, 40, 64, 2.5},   // boxes of two sizes
      {130, 7, 136, 6},    // rows wider than tall, padded rows
      {9, 120, 12, 11.3},  // a tall strip
      {30, 20, 32, 0.4},   // too little to blur
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(c.stride * c.height));
    for (auto& v : mask) v = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 : random() % 256);
    std::vector<std::uint8_t> expected = mask;
    plain_blur(expected, c.width, c.height, c.stride, c.sigma);
    blur_alpha(mask.data(), c.width, c.height, c.stride, c.sigma);
    EXPECT_EQ(mask, expected) << c.width << " x " << c.height << " at " << c.sigma;
  }
}

}  // namespace
}  // namespace fw::platform

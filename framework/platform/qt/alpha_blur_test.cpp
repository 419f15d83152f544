#include "framework/platform/qt/detail/alpha_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Bilinear as written: each output pixel's centre at its place in the source, the source's edge
// pixels carrying on past its edges.
std::uint8_t plain_enlarged(const std::vector<std::uint8_t>& in, int w, int h, int factor, int x,
                            int y) {
  const auto at = [&](int i, int j) {
    return static_cast<double>(
        in[static_cast<std::size_t>(std::clamp(j, 0, h - 1) * w + std::clamp(i, 0, w - 1))]);
  };
  const double sx = (x + 0.5) / factor - 0.5, sy = (y + 0.5) / factor - 0.5;
  const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
  const double fx = sx - x0, fy = sy - y0;
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
}

TEST(AlphaBlur, EnlargesBilinearlyWithTheEdgesCarriedOnAndTheRowsPaddingLeftAlone) {
  struct Case {
    int in_width, in_height, factor, width, height, stride;
  };
  const Case cases[] = {
      {1, 1, 4, 6, 5, 8},        // one pixel everywhere
      {7, 5, 1, 7, 5, 7},        // the same size: a copy
      {40, 30, 2, 80, 60, 84},   // padded rows
      {37, 9, 4, 150, 38, 150},  // wider than sixteen pixels a step, and a last part
      {12, 10, 4, 52, 44, 52},   // past the source's edges
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> in(static_cast<std::size_t>(c.in_width * c.in_height));
    for (auto& v : in) v = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 : random() % 256);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.stride * c.height), 77);
    enlarge_alpha(in.data(), c.in_width, c.in_height, c.in_width, c.factor, out.data(), c.width,
                  c.height, c.stride);
    int worst = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.stride; ++x) {
        const int got = out[static_cast<std::size_t>(y * c.stride + x)];
        const int want =
            x < c.width ? plain_enlarged(in, c.in_width, c.in_height, c.factor, x, y) : 77;
        worst = std::max(worst, std::abs(got - want));
      }
    }
    // Rounded once across and once down: a step off at most.
    EXPECT_LE(worst, 1) << c.in_width << " x " << c.in_height << " by " << c.factor;
  }
}

}  // namespace
}  // namespace fw::platform

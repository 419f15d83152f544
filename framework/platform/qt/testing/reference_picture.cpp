/*
 * Compares a rendered frame with a stored PNG, or overwrites that PNG when the environment asks
 * for new references. Both paths start from the same converted copy of the frame, so what is
 * written is what a later run compares. The crop helper cuts out one element first, so that a
 * picture need not cover the whole window.
 */
#include "framework/platform/qt/testing/reference_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/images/decode.h"
#include "base/images/png.h"
#include "base/testing/testdata_dir.h"

namespace fw::testing {

void expect_matches_reference(const fw::RgbaImage& image, const std::string& name) {
  const std::string path = VELPRA_TESTDATA_DIR + "/render/" + name + ".png";
  const velpra::images::RgbaImage actual{image.width, image.height, image.pixels};
  if (std::getenv("VELPRA_UPDATE_RENDER_REFERENCES")) {
    auto encoded = velpra::images::encode_png(actual);
    ASSERT_TRUE(encoded);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded->data()),
               static_cast<std::streamsize>(encoded->size()));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto expected = velpra::images::decode(bytes);
  ASSERT_TRUE(expected) << "no reference " << path;
  const velpra::images::RgbaImage& e = expected->frames.at(0).image;
  // The sizes must agree before the loop, because it indexes both pixel buffers with one counter.
  // Each ASSERT returns from this function only; the calling test goes on.
  ASSERT_EQ(e.width, actual.width) << name;
  ASSERT_EQ(e.height, actual.height) << name;
  std::size_t off = 0;
  int worst = 0;
  for (std::size_t i = 0; i < e.pixels.size(); ++i) {
    const int d = std::abs(int(e.pixels[i]) - int(actual.pixels[i]));
    worst = std::max(worst, d);
    off += d > 12 ? 1 : 0;
  }
  // Integer division sets the allowance: a 400 by 200 picture may have 160 channels off, and one
  // under 500 pixels none.
  EXPECT_LE(off, std::size_t(e.width) * e.height / 500)
      << name << ": " << off << " channels differ by more than 12 (worst " << worst << ")";
}

fw::RgbaImage crop_to(const fw::RgbaImage& image, const fw::Bounds& bounds, float margin) {
  auto clamp_to = [](float v, std::uint32_t limit) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, static_cast<float>(limit)));
  };
  // Clamping comes before the cast because converting a negative float to unsigned is undefined.
  // With a margin of 2, edges at 10.6 and 20.2 become 8 and 23, a width of 15.
  const std::uint32_t left = clamp_to(std::floor(bounds.left() - margin), image.width);
  const std::uint32_t top = clamp_to(std::floor(bounds.top() - margin), image.height);
  const std::uint32_t right = clamp_to(std::ceil(bounds.right() + margin), image.width);
  const std::uint32_t bottom = clamp_to(std::ceil(bounds.bottom() + margin), image.height);
  fw::RgbaImage part;
  // Bounds beyond the image clamp both edges to one value, which gives an empty picture rather
  // than an unsigned wrap-around.
  part.width = right > left ? right - left : 0;
  part.height = bottom > top ? bottom - top : 0;
  part.pixels.reserve(std::size_t{part.width} * part.height * 4);
  for (std::uint32_t y = top; y < top + part.height; ++y) {
    const auto* row = image.pixels.data() + (std::size_t{y} * image.width + left) * 4;
    part.pixels.insert(part.pixels.end(), row, row + std::size_t{part.width} * 4);
  }
  return part;
}

}  // namespace fw::testing

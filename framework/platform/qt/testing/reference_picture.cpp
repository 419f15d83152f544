#include "base/testing/testdata_dir.h"
#include "framework/platform/qt/testing/reference_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/images/decode.h"
#include "base/images/png.h"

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
  ASSERT_EQ(e.width, actual.width) << name;
  ASSERT_EQ(e.height, actual.height) << name;
  std::size_t off = 0;
  int worst = 0;
  for (std::size_t i = 0; i < e.pixels.size(); ++i) {
    const int d = std::abs(int(e.pixels[i]) - int(actual.pixels[i]));
    worst = std::max(worst, d);
    off += d > 12 ? 1 : 0;
  }
  EXPECT_LE(off, std::size_t(e.width) * e.height / 500)
      << name << ": " << off << " channels differ by more than 12 (worst " << worst << ")";
}

}  // namespace fw::testing

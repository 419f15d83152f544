#include "framework/asset/testing/test_pictures.h"

#include <turbojpeg.h>

#include <algorithm>

namespace fw::testing {

velpra::images::RgbaImage busy_page(std::uint32_t width, std::uint32_t height) {
  velpra::images::RgbaImage image{width, height,
                                  std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uint32_t seed = 7;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525 + 1013904223;
      const int grain = static_cast<int>(seed >> 29) - 4;
      const std::uint32_t py = y % 550, px = x % std::max(1u, width / 2);
      int r = 240, g = 236, b = 228;
      if (px < 8 || py < 8) {
        r = g = b = 20;
      } else if ((y / 550) % 2 == 0) {
        r = 120 + static_cast<int>(py * 100 / 550);
        g = r + 20;
        b = 200 - static_cast<int>(px * 80 / width);
      } else if ((px / 40 + py / 40) % 2 == 0) {
        r = g = b = 60;
      }
      std::uint8_t* out = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      out[0] = static_cast<std::uint8_t>(std::clamp(r + grain, 0, 255));
      out[1] = static_cast<std::uint8_t>(std::clamp(g + grain, 0, 255));
      out[2] = static_cast<std::uint8_t>(std::clamp(b + grain, 0, 255));
      out[3] = 255;
    }
  }
  return image;
}

std::vector<std::uint8_t> encode_test_jpeg(const velpra::images::RgbaImage& image, int quality) {
  tjhandle handle = tjInitCompress();
  if (!handle) return {};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
                                 static_cast<int>(image.height), TJPF_RGBA, &out, &size,
                                 TJSAMP_420, quality, 0);
  std::vector<std::uint8_t> bytes;
  if (!failed) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

}  // namespace fw::testing

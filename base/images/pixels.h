#pragma once
// Pictures held in memory: 8-bit RGBA with straight (not premultiplied) alpha, and 8-bit grey.
// Rows run from the top, pixels from the left, with no padding between rows.

#include <cstdint>
#include <vector>

namespace velpra::images {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Four bytes per pixel: red, green, blue, alpha; alpha is straight, 255 opaque.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

// One byte per pixel, 0 black and 255 white.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height bytes
  bool operator==(const GreyImage&) const = default;
};

// The luma of each pixel (ITU-R BT.709 weights on the stored sRGB values, rounded); alpha is
// ignored.
GreyImage to_grey(const RgbaImage& image);

}  // namespace velpra::images

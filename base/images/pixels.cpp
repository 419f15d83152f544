/*
 * Turns an RGBA picture into 8-bit grey, one pixel at a time, in integer arithmetic.
 */
#include "base/images/pixels.h"

#include <cstddef>

namespace velpra::images {

GreyImage to_grey(const RgbaImage& image) {
  GreyImage grey{image.width, image.height, {}};
  const std::size_t count = std::size_t{image.width} * image.height;
  grey.pixels.resize(count);
  const std::uint8_t* in = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, in += 4) {
    // 0.2126, 0.7152 and 0.0722 in 1/65536 steps; the three sum to exactly 65536.
    const std::uint32_t luma = 13933u * in[0] + 46871u * in[1] + 4732u * in[2];
    // Adding half of 65536 rounds to nearest; white stays exactly 255 and the sum fits 32 bits.
    grey.pixels[i] = static_cast<std::uint8_t>((luma + 32768u) >> 16);
  }
  return grey;
}

}  // namespace velpra::images

#pragma once
// Pictures tests make at run time: a busy page like a scanned one, and JPEG bytes of a picture.

#include <cstdint>
#include <vector>

#include "base/images/pixels.h"

namespace fw::testing {

// Panels of shaded sky and chequers with dark borders and a little grain, like a scanned page.
velpra::images::RgbaImage busy_page(std::uint32_t width, std::uint32_t height);

// The picture as a 4:2:0 JPEG at `quality`; empty when the encoder fails.
std::vector<std::uint8_t> encode_test_jpeg(const velpra::images::RgbaImage& image,
                                           int quality = 90);

}  // namespace fw::testing

#pragma once
// Measurements of a decoded page in grey for the reader: plain white or black margins that can be
// cut away, and the brightness of the left and right edges that tells facing pages of a spread.
// Pure functions; they allocate nothing.

#include <array>
#include <cstdint>
#include <optional>

#include "base/images/pixels.h"

namespace velpra::images {

// The part of the page to keep, as fractions of its width (left, right) and height (top, bottom).
struct MarginRect {
  float left = 0;
  float top = 0;
  float right = 1;
  float bottom = 1;
  bool operator==(const MarginRect&) const = default;
};

inline constexpr std::size_t kEdgeBands = 48;
using EdgeBands = std::array<std::uint8_t, kEdgeBands>;

// The integer mean of the 8 × 8 block whose top-left pixel is (x, y); 0 when the block does not
// lie inside the image.
std::uint8_t block_mean(const GreyImage& image, std::uint32_t x, std::uint32_t y);

// The integer mean of columns x to x + 3 over band b (0 to 47) of 48 equal horizontal bands;
// 0 when those columns or the band's rows are not in the image.
std::uint8_t edge_band_mean(const GreyImage& image, std::uint32_t x, std::uint32_t band);

// The rectangle inside plain margins of the corners' colour (light from 225 up, dark to 30),
// padded by 1 % of the smaller side; never more than a quarter cut from any side. None for pages
// under 64 pixels either way, with mixed corners, or when under 2 % would go either way.
std::optional<MarginRect> detect_page_margins(const GreyImage& image);

// The Pearson correlation (−1 to 1) of two edges; 0 when either edge is one flat value.
float edge_correlation(const EdgeBands& a, const EdgeBands& b);

}  // namespace velpra::images

/*
 * Finds the plain margins of a grey page and measures the brightness of its side edges, with
 * direct passes over row-major pixels. Margin detection takes the background from four corner
 * blocks, scans rows inwards from top and bottom, then scans columns over the rows that remain, so
 * the row scan has to come first. The edge functions stand apart: one averages a four-column strip
 * over a band of rows, the other compares two sets of such band values. No state is kept between
 * calls.
 */
#include "src/images/page_analysis.h"

#include <algorithm>
#include <cmath>

namespace velpra::images {
namespace {

// The range of values that count as background: a pixel differs when it is 41 or more away.
struct Background {
  // Held as int so the range may pass either end of a byte without wrapping: a dark corner value
  // of 10 gives −30 to 50.
  int low = 0;
  int high = 255;
  bool differs(std::uint8_t p) const { return p < low || p > high; }
};

std::uint32_t differing_in_row(const GreyImage& image, const Background& bg, std::uint32_t row) {
  const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(row) * image.width;
  std::uint32_t count = 0;
  for (std::uint32_t x = 0; x < image.width; ++x) count += bg.differs(p[x]) ? 1 : 0;
  return count;
}

std::uint32_t differing_in_column(const GreyImage& image, const Background& bg, std::uint32_t col,
                                  std::uint32_t top, std::uint32_t bottom) {
  const std::uint8_t* p = image.pixels.data() + col;
  std::uint32_t count = 0;
  for (std::uint32_t y = top; y < bottom; ++y) {
    count += bg.differs(p[static_cast<std::size_t>(y) * image.width]) ? 1 : 0;
  }
  return count;
}

}  // namespace

std::uint8_t block_mean(const GreyImage& image, std::uint32_t x, std::uint32_t y) {
  // The coordinates are unsigned, so the first two tests keep the subtractions from wrapping. A
  // test of x + 8 against the width would itself wrap for x near the top of the range.
  if (x > image.width || y > image.height || image.width - x < 8 || image.height - y < 8) {
    return 0;
  }
  std::uint32_t sum = 0;
  for (std::uint32_t row = y; row < y + 8; ++row) {
    const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(row) * image.width + x;
    for (int i = 0; i < 8; ++i) sum += p[i];
  }
  // The block has 64 pixels, so the shift divides by their number; the sum is at most 64 × 255 =
  // 16320.
  return static_cast<std::uint8_t>(sum >> 6);
}

std::uint8_t edge_band_mean(const GreyImage& image, std::uint32_t x, std::uint32_t band) {
  if (x > image.width || image.width - x < 4 || band >= kEdgeBands) return 0;
  const auto h = static_cast<std::uint64_t>(image.height);
  // Adjacent bands share a rounded-down boundary, so each row falls in exactly one: at height 100,
  // band 0 is rows 0 to 1 and band 47 is rows 97 to 99. Below 48 rows some bands are empty.
  const auto first = static_cast<std::uint32_t>(h * band / kEdgeBands);
  const auto end = static_cast<std::uint32_t>(h * (band + 1) / kEdgeBands);
  if (end <= first) return 0;
  std::uint64_t sum = 0;
  for (std::uint32_t row = first; row < end; ++row) {
    const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(row) * image.width + x;
    sum += p[0] + p[1] + p[2] + p[3];
  }
  return static_cast<std::uint8_t>(sum / ((end - first) * std::uint64_t{4}));
}

std::optional<MarginRect> detect_page_margins(const GreyImage& image) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  if (w < 64 || h < 64 || image.pixels.size() < static_cast<std::size_t>(w) * h) {
    return std::nullopt;
  }
  const std::array<std::uint8_t, 4> corners = {block_mean(image, 0, 0), block_mean(image, w - 8, 0),
                                               block_mean(image, 0, h - 8),
                                               block_mean(image, w - 8, h - 8)};
  int value = 0;
  // The first corner picks light or dark and the rest must agree. A first corner from 31 to 224
  // takes the dark branch too, where its own value fails the test against 30.
  if (corners[0] >= 225) {
    if (std::ranges::any_of(corners, [](std::uint8_t c) { return c < 225; })) return std::nullopt;
    value = std::ranges::min(corners);
  } else {
    if (std::ranges::any_of(corners, [](std::uint8_t c) { return c > 30; })) return std::nullopt;
    value = std::ranges::max(corners);
  }
  const Background bg{value - 40, value + 40};

  const auto row_limit = static_cast<std::uint32_t>(static_cast<float>(h) * 0.25f);
  const auto col_limit = static_cast<std::uint32_t>(static_cast<float>(w) * 0.25f);

  const std::uint32_t row_threshold = w / 200 + 1;
  // Stays at the limit when the first quarter holds no content row.
  std::uint32_t top = row_limit;
  for (std::uint32_t r = 0; r < row_limit; ++r) {
    if (differing_in_row(image, bg, r) > row_threshold) {
      top = r;
      break;
    }
  }
  std::uint32_t skipped = 0;
  while (skipped < row_limit && differing_in_row(image, bg, h - 1 - skipped) <= row_threshold) {
    ++skipped;
  }
  const std::uint32_t bottom = h - skipped;

  // At most a quarter is gone from each end, so bottom stays above top and the difference can't
  // wrap.
  const std::uint32_t col_threshold = (bottom - top) / 200 + 1;
  std::uint32_t left = col_limit;
  for (std::uint32_t c = 0; c < col_limit; ++c) {
    if (differing_in_column(image, bg, c, top, bottom) > col_threshold) {
      left = c;
      break;
    }
  }
  skipped = 0;
  while (skipped < col_limit &&
         differing_in_column(image, bg, w - 1 - skipped, top, bottom) <= col_threshold) {
    ++skipped;
  }
  const std::uint32_t right = w - skipped;

  // A little of the margin stays, so the art never touches the cut.
  const auto pad =
      static_cast<std::uint32_t>(std::round(static_cast<float>(std::min(w, h)) * 0.01f));
  const MarginRect rect{
      static_cast<float>(left > pad ? left - pad : 0) / static_cast<float>(w),
      static_cast<float>(top > pad ? top - pad : 0) / static_cast<float>(h),
      static_cast<float>(std::min(w, right + pad)) / static_cast<float>(w),
      static_cast<float>(std::min(h, bottom + pad)) / static_cast<float>(h),
  };
  if (rect.right - rect.left < 0.98f || rect.bottom - rect.top < 0.98f) return rect;
  return std::nullopt;
}

float edge_correlation(const EdgeBands& a, const EdgeBands& b) {
  float sum_a = 0;
  float sum_b = 0;
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    sum_a += a[i];
    sum_b += b[i];
  }
  // The divisor is kEdgeBands written as a number, so the two must change together.
  const float mean_a = sum_a / 48.0f;
  const float mean_b = sum_b / 48.0f;
  float covariance = 0;
  float spread_a = 0;
  float spread_b = 0;
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    const float da = static_cast<float>(a[i]) - mean_a;
    const float db = static_cast<float>(b[i]) - mean_b;
    covariance += da * db;
    spread_a += da * da;
    spread_b += db * db;
  }
  // A flat edge sums and divides exactly in float, so its spread is exactly 0 and would make the
  // quotient 0 / 0.
  if (spread_a <= 0 || spread_b <= 0) return 0;
  return std::clamp(covariance / std::sqrt(spread_a * spread_b), -1.0f, 1.0f);
}

}  // namespace velpra::images

#include "base/images/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velpra::images {

namespace {

// The source pixels and weights behind each output pixel along one direction.
struct Taps {
  std::vector<std::uint32_t> first;  // per output pixel
  std::vector<std::uint32_t> count;  // per output pixel
  std::vector<float> weights;        // `count` weights per output pixel, in order
  std::size_t widest = 0;
};

Taps make_taps(std::uint32_t from, std::uint32_t to) {
  Taps taps;
  taps.first.resize(to);
  taps.count.resize(to);
  const double scale = double(to) / from;
  const double radius = scale < 1 ? 1 / scale : 1;
  for (std::uint32_t i = 0; i < to; ++i) {
    const double centre = (i + 0.5) / scale;
    const auto low = static_cast<std::int64_t>(std::floor(centre - radius));
    const auto high = static_cast<std::int64_t>(std::ceil(centre + radius));
    const std::int64_t begin = std::max<std::int64_t>(low, 0);
    const std::int64_t end = std::min<std::int64_t>(high, from);
    const std::size_t at = taps.weights.size();
    double sum = 0;
    for (std::int64_t j = begin; j < end; ++j) {
      const double weight = std::max(0.0, 1 - std::abs(j + 0.5 - centre) / radius);
      taps.weights.push_back(static_cast<float>(weight));
      sum += weight;
    }
    // Drop zero weights at both ends so that the taps stay tight.
    std::size_t lead = 0;
    while (at + lead < taps.weights.size() && taps.weights[at + lead] == 0) ++lead;
    std::size_t used = taps.weights.size() - at - lead;
    while (used > 0 && taps.weights[at + lead + used - 1] == 0) --used;
    taps.weights.erase(taps.weights.begin() + at, taps.weights.begin() + at + lead);
    taps.weights.resize(at + used);
    if (used == 0) {
      // Never reached with a tent at least one source pixel wide; kept for safety of the math.
      const auto nearest = static_cast<std::uint32_t>(std::min<double>(centre, from - 1));
      taps.first[i] = nearest;
      taps.count[i] = 1;
      taps.weights.push_back(1);
      taps.widest = std::max<std::size_t>(taps.widest, 1);
      continue;
    }
    for (std::size_t k = 0; k < used; ++k) taps.weights[at + k] /= static_cast<float>(sum);
    taps.first[i] = static_cast<std::uint32_t>(begin + static_cast<std::int64_t>(lead));
    taps.count[i] = static_cast<std::uint32_t>(used);
    taps.widest = std::max<std::size_t>(taps.widest, used);
  }
  return taps;
}

// One source row resampled across, as alpha-weighted floats: r·a, g·a, b·a, a per pixel.
void resample_row(const std::uint8_t* in, const Taps& taps, std::uint32_t width, float* out) {
  const float* weight = taps.weights.data();
  for (std::uint32_t x = 0; x < width; ++x, out += 4) {
    float r = 0, g = 0, b = 0, a = 0;
    const std::uint8_t* pixel = in + std::size_t{taps.first[x]} * 4;
    for (std::uint32_t k = 0; k < taps.count[x]; ++k, pixel += 4) {
      const float wa = *weight++ * pixel[3];
      r += wa * pixel[0];
      g += wa * pixel[1];
      b += wa * pixel[2];
      a += wa;
    }
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
  }
}

std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

}  // namespace

RgbaImage resize_tent(const RgbaImage& image, PixelSize size) {
  if (size.width == 0 || size.height == 0) return {};
  RgbaImage result{size.width, size.height,
                   std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
  if (image.width == 0 || image.height == 0) return result;
  if (image.width == size.width && image.height == size.height) return image;

  const Taps across = make_taps(image.width, size.width);
  const Taps down = make_taps(image.height, size.height);
  // Rows resampled across are kept in a ring just deep enough for one output row's taps; the
  // taps move down monotonically, so each source row is resampled once.
  const std::size_t depth = down.widest;
  const std::size_t row_floats = std::size_t{size.width} * 4;
  std::vector<float> ring(depth * row_floats);
  std::uint32_t next_row = 0;
  std::vector<float> sum(row_floats);
  const float* weight = down.weights.data();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const std::uint32_t first = down.first[y];
    const std::uint32_t count = down.count[y];
    for (; next_row < first + count; ++next_row) {
      resample_row(image.pixels.data() + std::size_t{next_row} * image.width * 4, across,
                   size.width, ring.data() + (next_row % depth) * row_floats);
    }
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::uint32_t k = 0; k < count; ++k) {
      const float w = *weight++;
      const float* row = ring.data() + ((first + k) % depth) * row_floats;
      for (std::size_t i = 0; i < row_floats; ++i) sum[i] += w * row[i];
    }
    std::uint8_t* out = result.pixels.data() + std::size_t{y} * size.width * 4;
    for (std::size_t x = 0; x < size.width; ++x, out += 4) {
      const float* s = sum.data() + x * 4;
      if (s[3] <= 0) continue;  // fully transparent: stays 0, 0, 0, 0
      out[0] = to_byte(s[0] / s[3]);
      out[1] = to_byte(s[1] / s[3]);
      out[2] = to_byte(s[2] / s[3]);
      out[3] = to_byte(s[3]);
    }
  }
  return result;
}

}  // namespace velpra::images

#include "base/images/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velpra::images {

namespace {

// Four channels in one register: the inner loops below work on whole pixels.
using Pixel4 = float __attribute__((vector_size(16)));

// The source pixels and weights behind each output pixel along one direction: every output pixel
// has `span` weights from `first` on (zero where the tent does not reach), so the loops that use
// them have a fixed length.
struct Taps {
  std::vector<std::uint32_t> first;  // per output pixel
  std::vector<Pixel4> weights;       // `span` per output pixel, each in all four lanes
  std::uint32_t span = 1;
};

Taps make_taps(std::uint32_t from, std::uint32_t to) {
  const double scale = double(to) / from;
  const double radius = scale < 1 ? 1 / scale : 1;
  // The tent's reach in whole source pixels, and its weights before they are moved into place.
  struct Reach {
    std::int64_t begin = 0;
    std::vector<double> weights;
  };
  std::vector<Reach> reaches(to);
  std::size_t span = 1;
  for (std::uint32_t i = 0; i < to; ++i) {
    const double centre = (i + 0.5) / scale;
    std::int64_t begin = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - radius)), 0);
    const std::int64_t end =
        std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + radius)), from);
    std::vector<double> weights;
    double sum = 0;
    for (std::int64_t j = begin; j < end; ++j) {
      const double weight = std::max(0.0, 1 - std::abs(j + 0.5 - centre) / radius);
      weights.push_back(weight);
      sum += weight;
    }
    // Zero weights at both ends are dropped so that the span stays tight.
    std::size_t lead = 0;
    while (lead < weights.size() && weights[lead] == 0) ++lead;
    std::size_t used = weights.size() - lead;
    while (used > 0 && weights[lead + used - 1] == 0) --used;
    if (used == 0) {
      // Never reached with a tent at least one source pixel wide; kept for safety of the math.
      begin = static_cast<std::int64_t>(std::min<double>(centre, from - 1));
      weights = {1.0};
      sum = 1;
    } else {
      begin += static_cast<std::int64_t>(lead);
      weights = std::vector<double>(weights.begin() + static_cast<std::ptrdiff_t>(lead),
                                    weights.begin() + static_cast<std::ptrdiff_t>(lead + used));
    }
    for (double& w : weights) w /= sum;
    span = std::max(span, weights.size());
    reaches[i] = Reach{begin, std::move(weights)};
  }
  span = std::min<std::size_t>(span, from);
  Taps taps;
  taps.span = static_cast<std::uint32_t>(span);
  taps.first.resize(to);
  taps.weights.assign(std::size_t{to} * span, Pixel4{0, 0, 0, 0});
  for (std::uint32_t i = 0; i < to; ++i) {
    // Moved back where the span would run past the end; the weights keep their source pixels.
    const auto first = static_cast<std::uint32_t>(
        std::min<std::int64_t>(reaches[i].begin, static_cast<std::int64_t>(from - span)));
    taps.first[i] = first;
    const auto offset = static_cast<std::size_t>(reaches[i].begin - first);
    for (std::size_t k = 0; k < reaches[i].weights.size(); ++k) {
      const auto w = static_cast<float>(reaches[i].weights[k]);
      taps.weights[std::size_t{i} * span + offset + k] = Pixel4{w, w, w, w};
    }
  }
  return taps;
}

// One source row as premultiplied floats: r·a/255, g·a/255, b·a/255, a.
void load_row(const std::uint8_t* in, std::uint32_t width, bool opaque, Pixel4* out) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  // Four pixels at a time: bytes widened to 32-bit lanes, then to floats.
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= width; x += 4, in += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    out[x] = reinterpret_cast<Pixel4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    out[x + 1] = reinterpret_cast<Pixel4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    out[x + 2] = reinterpret_cast<Pixel4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    out[x + 3] = reinterpret_cast<Pixel4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
  }
#endif
  for (; x < width; ++x, in += 4) out[x] = Pixel4{float(in[0]), float(in[1]), float(in[2]), float(in[3])};
  if (opaque) return;
  for (x = 0; x < width; ++x) {
    const float a = out[x][3] * (1.0f / 255);
    out[x] *= Pixel4{a, a, a, 1};
  }
}

// A row resampled across; `Span` fixed where it is small, so the taps unroll.
template <std::uint32_t Span>
void resample_row_fixed(const Pixel4* in, const Taps& taps, std::uint32_t width, Pixel4* out) {
  const std::uint32_t span = Span == 0 ? taps.span : Span;
  const Pixel4* weight = taps.weights.data();
  for (std::uint32_t x = 0; x < width; ++x, weight += span) {
    const Pixel4* px = in + taps.first[x];
    Pixel4 sum = {0, 0, 0, 0};
    for (std::uint32_t k = 0; k < span; ++k) sum += weight[k] * px[k];
    out[x] = sum;
  }
}

void resample_row(const Pixel4* in, const Taps& taps, std::uint32_t width, Pixel4* out) {
  switch (taps.span) {
    case 1: return resample_row_fixed<1>(in, taps, width, out);
    case 2: return resample_row_fixed<2>(in, taps, width, out);
    case 3: return resample_row_fixed<3>(in, taps, width, out);
    case 4: return resample_row_fixed<4>(in, taps, width, out);
    case 5: return resample_row_fixed<5>(in, taps, width, out);
    case 6: return resample_row_fixed<6>(in, taps, width, out);
    default: return resample_row_fixed<0>(in, taps, width, out);
  }
}

std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

// Four channels rounded (half up) and clamped to bytes.
void store_pixel(Pixel4 value, std::uint8_t* out) {
#if defined(__SSE2__)
  const __m128 clamped = _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(value + 0.5f), _mm_setzero_ps()),
                                    _mm_set1_ps(255));
  const __m128i ints = _mm_cvttps_epi32(clamped);
  const __m128i words = _mm_packs_epi32(ints, ints);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, 4);
#else
  for (int c = 0; c < 4; ++c) out[c] = to_byte(value[c]);
#endif
}

bool all_opaque(const std::vector<std::uint8_t>& pixels) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the alpha bytes of four pixels must all be 255.
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  __m128i seen = alpha;
  for (; i + 16 <= pixels.size(); i += 16) {
    seen = _mm_and_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels.data() + i)));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(seen, alpha), alpha)) != 0xffff) return false;
#endif
  for (i += 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) return false;
  }
  return true;
}

}  // namespace

RgbaImage resize_tent(const RgbaImage& image, PixelSize size) {
  if (size.width == 0 || size.height == 0) return {};
  RgbaImage result{size.width, size.height,
                   std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
  if (image.width == 0 || image.height == 0) return result;
  if (image.width == size.width && image.height == size.height) return image;

  // Opaque pictures (most pages) skip the alpha weighting.
  const bool opaque = all_opaque(image.pixels);

  const Taps across = make_taps(image.width, size.width);
  const Taps down = make_taps(image.height, size.height);
  // Rows resampled across are kept in a ring just deep enough for one output row's taps; the
  // taps move down monotonically, so each source row is resampled once.
  const std::size_t depth = down.span;
  std::vector<Pixel4> source_row(image.width);
  std::vector<Pixel4> ring(depth * size.width);
  std::vector<Pixel4> sum(size.width);
  std::uint32_t next_row = 0;
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const std::uint32_t first = down.first[y];
    for (; next_row < first + down.span; ++next_row) {
      load_row(image.pixels.data() + std::size_t{next_row} * image.width * 4, image.width, opaque,
               source_row.data());
      resample_row(source_row.data(), across, size.width,
                   ring.data() + (next_row % depth) * size.width);
    }
    const Pixel4* weight = down.weights.data() + std::size_t{y} * down.span;
    for (std::uint32_t k = 0; k < down.span; ++k) {
      const Pixel4 w = weight[k];
      const Pixel4* row = ring.data() + ((first + k) % depth) * size.width;
      if (k == 0) {
        for (std::uint32_t x = 0; x < size.width; ++x) sum[x] = w * row[x];
      } else if (w[0] != 0) {
        for (std::uint32_t x = 0; x < size.width; ++x) sum[x] += w * row[x];
      }
    }
    std::uint8_t* out = result.pixels.data() + std::size_t{y} * size.width * 4;
    for (std::uint32_t x = 0; x < size.width; ++x, out += 4) {
      const Pixel4 s = sum[x];
      if (opaque) {
        store_pixel(s, out);
        out[3] = 255;
        continue;
      }
      if (s[3] <= 0) continue;  // fully transparent: stays 0, 0, 0, 0
      const float unmultiply = 255 / s[3];
      store_pixel(s * Pixel4{unmultiply, unmultiply, unmultiply, 1}, out);
    }
  }
  return result;
}

}  // namespace velpra::images

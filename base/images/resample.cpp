#include "base/images/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define ALSO_FOR_AVX2 [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#define ALSO_FOR_AVX2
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

// Eight floats (two pixels) at a time where the rows allow it.
using Lane8 = float __attribute__((vector_size(32)));

// Straight colours times alpha, for pictures that are not opaque.
void premultiply_row(std::uint32_t width, Pixel4* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const float a = out[x][3] * (1.0f / 255);
    out[x] *= Pixel4{a, a, a, 1};
  }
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
  if (!opaque) premultiply_row(width, out);
}

// A row resampled across; `Span` fixed where it is small, so the taps unroll.
template <std::uint32_t Span>
[[gnu::always_inline]] inline void resample_row_fixed(const Pixel4* in, const Taps& taps,
                                                      std::uint32_t width, Pixel4* out) {
  const std::uint32_t span = Span == 0 ? taps.span : Span;
  const Pixel4* weight = taps.weights.data();
  for (std::uint32_t x = 0; x < width; ++x, weight += span) {
    const Pixel4* px = in + taps.first[x];
    Pixel4 sum = {0, 0, 0, 0};
    for (std::uint32_t k = 0; k < span; ++k) sum += weight[k] * px[k];
    out[x] = sum;
  }
}

// The passes across and down are nearly all of a resize: they are also built for AVX2, chosen
// once at load where the processor has it.
ALSO_FOR_AVX2 void resample_row(const Pixel4* in, const Taps& taps, std::uint32_t width,
                                Pixel4* out) {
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

// out = the rows weighted down, channel by channel over `count` floats: the pass down runs over
// whole rows, so it vectorises without gathering.
ALSO_FOR_AVX2 void combine_rows(const float* const* rows, const Pixel4* weights, std::uint32_t span,
                                std::size_t count, float* out) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Lane8 sum;
    Lane8 row;
    std::memcpy(&row, rows[0] + i, sizeof row);
    sum = row * weights[0][0];
    for (std::uint32_t k = 1; k < span; ++k) {
      std::memcpy(&row, rows[k] + i, sizeof row);
      sum += row * weights[k][0];
    }
    std::memcpy(out + i, &sum, sizeof sum);
  }
  for (; i < count; ++i) {
    float sum = 0;
    for (std::uint32_t k = 0; k < span; ++k) sum += rows[k][i] * weights[k][0];
    out[i] = sum;
  }
}

#if defined(__x86_64__)
// The pass down of an opaque picture straight from its bytes, where the processor has AVX2:
// two rows at a time in 16-bit integers (weights out of 2^14), so one multiply-add instruction
// weighs sixteen channels, and no ring of converted rows is written and read back.
bool weighs_bytes_down() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}

constexpr int kWeightBits = 14;

// Appends one output row's weights in 16-bit fixed point, two rows' weights in each value (low
// and high half), padded to an even count with a weight of 0. `fixed` is scratch.
void append_fixed_weight_pairs(const Pixel4* weights, std::uint32_t span,
                               std::vector<std::int32_t>& fixed, std::vector<std::int32_t>& out) {
  fixed.assign(span + 1, 0);
  std::int32_t total = 0;
  std::uint32_t largest = 0;
  for (std::uint32_t k = 0; k < span; ++k) {
    fixed[k] = static_cast<std::int32_t>(std::lround(weights[k][0] * (1 << kWeightBits)));
    total += fixed[k];
    if (fixed[k] > fixed[largest]) largest = k;
  }
  // The rounding left over goes to the largest weight, so a flat colour stays exactly itself.
  fixed[largest] += (1 << kWeightBits) - total;
  for (std::uint32_t k = 0; k < span; k += 2) {
    out.push_back((fixed[k] & 0xffff) | (fixed[k + 1] << 16));
  }
}

[[gnu::target("avx2,fma")]] void combine_byte_rows(const std::uint8_t* const* rows,
                                                   const std::int32_t* pairs, std::uint32_t span,
                                                   std::size_t count, float* out) {
  const __m256 unit = _mm256_set1_ps(1.0f / (1 << kWeightBits));
  const std::uint32_t pair_count = (span + 1) / 2;
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i low = _mm256_setzero_si256();
    __m256i high = _mm256_setzero_si256();
    for (std::uint32_t p = 0; p < pair_count; ++p) {
      const __m256i w = _mm256_set1_epi32(pairs[p]);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + i));
      // a0 b0 a1 b1 …: each multiply-add gives a·wa + b·wb per channel.
      low = _mm256_add_epi32(low,
                             _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b)), w));
      high = _mm256_add_epi32(high,
                              _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a, b)), w));
    }
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(low), unit));
    _mm256_storeu_ps(out + i + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(high), unit));
  }
  for (; i < count; ++i) {
    std::int32_t sum = 0;
    for (std::uint32_t p = 0; p < pair_count; ++p) {
      sum += rows[2 * p][i] * static_cast<std::int16_t>(pairs[p] & 0xffff) +
             rows[2 * p + 1][i] * (pairs[p] >> 16);
    }
    out[i] = static_cast<float>(sum) * (1.0f / (1 << kWeightBits));
  }
}
#endif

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
  for (int c = 0; c < 4; ++c) {
    out[c] = static_cast<std::uint8_t>(std::clamp(value[c] + 0.5f, 0.0f, 255.0f));
  }
#endif
}

#if defined(__x86_64__)
// Opaque output pixels four at a time: rounded half up, clamped, alpha 255.
[[gnu::target("avx2,fma")]] void store_opaque_row(const Pixel4* sums, std::uint32_t width,
                                                  std::uint8_t* out) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 top = _mm256_set1_ps(255);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  const auto* floats = reinterpret_cast<const float*>(sums);
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m256i ints[2];
    for (int half_row = 0; half_row < 2; ++half_row) {
      const __m256 v = _mm256_add_ps(_mm256_loadu_ps(floats + x * 4 + half_row * 8), half);
      ints[half_row] =
          _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), top));
    }
    // Packing works within each half: the bytes come out as 0 2 | 1 3 and are put in order.
    const __m256i words = _mm256_packs_epi32(ints[0], ints[1]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                     _mm_or_si128(_mm256_castsi256_si128(bytes), alpha));
  }
  for (; x < width; ++x) {
    store_pixel(sums[x], out + x * 4);
    out[x * 4 + 3] = 255;
  }
}
#endif

bool all_opaque(const std::uint8_t* pixels, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the alpha bytes of four pixels must all be 255.
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  __m128i seen = alpha;
  for (; i + 16 <= size; i += 16) {
    seen = _mm_and_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(seen, alpha), alpha)) != 0xffff) return false;
#endif
  for (i += 3; i < size; i += 4) {
    if (pixels[i] != 255) return false;
  }
  return true;
}

}  // namespace

RgbaImage resize_tent(const RgbaImage& image, PixelSize size) {
  if (size.width == 0 || size.height == 0) return {};
  if (image.width == size.width && image.height == size.height) return image;
  RgbaImage result{size.width, size.height,
                   std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
  if (image.width == 0 || image.height == 0) return result;

  const Taps across = make_taps(image.width, size.width);
  const Taps down = make_taps(image.height, size.height);
  // Down first, then across: shrinking, the pass across then runs over the output's rows only.
  // Opacity is decided per source row as the taps reach it (opaque rows, most pages, skip the
  // alpha weighting): the row is then in the cache for the pass down, where a separate scan of
  // the whole picture would read it from memory once more.
  const std::size_t depth = down.span;
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  std::vector<bool> opaque_rows(image.height);
  std::uint32_t checked_rows = 0;
  bool bytes_down = false;
#if defined(__x86_64__)
  bytes_down = weighs_bytes_down();
  std::vector<const std::uint8_t*> byte_rows(depth + depth % 2);
  // Every output row's fixed-point weights, made once.
  const std::uint32_t pair_count = (down.span + 1) / 2;
  std::vector<std::int32_t> pairs;
  if (bytes_down) {
    std::vector<std::int32_t> scratch;
    pairs.reserve(std::size_t{size.height} * pair_count);
    for (std::uint32_t y = 0; y < size.height; ++y) {
      append_fixed_weight_pairs(down.weights.data() + std::size_t{y} * down.span, down.span,
                                scratch, pairs);
    }
  }
#endif
  // Rows in floats for the other cases, in a ring just deep enough for one output row's taps.
  std::vector<Pixel4> ring(depth * image.width);
  std::vector<std::int64_t> ring_rows(depth, -1);
  std::vector<const float*> rows(depth);
  std::vector<Pixel4> column(image.width);
  std::vector<Pixel4> sum(size.width);
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const std::uint32_t first = down.first[y];
    const std::uint32_t end = first + down.span;
    for (; checked_rows < end; ++checked_rows) {
      opaque_rows[checked_rows] =
          all_opaque(image.pixels.data() + checked_rows * row_bytes, row_bytes);
    }
    bool opaque = true;
    for (std::uint32_t row = first; row < end; ++row) opaque = opaque && opaque_rows[row];
    const Pixel4* weights = down.weights.data() + std::size_t{y} * down.span;
    auto* weighed = reinterpret_cast<float*>(column.data());
    if (opaque && bytes_down) {
#if defined(__x86_64__)
      for (std::uint32_t k = 0; k < byte_rows.size(); ++k) {
        byte_rows[k] = image.pixels.data() + std::min(first + k, end - 1) * row_bytes;
      }
      combine_byte_rows(byte_rows.data(), pairs.data() + std::size_t{y} * pair_count, down.span,
                        row_bytes, weighed);
#endif
    } else {
      for (std::uint32_t row = first; row < end; ++row) {
        Pixel4* slot = ring.data() + (row % depth) * image.width;
        if (ring_rows[row % depth] != row) {
          load_row(image.pixels.data() + row * row_bytes, image.width, opaque_rows[row], slot);
          ring_rows[row % depth] = row;
        }
        rows[row - first] = reinterpret_cast<const float*>(slot);
      }
      combine_rows(rows.data(), weights, down.span, row_bytes, weighed);
    }
    resample_row(column.data(), across, size.width, sum.data());
    std::uint8_t* out = result.pixels.data() + std::size_t{y} * size.width * 4;
#if defined(__x86_64__)
    if (opaque && bytes_down) {
      store_opaque_row(sum.data(), size.width, out);
      continue;
    }
#endif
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

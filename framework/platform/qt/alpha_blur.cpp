#include "framework/platform/qt/detail/alpha_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fw::platform {
namespace {

// One box of `radius` along every row, then along every column. Each line is read from a copy
// with `radius` zeros either side, and the columns all move down together, row by row: the
// mask's own columns, read one at a time, cost a cache line a pixel. Each mean is looked up, as
// a division per pixel cost more than the sums.
void box_pass(std::uint8_t* data, int w, int h, std::ptrdiff_t stride, int radius) {
  const int span = 2 * radius + 1;
  std::vector<std::uint8_t> mean(static_cast<std::size_t>(255 * span + 1));
  for (std::size_t sum = 0; sum < mean.size(); ++sum) {
    mean[sum] = static_cast<std::uint8_t>((static_cast<int>(sum) + span / 2) / span);
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(w + 2 * radius), 0);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = data + y * stride;
    std::memcpy(line.data() + radius, row, static_cast<std::size_t>(w));
    int sum = 0;
    for (int i = 0; i < 2 * radius; ++i) sum += line[static_cast<std::size_t>(i)];
    for (int x = 0; x < w; ++x) {
      sum += line[static_cast<std::size_t>(x + 2 * radius)];
      row[x] = mean[static_cast<std::size_t>(sum)];
      sum -= line[static_cast<std::size_t>(x)];
    }
  }
  const auto columns = static_cast<std::size_t>(w);
  // The channel's rows with `radius` rows of zeros above and below.
  std::vector<std::uint8_t> source(columns * static_cast<std::size_t>(h + 2 * radius), 0);
  for (int y = 0; y < h; ++y) {
    std::memcpy(source.data() + static_cast<std::size_t>(y + radius) * columns, data + y * stride,
                columns);
  }
  std::vector<int> sums(columns, 0);
  for (int k = 0; k < 2 * radius; ++k) {
    const std::uint8_t* in = source.data() + static_cast<std::size_t>(k) * columns;
    for (std::size_t x = 0; x < columns; ++x) sums[x] += in[x];
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* enters = source.data() + static_cast<std::size_t>(y + 2 * radius) * columns;
    const std::uint8_t* leaves = source.data() + static_cast<std::size_t>(y) * columns;
    std::uint8_t* out = data + y * stride;
    for (std::size_t x = 0; x < columns; ++x) {
      const int sum = sums[x] + enters[x];
      out[x] = mean[static_cast<std::size_t>(sum)];
      sums[x] = sum - leaves[x];
    }
  }
}

}  // namespace

void blur_alpha(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, double sigma) {
  if (sigma < 0.5 || width <= 0 || height <= 0) return;
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4);
  const int lower_count = static_cast<int>(std::lround(m));
  for (int k = 0; k < 3; ++k) {
    const int radius = ((k < lower_count ? lower : upper) - 1) / 2;
    if (radius > 0) box_pass(data, width, height, stride, radius);
  }
}

void enlarge_alpha(const std::uint8_t* in, int in_width, int in_height, std::ptrdiff_t in_stride,
                   int factor, std::uint8_t* out, int width, int height,
                   std::ptrdiff_t out_stride) {
  if (in_width <= 0 || in_height <= 0 || width <= 0 || height <= 0 || factor < 1) return;
  // Where output pixel i falls in a source line of `count`: the pixel before it and the weight
  // (of 256) of the one after, both kept within the line.
  struct Tap {
    int at;
    unsigned next;
  };
  const auto taps = [&](int outputs, int count) {
    std::vector<Tap> t(static_cast<std::size_t>(outputs));
    for (int i = 0; i < outputs; ++i) {
      // (i + 0.5) / factor − 0.5 in 256ths of a source pixel.
      const int pos = ((2 * i + 1 - factor) * 128) / factor;
      int at = pos >> 8;  // floor, also below 0
      unsigned next = static_cast<unsigned>(pos & 255);
      if (at < 0) {
        at = 0;
        next = 0;
      } else if (at >= count - 1) {
        at = count - 1;
        next = 0;
      }
      t[static_cast<std::size_t>(i)] = {at, next};
    }
    return t;
  };
  const std::vector<Tap> columns = taps(width, in_width);
  const std::vector<Tap> rows = taps(height, in_height);
  // Each source row widened once, then the output rows mixed from two of them: the mixing runs
  // along whole rows, which the compiler does many pixels at a time.
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> wide(w * static_cast<std::size_t>(in_height));
  for (int y = 0; y < in_height; ++y) {
    const std::uint8_t* line = in + y * in_stride;
    std::uint8_t* to = wide.data() + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const Tap c = columns[x];
      const unsigned b = c.next ? line[c.at + 1] : 0;
      to[x] = static_cast<std::uint8_t>((line[c.at] * (256 - c.next) + b * c.next + 128) >> 8);
    }
  }
  for (int y = 0; y < height; ++y) {
    const Tap r = rows[static_cast<std::size_t>(y)];
    const std::uint8_t* a = wide.data() + static_cast<std::size_t>(r.at) * w;
    std::uint8_t* line = out + y * out_stride;
    if (r.next == 0) {
      std::memcpy(line, a, w);
      continue;
    }
    const std::uint8_t* b = a + w;
    const auto next = static_cast<std::uint16_t>(r.next);
    const auto here = static_cast<std::uint16_t>(256 - r.next);
    std::size_t x = 0;
#if defined(__SSE2__)
    // Sixteen at a time, in 16-bit lanes: 255 × 256 + 128 still fits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i here16 = _mm_set1_epi16(static_cast<short>(here));
    const __m128i next16 = _mm_set1_epi16(static_cast<short>(next));
    const auto mix = [&](__m128i pa, __m128i pb) {
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pa, here16), _mm_mullo_epi16(pb, next16));
      return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    for (; x + 16 <= w; x += 16) {
      const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
      const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      const __m128i low = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
      const __m128i high = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < w; ++x) {
      line[x] = static_cast<std::uint8_t>((a[x] * here + b[x] * next + 128) >> 8);
    }
  }
}

}  // namespace fw::platform

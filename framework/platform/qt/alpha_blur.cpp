#include "framework/platform/qt/detail/alpha_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

}  // namespace fw::platform

#include "ui-library/components/collections/virtual_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorl::components {

VirtualRowWindow virtual_row_window(std::size_t row_count, std::span<const float> heights,
                                    float estimated_height, float scroll_offset,
                                    float viewport_height, std::size_t overscan) {
  if (row_count == 0 || !(estimated_height > 0)) return {};
  auto height = [&](std::size_t i) {
    return i < heights.size() && heights[i] > 0 ? heights[i] : estimated_height;
  };
  // The rows past the measured ones all have the estimate: their sums are products. Four sums
  // side by side keep the adds of a long run from waiting on each other.
  auto sum = [&](std::size_t from, std::size_t to) {
    double lanes[4] = {0, 0, 0, 0};
    const std::size_t measured_end = std::min(to, heights.size());
    std::size_t i = from;
    for (; i + 4 <= measured_end; i += 4) {
      for (std::size_t k = 0; k < 4; ++k) {
        const float h = heights[i + k];
        lanes[k] += h > 0 ? h : estimated_height;
      }
    }
    double s = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < measured_end; ++i) s += height(i);
    if (to > std::max(from, measured_end)) {
      s += static_cast<double>(to - std::max(from, measured_end)) * estimated_height;
    }
    return s;
  };
  constexpr std::size_t kSkip = 256;
  const double view_end = static_cast<double>(scroll_offset) + std::max(viewport_height, 1.0f);
  std::optional<std::size_t> first, last;
  double top = 0, top_of_first = 0;
  std::size_t i = 0;
  while (i < row_count) {
    if (i >= heights.size()) {
      // Every row from here has the estimate: step by whole rows at once.
      const double h = estimated_height;
      const double left = static_cast<double>(row_count - i);
      auto rows_for = [&](double distance) {
        return static_cast<std::size_t>(std::clamp(std::floor(distance / h), 0.0, left));
      };
      if (!first) {
        top_of_first = top;
        // The first row whose bottom passes the offset.
        std::size_t k = rows_for(static_cast<double>(scroll_offset) - top);
        while (k > 0 && top + static_cast<double>(k) * h > scroll_offset) --k;
        while (i + k < row_count && top + (static_cast<double>(k) + 1) * h <= scroll_offset) ++k;
        if (i + k >= row_count) break;
        top += static_cast<double>(k) * h;
        i += k;
        first = i;
        top_of_first = top;
      }
      // The first row from here whose bottom reaches the end of the view.
      std::size_t k = rows_for(view_end - top);
      while (k > 0 && top + static_cast<double>(k) * h >= view_end) --k;
      while (i + k < row_count && top + (static_cast<double>(k) + 1) * h < view_end) ++k;
      last = std::min(i + k, row_count - 1);
      break;
    }
    // Whole runs of measured rows ending above the view are passed at once.
    if (!first && i + kSkip <= heights.size()) {
      const double run = sum(i, i + kSkip);
      if (top + run <= scroll_offset) {
        top += run;
        i += kSkip;
        continue;
      }
    }
    const double bottom = top + height(i);
    if (!first) top_of_first = top;
    if (!first && bottom > scroll_offset) first = i;
    if (first && bottom >= view_end) {
      last = i;
      break;
    }
    top = bottom;
    ++i;
  }
  if (!first) {
    return {row_count, row_count, static_cast<float>(sum(0, row_count)), 0};
  }
  if (!last) last = row_count - 1;
  VirtualRowWindow w;
  w.start = *first > overscan ? *first - overscan : 0;
  w.end = std::min(row_count, *last + 1 + overscan);
  // The rows above the first in view were summed on the way: only the overscan is taken off.
  w.space_above = static_cast<float>(top_of_first - sum(w.start, *first));
  w.space_below = static_cast<float>(sum(w.end, row_count));
  return w;
}

}  // namespace vorl::components

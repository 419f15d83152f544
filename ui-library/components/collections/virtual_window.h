#pragma once
// Which body rows a virtualised table draws: those in view plus `overscan` on each side, with the
// space the rows above and below would take. Heights not measured (missing or ≤ 0) take the
// estimate. The walk touches only the rows up to the end of the view, so its cost follows the
// scroll position, not the row count beyond it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorl::components {

struct VirtualRowWindow {
  std::size_t start = 0, end = 0;
  float space_above = 0, space_below = 0;
  friend bool operator==(const VirtualRowWindow&, const VirtualRowWindow&) = default;
};

VirtualRowWindow virtual_row_window(std::size_t row_count, std::span<const float> heights,
                                    float estimated_height, float scroll_offset,
                                    float viewport_height, std::size_t overscan);

}  // namespace vorl::components

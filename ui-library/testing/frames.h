#pragma once
// Draws a test window until no view renders again: a render that notifies its own view
// unconditionally never settles, and one frame does not show it.

#include <cstdint>
#include <optional>

#include "framework/window/testing/test_window.h"

namespace vorl::testing {

// The frames drawn until one rendered no view, or none when `bound` frames were not enough.
inline std::optional<int> frames_until_quiescent(fw::testing::TestWindow& win, int bound = 20) {
  auto total = [&] {
    std::uint64_t sum = 0;
    for (auto view : win.window().drawn_views()) sum += win.window().render_count(view);
    return sum;
  };
  for (int frame = 1; frame <= bound; ++frame) {
    std::uint64_t before = total();
    win.draw();
    if (total() == before) return frame;
  }
  return std::nullopt;
}

}  // namespace vorl::testing

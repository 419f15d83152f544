#pragma once
// Splitting one large piece of blocking or CPU work (the stat calls of a big listing, the keys
// and sort of its names) over a few threads of its own, so that it never waits for a pool that
// other work may be holding.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace vorl::components {

// How many parts `count` items make with at least `min_part` each, at most `max_parts`.
inline std::size_t part_count(std::size_t count, std::size_t min_part, std::size_t max_parts) {
  return std::clamp<std::size_t>(count / std::max<std::size_t>(min_part, 1), 1, max_parts);
}

// Runs `work(part, from, to)` over [0, count) cut into `parts` contiguous parts, the first on
// the calling thread and each other on a thread of its own; returns when all are done.
template <class F>
void run_in_parts(std::size_t count, std::size_t parts, F&& work) {
  parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(count, 1));
  auto bound = [&](std::size_t p) { return count * p / parts; };
  std::vector<std::jthread> helpers;
  helpers.reserve(parts - 1);
  for (std::size_t p = 1; p < parts; ++p) {
    helpers.emplace_back([&work, p, from = bound(p), to = bound(p + 1)] { work(p, from, to); });
  }
  work(std::size_t{0}, std::size_t{0}, bound(1));
}

}  // namespace vorl::components

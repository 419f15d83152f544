/*
 * Scans up for `First`, down for `Last`, and steps away from `current` for `Relative`, in signed
 * 64-bit positions so that a walk can pass below zero and be noticed or wrapped.
 */
#include "ui-library/components/forms/enabled_index.h"

#include <cstdint>

namespace vorl::components {

std::optional<std::size_t> next_enabled_index(const std::vector<bool>& disabled,
                                              std::size_t current, EnabledIndexMode mode, int step,
                                              bool wrap) {
  const std::size_t n = disabled.size();
  switch (mode) {
    case EnabledIndexMode::First:
      for (std::size_t i = 0; i < n; ++i) {
        if (!disabled[i]) return i;
      }
      return std::nullopt;
    case EnabledIndexMode::Last:
      for (std::size_t i = n; i-- > 0;) {
        if (!disabled[i]) return i;
      }
      return std::nullopt;
    case EnabledIndexMode::Relative:
      break;
  }
  // Also keeps `wrapped` from dividing by zero.
  if (n == 0) return std::nullopt;
  const auto count = static_cast<std::int64_t>(n);
  const auto from = static_cast<std::int64_t>(current);
  if (!wrap) {
    for (std::int64_t at = from + step; at >= 0 && at < count; at += step) {
      if (!disabled[static_cast<std::size_t>(at)]) return static_cast<std::size_t>(at);
      // A zero step would test the same item forever, so one look is enough.
      if (step == 0) break;
    }
    return std::nullopt;
  }
  auto wrapped = [count](std::int64_t at) {
    // `%` keeps the sign in C++: among 5 items, -1 gives -1, then 4, then 4.
    return static_cast<std::size_t>(((at % count) + count) % count);
  };
  // Positions repeat after `count` steps, so `count` - 1 tries reach whatever the step can reach
  // besides `current`.
  for (std::int64_t k = 1; k < count; ++k) {
    const std::size_t at = wrapped(from + k * step);
    if (!disabled[at]) return at;
  }
  const std::size_t self = wrapped(from);
  if (!disabled[self]) return self;
  return std::nullopt;
}

}  // namespace vorl::components

#pragma once
// Where a keyboard move lands among items some of which are disabled: the rule the tab strip's
// arrows and the accordion's arrow, Home and End keys share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorl::components {

enum class NextIndexMode : std::uint8_t { Relative = 0, First = 1, Last = 2 };

// `First`/`Last`: the lowest/highest enabled index. `Relative`: from `current`, the first enabled
// index `step` at a time; without `wrap` the walk stops at either end, with it the walk goes round
// once and, when every other item is disabled, answers `current` itself if that one is enabled.
// None when nothing qualifies.
inline std::optional<std::size_t> next_enabled_index(std::span<const bool> disabled,
                                                     std::size_t current, NextIndexMode mode,
                                                     int step, bool wrap) {
  const std::size_t n = disabled.size();
  if (n == 0) return std::nullopt;
  switch (mode) {
    case NextIndexMode::First:
      for (std::size_t i = 0; i < n; ++i) {
        if (!disabled[i]) return i;
      }
      return std::nullopt;
    case NextIndexMode::Last:
      for (std::size_t i = n; i-- > 0;) {
        if (!disabled[i]) return i;
      }
      return std::nullopt;
    case NextIndexMode::Relative:
      break;
  }
  if (step == 0) return std::nullopt;
  const auto count = static_cast<std::int64_t>(n);
  const auto from = static_cast<std::int64_t>(current);
  if (!wrap) {
    for (std::int64_t at = from + step; at >= 0 && at < count; at += step) {
      if (!disabled[static_cast<std::size_t>(at)]) return static_cast<std::size_t>(at);
    }
    return std::nullopt;
  }
  for (std::int64_t k = 1; k < count; ++k) {
    const std::int64_t at = ((from + k * step) % count + count) % count;
    if (!disabled[static_cast<std::size_t>(at)]) return static_cast<std::size_t>(at);
  }
  const std::size_t self = current % n;
  if (!disabled[self]) return self;
  return std::nullopt;
}

}  // namespace vorl::components

#pragma once
// Moving through a row of items some of which are disabled: the tab strip's arrow keys and the
// accordion's arrow, Home and End keys share this walk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorl::components {

enum class EnabledIndexMode : std::uint8_t { Relative = 0, First = 1, Last = 2 };

// The item to move to among `disabled.size()` items (an item is enabled when its flag is off):
// `First` and `Last` the lowest and highest enabled one; `Relative` the first enabled one at
// `current` + k × `step` for k = 1, 2, …, within the row without `wrap`, taken round the row with
// it (where, when no other item is enabled, `current` answers for itself if it is enabled). None
// when nothing qualifies.
std::optional<std::size_t> next_enabled_index(const std::vector<bool>& disabled,
                                              std::size_t current, EnabledIndexMode mode, int step,
                                              bool wrap);

}  // namespace vorl::components

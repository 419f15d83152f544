#pragma once
// Controls joined in a group (buttons, badges) square the corners they share with a neighbour.

#include <cstdint>
#include <optional>

#include "framework/geometry/geometry.h"

namespace vorl::components {

enum class GroupOrientation : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class GroupPosition : std::uint8_t { Only = 0, First = 1, Middle = 2, Last = 3 };

// `radius` on every corner, with the corners shared with a neighbour in the group at 0.
inline fw::Corners<std::optional<float>> group_corner_radii(float radius,
                                                            std::optional<GroupOrientation> group,
                                                            GroupPosition position) {
  fw::Corners<std::optional<float>> r{radius, radius, radius, radius};
  if (!group || position == GroupPosition::Only) return r;
  if (position == GroupPosition::Middle) return {0.0f, 0.0f, 0.0f, 0.0f};
  const bool horizontal = *group == GroupOrientation::Horizontal;
  if (position == GroupPosition::First) {
    if (horizontal) {
      r.top_right = r.bottom_right = 0.0f;
    } else {
      r.bottom_left = r.bottom_right = 0.0f;
    }
  } else if (horizontal) {
    r.top_left = r.bottom_left = 0.0f;
  } else {
    r.top_left = r.top_right = 0.0f;
  }
  return r;
}

}  // namespace vorl::components

#pragma once
// The table's loading indicator: where the half-width indicator stands in its 2-second cycle,
// as a fraction of the track's width from the start edge.

#include <cstdint>

namespace vorl::components {

enum class LoadingAnimation : std::uint8_t { Forward = 0, Backward = 1, Swing = 2, Stretch = 3 };

inline constexpr float kTableLoadingCycleSeconds = 2.0f;

// Out and back within one cycle: the bezier (0.4, 0, 0.2, 1) over each half.
float swing_easing(float t);

// The bar's curve while motion is off: 0 in the middle of the cycle, -0.5 at both ends.
float still_loading_curve(float t);

// The indicator's offset at cycle position t in [0, 1] for the moving animations (Forward,
// Backward, Swing); Stretch does not move.
float loading_indicator_offset(LoadingAnimation animation, float t);

}  // namespace vorl::components

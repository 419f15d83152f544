/*
 * Stateless maths from cycle position to indicator offset; positions outside [0, 1] are clamped to
 * the end values.
 */
#include "ui-library/components/collections/table_loading.h"

#include <algorithm>
#include <cmath>

#include "ui-library/components/motion/easing.h"

namespace vorl::components {

float swing_easing(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (t <= 0.5f) return motion::solve_cubic_bezier_easing(0.4f, 0, 0.2f, 1, 2 * t);
  // Starts from 1, where the first half ended, so there is no jump at mid-cycle.
  return 1 - motion::solve_cubic_bezier_easing(0.4f, 0, 0.2f, 1, 2 * t - 1);
}

float still_loading_curve(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return -0.5f * std::abs(2 * t - 1);
}

float loading_indicator_offset(LoadingAnimation animation, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (animation) {
    case LoadingAnimation::Forward:
      return -0.5f + 2.0f * t;
    case LoadingAnimation::Backward:
      return 1.0f - 2.5f * t;
    case LoadingAnimation::Swing:
      // Peaks at -0.125 + 0.875 = 0.75 when t is 0.5.
      return -0.125f + 0.875f * swing_easing(t);
    case LoadingAnimation::Stretch:
      break;
  }
  // Centres the half-width indicator, leaving a quarter of the track each side.
  return 0.25f;
}

}  // namespace vorl::components

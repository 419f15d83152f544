#pragma once
// The motion-enabled rule: motion runs when the theme's `default_motion_ms` is not 0, its
// `reduce_motion` is off and the framework's app-wide reduced-motion flag is clear. Animated
// components evaluate it when they render; when it is false values jump to their targets.

#include "framework/app/app.h"
#include "ui-library/components/motion/transition.h"

namespace vorl::motion {

bool motion_allowed(fw::App& app);

}  // namespace vorl::motion

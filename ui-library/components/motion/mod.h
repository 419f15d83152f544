#pragma once
// The motion-enabled rule: motion runs when the theme's `default_motion_ms` is not 0, its
// `reduce_motion` is off and the framework's app-wide reduced-motion flag is clear. Animated
// components evaluate it when they render; when it is false values jump to their targets.

#include "framework/app/app.h"
#include "ui-library/components/motion/transition.h"

namespace fw {
class Window;
struct GlobalElementId;
}  // namespace fw

namespace vorl::motion {

bool motion_allowed(fw::App& app);

// Runs the window's offset of `layer` from where it stands now back to rest (0, 0) along
// `transition`, keeping the speed of a run still under way; at once when motion is off. A layer
// without an offset starts from rest.
void animate_motion_to_rest(const fw::GlobalElementId& layer, const Transition& transition,
                            fw::Window& window, fw::App& app);

}  // namespace vorl::motion

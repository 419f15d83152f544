#include "ui-library/components/motion/mod.h"

#include "framework/window/window_host.h"
#include "ui-library/theme/design.h"

namespace vorl::motion {

bool motion_allowed(fw::App& app) {
  const auto& theme = theme::current_resolved_theme(app);
  return theme.timings.default_motion_ms != 0 && !theme.reduce_motion && !fw::reduced_motion(app);
}

}  // namespace vorl::motion

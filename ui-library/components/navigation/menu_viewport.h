#pragma once
// The floating panel of a horizontal navigation menu: hangs under the bar, shows the open item's
// content (and the last one's while it fades out, 100 ms), either across the menu or as a 240 px
// panel under the open trigger kept 10 px inside the window, with an optional arrow that glides to
// the open trigger in 200 ms. It shrinks with a back gesture while it holds the topmost back
// claim. UI thread only, during the menu's render.

#include <optional>

#include "ui-library/components/navigation/menu_model.h"

namespace vorl::components {

// Where a 240 px panel under a trigger starts, from the root's left edge: aligned to the trigger,
// then kept 10 px inside a window `window_width` wide (the left edge wins when both cannot hold),
// rounded half away from zero. `root_left` is the root's left edge in window coordinates.
float nav_viewport_offset(float trigger_x, float trigger_width, float root_x, float root_left,
                          float window_width, NavViewportAlign align);

// The viewport element (always one element: an empty absolutely placed row while nothing shows).
fw::AnyElement render_nav_viewport(const NavMenuContext& ctx, fw::Window& window, fw::App& app);

}  // namespace vorl::components

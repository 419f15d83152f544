#pragma once
// Views that render alone when they change: the cached views they are drawn in are replayed
// around them, with the changed view drawn anew in its place. For a cached view whose value
// nothing around it reads (the live regions of assistive technology, a status line).

#include "framework/app/app.h"

namespace fw {

// `view`, drawn cached, renders alone from now on, in every window of the app.
void render_alone(App& app, EntityId view);
bool renders_alone(App& app, EntityId view);
// Forgets `view` (a released view's id is never used again).
void stop_rendering_alone(App& app, EntityId view);

}  // namespace fw

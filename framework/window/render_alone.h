#pragma once
// Views that render alone when they change: the cached views they are drawn in are replayed
// around them, with the changed view drawn anew in its place. For a cached view whose value
// nothing around it reads (the live regions of assistive technology, a status line).

#include "framework/app/app.h"

namespace fw {

// `view`, drawn cached, renders alone from now on, in every window of the app.
void render_alone(App& app, EntityId view);
bool renders_alone(App& app, EntityId view);
// `view` renders with the views it is drawn in again; for a view that is let go, whose id
// should not stay in the set.
void stop_render_alone(App& app, EntityId view);

}  // namespace fw

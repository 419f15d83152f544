#pragma once
// The animation clock: the executor clock (virtual in tests), re-based and multiplied by an
// app-wide speed factor. Every motion reads it, never the wall clock. A speed of 0 or below
// pauses it; changing the speed re-bases it so that its now never jumps. UI thread only.

#include <optional>

#include "framework/app/app.h"
#include "framework/time/instant.h"

namespace fw {

// Now on the animation clock.
Instant animation_now(App& app);

// The speed factor (1 by default).
float animation_speed(App& app);
void set_animation_speed(App& app, float speed);
bool animation_paused(App& app);

// The real time until the animation clock reaches `at`: none while paused, zero once passed,
// the animation time divided by the speed otherwise.
std::optional<Duration> animation_real_time_until(App& app, Instant at);

}  // namespace fw

#pragma once
// Running an application: the app is built on a platform, launched inside its first update, and
// ended (quit hooks first) when its event loop stops.

#include <functional>
#include <memory>

#include "framework/app/app.h"

namespace fw {

// Builds the app on `platform`, runs `on_launch(App&)` inside an update on the first turn of the
// event loop, runs the loop until App::quit() (or the platform) stops it, then shuts the app down.
// Returns the process's exit status.
int run_application(const std::shared_ptr<platform::Platform>& platform,
                    std::move_only_function<void(App&)> on_launch);

// The allocator settings run_application starts with (once per process); benchmarks of the live
// program call it to run as the program does.
void apply_allocator_settings();

}  // namespace fw

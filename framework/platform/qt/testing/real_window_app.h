#pragma once
// The app of a test that opens real windows on an X server of its own: Qt's X11 platform, the
// app, the bundled fonts and the Qt windows. The caller has started the server and set DISPLAY
// (and whatever else the platform should see) first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/app/app.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/platform/platform.h"
#include "framework/window/window_host.h"

namespace fw::testing {

struct RealWindowApp {
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<App> app;
};

// Fails the test and gives an app of nothing when the bundled fonts cannot be added.
RealWindowApp start_real_window_app();

// Runs the app's loop until `done` holds or `limit` has passed; whether `done` holds.
bool run_real_until(const RealWindowApp& started, const std::function<bool()>& done,
                    std::chrono::seconds limit = std::chrono::seconds(10));
// As run_real_until, and then until a frame begun after `state` was seen holding has been drawn
// (the window is asked to draw anew): a state can hold before the frame that shows it, and
// pointing at the last frame's elements meanwhile finds what was there before.
bool run_real_until_drawn(const RealWindowApp& started, WindowHandle window,
                          const std::function<bool()>& state,
                          std::chrono::seconds limit = std::chrono::seconds(10));
// The frames the window has drawn.
std::uint64_t frames_drawn(App& app, WindowHandle window);
// Where the element whose own id is `id` was last drawn, in window pixels.
std::optional<Bounds> drawn_bounds(App& app, WindowHandle window, const ElementId& id);
// Runs `xdotool <command>` against `display`; whether it succeeded.
bool xdotool(const std::string& display, const std::string& command);

}  // namespace fw::testing

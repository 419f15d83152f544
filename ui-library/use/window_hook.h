#pragma once
// Ties the main window to its remembered placement for the window's whole life: restores it when
// the window opens (or records the first placement when nothing was stored), keeps a signal of the
// window's mode and normal bounds, records the placement 300 ms after the window stops moving or
// resizing (the store then writes it 250 ms later), and when the window closes records a placement
// still waiting for that delay and writes every unsaved setting at once. Another window closing
// changes nothing. UI thread only; needs the app's window system (window_system.h).

#include <chrono>

#include "ui-library/use/signal.h"
#include "ui-library/use/window_system.h"

namespace fw {
class App;
}

namespace vorl::use {

inline constexpr auto kPlacementRecordDelay = std::chrono::milliseconds(300);

// Called once when the main window's root view is made. The signal follows the window's mode and
// normal bounds for as long as the window lives.
Signal<WindowBoundsState> create_main_window_setting(WindowId window, fw::App& app);

}  // namespace vorl::use

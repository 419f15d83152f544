#pragma once
// The library's one breakpoint table and the width queries built on it. Each query records with
// the window the band of widths the frame was drawn for, so resizing across a breakpoint redraws
// the views that asked and resizing inside a band leaves them cached. UI thread, inside render.

#include <array>
#include <cstdint>

#include "framework/app/app.h"
#include "framework/window/window.h"

namespace vorl::components {

// Logical pixels, ascending.
inline constexpr std::array<float, 5> kBreakpoints = {640, 768, 1024, 1280, 1536};

// App-wide width (first field, px) under which menus on automatic open as sheets. The library
// reads it and never installs it.
struct MenuSheetWidth {
  float width = 0;
};

// App-wide switch of the width classes: 1 turns them on, anything else (or absence) keeps the
// widest class. The one touch-layout switch as well.
struct ResponsiveLayout {
  std::uint8_t value = 0;
};

// Whether `ResponsiveLayout` is installed and equal to 1.
bool touch_layout(fw::App& app);

// The largest breakpoint the viewport width reaches (≤ the width), 0 below the first.
float reached_breakpoint_width(fw::Window& window);

// True when `MenuSheetWidth` is installed and strictly greater than the reached breakpoint
// (a NaN width is never greater). Without it: false, and no band is recorded.
bool viewport_below_menu_width(fw::Window& window, fw::App& app);

// 0 below 768 px, 1 up to 1023 px, 2 from 1024 px; 2 (and no band recorded) unless the touch
// layout is on.
std::uint8_t viewport_width_class(fw::Window& window, fw::App& app);

}  // namespace vorl::components

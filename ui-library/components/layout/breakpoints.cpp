/*
 * Turns the band of the viewport width into a breakpoint or a width class, looking at the app's
 * globals first so that an early answer leaves the window's band unasked.
 */
#include "ui-library/components/layout/breakpoints.h"

namespace vorl::components {

namespace {
float breakpoint_floor(fw::Window& window) {
  std::size_t reached = window.query_width_band(kBreakpoints);
  return reached == 0 ? 0.0f : kBreakpoints[reached - 1];
}
}  // namespace

bool touch_layout(fw::App& app) {
  const auto* layout = app.try_global<ResponsiveLayout>();
  return layout != nullptr && layout->value == 1;
}

float reached_breakpoint_width(fw::Window& window) { return breakpoint_floor(window); }

bool viewport_below_menu_width(fw::Window& window, fw::App& app) {
  const auto* sheet = app.try_global<MenuSheetWidth>();
  if (sheet == nullptr) return false;
  return sheet->width > breakpoint_floor(window);
}

std::uint8_t viewport_width_class(fw::Window& window, fw::App& app) {
  if (!touch_layout(app)) return 2;
  std::size_t band = window.query_width_band(kBreakpoints);
  if (band <= 1) return 0;
  // At 800 px two breakpoints, 640 and 768, are reached, which gives class 1.
  return band == 2 ? 1 : 2;
}

}  // namespace vorl::components

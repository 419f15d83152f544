#pragma once
// Scrollable elements and the overlay scrollbar: `make_scrollable` turns a div with an id into a
// scroll container with the smooth wheel; `Scrollbar` draws a thin thumb that widens on a visible
// track while hovered or dragged, scrolls when the thumb is dragged and pages on the track.

#include <cstdint>
#include <optional>

#include "framework/element/div.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// Stops the program when the div has no id. The handle lives under the div's id and "scroll"
// (once a frame); `handle_out`, when given, receives it for a scrollbar.
fw::Div make_scrollable(fw::Div element, std::uint8_t axis_mode, fw::Window& window,
                        fw::ScrollHandle* handle_out = nullptr);

// `make_scrollable` along `axis` (0 vertical, 1 horizontal, else both) with the library's
// scrollbar of each axis as children, named "scrollbar" under the div's id (the horizontal one
// "scrollbar-x" when both scroll). Stops the program when the div has no id.
fw::Div with_scrollbars(fw::Div element, std::uint8_t axis, fw::Window& window);

struct ScrollbarGeometry {
  fw::Bounds track;
  float track_length = 0;
  float thumb_offset = 0;
  float thumb_length = 0;
  float max = 0;  // M along the axis
};
ScrollbarGeometry scrollbar_geometry(const fw::ScrollHandle& handle, std::uint8_t axis,
                                     bool window_rtl, float thickness);

struct ScrollbarState {
  bool dragging = false;
  float grab_offset = 0;
  bool hovered = false;
};

struct Scrollbar {
  fw::ScrollHandle handle;
  fw::ElementId id;
  std::optional<theme::ScrollbarVisibility> visibility;  // none: the theme's
  std::uint8_t axis = 0;                                 // 0 vertical, 1 horizontal

  fw::AnyElement into_element() &&;
};

}  // namespace vorl::components

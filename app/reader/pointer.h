#pragma once
// The reader's pointer: tapping the sides of the stage turns, a click in the middle shows or hides
// the controls, a double click zooms, a press that moves pans, a touch swipe turns, Ctrl with a
// precise scroll zooms, and the pointer near the stage's top or bottom brings hidden controls
// back. Also the visibility operations the keys and the controls share. UI thread only.

#include <cstdint>

#include "app/reader/reader.h"
#include "framework/window/input.h"

namespace velpra::ui::reader {

// A press that moves further than this on either axis is a drag.
inline constexpr float kDragThreshold = 20.0f;
// Sideways swipe travel at the page's edge that turns.
inline constexpr float kSwipeTurnDistance = 56.0f;
// Precise scroll travel with Ctrl per zoom step.
inline constexpr float kPreciseZoomStep = 60.0f;
// The bands along the stage's top and bottom that bring hidden controls back.
inline constexpr float kControlsEdgeBand = 96.0f;
// The stage's sides: below and above these fractions of its width.
inline constexpr float kBackSide = 0.35f;
inline constexpr float kForwardSide = 0.65f;
inline constexpr float kDoubleClickZoom = 2.0f;

// The zone under `x` (window px): 0 back, 1 middle, 2 forward; the sides swap right to left.
std::uint8_t click_zone(const Reader& reader, float x, fw::App& app);

// The stage as last laid out, with the scroll offset as it is now.
ReaderScroll reader_scroll_now(const Reader& reader);

// Sets the zoom keeping `at` (window px) still; redraws when it changed.
void zoom_reader_about(Reader& reader, float zoom, ReaderPoint at, fw::Context<Reader>& cx);

// The stage's left button: down, moves while down, up.
void on_stage_press(Reader& reader, const fw::MouseDownEvent& event, fw::Window& window,
                    fw::Context<Reader>& cx);
void on_stage_drag(Reader& reader, const fw::MouseMoveEvent& event, fw::Context<Reader>& cx);
void on_stage_release(Reader& reader, const fw::MouseUpEvent& event, fw::Window& window,
                      fw::Context<Reader>& cx);

// Scrolls in pixels (touchpads, touch screens; line deltas are ignored). Returns whether the
// stage's own scrolling must not also move: a zoom step, or a page turned.
bool on_precise_scroll(Reader& reader, const fw::ScrollWheelEvent& event, fw::Window& window,
                       fw::Context<Reader>& cx);

// The pointer moving anywhere over the reader.
void on_reader_pointer_move(Reader& reader, const fw::MouseMoveEvent& event,
                            fw::Context<Reader>& cx);

// The pointer came over the controls or left them; nothing under the touch layout.
void on_controls_hover(Reader& reader, bool hovered, fw::Context<Reader>& cx);

// Shows the controls (unless distraction-free or everything hidden) and restarts the hide timer.
void reveal_controls(Reader& reader, fw::Context<Reader>& cx);

// Reading goes on: hides the shown controls when hiding is on, they are not pinned and the
// pointer is not over them.
void hide_controls_if_idle(Reader& reader, fw::Context<Reader>& cx);

// Distraction-free reading on or off: entering hides the controls, leaving shows them.
void toggle_distraction_free(Reader& reader, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader

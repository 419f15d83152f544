#pragma once
// What the stage does with the wheel and with a change of its size or scroll position: the wheel
// zooms in steps with Ctrl, scrolls smoothly otherwise and, in the paged layout, turns the page
// once it keeps pushing past the page's edge; a scroll in a strip moves the current page with the
// reading line a third down the stage. UI thread only.

#include <chrono>

#include "app/reader/reader.h"
#include "framework/window/input.h"

namespace velpra::ui::reader {

// The wheel turns no page this long after a turn.
inline constexpr fw::Duration kWheelQuietAfterTurn = std::chrono::milliseconds(450);
// A pause this long starts the wheel's push anew.
inline constexpr fw::Duration kWheelGap = std::chrono::milliseconds(300);
// How far the wheel pushes past the edge before the page turns.
inline constexpr float kWheelTurnDistance = 140.0f;
// The smooth scroll's spring for the wheel.
inline constexpr float kWheelSpringSpeed = 11.0f;
// Wheel lines per zoom step: 40 a line, a step at 60.
inline constexpr float kZoomWheelPerLine = 40.0f;
inline constexpr float kZoomWheelStep = 60.0f;

// In the paged layout, with the stage at its top or bottom edge, adds `delta` (px, negative when
// the wheel goes down) to the push and turns once it reaches 140 px; back turns show the previous
// spread from its bottom.
void wheel_turn(Reader& reader, float delta, fw::Window& window, fw::Context<Reader>& cx);

// The stage's wheel, taken before the stage's own scrolling (the caller stops the event). Only
// line deltas: pixel deltas are the touchpad's, taken by `on_precise_scroll`.
bool handle_stage_wheel(Reader& reader, const fw::ScrollWheelEvent& event, fw::Window& window,
                        fw::Context<Reader>& cx);

// After a frame in which the stage's size or scroll position changed.
void stage_geometry_changed(Reader& reader, bool size_changed, bool offset_changed,
                            fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader

#pragma once
// The reader's keys: one key-down handler on the reader's root that turns, scrolls, zooms, moves
// between chapters, opens the reader's dialogs and switches modes, and the jump field's Enter.
// The caller stops the event's propagation when a handler reports it handled the key. UI thread.

#include <array>

#include "app/reader/reader.h"
#include "framework/window/input.h"

namespace velpra::ui::reader {

inline constexpr std::array<float, 9> kZoomSteps = {0.5f, 0.67f, 0.8f, 0.9f, 1.0f,
                                                    1.25f, 1.5f, 2.0f, 3.0f};
// Held arrows turn at most once per this long.
inline constexpr fw::Duration kKeyRepeatTurnGap = std::chrono::milliseconds(260);
inline constexpr float kHeldScrollPerStep = 18.75f;  // held scroll speed: scroll_step × this per s

// The zoom one step in (+1) or out (−1); a zoom between steps counts as the upper one.
float stepped_zoom(float zoom, int delta);
void step_zoom(Reader& reader, int delta, fw::Context<Reader>& cx);

// Sets the zoom without an anchor (a change under 0.001 is none).
void set_reader_zoom(Reader& reader, float zoom, fw::Context<Reader>& cx);

// Whether the window is full screen; false for a window the app did not open.
bool window_fullscreen(fw::Window& window, fw::App& app);
// Enters or leaves full screen after the current update.
void toggle_window_fullscreen(fw::Window& window, fw::App& app);

// Whether the reader acted on (or swallowed) the key.
bool handle_reader_key(Reader& reader, const fw::KeyDownEvent& event, fw::Window& window,
                       fw::Context<Reader>& cx);

// The jump field: Enter submits the page number.
bool handle_jump_key(Reader& reader, const fw::KeyDownEvent& event, fw::Window& window,
                     fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader

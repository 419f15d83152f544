#pragma once
// Showing and hiding the reader's controls as the user reads. UI thread only.

#include "app/reader/reader.h"

namespace velpra::ui::reader {

// Shows the controls (unless distraction-free or everything hidden) and restarts the hide timer.
void reveal_controls(Reader& reader, fw::Context<Reader>& cx);

// Reading goes on: hides the shown controls when hiding is on, they are not pinned and the
// pointer is not over them.
void hide_controls_if_idle(Reader& reader, fw::Context<Reader>& cx);

// Distraction-free reading on or off: entering hides the controls, leaving shows them.
void toggle_distraction_free(Reader& reader, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader

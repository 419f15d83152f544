#pragma once
// The reader's timers: hiding the controls after a pause, telling a single click from a double
// click, and clearing the retry list a moment after every retried page is back. Each runs on the
// UI thread's clock and reaches the reader through a weak handle: a released reader ends it.

#include <chrono>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr fw::Duration kControlsHideDelay = std::chrono::milliseconds(2200);
inline constexpr fw::Duration kSingleClickDelay = std::chrono::milliseconds(250);
inline constexpr fw::Duration kRetryClearDelay = std::chrono::milliseconds(3500);

// Starts the controls' hide timer anew, or drops it while automatic hiding is off or the controls
// are pinned.
void restart_controls_hide_timer(Reader& reader, fw::Context<Reader>& cx);

// A single click on the stage that turns no page: the controls toggle once no second click came.
void start_single_click_timer(Reader& reader, fw::Context<Reader>& cx);

// A double click: the pending single click does nothing.
void cancel_single_click(Reader& reader);

// Empties the retry list after the delay, if the same chapter is still open and every retried
// page has settled by then. Not cancelled by anything.
void start_retry_clear_timer(Reader& reader, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader

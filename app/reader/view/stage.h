#pragma once
// The reader's stage once the chapter's pages are known: the scrolling area with the strip or the
// current spread (and its two neighbours held out of sight, so a turn shows ready pictures),
// auto-scroll driven from the reader's state, page loads started when what is on screen changed,
// the element that tells the reader the stage's size and scroll position, the warmth and dim
// overlays and the turn-zone chevron. UI thread only.

#include <vector>

#include "app/reader/reader.h"
#include "framework/element/element.h"

namespace velpra::ui::reader {

// The paged layout's spread entry: 140 ms from a faded start.
inline constexpr float kSpreadEntryOpacity = 0.55f;
inline constexpr fw::Duration kSpreadEntryDuration = std::chrono::milliseconds(140);
// Auto-scroll ends this far past the last page.
inline constexpr float kAutoScrollEndRoom = 200.0f;

// The stage size for this frame: the measured one, or the window's before the first measure.
ReaderSize stage_size_of(const Reader& reader, fw::Window& window);

// Turns auto-scroll off where it cannot run and starts or stops the stage's velocity scroll to
// match it.
void drive_auto_scroll(Reader& reader, const ReaderSettings& settings, ReaderSize stage,
                       fw::Window& window, fw::Context<Reader>& cx);

// Schedules page loads when the pages on screen, the trim, the automatic pairing or the
// overview changed since the last scheduling. Returns whether it scheduled.
bool trigger_page_loads(Reader& reader, const ReaderSettings& settings, fw::Context<Reader>& cx);

// The paged layout's content: the current spread with its neighbours, or the end area.
fw::AnyElement render_paged_content(Reader& reader, const ReaderSettings& settings,
                                    ReaderSize stage, fw::Window& window, fw::Context<Reader>& cx);

// The stage and what follows it in the reader's root, in order.
std::vector<fw::AnyElement> render_reader_stage(Reader& reader, const ReaderSettings& settings,
                                                fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader

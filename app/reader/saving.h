#pragma once
// Where the user is and how long they read: the position is written 1.5 s after it stops moving,
// before a chapter change, on close and at teardown; reading time is gathered between page events
// and written as the series' day totals with each save. Nothing is written in incognito. The
// writes are the database's own calls, made and answered here; a position written marks the "db"
// queries stale and tells the sync services. UI thread only.

#include <chrono>
#include <cstdint>
#include <string>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr fw::Duration kProgressSaveDelay = std::chrono::milliseconds(1500);
// A pause this long or longer between two reading events is not reading.
inline constexpr std::chrono::seconds kReadingGapLimit{300};

// The one entry for every change or re-report of the current page.
void note_page_changed(Reader& reader, std::uint32_t page, fw::Context<Reader>& cx);

// Writes the reading time, then the position unless it is the one written last.
void save_reading_progress(Reader& reader, fw::Context<Reader>& cx);

// Writes the gathered reading time (discarded in incognito) and starts gathering anew.
void save_reading_time(Reader& reader, fw::App& app);

// Adds the time since the last reading event (under five minutes) and restarts the span.
void close_reading_span(Reader& reader, fw::Instant now);

// A half-page turn of a wide page shown split: reading time, no page.
void show_wide_page_half(Reader& reader, bool second_half, bool reset_scroll,
                         fw::Context<Reader>& cx);

// The teardown, once: writes the reading time and the position still pending; unlike the
// regular save it keeps the saved place, marks no queries stale and tells no sync service.
void flush_reading_state(Reader& reader, fw::App& app);

// The gathered seconds rounded half away from zero, within 0 and 2^32 − 1.
std::uint32_t whole_reading_seconds(float seconds);

// Tells the user that a write of the reader's was refused: the title says what was lost and the
// description is the storage's own text.
void tell_write_refused(std::string title, std::string why, fw::App& app);

// The same for the day's reading time or chapter count, once until one of them is written.
void tell_reading_time_unsaved(Reader& reader, std::string why, fw::App& app);

}  // namespace velpra::ui::reader

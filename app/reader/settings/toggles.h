#pragma once
// Changes of the reader's display settings from the keys and the display menu: each keeps the
// current page in view across the relayout and reschedules the loads. UI thread only.

#include <functional>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

// Applies `change` to the reader's settings (announced even when equal, so the title's entry is
// judged again), keeping the current page in view.
void apply_display_change(Reader& reader, const std::function<void(ReaderSettings&)>& change,
                          fw::Window& window, fw::Context<Reader>& cx);

void switch_direction(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);     // d
void cycle_page_size(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);      // f
void cycle_layout(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);         // l
void cycle_pages_per_view(Reader& reader, fw::Window& window, fw::Context<Reader>& cx); // q
void shift_double_pages(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);   // x

}  // namespace velpra::ui::reader

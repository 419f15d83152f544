#pragma once
// The head bar's "Display" popover: the reader's quick settings (layout, pages per view, pairing,
// direction, page size, zoom, colour mode) and the way to every reader setting. Built afresh each
// frame from the settings of the frame; its open state is the reader's. UI thread only.

#include <string>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

fw::AnyElement render_reader_display_menu(Reader& reader, const ReaderSettings& settings,
                                          fw::Window& window, fw::Context<Reader>& cx);

// One labelled row of the popover.
fw::AnyElement setting_row(fw::Hsla label_colour, std::string label, fw::AnyElement control);

// "100%", "125%", "67%".
std::string zoom_text(float zoom);

// The icon of a layout mode, shared by the layout tabs and the popover's trigger.
const char* layout_icon(velpra::settings::ReaderMode mode);

// The pages-per-view tabs' choice: nothing when the spread already agrees, else auto for two
// pages and single for one.
void choose_pages_per_view(ReaderSettings& settings, bool two_pages);

}  // namespace velpra::ui::reader

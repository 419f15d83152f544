#pragma once
// The band across the top of the reader while its controls show: the heading (close, series
// title, the chapter line), the chapter navigation (previous, the chapter select, next, the group
// select), and the actions (bookmark, display, full screen, settings, the more menu). UI thread.

#include <string>
#include <vector>

#include "app/reader/reader.h"
#include "framework/element/div.h"
#include "ui-library/components/listbox/items.h"

namespace velpra::ui::reader {

fw::AnyElement render_reader_head(Reader& reader, const ReaderSettings& settings,
                                  fw::Window& window, fw::Context<Reader>& cx);

// The middle group: empty until the series and the open chapter are known. The narrow band
// lets it wrap.
fw::Div render_chapter_navigation(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

// The current page of the open chapter carries a bookmark in the series state.
bool page_bookmarked(const Reader& reader, fw::App& app);

enum class ChapterDownloadLook : std::uint8_t { Absent, Downloaded, Downloading, Offered };
// What the more menu's download item shows: absent without an open chapter and for the user's
// own files (the queue takes no jobs of them); a complete download wins over a queue entry.
ChapterDownloadLook chapter_download_look(const Reader& reader, fw::App& app);

// The chapter select's options, made afresh on every frame: every chapter of the series in its
// order, with its volume and its read mark.
std::vector<vorl::components::ListboxItem> chapter_options(const Reader& reader, fw::App& app);

}  // namespace velpra::ui::reader

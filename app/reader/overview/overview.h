#pragma once
// The page overview: every page of the open chapter as a grid of thumbnails in a modal, rows
// built only while in view, each cell a link to its page. While it is open every page loads.
// UI thread only.

#include <cstddef>
#include <vector>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr float kOverviewCellWidth = 132;
inline constexpr float kOverviewThumbHeight = 188;
// A cell (thumbnail, a gap, the page number) and the gap below it.
inline constexpr float kOverviewRowHeight = 226;

// The overview modal, built every frame; it shows while `overview_open` is set.
fw::AnyElement render_page_overview(Reader& reader, const ReaderSettings& settings,
                                    fw::Window& window, fw::Context<Reader>& cx);

// The cells of pages [begin, end) in order. A click closes the overview and goes to the page.
std::vector<fw::AnyElement> overview_cells(const Reader& reader, const ReaderSettings& settings,
                                           const fw::WeakEntity<Reader>& weak, std::size_t begin,
                                           std::size_t end, fw::Window& window, fw::App& app);

// A box filling its parent that centres `content`, in `text_colour`.
fw::AnyElement overview_cell(fw::AnyElement content, fw::Hsla text_colour);

}  // namespace velpra::ui::reader

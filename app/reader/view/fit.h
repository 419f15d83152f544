#pragma once
// How large the pages of the paged layout are drawn: one page, or a row of pages brought to one
// height, fitted into the stage by the reader's page-size choice, and the sizes of the pages of
// one spread (wide pages halved when they are shown one half at a time). Pure.

#include <span>
#include <vector>

#include "app/reader/zoom_anchor.h"
#include "src/settings/reader_settings.h"

namespace velpra::ui::reader {

using velpra::settings::PageFit;

// The scale a fit gives from the width and height scales: "limit" modes only shrink, "stretch"
// modes also enlarge, "original" keeps 1.
float fit_scale(PageFit fit, float width_scale, float height_scale);

// The usable share of the stage's width: `max_width_percent` within 10 to 100, as a fraction.
float width_share(std::uint8_t max_width_percent);

// The shown size of each page of a row, in order. One page is fitted alone; several are first
// brought to the tallest page's height (a page of width 0 counts as a square, a very wide one as
// at most 100 times as wide as high) and fitted as one row. A stage not yet measured leaves one
// page at its size and a row at its common height.
std::vector<ReaderSize> fit_page_row(std::span<const ReaderSize> sizes, float available_width,
                                     float available_height, PageFit fit, float share);

}  // namespace velpra::ui::reader

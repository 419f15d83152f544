#pragma once
// The pages of one spread of the paged layout: each page's drawn size (wide pages halved when
// they show one half at a time, pages not loaded at the provisional size, fitted together and
// zoomed) and the row that draws them, the first page on the right when reading right to left.
// UI thread only.

#include <vector>

#include "app/reader/reader.h"
#include "app/reader/view/slot.h"

namespace velpra::ui::reader {

struct SpreadPage {
  std::uint32_t index = 0;
  ReaderSize size;
  VisiblePart crop = kWholePage;
};

// Wide pages show one half at a time: split pages on, paged, and single pages on screen.
bool wide_pages_split(const Reader& reader, const ReaderSettings& settings);

// The drawn size and crop of each page of `spread` on a stage of `stage`; `second_half` picks the
// half of a page shown as a half.
std::vector<SpreadPage> spread_page_sizes(const Reader& reader, const ReaderSettings& settings,
                                          Spread spread, ReaderSize stage, bool second_half);

// The spread's pages in one centred row; without `pictures` their pictures wait, asking for
// none.
fw::AnyElement build_spread(Reader& reader, const fw::WeakEntity<Reader>& self,
                            const ReaderSettings& settings, const std::vector<SpreadPage>& pages,
                            bool shown, fw::App& app, bool pictures = true);

// Every page of the spread has its picture decoded at its drawn size (see page_picture_loaded).
bool spread_pictures_loaded(const Reader& reader, const ReaderSettings& settings,
                            const std::vector<SpreadPage>& pages, fw::Window& window,
                            fw::App& app);

}  // namespace velpra::ui::reader

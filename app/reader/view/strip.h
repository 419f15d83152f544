#pragma once
// The strip layouts ("vertical" and "webtoon"): every page in one column, fitted to the stage's
// width, stacked with the page gap (none in webtoon), with room for the end card below. The
// layout is compared with the reader's last one and written back only when it changed, keeping
// the reader's place (the page and how far down it) across the change. UI thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "app/reader/reader.h"
#include "app/reader/view/fit.h"
#include "app/reader/view/slot.h"
#include "framework/element/element.h"

namespace velpra::ui::reader {

// Room below the last page, where the end card sits.
inline constexpr float kStripEndRoom = 400.0f;

struct StripLayout {
  std::vector<float> tops;
  std::vector<float> heights;
  std::vector<float> widths;
  float total = 0;
  float width = 0;  // the stage's width
  friend bool operator==(const StripLayout&, const StripLayout&) = default;
};

// The fit a strip uses: one unbounded in height turns "fit screen" and "stretch to screen" into
// their width forms, and in webtoon the height forms too.
PageFit strip_fit(PageFit fit, velpra::settings::ReaderMode mode);

// The strip for the pages' sizes (a size not positive takes `fallback`) on a stage.
StripLayout layout_strip(std::span<const ReaderSize> sizes, ReaderSize fallback, ReaderSize stage,
                         const ReaderSettings& settings, float zoom);

// The strip of the reader's pages now (the provisional size for pages not loaded).
StripLayout reader_strip_layout(const Reader& reader, const ReaderSettings& settings,
                                ReaderSize stage);

// Stores a changed layout (or takes a waiting anchor) and moves the stage's scroll so the anchored
// place stays where it was; an equal layout with nothing waiting writes nothing.
void anchor_strip_layout(Reader& reader, const StripLayout& layout, ReaderSize stage,
                         fw::Window& window, fw::App& app);

// The strip's pages inside the overscan band (one stage above, two below the top of the view)
// and the end area holding `end_card`. While a smooth scroll runs, the pictures of the pages
// around its target are asked for (and held on the reader) without building those pages.
fw::AnyElement render_strip(Reader& reader, const fw::WeakEntity<Reader>& self,
                            const ReaderSettings& settings, ReaderSize stage,
                            fw::AnyElement end_card, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::reader

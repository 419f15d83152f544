/*
 * Lays out and draws text with optional highlight runs. The inherited text style is captured when
 * layout is requested, and both the measure callback and paint use that copy, so the size measured
 * and the text drawn share one style.
 */
#include "framework/element/text.h"

#include <algorithm>

#include "framework/window/window.h"

namespace fw {

// Leaves the runs sorted, inside the text and free of overlaps; where two overlap, the one that
// begins first keeps the shared part. Over six bytes, runs 0 to 5 and 3 to 8 become 0 to 5 and 5
// to 6.
Text styled_text(std::string s, std::vector<HighlightRun> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const HighlightRun& a, const HighlightRun& b) { return a.begin < b.begin; });
  std::vector<HighlightRun> kept;
  std::size_t covered = 0;
  for (auto run : runs) {
    run.begin = std::max(run.begin, covered);
    run.end = std::min(run.end, s.size());
    // Drops runs that were empty, lie past the end of the text or are wholly covered by earlier
    // ones.
    if (run.begin >= run.end) continue;
    covered = run.end;
    kept.push_back(run);
  }
  return Text(std::move(s), std::move(kept));
}

layout::NodeId Text::request_layout(Window& window, App&) {
  style_ = window.text_style();
  // The element outlives the frame's layout, so the measure reads its text and style in place
  // rather than copying them; what it holds fits the measure's own storage, so it allocates
  // nothing either.
  const float font_size = window.font_size();
  const float line_height = window.line_height();
  TextMeasurer* measurer = &window.text_measurer();
  // The callback holds this, so the element must stay at the same address until layout has run. It
  // reads widths alone, which is what WidthOnly promises; reading a height here would break that.
  return window.request_measured_layout(
      Style{}, [this, font_size, line_height, measurer](layout::KnownSize known,
                                                        layout::AvailableSize avail) {
        ResolvedTextStyle r{&style_, font_size, line_height, runs_.empty() ? nullptr : &runs_};
        TextWrap wrap;
        // A width already fixed by layout wins over the available one; if no branch applies, wrap
        // keeps its default.
        if (known.width) {
          wrap = {TextWrap::Kind::Width, *known.width};
        } else if (avail.width.is_definite()) {
          wrap = {TextWrap::Kind::Width, avail.width.value};
        } else if (avail.width.kind == layout::AvailableSpace::Kind::MinContent) {
          wrap = {TextWrap::Kind::MinContent, 0};
        }
        auto metrics = measurer->measure_text(text_, r, wrap);
        return layout::Measured{metrics.size, metrics.first_baseline};
      },
      layout::MeasureReads::WidthOnly);
}

void Text::prepaint(const Bounds&, Window& window, App&) {
  window.add_accessibility_text(text_);
}

void Text::paint(const Bounds& bounds, Window& window, App&) {
  window.paint_text(PaintText{bounds, text_, style_, font_size_px(style_, window.rem_size()),
                              line_height_px(style_, window.rem_size()), runs_,
                              window.layout_direction() == layout::Direction::Rtl});
}

}  // namespace fw

/*
 * Every toggle here runs through one function: it hands over a small lambda that edits a copy of
 * the settings, and the shared function stores the copy, turns back to the current page where
 * needed, reschedules the loads and asks for a redraw. The lambdas touch only the settings they
 * are given, so the order of those steps is kept in one place. A new toggle should take the same
 * route rather than write the settings itself.
 */
#include "app/reader/settings/toggles.h"

#include "app/reader/loads.h"
#include "app/reader/navigation.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::PageFit;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using velpra::settings::SpreadMode;

}  // namespace

void apply_display_change(Reader& reader, const std::function<void(ReaderSettings&)>& change,
                          fw::Window& window, fw::Context<Reader>& cx) {
  // Kept unchanged beside the edited copy, since the comparison below needs the old mode and
  // spread.
  const ReaderSettings before = reader.settings.get_untracked(cx);
  // Judged by the mode being left, and set before the new settings are announced. Going from
  // Webtoon to Paged sets the anchor; going from Paged to Vertical does not.
  if (before.mode != ReaderMode::Paged) reader.zoom.page_anchor = PageAnchor{reader.current_page, 0};
  ReaderSettings after = before;
  change(after);
  reader.settings.set_always(after, cx);
  // A new direction or page size skips this jump.
  if (after.mode != before.mode || after.spread != before.spread)
    go_to_page(reader, reader.current_page, window, cx);
  schedule_page_loads(reader, cx);
  cx.notify();
}

void switch_direction(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  apply_display_change(reader, [](ReaderSettings& s) {
    s.direction = s.direction == ReadingDirection::LeftToRight ? ReadingDirection::RightToLeft
                                                               : ReadingDirection::LeftToRight;
  }, window, cx);
}

void cycle_page_size(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  apply_display_change(reader, [](ReaderSettings& s) {
    switch (s.fit) {
      case PageFit::LimitWidth: s.fit = PageFit::LimitHeight; break;
      case PageFit::LimitHeight: s.fit = PageFit::LimitAll; break;
      case PageFit::LimitAll: s.fit = PageFit::StretchWidth; break;
      case PageFit::StretchWidth: s.fit = PageFit::StretchHeight; break;
      case PageFit::StretchHeight: s.fit = PageFit::StretchAll; break;
      case PageFit::StretchAll: s.fit = PageFit::Original; break;
      case PageFit::Original: s.fit = PageFit::LimitWidth; break;
    }
  }, window, cx);
}

void cycle_layout(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  apply_display_change(reader, [](ReaderSettings& s) {
    switch (s.mode) {
      case ReaderMode::Paged: s.mode = ReaderMode::Vertical; break;
      case ReaderMode::Vertical: s.mode = ReaderMode::Webtoon; break;
      case ReaderMode::Webtoon: s.mode = ReaderMode::Paged; break;
    }
  }, window, cx);
}

void cycle_pages_per_view(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  apply_display_change(reader, [](ReaderSettings& s) {
    switch (s.spread) {
      case SpreadMode::Single: s.spread = SpreadMode::Auto; break;
      case SpreadMode::Auto: s.spread = SpreadMode::Double; break;
      case SpreadMode::Double: s.spread = SpreadMode::DoubleOffset; break;
      case SpreadMode::DoubleOffset: s.spread = SpreadMode::Single; break;
    }
  }, window, cx);
}

// From Auto the first call gives DoubleOffset and the next Double, so repeated calls never lead
// back to Auto. Single stays as it is, yet the settings are still announced and the loads
// rescheduled.
void shift_double_pages(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  apply_display_change(reader, [](ReaderSettings& s) {
    switch (s.spread) {
      case SpreadMode::Double: s.spread = SpreadMode::DoubleOffset; break;
      case SpreadMode::DoubleOffset: s.spread = SpreadMode::Double; break;
      case SpreadMode::Auto: s.spread = SpreadMode::DoubleOffset; break;
      case SpreadMode::Single: break;
    }
  }, window, cx);
}

}  // namespace velpra::ui::reader

/*
 * Turns wheel steps into zoom, smooth scrolling or page turns, and keeps the current page in step
 * with a strip's scrolling. handle_stage_wheel lets wheel_turn try first and scrolls only when the
 * reader's place did not change, so one step never does both. A push at the page's edge is summed
 * across events in wheel_accumulator, which a turn, a pause or a change of direction empties.
 */
#include "app/reader/view/stage_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/reader/keys.h"
#include "app/reader/loads.h"
#include "app/reader/marks.h"
#include "app/reader/navigation.h"
#include "app/reader/pointer.h"
#include "app/reader/saving.h"
#include "app/reader/view/stage.h"
#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::reader {

namespace {

namespace vc = vorl::components;
using velpra::settings::ReaderMode;

}  // namespace

void wheel_turn(Reader& reader, float delta, fw::Window& window, fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  if (settings.mode != ReaderMode::Paged) return;
  const fw::Instant now = cx.app().now();
  // Steps during the quiet are dropped without touching last_wheel_at, so the momentum left after
  // a turn builds no push. A last turn later than now counts as quiet too.
  if (now < reader.last_turn_at || now - reader.last_turn_at < kWheelQuietAfterTurn) {
    reader.wheel_accumulator = 0;
    return;
  }
  if (now - reader.last_wheel_at > kWheelGap || (reader.wheel_accumulator < 0) != (delta < 0)) {
    reader.wheel_accumulator = 0;
  }
  reader.last_wheel_at = now;
  const float position = stage_position(reader, cx);
  const float largest = reader.scroll.max_offset().height;
  if (delta < 0) {
    if (position < largest - 1) return;
    // Reached only at the edge, so scrolling up to it adds nothing. Steps of 50 px sum to 50, 100
    // and 150, and the third turns; what exceeds 140 is dropped.
    reader.wheel_accumulator += delta;
    if (std::fabs(reader.wheel_accumulator) < kWheelTurnDistance) return;
    reader.wheel_accumulator = 0;
    turn_forward(reader, window, cx);
    return;
  }
  if (position > 1) return;
  reader.wheel_accumulator += delta;
  if (std::fabs(reader.wheel_accumulator) < kWheelTurnDistance) return;
  reader.wheel_accumulator = 0;
  turn_back(reader, window, cx);
  // The previous spread is seen from its bottom; the next layout keeps the offset in range.
  reader.scroll.set_offset({0, -std::numeric_limits<float>::max()});
  // A spring still running would pull the offset back towards its old target.
  vc::cancel_spring_scroll(cx.app(), reader.scroll);
  cx.notify();
}

bool handle_stage_wheel(Reader& reader, const fw::ScrollWheelEvent& event, fw::Window& window,
                        fw::Context<Reader>& cx) {
  if (event.delta.kind != fw::ScrollDelta::Kind::Lines) return false;
  const float x = event.delta.delta.x;
  const float y = event.delta.delta.y;
  if (event.modifiers.control || event.modifiers.platform) {
    // One line adds 40, short of 60; the second makes 80 and steps once, and the excess is
    // dropped.
    reader.zoom_wheel_accumulator += y * kZoomWheelPerLine;
    if (std::fabs(reader.zoom_wheel_accumulator) < kZoomWheelStep) return true;
    const float next = stepped_zoom(reader.zoom.zoom, reader.zoom_wheel_accumulator > 0 ? 1 : -1);
    reader.zoom_wheel_accumulator = 0;
    zoom_reader_about(reader, next, {event.position.x, event.position.y}, cx);
    return true;
  }
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  const float per_line = static_cast<float>(settings.wheel_step) / 3.0f;
  if (x != 0) {
    vc::spring_scroll_by(window, cx, reader.scroll, vc::kHorizontalAxis, -(x * per_line),
                         kWheelSpringSpeed, cx.entity_id());
  } else {
    // A turn shows as a change in any of these three, a split page's half included. In a strip
    // wheel_turn returns at once, so they stay equal and the step scrolls.
    const auto before = std::tuple(reader.current_page, reader.split_second_half,
                                   reader.at_chapter_end);
    wheel_turn(reader, y * per_line, window, cx);
    const auto after = std::tuple(reader.current_page, reader.split_second_half,
                                  reader.at_chapter_end);
    if (before == after) {
      vc::spring_scroll_by(window, cx, reader.scroll, vc::kVerticalAxis, -(y * per_line),
                           kWheelSpringSpeed, cx.entity_id());
    }
  }
  hide_controls_if_idle(reader, cx);
  cx.notify();
  return true;
}

void stage_geometry_changed(Reader& reader, bool size_changed, bool offset_changed,
                            fw::Context<Reader>& cx) {
  static_cast<void>(size_changed);
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  const auto& tops = reader.zoom.page_tops;
  if (offset_changed && settings.mode != ReaderMode::Paged && !tops.empty() &&
      !reader.zoom.page_anchor) {
    const float offset = reader.scroll.offset().y;
    // The reading line in the strip's coordinates: a 600 px stage at offset -1000 gives 200 + 1000
    // = 1200. With tops 0, 900 and 1800 the first top past it is 1800, so the index is 1. The tops
    // must ascend for this search.
    const float line = reader.viewport.viewport_size.height / 3.0f - offset;
    const auto past = std::upper_bound(tops.begin(), tops.end(), line);
    std::size_t index = past == tops.begin() ? 0 : static_cast<std::size_t>(past - tops.begin() - 1);
    index = std::min(index, tops.size() - 1);
    if (index == reader.current_page) {
      // Every scrolled frame comes here: loads are scheduled again only when the pages in view
      // changed.
      trigger_page_loads(reader, settings, cx);
      const float largest = reader.scroll.max_offset().height;
      // One pixel of slack at the bottom; a strip that cannot scroll marks nothing here.
      if (largest > 0 && -offset >= largest - 1) mark_chapter_read(reader, cx);
    } else {
      note_page_changed(reader, static_cast<std::uint32_t>(index), cx);
    }
  }
  cx.notify();
}

}  // namespace velpra::ui::reader

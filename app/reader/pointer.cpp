/*
 * Turns mouse, wheel and touchpad input on the stage into page turns, panning, zooming and showing
 * or hiding the controls. A press records its starting point, movement past a threshold makes it a
 * drag, and the release decides between a turn, a delayed single click and a double-click zoom.
 * Precise scrolling collects in accumulators on the `Reader` until a step is due. Pointer movement
 * and hovering keep the timer that hides the controls up to date.
 */
#include "app/reader/pointer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/reader/actions.h"
#include "app/reader/keys.h"
#include "app/reader/navigation.h"
#include "app/reader/timers.h"
#include "app/reader/view/stage_input.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::reader {

namespace {

namespace vc = vorl::components;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

// Whatever moves the stage on its own stops when the user takes hold of it; a running
// auto-scroll starts again from the new place at the next frame.
void stop_stage_motion(Reader& reader, fw::Context<Reader>& cx) {
  // The spring is kept for the whole app and may be moving another scroll area, so its handle is
  // compared. This is read before the cancel, while the spring can still be seen.
  const auto& spring = vc::scroll_animations(cx.app()).spring;
  const bool moving = spring && spring->handle == reader.scroll;
  vc::cancel_spring_scroll(cx.app(), reader.scroll);
  if (moving) cx.notify();
}

// What a turn changes; compared before and after an event that may turn.
auto turn_mark(const Reader& reader) {
  // The tuple holds copies, so a mark taken earlier keeps the old values. The page number alone
  // would miss a step to the second half of a split page or to the chapter end.
  return std::tuple(reader.last_turn_at, reader.current_page, reader.split_second_half,
                    reader.at_chapter_end);
}

}  // namespace

std::uint8_t click_zone(const Reader& reader, float x, fw::App& app) {
  // The lower limit of 1 avoids a division by zero while the viewport has no width.
  const float fraction =
      (x - reader.viewport.viewport_origin.x) / std::max(reader.viewport.viewport_size.width, 1.0f);
  if (fraction >= kBackSide && fraction <= kForwardSide) return 1;
  const bool left = fraction < kBackSide;
  const bool rtl = reader.settings.get_untracked(app).direction == ReadingDirection::RightToLeft;
  // Zones stand for the action, not the side: 0 goes back, 1 is the middle and 2 goes forward.
  // Left to right, the left side gives 0; right to left it gives 2 and the right side gives 0.
  return left != rtl ? 0 : 2;
}

ReaderScroll reader_scroll_now(const Reader& reader) {
  // The measured offset may be a frame old: a scroll since the last frame is not in it yet.
  ReaderScroll now = reader.viewport;
  now.offset = {reader.scroll.offset().x, reader.scroll.offset().y};
  return now;
}

void zoom_reader_about(Reader& reader, float zoom, ReaderPoint at, fw::Context<Reader>& cx) {
  if (relayout_reader_for_scale(reader.zoom, reader_scroll_now(reader), zoom, at)) cx.notify();
}

void on_stage_press(Reader& reader, const fw::MouseDownEvent& event, fw::Window& window,
                    fw::Context<Reader>& cx) {
  focus_reader_root(reader, window);
  stop_stage_motion(reader, cx);
  // Taken after the motion has been stopped, since the whole drag is measured from this offset.
  const fw::Point offset = reader.scroll.offset();
  reader.press = Reader::StagePress{{event.position.x, event.position.y}, {offset.x, offset.y}};
  reader.dragging = false;
}

void on_stage_drag(Reader& reader, const fw::MouseMoveEvent& event, fw::Context<Reader>& cx) {
  if (!reader.press) return;
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  // The left button must be the only one held, so pressing a second button also ends the drag.
  // With `press` empty, the later release does nothing more than clear `dragging`.
  if (event.held != left) {
    // The release happened where the stage did not hear it.
    reader.press.reset();
    return;
  }
  const float dx = event.position.x - reader.press->at.x;
  const float dy = event.position.y - reader.press->at.y;
  if (!reader.dragging) {
    // Tested until the drag begins and not again, so moving back to the starting point does not
    // turn the drag into a click.
    if (std::fabs(dx) <= kDragThreshold && std::fabs(dy) <= kDragThreshold) return;
    reader.dragging = true;
  }
  const fw::Size largest = reader.scroll.max_offset();
  // Offsets run from 0 down to −largest. With a press offset of −100 and largest 400, moving by
  // 150 gives 50, which is held at 0. The inner `max` keeps the lower bound from rising above the
  // upper one, which `std::clamp` requires.
  const float x = std::clamp(reader.press->offset.x + dx, -std::max(largest.width, 0.0f), 0.0f);
  const float y = std::clamp(reader.press->offset.y + dy, -std::max(largest.height, 0.0f), 0.0f);
  vc::cancel_spring_scroll(cx.app(), reader.scroll);
  reader.scroll.set_offset({x, y});
  cx.notify();
}

void on_stage_release(Reader& reader, const fw::MouseUpEvent& event, fw::Window& window,
                      fw::Context<Reader>& cx) {
  const bool pressed = reader.press.has_value();
  reader.press.reset();
  if (!pressed || reader.dragging) {
    reader.dragging = false;
    return;
  }
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  if (settings.mode == ReaderMode::Paged && settings.click_to_turn) {
    const std::uint8_t zone = click_zone(reader, event.position.x, cx.app());
    // A click in the middle zone falls through to the single and double click handling below.
    if (zone != 1) {
      if (zone == 0) {
        turn_back(reader, window, cx);
      } else {
        turn_forward(reader, window, cx);
      }
      hide_controls_if_idle(reader, cx);
      reader.dragging = false;
      return;
    }
  }
  // A single click waits on a timer, because a second click may follow and must be able to cancel
  // it.
  if (event.click_count <= 1) {
    start_single_click_timer(reader, cx);
  } else {
    cancel_single_click(reader);
    // The small margin above 1 lets a zoom that is off by rounding count as not zoomed.
    zoom_reader_about(reader, reader.zoom.zoom > 1.001f ? 1.0f : kDoubleClickZoom,
                      {event.position.x, event.position.y}, cx);
  }
  reader.dragging = false;
}

// Returns true when the event turned a page or belongs to zooming, even if no zoom step was
// reached. Line-based wheel events return false untouched.
bool on_precise_scroll(Reader& reader, const fw::ScrollWheelEvent& event, fw::Window& window,
                       fw::Context<Reader>& cx) {
  if (event.delta.kind != fw::ScrollDelta::Kind::Pixels) return false;
  stop_stage_motion(reader, cx);
  const float dx = event.delta.delta.x;
  const float dy = event.delta.delta.y;
  const auto before = turn_mark(reader);

  if (event.phase != fw::TouchPhase::None) {
    if (event.phase == fw::TouchPhase::Started) {
      reader.swipe_armed = true;
      reader.swipe_accumulator = 0;
      // After a turn the gesture is disarmed, and the rest of its events end here until a new one
      // starts.
      reader.wheel_accumulator = 0;
    } else if (!reader.swipe_armed) {
      hide_controls_if_idle(reader, cx);
      return false;
    }
    const ReaderSettings settings = reader.settings.get_untracked(cx);
    if (std::fabs(dy) >= std::fabs(dx)) {
      wheel_turn(reader, dy, window, cx);
    } else if (settings.mode == ReaderMode::Paged) {
      // Offsets run from 0 to −largest; a zoomed page pans to its edge before a swipe counts.
      const float offset = reader.scroll.offset().x;
      const float largest = reader.scroll.max_offset().width;
      // One pixel of slack absorbs rounding: with largest 300, an offset of −299.4 is at the far
      // edge. A page that cannot scroll has offset and largest 0 and is at both edges.
      const bool at_edge = dx < 0 ? offset <= 1 - largest : offset >= -1;
      if (!at_edge) {
        reader.swipe_accumulator = 0;
      } else if (reader.swipe_accumulator != 0 && (reader.swipe_accumulator < 0) == (dx < 0)) {
        reader.swipe_accumulator += dx;
      } else {
        reader.swipe_accumulator = dx;
      }
      if (std::fabs(reader.swipe_accumulator) >= kSwipeTurnDistance) {
        const bool ltr = settings.direction != ReadingDirection::RightToLeft;
        // Negative movement goes forward when reading left to right and back when reading right to
        // left.
        if ((dx < 0) == ltr) {
          turn_forward(reader, window, cx);
        } else {
          turn_back(reader, window, cx);
        }
      }
    }
    // `wheel_turn` may collect the movement without turning, so the marks are compared to find
    // out.
    const bool turned = turn_mark(reader) != before;
    // One gesture turns one page at most.
    if (turned) reader.swipe_armed = false;
    hide_controls_if_idle(reader, cx);
    return turned;
  }

  if (event.modifiers.control || event.modifiers.platform) {
    reader.zoom_wheel_accumulator += dy;
    if (std::fabs(reader.zoom_wheel_accumulator) >= kPreciseZoomStep) {
      const float next = stepped_zoom(reader.zoom.zoom, reader.zoom_wheel_accumulator > 0 ? 1 : -1);
      // Any excess is dropped, so one event changes the zoom by one step however large its delta.
      reader.zoom_wheel_accumulator = 0;
      zoom_reader_about(reader, next, {event.position.x, event.position.y}, cx);
    }
    return true;
  }

  wheel_turn(reader, dy, window, cx);
  hide_controls_if_idle(reader, cx);
  return turn_mark(reader) != before;
}

void on_reader_pointer_move(Reader& reader, const fw::MouseMoveEvent& event,
                            fw::Context<Reader>& cx) {
  const std::uint8_t zone = click_zone(reader, event.position.x, cx.app());
  if (zone != reader.hovered_zone) {
    reader.hovered_zone = zone;
    cx.notify();
  }
  // While a button is held the pointer is pressing or dragging, which should neither reveal the
  // controls nor restart their timer.
  if (event.held.any()) return;
  if (!reader.controls_visible) {
    const float y = event.position.y - reader.viewport.viewport_origin.y;
    const float height = reader.viewport.viewport_size.height;
    const bool near_edge = y < kControlsEdgeBand || y > height - kControlsEdgeBand;
    if (near_edge && !reader.distraction_free && !reader.hide_everything) {
      reader.controls_visible = true;
      cx.notify();
      restart_controls_hide_timer(reader, cx);
    }
    return;
  }
  // Over the controls the timer is left alone; `on_controls_hover` restarts it when the pointer
  // leaves.
  if (!reader.pointer_over_controls) restart_controls_hide_timer(reader, cx);
}

void on_controls_hover(Reader& reader, bool hovered, fw::Context<Reader>& cx) {
  if (vc::touch_layout(cx.app())) return;
  reader.pointer_over_controls = hovered;
  if (!hovered) restart_controls_hide_timer(reader, cx);
}

void reveal_controls(Reader& reader, fw::Context<Reader>& cx) {
  if (reader.distraction_free || reader.hide_everything) return;
  if (!reader.controls_visible) {
    reader.controls_visible = true;
    cx.notify();
  }
  restart_controls_hide_timer(reader, cx);
}

void hide_controls_if_idle(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.settings.get_untracked(cx).auto_hide_controls || !reader.controls_visible ||
      reader.controls_pinned || reader.pointer_over_controls)
    return;
  reader.controls_visible = false;
  // An empty task takes the place of the pending hide timer, which has nothing left to do.
  reader.controls_task = fw::Task<void>();
  cx.notify();
}

void toggle_distraction_free(Reader& reader, fw::Context<Reader>& cx) {
  const bool was = reader.distraction_free;
  reader.distraction_free = !was;
  // Leaving the mode brings the controls back with a fresh timer; entering it hides them and drops
  // the timer.
  reader.controls_visible = was;
  // A hover flag left set would make `hide_controls_if_idle` keep the controls up after they
  // return.
  reader.pointer_over_controls = false;
  if (was) {
    restart_controls_hide_timer(reader, cx);
  } else {
    reader.controls_task = fw::Task<void>();
  }
  cx.notify();
}

}  // namespace velpra::ui::reader

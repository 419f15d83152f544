/*
 * Draws a stack of toasts for one frame and keeps what must outlast the frame, such as timers,
 * measured heights, drags and animation start times, in slots keyed by toast id. A render first
 * brings the slots in line with the list, then advances the timers, and after that lays out,
 * animates and places the cards; the later steps rely on the slots the first one made. Pointer
 * handlers, height measurements and the timer wake-up change the shared state and notify it, which
 * leads to the next render. Expired and swiped toasts are reported through on_dismiss, and the
 * open flag is left to its receiver.
 */
#include "ui-library/components/feedback/toaster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/animation/motion_track.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

using namespace std::chrono_literals;

// Also the time a closed toast stays in the list to play its exit. The progress helper in
// render_toaster_stack divides by 0.2 seconds, so the two have to change together.
constexpr fw::Duration kToastAnimation = 200ms;
constexpr float kToastGap = 16;

// Relies on the top positions having the enum values 0 to 2.
bool top_position(ToasterPosition p) { return static_cast<std::uint8_t>(p) < 3; }

// Seconds from `from` to `now`; 0 when `from` lies ahead.
float toast_elapsed(fw::Instant from, fw::Instant now) {
  return now < from ? 0 : fw::seconds_between(from, now);
}

// Zero when `from` lies ahead, so that subtracting the result can't lengthen a timer.
fw::Duration toast_time_since(fw::Instant from, fw::Instant now) {
  return now < from ? fw::Duration::zero() : now - from;
}

float clamp_unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

void set_toaster_hovered(const fw::Entity<ToasterState>& state, bool hovered, fw::App& app) {
  state.update(app, [hovered](ToasterState& s, fw::Context<ToasterState>& cx) {
    s.hovered = hovered;
    cx.notify();
  });
}

// With the deadline cleared, the render that the notification brings about is free to schedule the
// next wake-up.
void clear_scheduled_deadline(ToasterState& state, fw::Context<ToasterState>& cx) {
  state.scheduled_deadline.reset();
  cx.notify();
}

// The wake-up's one change, made in the window that rendered the toaster.
void wake_toaster(const fw::WeakEntity<ToasterState>& state, fw::App& app) {
  if (auto strong = state.upgrade()) strong->update(app, clear_scheduled_deadline);
}

// Renders the toaster again once the nearest timer has run out; ends quietly when the window
// or the state has gone.
fw::Task<void> toast_timer_task(fw::AsyncApp cx, std::weak_ptr<const void> alive,
                                fw::WeakEntity<ToasterState> state, fw::Duration wait) {
  co_await cx.foreground().timer(wait);
  if (alive.expired()) co_return;
  (void)cx.update([&](fw::App& app) {
    if (!alive.expired()) wake_toaster(state, app);
  });
}

// The close control of a toast: dismissal, never keeping it.
std::shared_ptr<const ToastCloseCallback> forward_toast_close(
    std::shared_ptr<const ToastDismiss> on_dismiss) {
  // Without a dismiss handler the cards get a null close callback.
  if (!on_dismiss) return nullptr;
  return std::make_shared<const ToastCloseCallback>(
      [on_dismiss = std::move(on_dismiss)](const std::string& id, fw::Window& w, fw::App& a) {
        (*on_dismiss)(id, false, w, a);
      });
}

}  // namespace

// A toast leaves by the screen edge nearest to it: sideways in the corners, up or down in the
// centre.
SwipeDirection swipe_direction_for(ToasterPosition position) {
  switch (position) {
    case ToasterPosition::TopLeft:
    case ToasterPosition::BottomLeft:
      return SwipeDirection::Left;
    case ToasterPosition::TopCenter:
      return SwipeDirection::Up;
    case ToasterPosition::BottomCenter:
      return SwipeDirection::Down;
    case ToasterPosition::TopRight:
    case ToasterPosition::BottomRight:
      break;
  }
  return SwipeDirection::Right;
}

// ---- Toaster state ----

fw::Duration toast_total_time(const Toast& toast, std::uint64_t default_ms) {
  // Just a missing duration takes the default. An explicit 0 is kept, and tick_toast_timers reads
  // it as no timer.
  return std::chrono::milliseconds(toast.duration.value_or(default_ms));
}

// Slots live as long as their toast is in the drawn list. One pushed out by the toaster's limit
// loses its slot, and would start over with its full time and a new entry if it came back. Restart
// and bump are passed as counters: a value that differs from the slot's copy is one request,
// carried out once.
void sync_toast_slots(ToasterState& state, std::span<const Toast> toasts, std::uint64_t default_ms,
                      fw::Instant now) {
  std::erase_if(state.slots, [&](const auto& entry) {
    return std::ranges::none_of(toasts, [&](const Toast& t) { return t.id == entry.first; });
  });
  for (const Toast& toast : toasts) {
    const fw::Duration total = toast_total_time(toast, default_ms);
    auto [it, made] = state.slots.try_emplace(toast.id);
    ToastSlotState& slot = it->second;
    if (made) {
      slot.focus_handle.tab_stop(true);  // Tab reaches toasts, which expands the stack
      slot.appeared_at = now;
      slot.remaining = total;
      // A new slot starts from the present counts, so restarts and bumps from before it existed
      // are not played again.
      slot.restart_copy = toast.restart_count;
      slot.bump_copy = toast.bump_count;
    }
    // The entry clock is held at the current time until the card has a height, because an
    // unmeasured card is transparent and its slide-in would pass unseen.
    if (*slot.measured_height <= 0) slot.appeared_at = now;
    // A restart also clears `fired`, so the timer can expire a second time, and `swiped_at`, so a
    // card that was swiped out is drawn in place and takes clicks again.
    if (toast.restart_count != slot.restart_copy) {
      slot.restart_copy = toast.restart_count;
      slot.remaining = total;
      slot.running_since.reset();
      slot.fired = false;
      slot.swiped_at.reset();
    }
    if (toast.bump_count != slot.bump_copy) {
      slot.bump_copy = toast.bump_count;
      slot.bumped_at = now;
    }
  }
}

// A latch: keyboard input while a toast has focus expands the stack, and it stays expanded through
// later pointer input until the focus leaves. Focus gained by the pointer alone doesn't expand it.
bool update_keyboard_expand(ToasterState& state, bool focused_any, bool keyboard_input) {
  if (!focused_any) {
    state.keyboard_expanded = false;
  } else if (keyboard_input) {
    state.keyboard_expanded = true;
  }
  return state.keyboard_expanded;
}

// `remaining` is the time left at `running_since` and stays untouched while the timer runs; a
// pause subtracts the elapsed part and clears `running_since`. With 5000 ms started at 0, a pause
// at 2000 stores 3000, and resuming at 9000 makes the toast expire at 12000.
ToastTimes tick_toast_timers(ToasterState& state, std::span<const Toast> toasts,
                             std::uint64_t default_ms, bool paused, fw::Instant now) {
  ToastTimes out;
  for (const Toast& toast : toasts) {
    auto it = state.slots.find(toast.id);
    if (it == state.slots.end() || !toast.open) continue;
    const fw::Duration total = toast_total_time(toast, default_ms);
    ToastSlotState& slot = it->second;
    // `fired` makes an expiry be reported once, even if the toast stays open for further frames.
    if (total == fw::Duration::zero() || slot.fired) continue;
    if (paused) {
      if (slot.running_since) {
        slot.remaining = std::max(slot.remaining - toast_time_since(*slot.running_since, now),
                                  fw::Duration::zero());
        slot.running_since.reset();
      }
    } else if (!slot.running_since) {
      slot.running_since = now;
    }
    const fw::Duration left = slot.running_since
                                  ? slot.remaining - toast_time_since(*slot.running_since, now)
                                  : slot.remaining;
    // Checked for paused toasts too, so a timer that had already run out when the pause was
    // noticed still expires.
    if (left <= fw::Duration::zero()) {
      slot.fired = true;
      out.expired.push_back(toast.id);
      continue;
    }
    // A paused stack needs no wake-up and gets no nearest time, but its times are still listed so
    // the bars stay visible.
    if (!paused) out.nearest = out.nearest ? std::min(*out.nearest, left) : left;
    out.times[toast.id] = {left, total};
  }
  return out;
}

void start_toast_drag(ToastSlotState& slot, fw::Point at) {
  slot.press_origin = at;
  slot.drag_offset = 0;
  slot.press_state = PressState::Pressed;
}

// Projects the pointer's travel onto the swipe direction, outward being positive. Swiping right
// from x = 100, a move to 130 gives an offset of 30; a move to 90 gives -10, which is clamped so
// that the card can't be pulled inward.
bool move_toast_drag(ToastSlotState& slot, fw::Point at, SwipeDirection direction) {
  if (slot.press_state == PressState::Idle) return false;
  const float dx = at.x - slot.press_origin.x;
  const float dy = at.y - slot.press_origin.y;
  float w = 0;
  switch (direction) {
    case SwipeDirection::Up:
      w = -dy;
      break;
    case SwipeDirection::Right:
      w = dx;
      break;
    case SwipeDirection::Down:
      w = dy;
      break;
    case SwipeDirection::Left:
      w = -dx;
      break;
  }
  slot.drag_offset = std::max(w, 0.0f);
  // Up to 2 px either way still counts as a press. Beyond that the state is Dragging, which pauses
  // the timers, and moving back doesn't undo it.
  if (std::abs(w) > 2) slot.press_state = PressState::Dragging;
  return true;
}

// Returns true when the drag reached the threshold. `swiped_at` then starts the exit animation and
// makes toast_slot_on_click ignore the toast, and `release_offset` lets the exit go on from where
// the card was let go. After a shorter drag the card returns to its place, since an idle slot's
// offset isn't drawn.
bool end_toast_drag(ToastSlotState& slot, float threshold, fw::Instant now) {
  if (slot.press_state == PressState::Idle) return false;
  slot.press_state = PressState::Idle;
  if (threshold <= slot.drag_offset) {
    slot.swiped_at = now;
    slot.release_offset = slot.drag_offset;
    return true;
  }
  return false;
}

// ---- Layout ----

std::vector<ToastSlotLayout> stack_toast_offsets(std::span<const float> heights, bool expanded,
                                                 float width) {
  // The last height belongs to the front card. Offsets are measured inward from the anchored
  // screen edge, so one layout serves top and bottom positions.
  std::vector<ToastSlotLayout> out(heights.size());
  const std::size_t n = heights.size();
  if (n == 0) return out;
  // Heights of 60 and 80 give the last card offset 0 and the first 80 + 16 = 96.
  if (expanded) {
    float offset = 0;
    for (std::size_t i = n; i-- > 0;) {
      out[i] = {offset, 0, heights[i], 1};
      offset += heights[i] + kToastGap;
    }
    return out;
  }
  // Cards behind take the front card's height, 5% smaller per step, shrunk about the centre and
  // shifted 16 px per step. With a front height of 80 and a width of 384, the next card is 76
  // high, inset by 9.6 on each side, at offset 2 + 16 = 18. It reaches to 94 and so shows 14 px
  // past the front card. Its front value of 0 hides its content.
  const float d = heights[n - 1];
  out[n - 1] = {0, 0, d, 1};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto t = static_cast<float>(n - 1 - i);
    // The clamp keeps very deep cards, from about 20 steps on, from getting a negative size.
    const float s = std::max(1 - 0.05f * t, 0.0f);
    out[i] = {d * (1 - s) / 2 + kToastGap * t, (1 - s) * width / 2, s * d, 0};
  }
  return out;
}

// Below 640 the stack leaves 16 px on each side, matching the margins used for placement: a 400 px
// viewport gives 368.
float toast_stack_width(float viewport_width) {
  return viewport_width >= 640 ? 384 : std::max(viewport_width - 32, 0.0f);
}

// The result is negative, meaning beyond the anchored edge: a front card 80 high heads for -1280.
float collapsed_exit_target(float measured_height, float depth) {
  return -16 * (measured_height - depth);
}

// ---- Click guard ----

std::function<void(const fw::ClickEvent&, fw::Window&, fw::App&)> toast_slot_on_click(
    std::string toast_id, fw::Entity<ToasterState> state,
    std::shared_ptr<const ToastClick> on_click) {
  // The release that ends a swipe can also arrive as a click, so a slot marked as swiped ignores
  // it. A toast without a slot is not held back, and a null or empty handler does nothing.
  return [toast_id = std::move(toast_id), state = std::move(state), on_click = std::move(on_click)](
             const fw::ClickEvent&, fw::Window& window, fw::App& app) {
    const ToasterState& s = state.read(app);
    if (!s.slots.empty()) {
      auto it = s.slots.find(toast_id);
      if (it != s.slots.end() && it->second.swiped_at) return;
    }
    if (on_click && *on_click) (*on_click)(toast_id, window, app);
  };
}

// ---- Render ----

fw::AnyElement Toaster::render(fw::Window& window, fw::App& app) && {
  if (use_host) return render_through_toast_host(std::move(*this), window, app);
  return render_toaster_stack(std::move(*this), window, app);
}

// Positions are worked out anew from the stored timestamps and the current time, so a skipped
// frame does no harm. Whichever animation is unfinished asks for another frame at the end.
fw::AnyElement render_toaster_stack(Toaster toaster, fw::Window& window, fw::App& app) {
  const fw::Instant now = app.now();
  const bool animate = motion::motion_allowed(app);
  auto state = window.with_keyed_state<ToasterState>(
      fw::child_id(toaster.id, "toaster"), app,
      [](fw::Context<ToasterState>&) { return ToasterState{}; });

  // Filter and limit.
  std::vector<Toast> list;
  for (Toast& t : toaster.toasts) {
    // With motion switched off there is no exit to play, and a closed toast drops out at once.
    const bool exiting =
        animate && t.closed_at && toast_time_since(*t.closed_at, now) < kToastAnimation;
    if (t.open || exiting) list.push_back(std::move(t));
  }
  // Keeps the last `max` entries; toasts still playing their exit count towards the limit.
  if (list.size() > toaster.max) {
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(toaster.max));
  }

  // Timers and flags.
  const SwipeDirection direction = swipe_direction_for(toaster.position);
  const bool keyboard_input = window.last_input_kind() == fw::InputKind::Keyboard;
  const bool window_active = window.is_window_active();
  struct Tick {
    ToastTimes times;
    bool paused = false;
    bool hovered = false;
    bool keyboard_expanded = false;
    bool schedule = false;
  };
  // Runs in one update so that flags and timers describe the same moment. The slots are synced
  // first because the timers look them up. There is no notify here: the frame being built already
  // uses the result.
  const Tick tick = state.update(app, [&](ToasterState& s, fw::Context<ToasterState>&) {
    Tick r;
    sync_toast_slots(s, list, toaster.duration, now);
    bool focused_any = false, dragging_any = false;
    for (const auto& [id, slot] : s.slots) {
      focused_any = focused_any || slot.focus_handle.contains_focused(window);
      dragging_any = dragging_any || slot.press_state == PressState::Dragging;
    }
    r.hovered = s.hovered;
    r.keyboard_expanded = update_keyboard_expand(s, focused_any, keyboard_input);
    // Any focus inside a toast pauses the timers, including focus by pointer, which doesn't expand
    // the stack. An inactive window pauses them as well.
    r.paused = focused_any || dragging_any || s.hovered || !window_active;
    r.times = tick_toast_timers(s, list, toaster.duration, r.paused, now);
    if (r.times.nearest) {
      const fw::Instant deadline = now + *r.times.nearest;
      // A new wake-up is scheduled just when it would come earlier than the pending one. With one
      // due at 5 s, a toast ending at 3 s adds another; one ending at 8 s waits for the render
      // that the first wake-up causes.
      if (!s.scheduled_deadline || *s.scheduled_deadline > deadline) {
        s.scheduled_deadline = deadline;
        r.schedule = true;
      }
    }
    return r;
  });
  if (toaster.on_dismiss) {
    std::weak_ptr<const void> alive = window.lifetime();
    fw::Window* target = &window;
    for (const std::string& id : tick.times.expired) {
      // Deferred so that the handler doesn't change the toasts in the middle of this render. The
      // window is held as a raw pointer, so its lifetime is checked before use.
      app.defer([alive, target, id, dismiss = toaster.on_dismiss](fw::App& a) {
        if (alive.expired()) return;
        (*dismiss)(id, false, *target, a);
      });
    }
  }
  if (tick.schedule) {
    app.spawn([alive = window.lifetime(), weak = state.downgrade(), wait = *tick.times.nearest](
                  fw::AsyncApp cx) { return toast_timer_task(std::move(cx), alive, weak, wait); })
        .detach();
  }

  // Layout.
  const fw::Size viewport = window.viewport_size();
  const float width = toast_stack_width(viewport.width);
  const bool expanded = toaster.expand || tick.hovered || tick.keyboard_expanded;
  const ToasterState& s = state.read(app);
  std::vector<float> heights;
  heights.reserve(list.size());
  for (const Toast& t : list) {
    auto it = s.slots.find(t.id);
    heights.push_back(it == s.slots.end() ? 0 : *it->second.measured_height);
  }
  const std::vector<ToastSlotLayout> layouts = stack_toast_offsets(heights, expanded, width);
  // The container reaches as far as the farthest card, so hovering also covers the gaps between
  // expanded cards and the stack doesn't collapse as the pointer crosses them.
  float stack_height = 0;
  for (const ToastSlotLayout& l : layouts)
    stack_height = std::max(stack_height, l.offset + l.height);

  const bool top = top_position(toaster.position);
  const bool hand = theme::pointer_cursor_enabled(app);
  auto dismiss = toaster.on_dismiss;
  const std::shared_ptr<const ToastCloseCallback> close_callback = forward_toast_close(dismiss);

  fw::Div container = fw::div()
                          .id(toaster.id)
                          .relative()
                          .w(fw::px(width))
                          .h(fw::px(stack_height))
                          .role(fw::accessibility::Role::Region)
                          .accessible_name("Notifications")
                          .on_hover([state](bool over, fw::Window&, fw::App& a) {
                            set_toaster_hovered(state, over, a);
                          });
  bool wants_frame = false;
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Toast& toast = list[i];
    // Can't miss: the sync above made a slot for each toast in this same list.
    const ToastSlotState& slot = s.slots.at(toast.id);
    const float depth = static_cast<float>(n - 1 - i);
    const float hm = *slot.measured_height;
    const bool measured = hm > 0;
    const ToastSlotLayout& target = layouts[i];
    const std::array<float, 4> targets = {target.offset, target.inset, target.height, target.front};
    // The key changes once the card is measured, so values eased while its height was 0 aren't
    // carried over to the visible card.
    const std::vector<float> values =
        motion::use_tween(fw::child_id(toaster.id, toast.id + (measured ? ":true" : ":false")),
                          targets, kToastAnimation, window, app);
    float y = values[0], x = values[1], h = values[2], f = values[3];
    const auto progress_since = [&](fw::Instant at) {
      return std::min(1.0f, toast_elapsed(at, now) / 0.2f);
    };
    if (animate) {
      const float enter = progress_since(slot.appeared_at);
      if (enter < 1 && measured) {
        wants_frame = true;
        // Runs from -hm, fully beyond the edge, to y: with y = 0 and a height of 80 it goes from
        // -80 to 0.
        y = (y + hm) * motion::ease_out_default(enter) - hm;
      }
      if (toast.closed_at && !toast.open) {
        const float p = progress_since(*toast.closed_at);
        // Frames are requested until the toast leaves the list, as one more render is needed to
        // filter it out. A swiped toast skips the shift below because its swipe already carries it
        // out.
        wants_frame = true;
        const float exit_target = expanded ? y - hm : collapsed_exit_target(hm, depth);
        if (!slot.swiped_at) y += motion::ease_out_default(p) * (exit_target - y);
      }
      if (slot.bumped_at) {
        const float p = progress_since(*slot.bumped_at);
        if (p < 1) {
          wants_frame = true;
          // Half a sine wave: nothing at both ends, 4% in the middle. A card of 384 by 80 then
          // grows by 15.4 and 3.2, half of it on each side.
          const float swell = std::sin(p * std::numbers::pi_v<float>) * 0.04f;
          const float hh = std::max(h, hm);
          x -= width * swell / 2;
          y -= hh * swell / 2;
          h = (1 + swell) * hh;
        }
      }
    }
    float offset = 0;
    if (slot.swiped_at) {
      const bool sideways = direction == SwipeDirection::Right || direction == SwipeDirection::Left;
      const float distance = sideways ? width : hm;
      float e = 1;
      if (animate) {
        e = motion::ease_out_default(progress_since(*slot.swiped_at));
        if (e < 1) wants_frame = true;
      }
      // Continues from the release point to one full card width or height. Released at 60 with a
      // width of 384, the card is at 222 when the eased progress is one half.
      offset = slot.release_offset + (distance - slot.release_offset) * e;
    } else if (slot.press_state != PressState::Idle) {
      offset = slot.drag_offset;
    }
    float dx = 0;
    if (direction == SwipeDirection::Up || direction == SwipeDirection::Down) {
      // y counts inward from the anchored edge, so lowering it moves the card outward for both up
      // and down.
      y -= offset;
    } else {
      dx = direction == SwipeDirection::Right ? offset : -offset;
    }
    // The height is forced just while it differs from the card's own: behind the front card, or
    // during an animation. At rest the box follows its content.
    const bool clipped = (!expanded && i + 1 < n) || (measured && std::abs(h - hm) > 0.5f);

    std::optional<float> fraction;
    std::optional<fw::Duration> time_left;
    const auto times = tick.times.times.find(toast.id);
    const bool bar = toast.progress.value_or(toaster.progress);
    if (times != tick.times.times.end()) {
      if (bar) {
        const float left = std::chrono::duration<float>(times->second.first).count();
        const float total = std::chrono::duration<float>(times->second.second).count();
        // The cap matters when a duration is shortened without a restart: 5000 ms left of a new
        // total of 4000 would overfill the bar. The total can't be 0 here, since such toasts get
        // no entry in `times`.
        fraction = std::min(1.0f, left / total);
      }
      // The time left goes with every running timer, bar or not.
      if (!tick.paused) time_left = times->second.first;
    }

    // x insets both sides equally, while dx is added on the left and taken off on the right, so a
    // swipe moves the card without changing its width.
    fw::Div slot_box = fw::div()
                           .id(fw::child_id(fw::ElementId("toast-slot"), toast.id))
                           .absolute()
                           .left(fw::px(x + dx))
                           .right(fw::px(x - dx));
    if (top) {
      slot_box.top(fw::px(y));
    } else {
      slot_box.bottom(fw::px(y));
    }
    if (clipped) slot_box.h(fw::px(h)).overflow_hidden();
    if (!measured) slot_box.opacity(0);
    if (toast.on_click && hand) slot_box.cursor(fw::Cursor::PointingHand);
    if (!toaster.disable_swipe) {
      const std::string id = toast.id;
      const float threshold = toaster.swipe_threshold;
      // Serves releases inside and outside the card, so a drag that ends elsewhere is still
      // finished. A release without a press finds the slot idle and does nothing.
      const auto release = [state, id, threshold, dismiss](const fw::MouseUpEvent&, fw::Window& w,
                                                           fw::App& a) {
        const bool swiped = state.update(a, [&](ToasterState& st, fw::Context<ToasterState>& c) {
          auto it = st.slots.find(id);
          if (it == st.slots.end() || it->second.press_state == PressState::Idle) return false;
          const bool out = end_toast_drag(it->second, threshold, a.now());
          c.notify();
          return out;
        });
        // Called after the state update has returned, so the handler doesn't run inside it.
        if (swiped && dismiss) (*dismiss)(id, false, w, a);
      };
      std::move(slot_box)
          .on_mouse_down(fw::MouseButton::Left,
                         [state, id](const fw::MouseDownEvent& e, fw::Window&, fw::App& a) {
                           state.update(a, [&](ToasterState& st, fw::Context<ToasterState>&) {
                             auto it = st.slots.find(id);
                             if (it != st.slots.end()) start_toast_drag(it->second, e.position);
                           });
                         })
          .on_mouse_move(
              [state, id, direction](const fw::MouseMoveEvent& e, fw::Window&, fw::App& a) {
                if (!e.held.has(fw::MouseButton::Left)) return;
                state.update(a, [&](ToasterState& st, fw::Context<ToasterState>& c) {
                  auto it = st.slots.find(id);
                  if (it != st.slots.end() && move_toast_drag(it->second, e.position, direction)) {
                    c.notify();
                  }
                });
              })
          .on_mouse_up(fw::MouseButton::Left, release)
          .on_mouse_up_out(fw::MouseButton::Left, release);
    }
    std::move(slot_box).on_click(toast_slot_on_click(toast.id, state, toast.on_click));

    // The toast is moved into the card here; its id, click handler and progress setting have to be
    // read before this point.
    ToastCard card{std::move(toast),  fraction,       time_left,
                   slot.focus_handle, close_callback, clamp_unit(f)};
    // The height is shared with the slot by pointer, so the callback below can store it without
    // looking up the slot.
    std::shared_ptr<float> cell = slot.measured_height;
    // The view that drew the toaster observes its state, so telling the state renders it again.
    fw::Div measure = fw::div().absolute().inset(fw::px(0)).on_bounds(
        [cell, state](const fw::Bounds& b, fw::Window&, fw::App& a) {
          // Changes of up to half a pixel are ignored; otherwise rounding could keep measuring and
          // rendering in a loop.
          if (std::abs(b.size.height - *cell) <= 0.5f) return;
          *cell = b.size.height;
          state.update(a, [](ToasterState&, fw::Context<ToasterState>& c) { c.notify(); });
        });
    // The measuring layer fills this inner box, not the slot box around it, so a clipped slot
    // still reports the card's natural height.
    slot_box.child(fw::div()
                       .relative()
                       .w(fw::layout::percent(100))
                       .child(fw::AnyElement(std::move(card)))
                       .child(std::move(measure)));
    container.child(std::move(slot_box));
  }
  if (wants_frame) window.request_animation_frame();

  // Placement.
  const fw::Edges<float> insets = window.content_insets();
  float px = 0;
  switch (toaster.position) {
    case ToasterPosition::TopLeft:
    case ToasterPosition::BottomLeft:
      px = insets.left + 16;
      break;
    case ToasterPosition::TopCenter:
    case ToasterPosition::BottomCenter:
      px = (viewport.width - width) / 2;
      break;
    case ToasterPosition::TopRight:
    case ToasterPosition::BottomRight:
      px = viewport.width - 16 - insets.right - width;
      break;
  }
  // For bottom positions this is the stack's lower edge, and the anchor corner chosen below makes
  // it grow upward from there.
  const float py = top ? insets.top + 16 : viewport.height - 16 - insets.bottom;
  fw::AnyElement placed(fw::anchored()
                            .position({px, py})
                            .anchor(top ? fw::AnchorCorner::TopLeft : fw::AnchorCorner::BottomLeft)
                            .child(std::move(container)));
  return wrap_in_deferred_layer(std::move(placed), kLayerToaster);
}

}  // namespace vorl::components

/*
 * Turns wheel and key input into motion that runs over several frames. Listeners and the
 * spring_scroll functions write a target, a hold or a wheel record into the app-wide
 * ScrollAnimations and ask for a frame; the step functions then move the handle, mark the view and
 * ask again until the motion ends. Spring and wheel animation write the same offset, so starting
 * one for a handle first cancels the other. Spring code works in positions that grow from 0, wheel
 * code in raw signed offsets. References into the stored records die when a record is reset, so
 * needed values are copied out first.
 */
#include "ui-library/components/scroll_spring.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/animation/clock.h"
#include "framework/window/window_host.h"
#include "ui-library/components/frame_clock.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Seconds assumed for a spring's first frame, which has no earlier frame to measure from; about
// 1/60.
constexpr float kFirstStep = 0.016666668f;
// Caps a step after a stall, so auto-scroll and held keys don't leap by the whole missed time.
constexpr float kMaxStep = 0.05f;
// Seconds a hold survives without a refresh, so it ends even if no key-up arrives. It has to
// outlast the gap between key repeats.
constexpr float kHoldExpiry = 1.1f;
constexpr float kFloatEpsilon = 1.1920929e-7f;

float secs(fw::Instant from, fw::Instant to) {
  return to <= from ? 0.0f : fw::seconds_between(from, to);
}

bool same_bounds(const fw::ScrollHandle& handle, const fw::Bounds& bounds) {
  return handle.bounds() == bounds;
}

// A handle whose bounds changed since the record was made no longer matches, so the next request
// starts a fresh spring at velocity 0.
bool matches(const SpringScroll& s, const fw::ScrollHandle& handle, std::uint8_t axis) {
  return s.axis == axis && same_bounds(handle, s.handle_bounds);
}

// A running spring keeps the view it marks; a fresh one marks `view`.
SpringScroll& take_or_make(ScrollAnimations& a, const fw::ScrollHandle& handle, std::uint8_t axis,
                           std::optional<fw::EntityId> view) {
  // Replacing the record drops the old target, velocity, hold and auto-scroll together.
  if (!a.spring || !matches(*a.spring, handle, axis)) {
    a.spring.emplace();
    a.spring->handle = handle;
    a.spring->handle_bounds = handle.bounds();
    a.spring->axis = axis;
    a.spring->notify = view;
  }
  return *a.spring;
}

void mark(fw::Window& window, std::optional<fw::EntityId> view) {
  if (view) {
    window.mark_view_dirty(*view);
  } else {
    window.refresh();
  }
}

void request_spring_frame(fw::Window& window, ScrollAnimations& a) {
  // Several requests before the next frame share one callback; the step clears the flag when it
  // runs.
  if (a.spring_frame_requested) return;
  a.spring_frame_requested = true;
  window.on_next_frame([](fw::Window& w, fw::App& app) { spring_frame_step(w, app); });
}

void request_wheel_frame(fw::Window& window, ScrollAnimations& a) {
  if (a.wheel_frame_requested) return;
  a.wheel_frame_requested = true;
  window.on_next_frame([](fw::Window& w, fw::App& app) { wheel_animation_step(w, app); });
}

bool theme_motion_off(fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  return theme.timings.default_motion_ms == 0 || theme.reduce_motion;
}

// Cubic from start to end over u = 0..1 that leaves with slope `tangent` and arrives with slope 0.
// With the default tangent of 3 × distance it is an ease-out: from 0 to 100, u = 0.5 gives 50 +
// 37.5 = 87.5.
float hermite(float start, float end, float tangent, float u) {
  return start + (end - start) * (3 * u * u - 2 * u * u * u) +
         tangent * (u * u * u - 2 * u * u + u);
}

// Derivative of hermite by u, so its unit is offset per whole duration, not per second.
float hermite_slope(float start, float end, float tangent, float u) {
  return (end - start) * (6 * u - 6 * u * u) + tangent * (3 * u * u - 4 * u + 1);
}

// Picks the starting slope for distance d. Speed carried in the same direction is kept between |d|
// and 3|d|; above 3|d| the curve would overshoot its end. For d = 40, a carried 200 becomes 120
// and a carried 10 becomes 40, while an opposite one is ignored and gives 120.
float tangent_for(float d, float carried, bool has_carried) {
  // Any other slope would make an axis with no distance to cover drift out and back.
  if (d == 0) return 0;
  if (has_carried && carried != 0 && std::signbit(carried) == std::signbit(d)) {
    return std::copysign(std::clamp(std::abs(carried), std::abs(d), 3 * std::abs(d)), d);
  }
  return 3 * d;
}

}  // namespace

ScrollAnimations& scroll_animations(fw::App& app) {
  return app.global_or_default<ScrollAnimations>();
}

float scroll_position(const fw::ScrollHandle& handle, std::uint8_t axis) {
  fw::Point o = handle.offset();
  if (axis == 0) return -o.y;
  // Offsets are negative in left-to-right and positive in right-to-left: x = -120 and x = 120
  // respectively both mean position 120.
  return handle.rtl() ? o.x : -o.x;
}

void set_scroll_position(const fw::ScrollHandle& handle, std::uint8_t axis, float position) {
  fw::Point o = handle.offset();
  if (axis == 0) {
    o.y = -position;
  } else {
    o.x = handle.rtl() ? position : -position;
  }
  // The handle is const here, so the offset is set through a copy; this relies on copies sharing
  // their scroll state.
  fw::ScrollHandle(handle).set_offset(o);
}

float scroll_max(const fw::ScrollHandle& handle, std::uint8_t axis) {
  fw::Size m = handle.max_offset();
  // Never negative, which keeps the clamps to 0..max valid.
  return std::max(0.0f, axis == 0 ? m.height : m.width);
}

float hold_factor(float held) {
  float k = std::min(1.0f, held / 0.3f);
  // Held for 0.15 s, k is 0.5 and the smoothstep 0.5, so the factor is 0.8.
  return 0.6f + 0.39999998f * k * k * (3 - 2 * k);
}

// Evaluates the closed-form solution instead of adding up small increments, so a long dt stays
// stable. From 0 to 80 at rest with omega 24 and dt 1/60, x is -80, l is -1920 and e about 0.67,
// which gives position 4.9 and velocity about 515.
SpringStep critically_damped_step(float p, float target, float velocity, float omega, float dt,
                                  float max) {
  float t = std::clamp(target, 0.0f, max);
  float x = p - t;
  float l = omega * x + velocity;
  float e = std::exp(-omega * dt);
  float v = (l - omega * (x + dt * l)) * e;
  float next = std::clamp((x + dt * l) * e + t, 0.0f, max);
  // Both tests are needed: a fast spring crossing the target must not stop there, nor a slow one
  // that is still far away.
  if (std::abs(v) < 20 && std::abs(t - next) < 0.5f) return {t, 0, true};
  return {next, v, false};
}

// While seeking this is the pending target, so quick steps add up: three 80 px steps from 0 aim at
// 240, wherever the content has got to.
float spring_scroll_target(fw::App& app, const fw::ScrollHandle& handle, std::uint8_t axis) {
  auto& a = scroll_animations(app);
  if (a.spring && matches(*a.spring, handle, axis) && a.spring->mode == SpringMode::Seeking) {
    return a.spring->target;
  }
  return scroll_position(handle, axis);
}

void cancel_spring_scroll(fw::App& app, const fw::ScrollHandle& handle) {
  auto& a = scroll_animations(app);
  // The axis is not compared, so a spring on either axis is dropped. A frame already asked for
  // finds no spring and returns.
  if (a.spring && same_bounds(handle, a.spring->handle_bounds)) a.spring.reset();
}

void end_spring_scroll_hold(fw::App& app, const fw::ScrollHandle& handle) {
  auto& a = scroll_animations(app);
  // Drops just the hold; the spring keeps its target and velocity and glides to rest.
  if (a.spring && same_bounds(handle, a.spring->handle_bounds)) a.spring->hold_start.reset();
}

void cancel_wheel_animation(fw::App& app, const fw::ScrollHandle& handle) {
  auto& a = scroll_animations(app);
  if (a.wheel && same_bounds(handle, a.wheel->handle_bounds)) a.wheel.reset();
}

namespace {

// Shared end of the by and to variants: takes or makes the spring, clamps the target to the scroll
// range and either asks for a frame or, when motion is not allowed, jumps there at once.
void seek(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle, std::uint8_t axis,
          float target, float stiffness, bool end_hold, std::optional<fw::EntityId> view) {
  auto& a = scroll_animations(app);
  SpringScroll& s = take_or_make(a, handle, axis, view);
  if (view) s.notify = view;  // a new target may name the view to mark
  if (end_hold) s.hold_start.reset();
  s.stiffness = stiffness;
  s.mode = SpringMode::Seeking;
  s.target = std::clamp(target, 0.0f, scroll_max(handle, axis));
  if (!motion::motion_allowed(app)) {
    // Copied because s refers into the record that the reset destroys.
    float at = s.target;
    auto notify = s.notify;
    a.spring.reset();
    set_scroll_position(handle, axis, at);
    mark(window, notify);
    return;
  }
  request_spring_frame(window, a);
}

}  // namespace

void spring_scroll_by(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                      std::uint8_t axis, float delta, float stiffness,
                      std::optional<fw::EntityId> view) {
  cancel_wheel_animation(app, handle);
  float base = spring_scroll_target(app, handle, axis);
  // A stiffness other than the default, as the wheel passes, also ends a running key hold; default
  // steps leave it going.
  seek(window, app, handle, axis, base + delta, stiffness, stiffness != kDefaultStiffness, view);
}

void spring_scroll_to(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                      std::uint8_t axis, float position, std::optional<fw::EntityId> view) {
  cancel_wheel_animation(app, handle);
  seek(window, app, handle, axis, position, kDefaultStiffness, false, view);
}

void spring_scroll_held(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                        std::uint8_t axis, float direction, float speed,
                        std::optional<fw::EntityId> view) {
  if (!motion::motion_allowed(app)) return;
  cancel_wheel_animation(app, handle);
  auto& a = scroll_animations(app);
  SpringScroll& s = take_or_make(a, handle, axis, view);
  s.stiffness = kDefaultStiffness;
  fw::Instant now = next_vblank_time(app);
  // Key repeats with the same direction only refresh the hold, so its ramp continues; reversing
  // restarts the ramp. The speed is taken at the start of a hold, not on each repeat.
  if (!s.hold_start || direction != s.hold_direction) {
    s.hold_start = now;
    s.hold_direction = direction;
    s.hold_speed = speed;
  }
  s.hold_refreshed = now;
  request_spring_frame(window, a);
}

void set_auto_scroll(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                     std::uint8_t axis, std::optional<float> velocity,
                     std::optional<fw::EntityId> view) {
  if (!velocity) {
    cancel_spring_scroll(app, handle);
    return;
  }
  if (!motion::motion_allowed(app)) return;
  cancel_wheel_animation(app, handle);
  auto& a = scroll_animations(app);
  SpringScroll& s = take_or_make(a, handle, axis, view);
  // The frame step gives seeking and holds priority over auto-scroll, so both are cleared for the
  // velocity to take effect.
  s.mode = SpringMode::Free;
  s.hold_start.reset();
  s.auto_velocity = velocity;
  request_spring_frame(window, a);
}

// Advances the spring by one frame in one of two ways: constant velocity for auto-scroll, or the
// damped step towards a target that a held key keeps pushing ahead. It asks for another frame
// unless the record was dropped.
void spring_frame_step(fw::Window& window, fw::App& app) {
  auto& a = scroll_animations(app);
  // Cleared first, or the request at the end would be taken as already made and the motion would
  // stop.
  a.spring_frame_requested = false;
  if (!a.spring) return;
  SpringScroll& s = *a.spring;
  fw::Instant frame = next_vblank_time(app);
  float dt = s.last_frame ? std::min(secs(*s.last_frame, frame), kMaxStep) : kFirstStep;
  bool emptied = false;
  // Copied now, since the record may be gone by the time the view is marked.
  auto notify = s.notify;
  if (dt > 0) {
    s.last_frame = frame;
    if (s.hold_start && secs(s.hold_refreshed, frame) > kHoldExpiry) s.hold_start.reset();
    float p = scroll_position(s.handle, s.axis);
    float max = scroll_max(s.handle, s.axis);
    if (s.auto_velocity && !s.hold_start && s.mode == SpringMode::Free) {
      float next = std::clamp(p + dt * *s.auto_velocity, 0.0f, max);
      set_scroll_position(s.handle, s.axis, next);
      // Auto-scroll ends at the limit it moves towards: at -300 px/s from position 3, a 1/60 s
      // step of 5 px clamps to 0 and drops the spring.
      bool going = *s.auto_velocity >= 0 ? next < max : next > 0;
      if (!going) {
        a.spring.reset();
        emptied = true;
      }
    } else {
      float base = s.mode == SpringMode::Seeking ? s.target : p;
      if (s.hold_start) {
        // The hold moves the target, not the content, which follows with the spring's lag. At 1500
        // px/s and 1/60 s per frame the target gains 15 px at first and 25 px after the ramp.
        base += hold_factor(secs(*s.hold_start, frame)) * s.hold_speed * dt * s.hold_direction;
      }
      float t = std::clamp(base, 0.0f, max);
      SpringStep step = critically_damped_step(p, t, s.velocity, s.stiffness, dt, max);
      s.velocity = step.velocity;
      set_scroll_position(s.handle, s.axis, step.position);
      // A held key keeps the spring alive even when it has caught up. Otherwise, a settled spring
      // with an auto velocity returns to Free and resumes auto-scroll on the next frame; without
      // one it is dropped.
      if (step.settled && !s.hold_start) {
        s.mode = SpringMode::Free;
        s.last_frame.reset();
        if (!s.auto_velocity) {
          a.spring.reset();
          emptied = true;
        }
      } else {
        s.mode = SpringMode::Seeking;
        // Stores the clamped target, so holding a key at the end of the content builds up no
        // distance to undo on reversal.
        s.target = t;
      }
    }
  }
  mark(window, notify);
  if (!emptied) request_spring_frame(window, a);
}

void wheel_animation_step(fw::Window& window, fw::App& app) {
  auto& a = scroll_animations(app);
  a.wheel_frame_requested = false;
  if (!a.wheel) return;
  WheelAnimation& w = *a.wheel;
  fw::Instant now = next_vblank_time(app);
  // No time has passed since the last step, so it waits for a later frame without moving.
  if (now <= w.last_frame) {
    request_wheel_frame(window, a);
    return;
  }
  float elapsed = secs(w.start_time, now);
  float u = w.duration > 0 ? elapsed / w.duration : 1;
  // Starts from the exact end, so the last frame lands there without rounding error from the
  // curve.
  fw::Point offset = w.end;
  if (w.duration > 0 && u < 1) {
    offset = {hermite(w.start.x, w.end.x, w.tangent.x, u),
              hermite(w.start.y, w.end.y, w.tangent.y, u)};
  }
  fw::ScrollHandle(w.handle).set_offset(offset);
  w.last_frame = now;
  auto notify = w.notify;
  if (elapsed >= w.duration) {
    a.wheel.reset();
    mark(window, notify);
    return;
  }
  mark(window, notify);
  request_wheel_frame(window, a);
}

namespace {

// Animates a wheel move the handle has already made. `before` is the offset ahead of the event and
// now_offset the one after it; an axis outside `mode` keeps its current value.
void start_wheel_animation(fw::Window& window, fw::App& app, const fw::ScrollHandle& handle,
                           fw::Point before, fw::Point now_offset, float dx, float dy,
                           std::uint8_t mode, std::optional<fw::EntityId> view) {
  auto& a = scroll_animations(app);
  float duration =
      static_cast<float>(vorl::theme::current_resolved_theme(app).timings.scroll_motion_ms) /
      1000.0f;
  fw::Point start{mode == 0 ? now_offset.x : before.x, mode == 1 ? now_offset.y : before.y};
  fw::Instant now = next_vblank_time(app);
  fw::Point base = start;
  fw::Instant start_time = now;
  fw::Point carried;
  bool has_carried = false;
  bool running_here = a.wheel && same_bounds(handle, a.wheel->handle_bounds);
  if (running_here) {
    const WheelAnimation& old = *a.wheel;
    // Further notches extend the old end, not the current offset: with -100 per notch, a second
    // one at offset -60 still aims at -200. Time continues from the last step, so no motion is
    // lost in between.
    base = old.end;
    start_time = old.last_frame;
    float u = old.duration > 0 ? secs(old.start_time, old.last_frame) / old.duration : 1;
    if (old.duration > 0 && u < 1) {
      // Slopes are per duration, so they are rescaled to keep the speed: 300 over 0.2 s becomes
      // 150 over 0.1 s.
      float scale = duration / std::max(old.duration, kFloatEpsilon);
      carried = {hermite_slope(old.start.x, old.end.x, old.tangent.x, u) * scale,
                 hermite_slope(old.start.y, old.end.y, old.tangent.y, u) * scale};
      has_carried = true;
    }
  } else if (a.wheel) {
    // There is a single wheel record, so another area's animation jumps to its end before it is
    // dropped.
    fw::ScrollHandle(a.wheel->handle).set_offset(a.wheel->end);
    a.wheel.reset();
  }
  fw::Size max = handle.max_offset();
  fw::Point end{base.x + dx, base.y + dy};
  end.x = handle.rtl() ? std::clamp(end.x, 0.0f, max.width) : std::clamp(end.x, -max.width, 0.0f);
  end.y = std::clamp(end.y, -max.height, 0.0f);
  fw::Point tangent{tangent_for(end.x - start.x, carried.x, has_carried),
                    tangent_for(end.y - start.y, carried.y, has_carried)};
  // Takes back the immediate move; otherwise the content would jump ahead and then animate from
  // behind.
  fw::ScrollHandle(handle).set_offset(start);
  a.wheel = WheelAnimation{handle.bounds(), start,      end,        tangent, view,
                           handle,          start_time, start_time, duration};
  // A running animation already has its next frame pending.
  if (!running_here) request_wheel_frame(window, a);
}

}  // namespace

fw::Div attach_spring_scroll(fw::Div element, const fw::ScrollHandle& handle,
                             std::uint8_t axis_mode, fw::Window& window) {
  // Shared by both listeners: the capture one stores the offset before the wheel moves the area,
  // and the later one subtracts it to learn how far it moved.
  auto before = std::make_shared<fw::Point>();
  std::optional<fw::EntityId> view = window.current_view();
  return std::move(element)
      .capture_scroll_wheel([handle, before](const fw::ScrollWheelEvent&, fw::Window&, fw::App&) {
        *before = handle.offset();
      })
      .on_scroll_wheel([handle, before, axis_mode, view](const fw::ScrollWheelEvent& e,
                                                         fw::Window& w, fw::App& app) {
        fw::Point now = handle.offset();
        float dx = axis_mode == 0 ? 0 : now.x - before->x;
        float dy = axis_mode == 1 ? 0 : now.y - before->y;
        fw::Size max = handle.max_offset();
        bool stop = false;
        // The event is kept from outer scrollers just when this area had room in that direction;
        // at its limit they may scroll instead.
        if (dy != 0 && max.height > 0 && (dy > 0 ? before->y < 0 : before->y > -max.height)) {
          stop = true;
        }
        if (dx != 0 && max.width > 0) {
          bool room = handle.rtl() ? (dx < 0 ? before->x > 0 : before->x < max.width)
                                   : (dx > 0 ? before->x < 0 : before->x > -max.width);
          if (room) stop = true;
        }
        if (stop) w.stop_propagation();
        if (e.delta.kind == fw::ScrollDelta::Kind::Pixels || theme_motion_off(app)) {
          // The move already made stands as it is; a live spring would pull the content back to
          // its old target.
          cancel_spring_scroll(app, handle);
          return;
        }
        if (dx == 0 && dy != 0 && !fw::reduced_motion(app)) {
          // Restored before the spring reads its base, or the move would count twice: a 60 px
          // notch from 0 would aim at 120. The sign flips below because a falling offset is a
          // growing position.
          fw::ScrollHandle(handle).set_offset({now.x, before->y});
          spring_scroll_by(w, app, handle, 0, -dy, kWheelStiffness, view);
          return;
        }
        cancel_spring_scroll(app, handle);
        if ((dx == 0 && dy == 0) || fw::reduced_motion(app)) return;
        start_wheel_animation(w, app, handle, *before, now, dx, dy, axis_mode, view);
      });
}

fw::Div attach_keyboard_scrolling(fw::Div element, const fw::ScrollHandle& handle,
                                  std::uint8_t axis, std::optional<fw::FocusHandle> own_focus,
                                  fw::Window& window) {
  std::optional<fw::EntityId> view = window.current_view();
  return std::move(element)
      .on_key_down(
          [handle, axis, own_focus, view](const fw::KeyDownEvent& e, fw::Window& w, fw::App& app) {
            const auto& mods = e.keystroke.modifiers;
            if (mods.alt || mods.platform) return;
            // Inside a text field or editor these keys belong to the caret, so the event passes on
            // untouched.
            for (const auto& context : w.key_context_stack()) {
              if (context == "VorlTextInput" || context == "VorlRichEditor" ||
                  context == "CodeEditor") {
                return;
              }
            }
            const std::string& key = e.keystroke.key;
            if (mods.control && key != "home" && key != "end") return;
            bool rtl = handle.rtl();
            // Forward means towards the end of the content, which is the left arrow in
            // right-to-left.
            std::string forward = axis == 0 ? "down" : (rtl ? "left" : "right");
            std::string backward = axis == 0 ? "up" : (rtl ? "right" : "left");
            float viewport = axis == 0 ? handle.bounds().size.height : handle.bounds().size.width;
            auto page = [&](float direction) {
              // A page is 85 % of the viewport, which leaves some overlap: 510 of 600 px.
              spring_scroll_by(w, app, handle, axis, direction * 0.85f * viewport,
                               kDefaultStiffness, view);
            };
            if (key == forward || key == backward) {
              float direction = key == forward ? 1.0f : -1.0f;
              bool reduced = fw::reduced_motion(app);
              // The first press steps 80 px. Key repeats add no more steps while motion is on, as
              // the hold below carries the movement; with theme motion off or reduced motion, each
              // repeat steps instead.
              if (theme_motion_off(app) || !(e.is_held && !reduced)) {
                spring_scroll_by(w, app, handle, axis, 80 * direction, kDefaultStiffness, view);
              }
              if (!reduced)
                spring_scroll_held(w, app, handle, axis, direction, kKeyHoldSpeed, view);
            } else if (key == "home") {
              spring_scroll_to(w, app, handle, axis, 0, view);
            } else if (key == "end") {
              spring_scroll_to(w, app, handle, axis, scroll_max(handle, axis), view);
            } else if (key == "pageup" || key == "pagedown") {
              page(key == "pageup" ? -1.0f : 1.0f);
            } else if (key == "space" && own_focus && own_focus->is_focused(w)) {
              // Space pages only when the area itself has focus, so a focused button inside still
              // receives it.
              page(mods.shift ? -1.0f : 1.0f);
            } else {
              // Leaves before stop_propagation, so keys not used here reach outer listeners.
              return;
            }
            w.stop_propagation();
          })
      .on_key_up([handle](const fw::KeyUpEvent& e, fw::Window&, fw::App& app) {
        const std::string& key = e.keystroke.key;
        if (key == "up" || key == "down" || key == "left" || key == "right" || key == "space" ||
            key == "pageup" || key == "pagedown") {
          // Releasing a key that started no hold changes nothing, so page keys and space can share
          // this path.
          end_spring_scroll_hold(app, handle);
        }
      });
}

}  // namespace vorl::components

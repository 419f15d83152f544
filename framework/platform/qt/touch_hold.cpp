/*
 * Tracks one touch through two flags that are never both set: waiting_ from press until the hold
 * time, then active_ until release. Calls that do not fit the state return nothing, so a late
 * timer or a stray move is harmless.
 */
#include "framework/platform/qt/touch_hold.h"

#include <cmath>
#include <utility>

namespace fw::platform {

void TouchHoldRecognizer::press(Point at, Modifiers modifiers) {
  origin_ = at_ = at;
  second_.reset();
  modifiers_ = modifiers;
  waiting_ = true;
  active_ = false;
}

std::optional<PointerGestureEvent> TouchHoldRecognizer::hold_elapsed() {
  if (!waiting_) return std::nullopt;
  waiting_ = false;
  active_ = true;
  return event(PointerGestureEvent::Phase::Begin);
}

std::optional<PointerGestureEvent> TouchHoldRecognizer::move(Point at,
                                                             std::optional<Point> second) {
  if (waiting_) {
    // A distance equal to slop_ still counts as holding. Once dropped, the wait only returns with
    // a new press.
    if (std::hypot(at.x - origin_.x, at.y - origin_.y) > slop_) waiting_ = false;
    at_ = at;
    second_ = second;
    return std::nullopt;
  }
  if (!active_) return std::nullopt;
  at_ = at;
  second_ = second;
  return event(PointerGestureEvent::Phase::Update);
}

std::optional<PointerGestureEvent> TouchHoldRecognizer::release(Point at) {
  waiting_ = false;
  if (!std::exchange(active_, false)) return std::nullopt;
  at_ = at;
  return event(PointerGestureEvent::Phase::End);
}

}  // namespace fw::platform

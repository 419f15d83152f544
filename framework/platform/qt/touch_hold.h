#pragma once
// The pointer gesture the Qt backend makes from a touch screen (Qt 6.4 has no window-level
// press-and-hold gesture): a finger held for the desktop's press-and-hold time without moving more
// than its drag distance begins it, moves update it, lifting (or a cancelled touch) ends it. A
// second finger's position rides along. Plain logic: the window feeds it touch points and starts
// the timer; it says which `PointerGestureEvent` to dispatch.

#include <optional>

#include "framework/window/input.h"

namespace fw::platform {

class TouchHoldRecognizer {
 public:
  explicit TouchHoldRecognizer(float slop) : slop_(slop) {}

  // A first finger went down: the wait for the hold starts (the caller's timer).
  void press(Point at, Modifiers modifiers);
  // The hold time has passed: the gesture begins if the finger is still down and near its start.
  std::optional<PointerGestureEvent> hold_elapsed();
  // The fingers moved: a waiting hold that moved too far is dropped, a begun gesture updates.
  std::optional<PointerGestureEvent> move(Point at, std::optional<Point> second);
  // Every finger lifted, or the touch was cancelled: a begun gesture ends.
  std::optional<PointerGestureEvent> release(Point at);

  bool waiting() const { return waiting_; }
  bool active() const { return active_; }

 private:
  PointerGestureEvent event(PointerGestureEvent::Phase phase) const {
    return {phase, at_, second_, modifiers_};
  }

  float slop_;
  Point origin_;
  Point at_;
  std::optional<Point> second_;
  Modifiers modifiers_;
  bool waiting_ = false;
  bool active_ = false;
};

}  // namespace fw::platform

#pragma once
// What a person does to a window, as the window dispatches it: pointer presses, releases, moves
// and wheel turns, keys, and the clicks the window makes from presses. Positions are window
// coordinates in logical px.
//
// Keys are named in lower case without the shift layer: Shift+/ is key "/" with shift, and its
// `key_char` is "?". Named keys: "space", "escape", "enter" (Return and keypad Enter), "tab"
// (Backtab is "tab" with shift), "backspace", "delete", "insert", "home", "end", "pageup",
// "pagedown", "up", "down", "left", "right", "back", "forward", "f1"…"f12"; keypad + - and 0…9
// are "+", "-" and the digit.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/time/instant.h"

namespace fw {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Windows / Super key
  bool function = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The buttons held during a move.
struct HeldButtons {
  std::uint8_t bits = 0;
  bool has(MouseButton b) const { return (bits >> static_cast<int>(b)) & 1u; }
  void set(MouseButton b, bool on) {
    auto mask = static_cast<std::uint8_t>(1u << static_cast<int>(b));
    bits = on ? static_cast<std::uint8_t>(bits | mask) : static_cast<std::uint8_t>(bits & ~mask);
  }
  bool any() const { return bits != 0; }
  friend bool operator==(const HeldButtons&, const HeldButtons&) = default;
};

// Every event goes from the window to its target (capture), then back out (bubble).
enum class DispatchPhase : std::uint8_t { Capture, Bubble };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;  // counted by the window: 2 for a double press, 3 for a triple
  // When the press happened, on the platform's own input clock (an arbitrary start), where it
  // tells: the window counts clicks by it, so a stall between two presses changes nothing.
  std::optional<Duration> timestamp;
};

struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position;
  HeldButtons held;
  Modifiers modifiers;
};

// The pointer left the window.
struct MouseExitEvent {
  Modifiers modifiers;
};

// Wheel deltas come in lines (a wheel notch is 3 lines) or in pixels (trackpads). Positive y
// moves the content down (towards the start).
struct ScrollDelta {
  enum class Kind : std::uint8_t { Pixels, Lines };
  Kind kind = Kind::Lines;
  Point delta;
  // The delta in px, lines taken at `line_height` px.
  Point pixels(float line_height) const {
    return kind == Kind::Pixels ? delta : Point{delta.x * line_height, delta.y * line_height};
  }
  friend bool operator==(const ScrollDelta&, const ScrollDelta&) = default;
};

inline ScrollDelta pixel_delta(float x, float y) { return {ScrollDelta::Kind::Pixels, {x, y}}; }
inline ScrollDelta line_delta(float x, float y) { return {ScrollDelta::Kind::Lines, {x, y}}; }

// The phase of a touch gesture or precise scroll, where the platform gives one.
enum class TouchPhase : std::uint8_t { None, Started, Moved, Ended };

struct ScrollWheelEvent {
  Point position;
  ScrollDelta delta;
  Modifiers modifiers;
  TouchPhase phase = TouchPhase::None;
};

// A press and release on one element, or Enter/Space on a focused clickable element.
struct ClickEvent {
  MouseButton button = MouseButton::Left;  // at the release
  MouseButton pressed_button = MouseButton::Left;
  Point position;
  Modifiers modifiers;  // at the release
  int click_count = 1;
  bool from_keyboard = false;
};

// A key with its modifiers: `key` without the shift layer, `key_char` the text it produces.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  std::optional<std::string> key_char;
  // Equal keys and modifiers (the produced text does not count).
  bool matches(const Keystroke& other) const {
    return key == other.key && modifiers == other.modifiers;
  }
};

struct KeyDownEvent {
  Keystroke keystroke;
  bool is_held = false;  // an auto-repeat
};

struct KeyUpEvent {
  Keystroke keystroke;
};

// A pinch on a touchpad or screen: `delta` is the change of magnification since the last event
// (0.1 = 10 % larger).
struct PinchEvent {
  Point position;
  float delta = 0;
  Modifiers modifiers;
  TouchPhase phase = TouchPhase::Moved;
};

// The platform's pointer gesture: on a touch screen, a finger held still for the desktop's
// press-and-hold time begins it, moving updates it and lifting ends it. `second_position` is a
// second finger's, where there is one. Mice never make it. A handler that takes a gesture records
// itself as the window's gesture owner, which the window clears when the gesture ends.
struct PointerGestureEvent {
  enum class Phase : std::uint8_t { Begin, Update, End };
  Phase phase = Phase::Begin;
  Point position;
  std::optional<Point> second_position;
  Modifiers modifiers;
};

// Files dragged from the desktop over the window: entering, moving, dropped, or gone again.
struct FileDropEvent {
  enum class Phase : std::uint8_t { Entered, Moved, Submit, Exited };
  Phase phase = Phase::Entered;
  Point position;
  std::vector<std::string> paths;  // with Entered
};

using PlatformInput =
    std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent,
                 KeyDownEvent, KeyUpEvent, FileDropEvent, PinchEvent, PointerGestureEvent>;

// Which kind of input the window heard last; focus rings show only after the keyboard.
enum class InputKind : std::uint8_t { Pointer, Keyboard };

}  // namespace fw

#pragma once
// Qt's input events in our terms: keys (lower-case names without the shift layer), pointer
// buttons, wheel deltas and input-method events.

#include <optional>

#include "framework/window/ime.h"
#include "framework/window/input.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QInputMethodEvent;
class QNativeGestureEvent;

namespace fw::platform {

// The keystroke of a key press or release; none for a lone modifier key or an unknown key.
// Shifted symbols are taken back to their unshifted key as on a US layout ("?" → "/").
std::optional<Keystroke> keystroke_from_qt(const QKeyEvent& event);
Modifiers modifiers_from_qt(int qt_modifiers);
std::optional<MouseButton> mouse_button_from_qt(int qt_button);
HeldButtons held_buttons_from_qt(int qt_buttons);
// `wheel_lines`: the desktop's lines per notch (a notch is 120 units of angle delta).
ScrollWheelEvent wheel_from_qt(const QWheelEvent& event, int wheel_lines);
ImeUpdate ime_update_from_qt(const QInputMethodEvent& event);
// A pinch from a native zoom gesture (begin, zoom steps, end); none for other gestures.
std::optional<PinchEvent> pinch_from_qt(const QNativeGestureEvent& event);

}  // namespace fw::platform

/*
 * Translates Qt input events into the framework's own types through free functions that keep no
 * state, so each result depends on the arguments alone. Keystrokes, wheel events and pinches all
 * take their modifiers from modifiers_from_qt, and a mask of held buttons is mapped by the same
 * switch as a single button. Keys, buttons and gestures with no counterpart give no value, while
 * an unmatched wheel phase becomes None.
 */
#include "framework/platform/qt/qt_input.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QString>
#include <QWheelEvent>
#include <string_view>

namespace fw::platform {
namespace {

// Shifted symbols of a US layout and the keys that make them.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
// Paired with kShifted by position, so both strings must keep the same length and order: ':' is at
// index 15 there and ';' at index 15 here.
constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";

// Names the keys that go by a word instead of a character. The main and keypad Enter keys share
// one name, and so do Tab and Backtab.
std::optional<std::string> named_key(int key) {
  switch (key) {
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Escape:
      return "escape";
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "enter";
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return "tab";
    case Qt::Key_Backspace:
      return "backspace";
    case Qt::Key_Delete:
      return "delete";
    case Qt::Key_Insert:
      return "insert";
    case Qt::Key_Home:
      return "home";
    case Qt::Key_End:
      return "end";
    case Qt::Key_PageUp:
      return "pageup";
    case Qt::Key_PageDown:
      return "pagedown";
    case Qt::Key_Up:
      return "up";
    case Qt::Key_Down:
      return "down";
    case Qt::Key_Left:
      return "left";
    case Qt::Key_Right:
      return "right";
    case Qt::Key_Back:
      return "back";
    case Qt::Key_Forward:
      return "forward";
    case Qt::Key_Menu:
      return "menu";
    default:
      break;
  }
  // Relies on Qt numbering the function keys in sequence: Key_F11 - Key_F1 + 1 is 11, giving
  // "f11".
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "f" + std::to_string(key - Qt::Key_F1 + 1);
  return std::nullopt;
}

}  // namespace

Modifiers modifiers_from_qt(int m) {
  Modifiers out;
  out.control = (m & Qt::ControlModifier) != 0;
  out.alt = (m & Qt::AltModifier) != 0;
  out.shift = (m & Qt::ShiftModifier) != 0;
  out.platform = (m & Qt::MetaModifier) != 0;
  return out;
}

std::optional<Keystroke> keystroke_from_qt(const QKeyEvent& e) {
  Keystroke k;
  k.modifiers = modifiers_from_qt(static_cast<int>(e.modifiers()));
  int key = e.key();
  // Backtab is what Shift+Tab arrives as, so shift is set even if the event's modifiers lack it;
  // otherwise it would look like a plain Tab.
  if (key == Qt::Key_Backtab) k.modifiers.shift = true;
  // Named keys go first: Space is 0x20, just below the printable range tested further down.
  if (auto name = named_key(key)) {
    k.key = *name;
  } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    // Qt reports a letter key by its capital's code whether or not shift is held, so Key_K gives
    // 'k' both times.
    k.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  } else if (key > 0x20 && key < 0x7f) {
    char c = static_cast<char>(key);
    // Keypad + and - keep their own names; elsewhere the shift layer comes off.
    bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
    auto at = kShifted.find(c);
    // With the keypad flag '+' stays "+"; without it '+' sits at index 11 and becomes "=".
    if (!keypad && at != std::string_view::npos) c = kPlain[at];
    k.key = std::string(1, c);
  } else if (key > 0x7f && key < Qt::Key_Escape) {
    // Letters beyond ASCII (é on a French layout, ß, Cyrillic): named by their lower case, the
    // shift layer off as for a to z.
    const auto code = static_cast<char32_t>(key);
    k.key = QString::fromUcs4(&code, 1).toLower().toStdString();
  } else {
    return std::nullopt;  // modifiers alone, dead keys, keys we do not name
  }
  QString text = e.text();
  // Control characters are not typed text: Ctrl+K may carry "\x0b" and Return "\r", and both leave
  // key_char unset while the key itself is still reported.
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f) {
    k.key_char = text.toStdString();
  }
  return k;
}

std::optional<MouseButton> mouse_button_from_qt(int b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    case Qt::BackButton:
      return MouseButton::Back;
    case Qt::ForwardButton:
      return MouseButton::Forward;
    default:
      return std::nullopt;
  }
}

HeldButtons held_buttons_from_qt(int buttons) {
  HeldButtons held;
  // Each button listed here needs a case in mouse_button_from_qt, because its result is
  // dereferenced without a check.
  for (int b :
       {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton}) {
    if (buttons & b) held.set(*mouse_button_from_qt(b), true);
  }
  return held;
}

ScrollWheelEvent wheel_from_qt(const QWheelEvent& e, int wheel_lines) {
  ScrollWheelEvent out;
  out.position = {static_cast<float>(e.position().x()), static_cast<float>(e.position().y())};
  out.modifiers = modifiers_from_qt(static_cast<int>(e.modifiers()));
  QPoint pixels = e.pixelDelta();
  // Pixel deltas win when both kinds are present, as they are the finer measure; the angle is read
  // only if both pixel axes are zero.
  if (!pixels.isNull()) {
    out.delta = pixel_delta(static_cast<float>(pixels.x()), static_cast<float>(pixels.y()));
  } else {
    QPoint angle = e.angleDelta();
    // At 3 lines per notch, an angle of 120 gives 3 lines and a partial turn of 60 gives 1.5.
    float per_unit = static_cast<float>(wheel_lines) / 120.0f;
    out.delta = line_delta(static_cast<float>(angle.x()) * per_unit,
                           static_cast<float>(angle.y()) * per_unit);
  }
  switch (e.phase()) {
    case Qt::ScrollBegin:
      out.phase = TouchPhase::Started;
      break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum:
      out.phase = TouchPhase::Moved;
      break;
    case Qt::ScrollEnd:
      out.phase = TouchPhase::Ended;
      break;
    default:
      out.phase = TouchPhase::None;
      break;
  }
  return out;
}

ImeUpdate ime_update_from_qt(const QInputMethodEvent& e) {
  ImeUpdate out;
  out.commit = e.commitString().toStdString();
  out.preedit = e.preeditString().toStdString();
  out.replace_start = e.replacementStart();
  // Clamped before the cast, since a negative length would turn into a huge unsigned one.
  out.replace_length = static_cast<std::size_t>(std::max(0, e.replacementLength()));
  for (const auto& a : e.attributes()) {
    if (a.type == QInputMethodEvent::Cursor && a.start >= 0) {
      auto at = static_cast<std::size_t>(a.start);
      // A cursor is an empty range and never replaces one already set, whereas a Selection below
      // overwrites it, so the selection wins in either order.
      if (!out.preedit_selection) out.preedit_selection = Utf16Range{at, at};
    } else if (a.type == QInputMethodEvent::Selection && a.length != 0) {
      // The length may be negative when the selection runs backwards: start 5 with length -2 gives
      // the range 3 to 5.
      int lo = std::min(a.start, a.start + a.length), hi = std::max(a.start, a.start + a.length);
      out.preedit_selection = Utf16Range{static_cast<std::size_t>(std::max(0, lo)),
                                         static_cast<std::size_t>(std::max(0, hi))};
    }
  }
  return out;
}

std::optional<PinchEvent> pinch_from_qt(const QNativeGestureEvent& e) {
  PinchEvent out;
  out.position = {static_cast<float>(e.position().x()), static_cast<float>(e.position().y())};
  out.modifiers = modifiers_from_qt(static_cast<int>(e.modifiers()));
  switch (e.gestureType()) {
    case Qt::BeginNativeGesture:
      out.phase = TouchPhase::Started;
      break;
    case Qt::EndNativeGesture:
      out.phase = TouchPhase::Ended;
      break;
    case Qt::ZoomNativeGesture:
      out.phase = TouchPhase::Moved;
      // Only zoom steps carry a delta; begin and end leave it at its default.
      out.delta = static_cast<float>(e.value());
      break;
    default:
      return std::nullopt;
  }
  return out;
}

}  // namespace fw::platform

/*
 * Checks the Qt event translation by building events by hand and comparing the results, with no
 * window or running application. Keys are covered by a table of cases run through one loop, while
 * wheel and input-method events are each tried in two contrasting forms.
 */
#include "framework/platform/qt/qt_input.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWheelEvent>

namespace fw::platform {
namespace {

// Each row gives the event's key, modifiers and text, then the expected key name, shift state and
// typed character. The text is given apart from the key, so the rows can show that the name comes
// from the key code and key_char from the text.
TEST(QtInput, KeysAreNamedWithoutTheShiftLayer) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    const char* expect_key;  // nullptr: no keystroke
    bool shift;
    const char* expect_char;  // nullptr: none
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", "a", false, "a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "a", true, "A"},
      {Qt::Key_Question, Qt::ShiftModifier, "?", "/", true, "?"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", "tab", true, nullptr},
      {Qt::Key_Backtab, Qt::NoModifier, "", "tab", true, nullptr},
      {Qt::Key_Return, Qt::NoModifier, "\r", "enter", false, nullptr},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", "enter", false, nullptr},
      {Qt::Key_Plus, Qt::KeypadModifier, "+", "+", false, "+"},
      {Qt::Key_K, Qt::ControlModifier, "\x0b", "k", false, nullptr},
      {Qt::Key_PageDown, Qt::NoModifier, "", "pagedown", false, nullptr},
      {Qt::Key_F11, Qt::NoModifier, "", "f11", false, nullptr},
      {Qt::Key_Back, Qt::NoModifier, "", "back", false, nullptr},
      {Qt::Key_Space, Qt::NoModifier, " ", "space", false, " "},
      {Qt::Key_Shift, Qt::ShiftModifier, "", nullptr, true, nullptr},
      // Keys of other layouts are named by their letter and still type it.
      {Qt::Key_Eacute, Qt::NoModifier, "\xC3\xA9", "\xC3\xA9", false, "\xC3\xA9"},
      {Qt::Key_Eacute, Qt::ShiftModifier, "\xC3\x89", "\xC3\xA9", true, "\xC3\x89"},
      {0x0416, Qt::NoModifier, "\xD0\xB6", "\xD0\xB6", false, "\xD0\xB6"},  // Cyrillic zhe
      {Qt::Key_Eacute, Qt::ControlModifier, "", "\xC3\xA9", false, nullptr},
      {Qt::Key_Dead_Acute, Qt::NoModifier, "", nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    auto k = keystroke_from_qt(e);
    // Rows without an expected key, such as a lone Shift or a dead key, end here; their shift and
    // character columns are not checked.
    if (!c.expect_key) {
      EXPECT_FALSE(k) << c.key;
      continue;
    }
    // The lines below dereference the keystroke, so a missing one must end the test here.
    ASSERT_TRUE(k) << c.expect_key;
    EXPECT_EQ(k->key, c.expect_key);
    // Compared with its own column and not with the modifiers sent, because Backtab reports shift
    // even when none was passed.
    EXPECT_EQ(k->modifiers.shift, c.shift) << c.expect_key;
    if (c.expect_char) {
      EXPECT_EQ(k->key_char, std::optional<std::string>(c.expect_char)) << c.expect_key;
    } else {
      EXPECT_FALSE(k->key_char) << c.expect_key;
    }
  }
}

TEST(QtInput, WheelNotchesAreLinesTrackpadsArePixels) {
  // The two QPoint arguments are the pixel delta, null here, and the angle delta of one notch: 120
  // * 3 / 120 makes 3 lines.
  QWheelEvent notch({5, 6}, {5, 6}, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  auto a = wheel_from_qt(notch, 3);
  EXPECT_EQ(a.delta, line_delta(0, 3));
  EXPECT_EQ(a.position, (Point{5, 6}));
  // Both deltas are filled in, so this shows that pixels take precedence; the angle would have
  // given -3 lines.
  QWheelEvent pad({0, 0}, {0, 0}, QPoint(0, -14), QPoint(0, -120), Qt::NoButton,
                  Qt::ControlModifier, Qt::ScrollUpdate, false);
  auto b = wheel_from_qt(pad, 3);
  EXPECT_EQ(b.delta, pixel_delta(0, -14));
  EXPECT_TRUE(b.modifiers.control);
  EXPECT_EQ(b.phase, TouchPhase::Moved);
}

TEST(QtInput, InputMethodEventsBecomeUpdates) {
  QList<QInputMethodEvent::Attribute> attrs;
  // Position 2 is counted in UTF-16 units and lies after both characters of the preedit, though
  // each takes three bytes in UTF-8.
  attrs.append({QInputMethodEvent::Cursor, 2, 1});
  QInputMethodEvent preedit(QString::fromUtf8("にほ"), attrs);
  auto u = ime_update_from_qt(preedit);
  EXPECT_EQ(u.preedit, "にほ");
  EXPECT_EQ(u.commit, "");
  EXPECT_EQ(u.preedit_selection, (Utf16Range{2, 2}));
  QInputMethodEvent commit;
  // Asks for the one character before the cursor to be replaced, so the start is negative and must
  // come through unclamped, unlike the length.
  commit.setCommitString(QString::fromUtf8("日本"), -1, 1);
  auto c = ime_update_from_qt(commit);
  EXPECT_EQ(c.commit, "日本");
  EXPECT_EQ(c.replace_start, -1);
  EXPECT_EQ(c.replace_length, 1u);
}

}  // namespace
}  // namespace fw::platform

/*
 * Checks shortcut parsing and matching as plain tables, then drives a test window to check the
 * timing rules of an attached set. The window tests share one fixture: they send keystrokes, move
 * the clock forward by hand and look at two lists. `ran` holds the callbacks that fired, `reached`
 * the keys that still arrived at the focused element, so a key taken by a shortcut is missing from
 * `reached`.
 */
#include "ui-library/components/shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

TEST(Shortcuts, KeyNamesAndShortcutTexts) {
  EXPECT_EQ(normalize_key_name(" "), "space");
  EXPECT_EQ(normalize_key_name("arrowleft"), "left");
  // Names are compared exactly, so a capital misses the alias. The parser lowers the text first,
  // which is why "Esc" as a shortcut text gives "escape" in the table below.
  EXPECT_EQ(normalize_key_name("Esc"), "Esc");
  struct Case {
    std::string_view text;
    ShortcutKeys keys;
  };
  // "control" is not a modifier word, so "control_k" is a bare "k". "meta_" ends in an empty part
  // and gets an empty key, which matches nothing.
  const Case cases[] = {
      {"meta_k", {.key = "k", .control = true}},
      {"Shift_ArrowUp", {.key = "up", .shift = true}},
      {"control_k", {.key = "k"}},
      {"meta_", {.key = "", .control = true}},
      {"", {.key = ""}},
      {"Esc", {.key = "escape"}},
      {"option_command_shift_x", {.key = "x", .control = true, .alt = true, .shift = true}},
      {"shift_/", {.key = "/", .shift = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_shortcut_keys(c.text), c.keys) << c.text;
}

fw::Keystroke keystroke(std::string key, fw::Modifiers m = {},
                        std::optional<std::string> key_char = std::nullopt) {
  return {.modifiers = m, .key = std::move(key), .key_char = std::move(key_char)};
}

TEST(Shortcuts, MatchingComparesShiftOnlyWhereItMatters) {
  const fw::Modifiers ctrl{.control = true};
  const fw::Modifiers ctrl_shift{.control = true, .shift = true};
  const fw::Modifiers super{.platform = true};
  const fw::Modifiers shift{.shift = true};
  struct Case {
    std::string_view shortcut;
    fw::Keystroke stroke;
    bool matches;
  };
  // Shift on "/" matches both "?" (the typed character) and "/" (the key). On a letter, or
  // together with Ctrl, a held shift rejects a shortcut that does not name it.
  const Case cases[] = {
      {"meta_k", keystroke("k", ctrl), true},
      {"meta_k", keystroke("k", ctrl_shift), false},
      {"meta_k", keystroke("k", super), false},
      {"k", keystroke("k", shift, "K"), false},
      {"?", keystroke("/", shift, "?"), true},
      {"/", keystroke("/"), true},
      {"/", keystroke("/", shift, "?"), true},
      {"shift_/", keystroke("/", shift, "?"), true},
      {"shift_/", keystroke("/"), false},
      {"meta_", keystroke("", ctrl), false},
      {"", keystroke(""), false},
      {"escape", keystroke("escape"), true},
      {"shift_up", keystroke("up"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches_shortcut(parse_shortcut_keys(c.shortcut), c.stroke), c.matches)
        << c.shortcut << " / " << c.stroke.key;
  const std::string contexts[] = {"Dialog", "VorlTextInput"};
  EXPECT_TRUE(focus_is_in_text_field(contexts));
  EXPECT_FALSE(focus_is_in_text_field(std::span<const std::string>()));
}

// A set with "g-h" and "g" on a window whose focused element records the keys that reach it.
struct Fixture {
  // Members are destroyed in reverse order: the subscription goes first, then the window, then the
  // lists its callbacks write to, and the app last.
  fw::TestApp t;
  fw::FocusHandle field;
  // Read when the view is built, so a test that changes it must call `refresh()` before typing.
  bool text_field = false;
  std::vector<std::string> ran, reached;
  std::optional<fw::testing::TestWindow> win;
  std::optional<fw::Subscription> attached;

  // The view and the shortcut callbacks capture `this`, so a fixture must stay where it was
  // constructed.
  Fixture(bool typing_allowed = false) {
    win.emplace(t, fw::Size{200, 100}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div d;
      d.id("field");
      d.style().width = fw::layout::px(100);
      d.style().height = fw::layout::px(20);
      fw::Div field_div =
          text_field ? fw::Div(std::move(d).key_context("VorlTextInput")) : fw::Div(std::move(d));
      return std::move(field_div).track_focus(field).on_key_down(
          [this](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
            reached.push_back(e.keystroke.key);
          });
    });
    ShortcutSet set;
    bind_shortcut_text(set, "g-h", [this](fw::Window&, fw::App&) { ran.push_back("g-h"); });
    bind_shortcut_text(set, "g", [this](fw::Window&, fw::App&) { ran.push_back("g"); });
    // Entry 0 is "g-h" because it is bound first; "g" alone stays silent while typing.
    if (typing_allowed) set.entries[0].allowed_while_typing = true;
    t.update([&](fw::App& app) {
      field.focus(win->window());
      attached.emplace(attach_shortcuts(std::move(set), win->window(), app));
    });
    win->draw();
  }
  void after(fw::Duration d) { win->advance_clock(d); }
};

// The wait of 2 s shows that completing the sequence also cancelled the waiting "g".
TEST(ShortcutSet, ASequenceWithinTheTimeOutRunsOnceAndKeepsBothKeys) {
  Fixture f;
  f.win->keystroke("g");
  f.after(300ms);
  f.win->keystroke("h");
  f.after(2s);
  EXPECT_EQ(f.ran, std::vector<std::string>{"g-h"});
  EXPECT_TRUE(f.reached.empty());
}

// Pins the boundary: nothing at 799 ms, the action at exactly 800 ms, and no second run on a later
// key.
TEST(ShortcutSet, AKeyThatStartsASequenceActsAtTheTimeOutOnce) {
  Fixture f;
  f.win->keystroke("g");
  f.after(799ms);
  EXPECT_TRUE(f.ran.empty());
  f.after(1ms);
  EXPECT_EQ(f.ran, std::vector<std::string>{"g"});
  f.after(1s);
  f.win->keystroke("x");
  EXPECT_EQ(f.ran, std::vector<std::string>{"g"});
  EXPECT_EQ(f.reached, std::vector<std::string>{"x"});
}

// "x" at 300 ms completes nothing, so "g" runs without waiting and "x" still goes through. The
// extra second passes the old time-out, which must not run "g" again.
TEST(ShortcutSet, AnotherKeyRunsTheWaitingActionAtOnce) {
  Fixture f;
  f.win->keystroke("g");
  f.after(300ms);
  f.win->keystroke("x");
  EXPECT_EQ(f.ran, std::vector<std::string>{"g"});
  f.after(1s);
  EXPECT_EQ(f.ran, std::vector<std::string>{"g"});
  EXPECT_EQ(f.reached, std::vector<std::string>{"x"});
}

// At 900 ms the wait is over and "g" has run, so "h" counts as a fresh key with no binding.
TEST(ShortcutSet, ALateSecondKeyDoesNotComplete) {
  Fixture f;
  f.win->keystroke("g");
  f.after(900ms);
  f.win->keystroke("h");
  EXPECT_EQ(f.ran, std::vector<std::string>{"g"});
  EXPECT_EQ(f.reached, std::vector<std::string>{"h"});
}

TEST(ShortcutSet, ModifiersAreNotComparedInSequences) {
  Fixture f;
  f.win->keystroke("g");
  f.win->keystroke("ctrl-h");
  EXPECT_EQ(f.ran, std::vector<std::string>{"g-h"});
}

TEST(ShortcutSet, TypingInATextFieldRunsNothingUnlessAllowed) {
  {
    Fixture f;
    f.text_field = true;
    f.win->refresh();
    f.win->keystroke("g");
    f.win->keystroke("h");
    f.after(2s);
    EXPECT_TRUE(f.ran.empty());
    EXPECT_EQ(f.reached, (std::vector<std::string>{"g", "h"}));
  }
  {
    Fixture f(true);
    f.text_field = true;
    f.win->refresh();
    f.win->keystroke("g");
    f.win->keystroke("h");
    EXPECT_EQ(f.ran, std::vector<std::string>{"g-h"});
  }
}

// Both windows belong to one app, but the set listens to the first only. The 2 s waits exceed the
// time-out, so a "g" held back by mistake would show up in `ran`.
TEST(ShortcutSet, OtherWindowsAndADroppedHandleAreLeftAlone) {
  Fixture f;
  // Declared before the window whose callbacks refer to them, so that they outlive it.
  fw::FocusHandle other_field;
  std::vector<std::string> other_reached;
  fw::testing::TestWindow other(f.t, {100, 100}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div d;
    d.id("other");
    d.style().width = fw::layout::px(50);
    d.style().height = fw::layout::px(20);
    return std::move(d)
        .track_focus(other_field)
        .on_key_down([&](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
          other_reached.push_back(e.keystroke.key);
        });
  });
  f.t.update([&](fw::App&) { other_field.focus(other.window()); });
  other.draw();
  other.keystroke("g");
  other.advance_clock(2s);
  EXPECT_TRUE(f.ran.empty());
  EXPECT_EQ(other_reached, std::vector<std::string>{"g"});
  f.attached.reset();
  f.win->keystroke("g");
  f.after(2s);
  EXPECT_TRUE(f.ran.empty());
  EXPECT_EQ(f.reached, std::vector<std::string>{"g"});
}

}  // namespace
}  // namespace vorl::components

/*
 * Tests Tab movement inside and outside a focus trap, and autofocus with and without a delay,
 * against a test window. The fixtures keep the focus handles and flags that their render callback
 * reads on each frame, so a test changes a flag, refreshes the window and then looks at where the
 * focus is. Key bindings are installed by init before a window receives keystrokes.
 */
#include "ui-library/components/focus.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"
#include "ui-library/components/action/catalog.h"

namespace vorl::components {
namespace {

using fw::AnyElement;
using fw::Div;
using fw::FocusHandle;
using namespace std::chrono_literals;

Div box(fw::ElementId id, float top, float height = 20) {
  Div d;
  d.id(std::move(id));
  d.style().position = fw::layout::Position::Absolute;
  d.style().inset.top = fw::layout::px(top);
  d.style().inset.left = fw::layout::px(0);
  d.style().width = fw::layout::px(100);
  d.style().height = fw::layout::px(height);
  return d;
}

Div root() {
  Div d;
  d.id("root");
  d.style().width = fw::layout::percent(100);
  d.style().height = fw::layout::percent(100);
  return d;
}

std::vector<FocusHandle> tab_stops(std::size_t n) {
  std::vector<FocusHandle> out(n);
  for (auto& h : out) h.tab_stop(true);
  return out;
}

// Has to run before the first keystroke, since the tests reach the focus actions through the "tab"
// and "shift-tab" bindings made here.
void init(fw::TestApp& t) {
  t.update([](fw::App& app) {
    register_library_actions(app);
    register_focus_bindings(app);
  });
}

// Two tab stops outside a trap, three inside.
struct TrapFixture {
  fw::TestApp t;
  std::vector<FocusHandle> outside = tab_stops(2);
  std::vector<FocusHandle> inside = tab_stops(3);
  FocusHandle trap;
  bool trap_has_focusables = true;
  // Declared last so that it is destroyed first: its render callback uses the handles and the flag
  // above, and the window belongs to the app in t.
  std::optional<fw::testing::TestWindow> win;

  TrapFixture() {
    init(t);
    // The callback captures this, so the fixture must stay at one address for as long as the
    // window lives.
    win.emplace(t, fw::Size{200, 400}, [this](fw::Window&, fw::App&) -> AnyElement {
      Div panel = box("panel", 100, 200).track_focus(trap);
      if (trap_has_focusables) {
        for (int i = 0; i < 3; ++i)
          panel.child(box(fw::ElementId("in", i), 30.f * i).track_focus(inside[i]));
      }
      // The tab order is before, in 0, in 1, in 2, after: indexes 0 to 4, with 1 to 3 inside the
      // trap.
      return root()
          .child(box("before", 0).track_focus(outside[0]))
          .child(trap_focus(std::move(panel), trap))
          .child(box("after", 350).track_focus(outside[1]));
    });
  }
  fw::Window& window() { return win->window(); }
};

TEST(FocusTrap, TabAndShiftTabCycleInside) {
  TrapFixture f;
  f.inside[0].focus(f.window());
  f.win->draw();
  // Tab order alone would give "before" at index 0. Going back from there, the move tries 0, then
  // (0+5-1)%5 = 4, then (0+5-2)%5 = 3, which is inside[2].
  f.win->keystroke("shift-tab");
  EXPECT_TRUE(f.inside[2].is_focused(f.window()));
  // Forward from inside[2] the first candidate is "after" at index 4; the move then wraps to 0 and
  // stops at 1, which is inside[0].
  f.win->keystroke("tab");
  EXPECT_TRUE(f.inside[0].is_focused(f.window()));
  f.win->keystroke("tab");
  EXPECT_TRUE(f.inside[1].is_focused(f.window()));
}

TEST(FocusTrap, ShiftTabOutOfTheFirstLandsOnTheLastWithoutFocusingAnythingOnTheWay) {
  TrapFixture f;
  f.inside[0].focus(f.window());
  f.win->draw();
  std::vector<fw::FocusChange> changes;
  auto watch = f.window().on_focus_change(
      [&](const fw::FocusChange& change, fw::Window&, fw::App&) { changes.push_back(change); });
  f.win->keystroke("shift-tab");
  f.t.run_until_parked();
  EXPECT_TRUE(f.inside[2].is_focused(f.window()));
  ASSERT_EQ(changes.size(), 1u) << "the stops outside the trap were never focused";
  // The move ends in focus_as_tab, so the focus counts as made by the keyboard and is visible.
  EXPECT_TRUE(f.window().is_focus_visible_id(f.inside[2].id()));
}

TEST(FocusTrap, TabFromAnElementTabPassesOverGoesOnFromItsPlace) {
  TrapFixture f;
  f.inside[1].tab_stop(false);  // focusable by a press, passed over by Tab
  // Draws again so that the window's tab order no longer holds inside[1].
  f.win->refresh();
  f.inside[1].focus(f.window());
  f.win->draw();
  // The focused element is not among the stops, yet the search starts at its place: the next stop
  // forward is inside[2], and the next one back is inside[0].
  f.win->keystroke("tab");
  EXPECT_TRUE(f.inside[2].is_focused(f.window()));
  f.inside[1].focus(f.window());
  f.win->draw();
  f.win->keystroke("shift-tab");
  EXPECT_TRUE(f.inside[0].is_focused(f.window()));
}

TEST(FocusTrap, ATrapWithoutFocusablesKeepsFocusWhereItWas) {
  TrapFixture f;
  f.trap_has_focusables = false;
  f.win->refresh();
  f.trap.focus(f.window());
  f.win->draw();
  f.win->keystroke("tab");
  // Only "before" and "after" are left as stops and neither is inside, so the move tries both and
  // returns without touching the focus.
  EXPECT_TRUE(f.trap.is_focused(f.window()));
}

TEST(FocusTrap, AMoveThatFindsNothingInsideClearsAFocusThatWasNone) {
  TrapFixture f;
  f.trap_has_focusables = false;
  f.win->refresh();
  // With nothing focused there is no starting stop to recognise, so the number of stops alone ends
  // the search. No focus call is made and the focus stays empty.
  f.t.update([&](fw::App& app) { move_focus_within(f.trap, true, f.window(), app); });
  EXPECT_FALSE(f.window().focused().has_value());
}

TEST(FocusTrap, WithoutATrapTabWalksTheWholeWindow) {
  fw::TestApp t;
  init(t);
  auto stops = tab_stops(2);
  fw::testing::TestWindow win(t, {200, 200}, [&](fw::Window&, fw::App&) -> AnyElement {
    return root()
        .child(box("a", 0).track_focus(stops[0]))
        .child(box("b", 50).track_focus(stops[1]));
  });
  // Nothing is focused yet, so the first Tab enters the order at its first stop.
  win.keystroke("tab");
  EXPECT_TRUE(stops[0].is_focused(win.window()));
  win.keystroke("tab");
  EXPECT_TRUE(stops[1].is_focused(win.window()));
}

// An autofocusing field, shown or hidden by the test.
struct AutofocusFixture {
  fw::TestApp t;
  FocusHandle field;
  bool shown = true;
  // Zero takes the path that focuses right after the draw, without a timer.
  fw::Duration delay{0};
  std::optional<fw::testing::TestWindow> win;

  AutofocusFixture() {
    init(t);
    win.emplace(t, fw::Size{200, 200}, [this](fw::Window& w, fw::App& app) -> AnyElement {
      Div r = root();
      // While hidden, use_autofocus is not called either, so its element state is not renewed in
      // that frame.
      if (shown) {
        use_autofocus("field", field, delay, w, app);
        r.child(box("field", 0).track_focus(field));
      }
      return r;
    });
  }
};

TEST(Autofocus, FocusesOnceAndAgainAfterAFrameAway) {
  AutofocusFixture f;
  f.win->draw();
  EXPECT_TRUE(f.field.is_focused(f.win->window()));
  f.win->window().blur();
  // Each of these frames renders the field again, but the stored state says that autofocus was
  // done, so the blur holds.
  for (int i = 0; i < 10; ++i) f.win->refresh();
  EXPECT_FALSE(f.field.is_focused(f.win->window()));
  // One frame without the field is enough to drop its state, and the next render counts as the
  // first again.
  f.shown = false;
  f.win->refresh();
  f.shown = true;
  f.win->refresh();
  f.win->draw();
  EXPECT_TRUE(f.field.is_focused(f.win->window()));
}

TEST(Autofocus, ADelayFocusesWhenItHasPassed) {
  fw::TestApp t;
  init(t);
  FocusHandle field;
  fw::testing::TestWindow win(t, {200, 200}, [&](fw::Window& w, fw::App& app) -> AnyElement {
    use_autofocus("field", field, 200ms, w, app);
    return root().child(box("field", 0).track_focus(field));
  });
  // Stops 1 ms short of the delay; the next step reaches exactly 200 ms, and the timer is due at
  // that moment.
  win.advance_clock(199ms);
  EXPECT_FALSE(field.is_focused(win.window()));
  win.advance_clock(1ms);
  EXPECT_TRUE(field.is_focused(win.window()));
}

// The delayed focus is a detached task that outlives the window and holds a plain pointer to it.
// It must find the window's lifetime expired and return before using that pointer.
TEST(Autofocus, AClosedWindowGetsNothing) {
  fw::TestApp t;
  init(t);
  FocusHandle field;
  {
    fw::testing::TestWindow win(t, {200, 200}, [&](fw::Window& w, fw::App& app) -> AnyElement {
      use_autofocus("field", field, 200ms, w, app);
      return root().child(box("field", 0).track_focus(field));
    });
  }
  t.advance_clock(300ms);  // the timer fires after the window is gone: nothing happens
  t.run_until_parked();
  // There is no state left to compare: the test passes by getting here without a crash.
  SUCCEED();
}

}  // namespace
}  // namespace vorl::components

/*
 * Runs the popover in an 800 by 600 test window and checks pressing, keys, dismissal, modality,
 * hover timing and placement. The fixture rebuilds the popover on each render and passes it to the
 * test's `adjust` function, so a test sets `adjust`, refreshes, then acts with pointer and keys.
 * Results are read from the recorded open changes, the count of refused dismissals, the presses
 * that reached the page box, and the drawn bounds. Transitions need the test clock to advance
 * before their end can be seen.
 */
#include "ui-library/components/overlay/popover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

// A popover on a trigger with a tab stop, two focusable rows inside and a page box beside it.
struct PopFixture {
  Harness h{{800, 600}};
  fw::FocusHandle trigger_focus, first, last;
  std::vector<bool> changes;
  int prevented = 0, page_presses = 0;
  // With the default width of 80 and height of 24, the trigger covers x 100 to 180 and y 100 to
  // 124, which the positions in the tests rely on.
  fw::Point at{100, 100};
  float trigger_width = 80;
  // Runs on every render, so what it captures must stay alive as long as the fixture draws.
  std::function<void(Popover&)> adjust = [](Popover&) {};

  PopFixture() {
    trigger_focus.tab_stop(true);
    first.tab_stop(true);
    last.tab_stop(true);
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
    });
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      root.child(abs_box("page", 500, 0, 300, 600)
                     .on_mouse_down(fw::MouseButton::Left,
                                    [this](const fw::MouseDownEvent&, fw::Window&, fw::App&) {
                                      ++page_presses;
                                    }));
      // A new object each time; the constant id is what ties it to the open, focus and hover state
      // of the previous render.
      Popover p("pop");
      p.trigger = fw::AnyElement(
          fw::div().id("t").w(fw::px(trigger_width)).h(fw::px(24)).track_focus(trigger_focus));
      p.children.push_back(fw::div().id("first").w(fw::px(100)).h(fw::px(30)).track_focus(first));
      p.children.push_back(fw::div().id("last").w(fw::px(100)).h(fw::px(30)).track_focus(last));
      p.on_open_change = [this](bool v, fw::Window&, fw::App&) { changes.push_back(v); };
      p.on_close_prevented = [this](fw::Window&, fw::App&) { ++prevented; };
      // Comes after the defaults above, so a test can replace any of them, the callbacks included.
      adjust(p);
      fw::Div place = abs_box("place", at.x, at.y, trigger_width, 24);
      place.child(std::move(p));
      root.child(std::move(place));
      return root;
    });
  }
  // Content stays drawn during the closing transition, so this turns false only after `settle`,
  // not at the moment of closing.
  bool shown() { return h.win->find(fw::child_id("pop", "content")).has_value(); }
  std::optional<fw::Bounds> content() { return h.win->find(fw::child_id("pop", "content")); }
  fw::Point trigger() { return h.win->center_of(fw::child_id("pop", "trigger")); }
  // 200 ms outlasts the popover's 100 ms transition.
  void settle() { h.advance(200ms); }
};

TEST(PopoverPress, ATriggerPressTogglesAndFocusMovesInAndBack) {
  PopFixture f;
  f.trigger_focus.focus(f.h.window());
  f.h.win->click(f.trigger());
  f.settle();
  ASSERT_TRUE(f.shown());
  EXPECT_EQ(f.changes, (std::vector<bool>{true}));
  EXPECT_FALSE(f.trigger_focus.is_focused(f.h.window()));  // moved into the content
  const fw::Bounds t = *f.h.win->find(fw::child_id("pop", "trigger"));
  // The trigger ends at y 124 and the default gap is 8, so the content starts at 132.
  EXPECT_FLOAT_EQ(f.content()->origin.y, t.origin.y + t.size.height + 8);
  f.h.win->click(f.trigger());
  f.settle();
  EXPECT_FALSE(f.shown());
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  // Focus had moved into the content on opening; closing returns it to the element that held it
  // before.
  EXPECT_TRUE(f.trigger_focus.is_focused(f.h.window()));
}

TEST(PopoverPress, EnterOrSpaceOpenAClosedPopoverAndNeverCloseAnOpenOne) {
  for (const char* key : {"enter", "space"}) {
    PopFixture f;
    f.trigger_focus.focus(f.h.window());
    f.h.win->draw();
    f.h.win->keystroke(key);
    f.settle();
    // Exactly one entry: if the click made by the key also toggled, a false would follow the true.
    EXPECT_EQ(f.changes, (std::vector<bool>{true})) << key;
  }
  PopFixture f;
  // A caller-controlled true keeps the popover open whatever it reports, so an unwanted close
  // request would still show up in `changes`.
  f.adjust = [](Popover& p) { p.open = true; };
  f.h.refresh();
  f.trigger_focus.focus(f.h.window());
  f.h.win->draw();
  f.h.win->keystroke("enter");
  EXPECT_TRUE(f.changes.empty());
}

TEST(PopoverPress, DisabledShowsNothingAndItsTriggerDoesNothing) {
  PopFixture f;
  f.adjust = [](Popover& p) {
    p.disabled = true;
    // Asks for open as well, to show that disabled wins over the caller's flag.
    p.open = true;
  };
  f.h.refresh();
  f.h.win->click(f.trigger());
  f.settle();
  EXPECT_FALSE(f.shown());
  EXPECT_TRUE(f.changes.empty());
}

TEST(PopoverDismiss, OutsidePressAndEscapeCloseButAPressOnTheTriggerIsItsOwn) {
  PopFixture f;
  f.h.win->click(f.trigger());
  f.settle();
  // The point lies in the page box, which spans x 500 to 800, and outside both trigger and
  // content.
  f.h.win->press({600, 300});
  f.h.win->release({600, 300});
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(f.page_presses, 1);  // not modal: the page gets the press too
  f.settle();
  f.h.win->click(f.trigger());
  f.settle();
  f.h.win->keystroke("escape");
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false, true, false}));
}

TEST(PopoverDismiss, NotDismissibleStaysOpenAndReportsEachRefusal) {
  PopFixture f;
  f.adjust = [](Popover& p) {
    p.dismissible = false;
    p.modal = true;
  };
  f.h.refresh();
  f.h.win->click(f.trigger());
  f.settle();
  f.h.win->keystroke("escape");
  f.h.win->click({600, 300});  // on the blocker
  f.settle();
  EXPECT_TRUE(f.shown());
  // One refusal from Escape and one from the blocker; the outside-press listener is absent in a
  // modal popover, so the click counts once.
  EXPECT_EQ(f.prevented, 2);
  EXPECT_EQ(f.page_presses, 0);
}

TEST(PopoverModal, TheBlockerClosesAndTabWrapsInside) {
  PopFixture f;
  f.adjust = [](Popover& p) { p.modal = true; };
  f.h.refresh();
  f.h.win->click(f.trigger());
  f.settle();
  // Starts from the last row, where a Tab that was not held inside would leave the content.
  f.last.focus(f.h.window());
  f.h.win->keystroke("tab");
  EXPECT_TRUE(f.first.is_focused(f.h.window()));
  f.h.win->click({600, 300});
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(f.page_presses, 0);
}

TEST(PopoverHover, ZeroDelaysCloseOnTheWayAndACloseDelayReachesTheContent) {
  PopFixture f;
  f.adjust = [](Popover& p) { p.mode = PopoverMode::Hover; };
  f.h.refresh();
  f.h.win->move_to(f.trigger());
  f.settle();
  ASSERT_TRUE(f.shown());
  const fw::Point inside = f.h.win->center_of(fw::child_id("pop", "content"));
  // The trigger ends at y 124 and the content starts at 132, so y 129 touches neither and the zero
  // close delay closes at once.
  f.h.win->move_to({inside.x, 129});  // the 8 px gap
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));

  PopFixture g;
  g.adjust = [](Popover& p) {
    p.mode = PopoverMode::Hover;
    p.close_delay = 150ms;
  };
  g.h.refresh();
  g.h.win->move_to(g.trigger());
  g.settle();
  g.h.win->move_to({140, 129});
  g.h.advance(50ms);
  // Only 50 of the 150 ms have passed in the gap, so entering the content cancels the pending
  // close; the 500 ms after it would otherwise have run it.
  g.h.win->move_to(g.h.win->center_of(fw::child_id("pop", "content")));
  g.h.advance(500ms);
  EXPECT_EQ(g.changes, (std::vector<bool>{true}));
  g.h.win->move_to({400, 500});
  // The delay starts afresh on leaving the content: still open at 149 ms, closed at 150.
  g.h.advance(149ms);
  EXPECT_EQ(g.changes, (std::vector<bool>{true}));
  g.h.advance(1ms);
  EXPECT_EQ(g.changes, (std::vector<bool>{true, false}));
}

TEST(PopoverPlacement, MatchTriggerWidthRtlAndFlip) {
  PopFixture f;
  f.trigger_width = 200;
  f.adjust = [](Popover& p) {
    p.match_trigger_width = true;
    // Wider than the trigger on purpose, so a result of 200 shows that the trigger's width took
    // precedence.
    p.content_width = 340;
    p.open = true;
  };
  f.h.refresh();
  f.settle();
  EXPECT_FLOAT_EQ(f.content()->size.width, 200);

  PopFixture r;
  r.adjust = [](Popover& p) {
    p.open = true;
    p.content_width = 150;
    p.placement.align = FloatingAlign::Start;
  };
  r.h.window().set_layout_direction(fw::layout::Direction::Rtl);
  r.h.refresh();
  r.settle();
  const fw::Bounds t = *r.h.win->find(fw::child_id("pop", "trigger"));
  // In right-to-left layout, start means the right edge: both boxes end at x 180, and the 150 px
  // content reaches left to 30.
  EXPECT_FLOAT_EQ(r.content()->origin.x + r.content()->size.width, t.origin.x + t.size.width);

  PopFixture low;
  // The trigger ends at y 584, leaving 16 px below in a 600 px window. One 30 px row does not fit
  // there, so the content must go above.
  low.at = {100, 560};
  low.adjust = [](Popover& p) { p.open = true; };
  low.h.refresh();
  low.settle();
  EXPECT_LT(low.content()->origin.y, 560);
  PopFixture high;  // room below: stays
  high.adjust = [](Popover& p) { p.open = true; };
  high.h.refresh();
  high.settle();
  EXPECT_GT(high.content()->origin.y, 124);
}

TEST(PopoverPlacement, AtAPointThereIsNoFlipAndTheTriggerDoesNothing) {
  PopFixture f;
  f.adjust = [](Popover& p) {
    p.anchor.point = fw::Point{300, 580};
    p.content_width = 120;
    p.open = true;
    p.on_open_change = nullptr;
  };
  f.h.refresh();
  f.settle();
  // Kept 8 px inside the window rather than flipped above the point.
  EXPECT_FLOAT_EQ(f.content()->origin.y + f.content()->size.height, 592);
  // Centred on the point: 300 less half of the 120 px width.
  EXPECT_FLOAT_EQ(f.content()->origin.x, 240);
  std::vector<bool> before = f.changes;
  f.h.win->click(f.trigger());
  EXPECT_EQ(f.changes, before);
}

}  // namespace
}  // namespace vorl::components

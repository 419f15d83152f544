/*
 * Drives a window with simulated pointer, wheel, focus, key, drag and input-method events and
 * checks what the element tree does with them. A typical test makes a TestApp, then a TestWindow
 * with a lambda that builds the tree for a frame, sends events, and compares a log or counter that
 * the listeners wrote. The lambda and its listeners capture the test's variables by reference, so
 * those variables are declared before the window and outlive it. Changing such a variable has no
 * effect on the tree until another frame is drawn, which is why refresh or draw often comes before
 * the next event. Events meet the hitboxes, tab order and key contexts of the last drawn frame, so
 * the order of changing, redrawing and sending matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/element/uniform_list.h"
#include "framework/window/keymap.h"
#include "framework/window/testing/test_field.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"

namespace fw {
namespace {

using testing::TestField;
using testing::TestWindow;
using Log = std::shared_ptr<std::vector<std::string>>;

// Absolute boxes take no part in their siblings' layout, so a test can aim at fixed coordinates.
// Offsets count from the parent and add up when nested: a box at x 40 inside one at x 10 starts at
// window x 50.
StyleRefinement box(float x, float y, float w, float h) {
  StyleRefinement s;
  s.position = layout::Position::Absolute;
  s.inset.left = layout::px(x);
  s.inset.top = layout::px(y);
  s.width = layout::px(w);
  s.height = layout::px(h);
  return s;
}

// The whole style is assigned, not merged, so anything else a test wants, such as overflow or
// display, has to be set on the returned div afterwards.
Div abs_div(const char* id, float x, float y, float w, float h) {
  Div d;
  d.id(id);
  d.style() = box(x, y, w, h);
  return d;
}

// Fills the window from its origin, so the offsets of its direct children are also window
// coordinates, and a listener on the root lies under a pointer anywhere in the window.
Div full_root() {
  Div d;
  d.id("root");
  d.style().width = layout::percent(100);
  d.style().height = layout::percent(100);
  return d;
}

// `n` focus handles that are tab stops.
std::vector<FocusHandle> tab_stops(std::size_t n) {
  // Constructs n separate handles rather than n copies of one: a default-constructed handle has an
  // id of its own, and rows sharing an id could not be told apart by focus.
  std::vector<FocusHandle> out(n);
  for (auto& h : out) h.tab_stop(true);
  return out;
}

// A 20 px row with id "row-i" that tracks `focus`.
Div focus_row(int i, const FocusHandle& focus) {
  Div row;
  row.id(ElementId("row", i));
  row.style().height = layout::px(20);
  // Without this a flex column shorter than its rows would squeeze them: ten rows of 20 px in a 50
  // px list would shrink to fit, and there would be nothing to scroll.
  row.style().flex_shrink = 0;
  return std::move(row).track_focus(focus);
}

// ---- Pointer ----------------------------------------------------------------------------------

TEST(PointerInput, CaptureThenBubbleAndStopPropagation) {
  // The press at (15, 15) lies in both boxes, since inner covers 10 to 30 and outer 0 to 100.
  // Capture runs from the outside in and bubble from the inside out, so stopping at one name cuts
  // the list right after it: a stop in the outer capture leaves one entry.
  struct Case {
    std::string stop_at;  // "" for none
    std::vector<std::string> heard;
  } cases[] = {
      {"", {"capture outer", "capture inner", "bubble inner", "bubble outer"}},
      {"capture outer", {"capture outer"}},
      {"bubble inner", {"capture outer", "capture inner", "bubble inner"}},
  };
  for (const auto& c : cases) {
    TestApp t;
    auto log = std::make_shared<std::vector<std::string>>();
    // The returned listener holds the log pointer, its name and the stop name by value, because it
    // is called long after this helper has returned. The phase argument is unnamed and unused;
    // what decides the phase is whether the listener is given to capture_mouse_down or
    // on_mouse_down.
    auto listen = [&](std::string name, DispatchPhase) {
      return [log, name, stop = c.stop_at](const MouseDownEvent&, Window& w, App&) {
        log->push_back(name);
        if (name == stop) w.stop_propagation();
      };
    };
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      return full_root().child(
          abs_div("outer", 0, 0, 100, 100)
              .capture_mouse_down(MouseButton::Left,
                                  listen("capture outer", DispatchPhase::Capture))
              .on_mouse_down(MouseButton::Left, listen("bubble outer", DispatchPhase::Bubble))
              .child(abs_div("inner", 10, 10, 20, 20)
                         .capture_mouse_down(MouseButton::Left,
                                             listen("capture inner", DispatchPhase::Capture))
                         .on_mouse_down(MouseButton::Left,
                                        listen("bubble inner", DispatchPhase::Bubble))));
    });
    bool handled = win.press({15, 15});
    EXPECT_EQ(*log, c.heard) << "stop at " << c.stop_at;
    // A press counts as handled only when a listener stopped it; merely being heard by four
    // listeners leaves it unhandled.
    EXPECT_EQ(handled, !c.stop_at.empty());
  }
}

// The click at (70, 20) falls on the delete box, which spans x 60 to 100 inside the row. The
// release bubbles from the inner box first, so stopping it there keeps the row from completing its
// click.
TEST(PointerInput, StoppedReleaseMakesNoClick) {
  for (bool stop : {false, true}) {
    TestApp t;
    int clicks = 0;
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      return full_root().child(
          abs_div("row", 0, 0, 100, 40)
              .on_click([&](const ClickEvent& e, Window&, App&) {
                EXPECT_FALSE(e.from_keyboard);
                ++clicks;
              })
              .child(
                  abs_div("delete", 60, 0, 40, 40)
                      .on_mouse_up(MouseButton::Left, [stop](const MouseUpEvent&, Window& w, App&) {
                        if (stop) w.stop_propagation();
                      })));
    });
    win.click({70, 20});
    EXPECT_EQ(clicks, stop ? 0 : 1);
    // A click elsewhere on the row still counts.
    win.click({20, 20});
    // The totals run on from the first click: 0 then 1 with the stop, 1 then 2 without. The second
    // click also shows that a stopped release leaves no half-finished press behind to upset the
    // next one.
    EXPECT_EQ(clicks, stop ? 1 : 2);
  }
}

TEST(PointerInput, ClicksNeedPressAndReleaseOnTheElementAndSplitByButton) {
  TestApp t;
  std::vector<std::string> log;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root().child(abs_div("link", 0, 0, 100, 40)
                                 .on_click([&](const ClickEvent& e, Window&, App&) {
                                   log.push_back("click " + std::to_string(e.click_count));
                                 })
                                 .on_aux_click([&](const ClickEvent& e, Window&, App&) {
                                   // The second text exists only to make a wrong button visible in
                                   // the log, should a press other than the middle one arrive
                                   // here.
                                   log.push_back(e.button == MouseButton::Middle ? "aux middle"
                                                                                 : "aux other");
                                 }));
  });
  win.press({10, 10});
  win.release({150, 150});  // released outside: no click
  win.click({10, 10}, MouseButton::Middle);
  win.press({150, 150});
  win.release({10, 10});  // pressed outside: no click
  // Of the three attempts only the middle click both starts and ends on the link, and it goes to
  // the aux listener alone, so no "click" entry may appear beside it.
  EXPECT_EQ(log, (std::vector<std::string>{"aux middle"}));
}

// A record kept by its owner serves the pointer and keyboard clicks of every frame it is drawn in,
// split by button as the div's own handlers are.
TEST(PointerInput, KeptClickHandlersServeEveryFrameThatDrawsThem) {
  TestApp t;
  FocusHandle focus;
  std::vector<std::string> log;
  // The record is made once outside the render lambda and the same pointer is handed to the div in
  // each frame, unlike on_click, whose closure is built again with the tree. The closures in it
  // refer to the log, so the log must outlive the window.
  auto kept = std::make_shared<ClickHandlers>();
  kept->click = [&](const ClickEvent& e, Window&, App&) {
    log.push_back(e.from_keyboard ? "key click" : "click");
  };
  kept->aux = [&](const ClickEvent&, Window&, App&) { log.push_back("aux"); };
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root().child(abs_div("link", 0, 0, 100, 40).track_focus(focus).on_clicks(kept));
  });
  // Three rounds give the pair "click", "aux" three times. The refresh at the end of a round draws
  // a new frame, so a record that worked only in the frame it was first attached to would go
  // silent after the first pair.
  for (int frame = 0; frame < 3; ++frame) {
    win.click({10, 10});
    win.click({10, 10}, MouseButton::Middle);
    win.refresh();
  }
  // Enter goes to the focused element, so focus is set explicitly instead of relying on the
  // earlier presses to have left it here.
  t.update([&](App&) { win.window().focus(focus); });
  win.keystroke("enter");
  EXPECT_EQ(
      log, (std::vector<std::string>{"click", "aux", "click", "aux", "click", "aux", "key click"}));
}

TEST(PointerInput, ClickCountUsesIntervalDistanceAndThePressesOwnTimes) {
  struct Press {
    // Time the test clock moves forward before this press, so it is measured from the press
    // before, not from the start of the case.
    Duration after;
    Point at;
    // The click count the listener must see for this press, 1 meaning that a new series begins.
    int count;
    std::optional<Duration> stamp = std::nullopt;  // the platform's time of the press
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
  } cases[] = {
      {"triple",
       {{{}, {10, 10}, 1},
        {std::chrono::milliseconds(100), {11, 10}, 2},
        {std::chrono::milliseconds(100), {12, 11}, 3}}},
      {"too slow", {{{}, {10, 10}, 1}, {std::chrono::milliseconds(501), {10, 10}, 1}}},
      {"too far", {{{}, {10, 10}, 1}, {std::chrono::milliseconds(50), {17, 10}, 1}}},
      {"at the limits", {{{}, {10, 10}, 1}, {std::chrono::milliseconds(500), {15, 10}, 2}}},
      // The presses' own times count, not when they were handled.
      {"handled late after a stall",
       {{{}, {10, 10}, 1, std::chrono::milliseconds(1'000)},
        {std::chrono::milliseconds(900), {10, 10}, 2, std::chrono::milliseconds(1'100)}}},
      {"two slow ones handled together",
       {{{}, {10, 10}, 1, std::chrono::milliseconds(1'000)},
        {{}, {10, 10}, 1, std::chrono::milliseconds(1'900)}}},
      {"a time going backwards",
       {{{}, {10, 10}, 1, std::chrono::milliseconds(1'000)},
        {{}, {10, 10}, 1, std::chrono::milliseconds(900)}}},
      {"one without a time goes by the clock",
       {{{}, {10, 10}, 1, std::chrono::milliseconds(1'000)},
        {std::chrono::milliseconds(100), {10, 10}, 2}}},
  };
  for (const auto& c : cases) {
    TestApp t;
    std::vector<int> counts;
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      return full_root().child(
          abs_div("text", 0, 0, 100, 100)
              .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent& e, Window&, App&) {
                counts.push_back(e.click_count);
              }));
    });
    // Fixes the limits so that the table does not depend on the window's defaults. Both ends are
    // inclusive: a second press 500 ms later and 5 px away still counts 2, while 501 ms or 7 px
    // starts again at 1.
    win.window().set_double_click(std::chrono::milliseconds(500), 5);
    std::vector<int> expected;
    for (const auto& p : c.presses) {
      t.advance_clock(p.after);
      // The event goes in with a count of 1; the window works out the real one, which is why the
      // third quick press arrives at the listener as 3.
      MouseDownEvent down{MouseButton::Left, p.at, {}, 1};
      // Where both presses carry a stamp, the stamps decide: 900 ms apart on the clock but 1000
      // and 1100 by stamp gives 2, and no clock time between them but 1000 and 1900 by stamp gives
      // 1. If either has none, the clock decides.
      down.timestamp = p.stamp;
      win.press(down);
      win.release(p.at);
      expected.push_back(p.count);
    }
    EXPECT_EQ(counts, expected) << c.name;
  }
}

TEST(PointerInput, HoverFollowsContentScrolledUnderARestingPointer) {
  TestApp t;
  std::vector<std::string> hovered;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    Div list = abs_div("list", 0, 0, 100, 100);
    list.style().overflow_y = layout::Overflow::Scroll;
    list.style().display = layout::Display::Flex;
    list.style().flex_direction = layout::FlexDirection::Column;
    for (int i = 0; i < 10; ++i) {
      Div row;
      row.id(ElementId("row", i));
      row.style().height = layout::px(20);
      // Keeps the ten rows at 20 px, 200 px in all. Shrunk to fit the 100 px list they would be 10
      // px high, and the wheel would have nothing to move.
      row.style().flex_shrink = 0;
      list.child(std::move(row).on_hover([&hovered, i](bool on, Window&, App&) {
        // Only entering is logged, so the list reads as the sequence of rows the pointer came to
        // rest on.
        if (on) hovered.push_back("row " + std::to_string(i));
      }));
    }
    return full_root().child(std::move(list));
  });
  win.move_to({50, 10});
  EXPECT_EQ(hovered, (std::vector<std::string>{"row 0"}));
  win.scroll({50, 10}, pixel_delta(0, -45));  // the pointer rests; the rows move up 45 px
  // After the scroll, the pointer at y 10 lies 10 + 45 = 55 px into the content, inside row 2 (40
  // to 60). Row 1 slid past within the one scroll and must not be reported.
  EXPECT_EQ(hovered, (std::vector<std::string>{"row 0", "row 2"}));
}

TEST(PointerInput, WheelLinesUseTheLineHeightPixelsAsGiven) {
  struct Case {
    ScrollDelta delta;
    float offset;
  } cases[] = {
      {line_delta(0, -3), 0},  // filled below from the line height
      {pixel_delta(0, -7), -7},
      {pixel_delta(0, 30), 0},         // clamped at the start
      {pixel_delta(0, -10000), -900},  // clamped at the end (1000 px of content in 100)
  };
  // Copied, not taken by reference, because the expected offset of the line case is filled in
  // below, once the line height is known.
  for (auto c : cases) {
    TestApp t;
    ScrollHandle handle;
    float line = 0;
    Point offset_in_bubble;
    TestWindow win(t, {200, 200}, [&](Window& w, App&) -> AnyElement {
      // The line height is read from the window while rendering. It is already needed before the
      // first event, so this relies on the window drawing a frame when it is constructed.
      line = w.line_height();
      Div area = abs_div("area", 0, 0, 100, 100);
      area.style().overflow_y = layout::Overflow::Scroll;
      Div content;
      content.style().height = layout::px(1000);
      return full_root().child(std::move(area)
                                   .track_scroll(handle)
                                   .on_scroll_wheel([&](const ScrollWheelEvent&, Window&, App&) {
                                     // The framework has scrolled before bubble listeners.
                                     offset_in_bubble = handle.offset();
                                   })
                                   .child(std::move(content)));
    });
    if (c.delta.kind == ScrollDelta::Kind::Lines) c.offset = -3 * line;
    bool handled = win.scroll({50, 50}, c.delta);
    EXPECT_FALSE(handled);  // scrolling does not stop the event
    // Offsets are zero or negative as content moves up, while max_offset is a positive size: 1000
    // px of content in a 100 px area gives 900, so the offset runs from -900 to 0.
    EXPECT_FLOAT_EQ(handle.offset().y, c.offset);
    EXPECT_FLOAT_EQ(offset_in_bubble.y, c.offset);
    EXPECT_FLOAT_EQ(handle.max_offset().height, 900);
  }
}

// A purely vertical wheel delta of -30 may end up on either axis. Shift turns it sideways even
// where the area also scrolls down; the area's own request does so only if it has no vertical
// scrolling.
TEST(PointerInput, AWheelTurnsSidewaysWithShiftOrOverAStripThatAsksForIt) {
  struct Case {
    bool scrolls_y, asks, shift;
    Point offset;
  } cases[] = {
      {false, false, false, {0, 0}},   // a sideways strip keeps still by default
      {false, true, false, {-30, 0}},  // unless it asks
      {false, false, true, {-30, 0}},  // Shift turns the wheel anywhere
      {true, true, false, {0, -30}},   // an area that also scrolls down takes it down
      {true, false, true, {-30, 0}},
  };
  for (const auto& c : cases) {
    TestApp t;
    ScrollHandle handle;
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      Div area = abs_div("area", 0, 0, 100, 100);
      area.style().overflow_x = layout::Overflow::Scroll;
      if (c.scrolls_y) area.style().overflow_y = layout::Overflow::Scroll;
      if (c.asks) area = std::move(area).sideways_wheel();
      Div content;
      // The content is larger than the area on both axes, so an offset of 0 in the table means
      // that the wheel was not applied to that axis, not that there was no room to scroll.
      content.style().width = layout::px(1000);
      content.style().height = layout::px(1000);
      content.style().flex_shrink = 0;
      return full_root().child(std::move(area).track_scroll(handle).child(std::move(content)));
    });
    Modifiers held;
    held.shift = c.shift;
    win.scroll({50, 50}, pixel_delta(0, -30), held);
    // On failure the three flags are printed as digits in the order of the table, so "010" names
    // the case that only asks.
    EXPECT_EQ(handle.offset(), c.offset) << c.scrolls_y << c.asks << c.shift << " gave "
                                         << handle.offset().x << "," << handle.offset().y;
  }
}

TEST(PointerInput, WheelScrollsAUniformListWithoutAHandle) {
  TestApp t;
  // Starts at a value that none of the checks expects, so reading 0 after construction proves that
  // the list really asked for its rows.
  std::size_t first = 99;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    // The callback is told the range of rows to build and returns none, since only the first index
    // matters here. The list object is new in each frame, so its scroll offset has to survive
    // outside it.
    auto list = uniform_list("rows", 100, 20, [&](std::size_t begin, std::size_t, Window&, App&) {
      first = begin;
      return std::vector<AnyElement>{};
    });
    list.style().height = layout::px(100);
    return full_root().child(std::move(list));
  });
  EXPECT_EQ(first, 0u);
  win.scroll({50, 50}, pixel_delta(0, -45));
  // Rows are 20 px high, so an offset of 45 px hides two whole rows and part of the third, which
  // makes index 2 the first to build. The large scroll back is clamped at the top and gives 0
  // again.
  EXPECT_EQ(first, 2u);
  win.scroll({50, 50}, pixel_delta(0, 1000));
  EXPECT_EQ(first, 0u);
}

TEST(PointerInput, AnInnerListenerThatStopsTheWheelKeepsOuterAreasStill) {
  for (bool stop : {false, true}) {
    TestApp t;
    ScrollHandle outer;
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      Div area = abs_div("area", 0, 0, 100, 100);
      area.style().overflow_y = layout::Overflow::Scroll;
      Div chart;
      chart.id("chart");
      chart.style().height = layout::px(1000);
      // The chart lies inside the scrolling area, so its listener runs before the area scrolls. An
      // area's own bubble listener would be too late to do this, as it runs after the area has
      // moved.
      return full_root().child(std::move(area).track_scroll(outer).child(
          std::move(chart).on_scroll_wheel([stop](const ScrollWheelEvent&, Window& w, App&) {
            if (stop) w.stop_propagation();
          })));
    });
    win.scroll({50, 50}, pixel_delta(0, -20));
    EXPECT_FLOAT_EQ(outer.offset().y, stop ? 0 : -20);
  }
}

TEST(PointerInput, ScrollOffsetsStayInRangeBothDirections) {
  struct Case {
    Point offset;
    bool rtl;
    Point kept;
  } cases[] = {
      {{-50, -50}, false, {-30, -40}},
      {{10, 10}, false, {0, 0}},
      {{50, -5}, true, {30, -5}},
      {{-5, 0}, true, {0, 0}},
  };
  for (const auto& c : cases) {
    // With limits of 30 by 40, x stays within -30 to 0 left to right and within 0 to 30 right to
    // left, where the sign is mirrored; y runs from -40 to 0. So (50, -5) right to left becomes
    // (30, -5): only x is out of range.
    EXPECT_EQ(clamp_scroll_offset(c.offset, {30, 40}, c.rtl), c.kept);
  }
}

TEST(PointerInput, OutsidePressListenersHearPressesElsewhereOnly) {
  TestApp t;
  int outside = 0;
  // The popup comes before the stopper in the tree, so its capture listener is registered first.
  // Swapping the two children would let the stopper end the press before the popup heard it, and
  // the last count would change.
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .child(abs_div("popup", 0, 0, 50, 50)
                   .on_mouse_down_out([&](const MouseDownEvent&, Window&, App&) { ++outside; }))
        .child(abs_div("stopper", 100, 100, 50, 50)
                   .capture_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window& w,
                                                             App&) { w.stop_propagation(); }));
  });
  win.click({10, 10});
  EXPECT_EQ(outside, 0);
  win.click({80, 80});
  EXPECT_EQ(outside, 1);
  // Registered before the stopper, its capture listener still hears the press.
  win.click({120, 120});
  EXPECT_EQ(outside, 2);
}

TEST(PointerInput, BlockersStopPressesAndOnlySomeLetTheWheelThrough) {
  for (bool except_scroll : {false, true}) {
    TestApp t;
    int presses = 0, wheels = 0;
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      // The card is a sibling drawn over the stage, not a child of it, so the stage can miss an
      // event only because the card blocks what lies beneath it, not because some listener stopped
      // it on the way up.
      Div card = abs_div("card", 0, 0, 100, 100);
      return full_root()
          .child(abs_div("stage", 0, 0, 200, 200)
                     .on_mouse_down(MouseButton::Left,
                                    [&](const MouseDownEvent&, Window&, App&) { ++presses; })
                     .on_scroll_wheel([&](const ScrollWheelEvent&, Window&, App&) { ++wheels; }))
          .child(except_scroll ? std::move(card).block_mouse_except_scroll()
                               : std::move(card).block_mouse());
    });
    win.click({50, 50});
    win.scroll({50, 50}, line_delta(0, 1));
    EXPECT_EQ(presses, 0);
    // The wheel reaches the stage in one variant only, while the press is held back in both.
    EXPECT_EQ(wheels, except_scroll ? 1 : 0);
  }
}

// The pointer gesture goes capture then bubble over what lies under it; the owner a handler
// records lasts until the gesture's end.
TEST(PointerInput, PointerGestureReachesWhatIsUnderItAndItsOwnerEndsWithIt) {
  TestApp t;
  auto log = std::make_shared<std::vector<std::string>>();
  const EntityId owner{7};
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .on_pointer_gesture([log](const PointerGestureEvent& e, Window&, App&) {
          log->push_back("outer " + std::to_string(static_cast<int>(e.phase)));
        })
        .child(abs_div("card", 0, 0, 100, 100)
                   .on_pointer_gesture([log, card = owner](const PointerGestureEvent& e,
                                                          Window& w, App&) {
                     log->push_back("card " + std::to_string(static_cast<int>(e.phase)));
                     // Only a Begin that finds no owner is claimed. Without the owner check the
                     // second Begin would be claimed and stopped as well, and the outer listener
                     // would not hear it.
                     if (e.phase != PointerGestureEvent::Phase::Begin || w.gesture_owner()) return;
                     w.set_gesture_owner(card);
                     w.stop_propagation();
                   }));
  });
  using Phase = PointerGestureEvent::Phase;
  EXPECT_TRUE(win.gesture({Phase::Begin, {50, 50}, std::nullopt, {}}));
  EXPECT_EQ(win.window().gesture_owner(), owner);
  // A second begin while owned goes on past the card.
  EXPECT_FALSE(win.gesture({Phase::Begin, {60, 60}, Point{80, 80}, {}}));
  // The pointer is now outside the card, so only the outer listener hears the update. The recorded
  // owner stays, because it belongs to the gesture and not to what lies under the pointer.
  win.gesture({Phase::Update, {150, 150}, std::nullopt, {}});
  EXPECT_EQ(win.window().gesture_owner(), owner);
  win.gesture({Phase::End, {150, 150}, std::nullopt, {}});
  EXPECT_EQ(win.window().gesture_owner(), std::nullopt);
  // The numbers are the phase values: Begin 0, Update 1, End 2. The first Begin stops at the card,
  // the second passes through the card to the outer listener, and the update and end, both at
  // (150, 150), reach the outer one alone.
  EXPECT_EQ(*log, (std::vector<std::string>{"card 0", "card 0", "outer 0", "outer 1", "outer 2"}));
}

TEST(PointerInput, UniformListBringsARowIntoViewByStrategy) {
  struct Case {
    ScrollStrategy strategy;
    // Row 30 spans 600 to 620. Nearest scrolls just far enough to show its bottom edge, 620 - 100
    // = 520; Top puts its start at the top, 600; Center leaves (100 - 20) / 2 = 40 px above it,
    // 560.
    float offset;  // rows of 20 px in a 100 px list; row 30 starts at 600
  } cases[] = {
      {ScrollStrategy::Nearest, 520}, {ScrollStrategy::Top, 600}, {ScrollStrategy::Center, 560}};
  for (const auto& c : cases) {
    TestApp t;
    UniformListScrollHandle handle;
    TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
      auto list = uniform_list("rows", 100, 20, [](std::size_t, std::size_t, Window&, App&) {
        return std::vector<AnyElement>{};
      });
      list.style().height = layout::px(100);
      return full_root().child(std::move(list).track_scroll(handle));
    });
    handle.scroll_to_item(30, c.strategy);
    // The request is made between frames and the offset is read after the next one. This offset
    // counts upwards from 0, unlike that of a ScrollHandle, which goes negative.
    win.refresh();
    EXPECT_FLOAT_EQ(handle.state().offset, c.offset);
  }
}

TEST(PointerInput, DisplayNoneSubtreesStopListening) {
  TestApp t;
  bool hidden = false;
  int presses = 0;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    Div panel = abs_div("panel", 0, 0, 100, 100);
    if (hidden) panel.style().display = layout::Display::None;
    return full_root().child(std::move(panel).child(
        abs_div("button", 0, 0, 50, 50)
            .on_mouse_down(MouseButton::Left,
                           [&](const MouseDownEvent&, Window&, App&) { ++presses; })));
  });
  win.click({10, 10});
  hidden = true;
  // Nothing tells the window that the flag changed, so without this refresh the second click would
  // still meet the button of the old frame.
  win.refresh();
  win.click({10, 10});
  EXPECT_EQ(presses, 1);
}

TEST(PointerInput, LeavingTheWindowEndsHover) {
  TestApp t;
  std::vector<bool> hover;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root().child(abs_div("row", 0, 0, 100, 100).on_hover([&](bool on, Window&, App&) {
      hover.push_back(on);
    }));
  });
  win.move_to({10, 10});
  // The exit is sent to the window directly and then a frame is drawn, before the hover log is
  // read. It must end the hover although no move to another place was seen, and leave the window
  // with no pointer position.
  win.window().dispatch_event(MouseExitEvent{}, t.app());
  win.draw();
  EXPECT_EQ(hover, (std::vector<bool>{true, false}));
  EXPECT_FALSE(win.window().mouse_position());
}

TEST(PointerInput, CapturedPointerHoversOnlyTheCapturingElement) {
  TestApp t;
  // The press listener dereferences the thumb's id, which exists only once a frame has been drawn.
  // Both ids are therefore looked up after the window is built, and the assertion below stops the
  // test before a press could read an empty one.
  std::optional<HitboxId> thumb_box, other_box;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .child(abs_div("thumb", 0, 0, 20, 20)
                   .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window& w,
                                                         App&) { w.capture_pointer(*thumb_box); })
                   .on_bounds([&](const Bounds&, Window&, App&) {}))
        .child(abs_div("other", 100, 0, 20, 20).on_mouse_move([](auto&, Window&, App&) {}));
  });
  auto hitbox_at = [&](Point p) {
    auto hits = win.window().hit_test(p);
    // Takes the first hit as the element on top and gives an empty result when nothing is hit.
    return hits.empty() ? std::nullopt : std::optional(hits.front());
  };
  thumb_box = hitbox_at({10, 10});
  other_box = hitbox_at({110, 10});
  ASSERT_TRUE(thumb_box && other_box);
  win.press({10, 10});
  HeldButtons left;
  left.set(MouseButton::Left, true);
  // The pointer is over the other box but the button is reported as still held, so the capture
  // lasts and hover stays with the thumb. The release then ends the capture, and hover follows the
  // real position again.
  win.move_to({110, 10}, left);
  EXPECT_TRUE(win.window().is_hovered(*thumb_box));
  EXPECT_FALSE(win.window().is_hovered(*other_box));
  win.release({110, 10});
  EXPECT_FALSE(win.window().is_hovered(*thumb_box));
  EXPECT_TRUE(win.window().is_hovered(*other_box));
}

// A view that draws a clickable, focusable button.
struct ButtonView {
  FocusHandle focus;
  // The counters live in the entity and are raised without a notify, so counting an event does not
  // itself ask for the view to be rendered again; that would spoil a test of reuse.
  int clicks = 0;
  int keys = 0;
  int actions = 0;
  AnyElement render(Window&, Context<ButtonView>& cx) {
    // The listeners hold a weak handle, so a frame that keeps them does not keep the view alive.
    // An update through it can find the view gone, which is why its result is explicitly
    // discarded.
    auto self = cx.weak_entity();
    return abs_div("button", 0, 0, 50, 50)
        .track_focus(focus)
        .on_key_down([self](const KeyDownEvent&, Window&, App& a) {
          (void)self.update(a, [](ButtonView& v, Context<ButtonView>&) { ++v.keys; });
        })
        .on_action("test::Nudge",
                   [self](const Action&, Window&, App& a) {
                     (void)self.update(a, [](ButtonView& v, Context<ButtonView>&) { ++v.actions; });
                   })
        .on_click([self](const ClickEvent&, Window&, App& a) {
          (void)self.update(a, [](ButtonView& v, Context<ButtonView>&) { ++v.clicks; });
        });
  }
};

// Exists only to be changed and notified: the window's tree depends on it, so a change redraws the
// root while the button view itself has no reason to render.
struct Tick {
  int value = 0;
};

TEST(PointerInput, ReusedCachedViewsKeepTheirListenersAndFocus) {
  TestApp t;
  auto button = t.app().new_entity<ButtonView>(ButtonView{});
  auto tick = t.app().new_entity<Tick>(Tick{});
  TestWindow win(t, {200, 200}, [&](Window& w, App&) -> AnyElement {
    w.depend_on(tick.id());
    StyleRefinement full;
    full.width = layout::percent(100);
    full.height = layout::percent(100);
    return full_root().key_context("Root").child(AnyView(button).cached(full));
  });
  // Taken after the first frame as a baseline, so the check below is about further renders and
  // does not depend on how many the first frame took.
  auto renders = win.window().render_count(button.id());
  t.update(
      [&](App& a) { tick.update(a, [](Tick& v, Context<Tick>& cx) { ++v.value, cx.notify(); }); });
  win.draw();
  EXPECT_EQ(win.window().render_count(button.id()), renders);  // reused, not rendered again
  win.click({10, 10});
  // This key reaches the button only because the click before it moved the focus there; the second
  // key shows that the focus survives another reused frame.
  win.keystroke("x");
  t.update(
      [&](App& a) { tick.update(a, [](Tick& v, Context<Tick>& cx) { ++v.value, cx.notify(); }); });
  win.draw();
  win.keystroke("y");
  // Its listeners are the ones drawn first, once each, however many frames replayed them.
  EXPECT_TRUE(win.window().dispatch_action(Action{"test::Nudge"}, t.app()));
  int clicks = 0, keys = 0, actions = 0;
  t.update([&](App& a) {
    button.update(a, [&](ButtonView& v, Context<ButtonView>&) {
      clicks = v.clicks, keys = v.keys, actions = v.actions;
      EXPECT_TRUE(v.focus.is_focused(win.window()));
    });
  });
  // One click, two keys and one action, after two redraws that reused the view. If replaying a
  // frame added its listeners again instead of carrying them over, these counts would be higher.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(win.window().key_context_stack(), (std::vector<std::string>{"Root"}));
}

// ---- Focus ------------------------------------------------------------------------------------

TEST(Focus, PressFocusesUnlessDefaultPreventedAndNeverBlurs) {
  TestApp t;
  FocusHandle field;
  bool prevent = false;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .child(abs_div("field", 0, 0, 100, 20)
                   .track_focus(field)
                   .child(abs_div("clear", 80, 0, 20, 20)
                              .on_mouse_down(MouseButton::Left,
                                             [&](const MouseDownEvent&, Window& w, App&) {
                                               if (prevent) w.prevent_default();
                                             })))
        .child(abs_div("plain", 0, 100, 100, 20));
  });
  prevent = true;
  // The point (90, 10) is inside both the clear box (80 to 100) and the field around it. The inner
  // listener runs first, so preventing the default there keeps the field from taking the focus,
  // while the same click without it focuses the field.
  win.click({90, 10});
  EXPECT_FALSE(field.is_focused(win.window()));
  prevent = false;
  win.click({90, 10});
  EXPECT_TRUE(field.is_focused(win.window()));
  win.click({50, 110});  // tracks no handle
  EXPECT_TRUE(field.is_focused(win.window()));
  EXPECT_EQ(win.window().last_input_kind(), InputKind::Pointer);
  // Focus that came from the pointer is real but not shown as keyboard focus is; the Tab test
  // expects the opposite.
  EXPECT_FALSE(win.window().is_focus_visible_id(field.id()));
}

// A clickable div's press focuses it as a plain focusable div's does: the innermost focusable
// div takes it, a listener inside may prevent it, and the clicks still happen either way. A kept
// record follows the div's focus handle from frame to frame.
TEST(Focus, AClickableDivsPressFocusesTheInnermostUnlessPrevented) {
  TestApp t;
  FocusHandle card, button, other;
  bool prevent = false;
  bool button_focusable = true;
  std::vector<std::string> clicks;
  auto kept = std::make_shared<ClickHandlers>();
  kept->click = [&](const ClickEvent&, Window&, App&) { clicks.push_back("button"); };
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    // The handler record stays the same while the focus handle is attached only in some frames, so
    // the record must not remember a handle from an earlier frame.
    auto inner = abs_div("button", 10, 10, 50, 20).on_clicks(kept);
    if (button_focusable) inner = std::move(inner).track_focus(button);
    return full_root()
        .child(abs_div("card", 0, 0, 100, 100)
                   .track_focus(card)
                   .on_click([&](const ClickEvent&, Window&, App&) { clicks.push_back("card"); })
                   .child(std::move(inner).child(
                       abs_div("clear", 40, 0, 10, 20)
                           .on_mouse_down(MouseButton::Left,
                                          [&](const MouseDownEvent&, Window& w, App&) {
                                            if (prevent) w.prevent_default();
                                          }))))
        .child(abs_div("other", 0, 150, 100, 20).track_focus(other));
  });
  win.click({20, 20});
  EXPECT_TRUE(button.is_focused(win.window()));
  // The click point is in the button and in the card around it, so both handlers run, inner first.
  // Focus differs: only the innermost focusable div takes it.
  EXPECT_EQ(clicks, (std::vector<std::string>{"button", "card"}));
  win.click({5, 80});
  EXPECT_TRUE(card.is_focused(win.window()));
  // Puts the focus on a third element, so that a prevented press can be told apart from one that
  // focused the button or the card: the focus has to stay here.
  t.update([&](App&) { win.window().focus(other); });
  prevent = true;
  clicks.clear();
  // The clear box starts at 10 + 40 = 50 in the window and is 10 px wide, so x 55 hits it.
  // Preventing the default blocks the change of focus only; both click handlers still run.
  win.click({55, 20});
  EXPECT_TRUE(other.is_focused(win.window()));
  EXPECT_EQ(clicks, (std::vector<std::string>{"button", "card"}));
  // Drawn without its handle, the button's press goes to the card around it.
  prevent = false;
  button_focusable = false;
  win.refresh();
  win.click({20, 20});
  EXPECT_TRUE(card.is_focused(win.window()));
}

TEST(Focus, TabWalksTheLastFrameOrderAndShowsFocusVisible) {
  TestApp t;
  FocusHandle a, b, c, skipped, left_out;
  a.tab_stop(true);
  b.tab_stop(true);
  c.tab_stop(true);
  left_out.tab_stop(true);  // a stop by its handle, drawn out of the order
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .child(abs_div("a", 0, 0, 10, 10).track_focus(a))
        .child(abs_div("s", 0, 20, 10, 10).track_focus(skipped))
        .child(abs_div("l", 0, 30, 10, 10).track_focus(left_out).leave_tab_order())
        .child(abs_div("box", 0, 40, 100, 100)
                   .child(abs_div("c", 0, 0, 10, 10).track_focus(c))
                   .child(abs_div("b", 0, 20, 10, 10).track_focus(b)));
  });
  // With nothing focused, Tab starts at the first stop. The order follows the tree, so c comes
  // before b because it is drawn first in the box, and after b it wraps to a. The handle that is
  // not a stop and the one that left the order are passed over.
  std::vector<FocusHandle> order{a, c, b, a};
  for (const auto& h : order) {
    win.keystroke("tab");
    EXPECT_TRUE(h.is_focused(win.window()));
    EXPECT_TRUE(win.window().is_focus_visible_id(h.id()));
  }
  // Backwards from the first stop wraps round to the last one.
  win.keystroke("shift-tab");
  EXPECT_TRUE(b.is_focused(win.window()));
  b.tab_index(-1);  // a lower index comes first
  // The new index takes effect with the next frame. The order is then b, a, c, so Tab from b,
  // which still has the focus, goes to a.
  win.refresh();
  win.keystroke("tab");
  EXPECT_TRUE(a.is_focused(win.window()));
  // Out of the order, it still holds the focus it is given, and Tab goes on from its place.
  left_out.focus(win.window());
  EXPECT_TRUE(left_out.is_focused(win.window()));
  win.keystroke("tab");
  EXPECT_TRUE(c.is_focused(win.window()));
}

TEST(Focus, TabGoesOnFromWhereTheFocusedElementStoodOnceItIsGone) {
  TestApp t;
  FocusHandle a, b, c, d;
  for (auto* h : {&a, &b, &c, &d}) h->tab_stop(true);
  bool show_b = true, show_c = true;
  // Null until the last part of the test, then points at a handle drawn between c and d. That
  // handle is not a tab stop, so it has a place in the order without being a stop in it.
  const FocusHandle* extra = nullptr;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    Div root = full_root();
    root.child(abs_div("a", 0, 0, 10, 10).track_focus(a));
    if (show_b) root.child(abs_div("b", 0, 20, 10, 10).track_focus(b));
    if (show_c) root.child(abs_div("c", 0, 40, 10, 10).track_focus(c));
    if (extra) root.child(abs_div("e", 0, 50, 10, 10).track_focus(*extra));
    root.child(abs_div("d", 0, 60, 10, 10).track_focus(d));
    return root;
  });
  // Removed while focused: Tab takes the next stop, Shift+Tab the one before.
  win.keystroke("tab");
  win.keystroke("tab");
  ASSERT_TRUE(b.is_focused(win.window()));
  show_b = false;
  win.refresh();
  // The focused element is no longer drawn, so its neighbours come from the order it last stood
  // in: a, b, c, d. The next after b is c, and the one before, checked further down, is a.
  win.keystroke("tab");
  EXPECT_TRUE(c.is_focused(win.window()));
  show_b = true;
  win.refresh();
  b.focus(win.window());
  show_b = false;
  win.refresh();
  win.keystroke("shift-tab");
  EXPECT_TRUE(a.is_focused(win.window()));
  // Two neighbours gone: the first old follower still drawn.
  show_b = show_c = true;
  win.refresh();
  b.focus(win.window());
  // With b and c both gone, c cannot take the focus either, so the search goes on along the old
  // order to d.
  show_b = show_c = false;
  win.refresh();
  win.keystroke("tab");
  EXPECT_TRUE(d.is_focused(win.window()));
  // Left for another element and gone meanwhile (a dialog's opener): its place is kept.
  show_b = show_c = true;
  win.refresh();
  c.focus(win.window());
  // Moves the focus off c before c disappears, so its place has to be remembered for an element
  // that was not focused when it went.
  a.focus(win.window());
  show_c = false;
  win.refresh();
  EXPECT_TRUE(win.window().focus_near(c.id()));
  EXPECT_TRUE(d.is_focused(win.window()));
  EXPECT_TRUE(win.window().focus_near(a.id()));  // still drawn: itself
  EXPECT_TRUE(a.is_focused(win.window()));
  EXPECT_FALSE(win.window().focus_near(FocusHandle().id()));  // never seen
  // Focused without being a stop (a row's button the arrows reach): Tab goes on from its place.
  show_c = true;
  win.refresh();
  FocusHandle passed;
  extra = &passed;
  win.refresh();
  passed.focus(win.window());
  win.keystroke("tab");
  EXPECT_TRUE(d.is_focused(win.window()));
  passed.focus(win.window());
  win.keystroke("shift-tab");
  EXPECT_TRUE(c.is_focused(win.window()));
}

TEST(Focus, TheFocusedHandleCanBeFocusedAgainWhicheverWayFocusCame) {
  TestApp t;
  FocusHandle a, b;
  a.tab_stop(true);
  b.tab_stop(true);
  bool show_b = true;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    Div root = full_root();
    root.child(abs_div("a", 0, 0, 10, 10).track_focus(a));
    if (show_b) root.child(abs_div("b", 0, 20, 10, 10).track_focus(b));
    return root;
  });
  EXPECT_FALSE(win.window().focused_handle());
  win.keystroke("tab");  // by traversal: the window knows only the id
  ASSERT_TRUE(a.is_focused(win.window()));
  ASSERT_TRUE(win.window().focused_handle());
  EXPECT_EQ(*win.window().focused_handle(), a);
  win.window().restore_focus(b.id());  // by id again
  // Kept while the focus moves on to a, to show that the handle stands for b and not for whatever
  // has the focus at the moment.
  auto held = win.window().focused_handle();
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, b);
  a.focus(win.window());
  EXPECT_EQ(*win.window().focused_handle(), a);
  held->focus(win.window());  // a handed-out handle focuses its element again
  EXPECT_TRUE(b.is_focused(win.window()));
  win.window().blur();
  EXPECT_FALSE(win.window().focused_handle());
  // A handle whose element is gone is still the one that had focus, but no longer tracked.
  b.focus(win.window());
  EXPECT_TRUE(win.window().is_focus_tracked(b.id()));
  show_b = false;
  win.refresh();
  ASSERT_TRUE(win.window().focused_handle());
  // Losing its element does not clear the focus by itself, so focused_handle alone does not prove
  // that the element is on screen; is_focus_tracked answers that from the last frame.
  EXPECT_EQ(*win.window().focused_handle(), b);
  EXPECT_FALSE(win.window().is_focus_tracked(b.id()));
  EXPECT_TRUE(win.window().is_focus_tracked(a.id()));
}

TEST(Focus, ChangeListenersStartAfterTheUpdateAndSeeBothPaths) {
  TestApp t;
  FocusHandle outer, inner;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root().child(abs_div("outer", 0, 0, 100, 100)
                                 .track_focus(outer)
                                 .child(abs_div("inner", 0, 0, 10, 10).track_focus(inner)));
  });
  // Declared before the subscription, so that the listener, which writes here by reference, is
  // dropped before the list is destroyed.
  std::vector<FocusChange> seen;
  Subscription sub;
  t.update([&](App&) {
    sub = win.window().on_focus_change(
        [&](const FocusChange& c, Window&, App&) { seen.push_back(c); });
    // A new listener becomes active only when the update that made it has ended, so a focus change
    // in the same update passes it by.
    win.window().focus(outer);  // in the same update: not heard
  });
  EXPECT_TRUE(seen.empty());
  t.update([&](App&) { win.window().focus(inner); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].previous, (std::vector<FocusId>{outer.id()}));
  // The paths run from the focused element outwards. The outer handle is on both paths, so it
  // counts as neither entered nor left; the inner one is only on the new path, so it was entered.
  EXPECT_EQ(seen[0].current, (std::vector<FocusId>{inner.id(), outer.id()}));
  EXPECT_TRUE(outer.contains_focused(win.window()));
  EXPECT_TRUE(seen[0].entered(inner.id()));
  EXPECT_FALSE(seen[0].entered(outer.id()));
  t.update([&](App&) { win.window().blur(); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].current.empty());
  EXPECT_TRUE(seen[1].left(outer.id()));
  sub.reset();
  t.update([&](App&) { win.window().focus(inner); });
  // The count is unchanged, since the dropped subscription no longer hears the change. That change
  // also leaves the focus on the inner element, where the next part starts.
  EXPECT_EQ(seen.size(), 2u);

  // Per handle: in and out of the element and its descendants.
  std::vector<std::string> outer_log;
  Subscription in, out;
  t.update([&](App&) {
    in = win.window().on_focus_in(outer, [&](Window&, App&) { outer_log.push_back("in"); });
    out = win.window().on_focus_out(outer, [&](Window&, App&) { outer_log.push_back("out"); });
  });
  // From inner to nothing leaves the outer element ("out"), focusing outer itself enters it
  // ("in"), and moving on to inner stays within it, so there are two entries for three changes.
  t.update([&](App&) { win.window().blur(); });
  t.update([&](App&) { win.window().focus(outer); });
  t.update([&](App&) { win.window().focus(inner); });  // still inside: nothing
  EXPECT_EQ(outer_log, (std::vector<std::string>{"out", "in"}));
}

// Dropped listeners leave the list in place and it is compacted later: those kept still hear
// each change once, in the order they were made, and one dropped by an earlier listener during
// the same change is not told.
TEST(Focus, ChangeListenersKeptAmongManyDroppedHearInOrder) {
  TestApp t;
  FocusHandle a, b;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .child(abs_div("a", 0, 0, 10, 10).track_focus(a))
        .child(abs_div("b", 20, 0, 10, 10).track_focus(b));
  });
  std::vector<int> heard;
  std::vector<Subscription> subs(10);
  t.update([&](App&) {
    for (int i = 0; i < 10; ++i) {
      subs[static_cast<std::size_t>(i)] = win.window().on_focus_change(
          [&, i](const FocusChange&, Window&, App&) {
            heard.push_back(i);
            // Drops a listener that is later in the list while the list is being gone through. On
            // the second change the same subscription is already empty and the reset does nothing.
            if (i == 1) subs[8].reset();
          });
    }
  });
  // Leaves 1, 5, 8 and 9. Listener 1 then drops 8 before its turn, so 1, 5 and 9 remain for this
  // change and for the next.
  for (int i : {0, 2, 3, 4, 6, 7}) subs[static_cast<std::size_t>(i)].reset();
  t.update([&](App&) { win.window().focus(a); });
  EXPECT_EQ(heard, (std::vector<int>{1, 5, 9}));
  heard.clear();
  t.update([&](App&) { win.window().focus(b); });
  EXPECT_EQ(heard, (std::vector<int>{1, 5, 9}));
}

TEST(Focus, KeyboardFocusScrollsTheElementIntoView) {
  TestApp t;
  ScrollHandle scroll;
  auto rows = tab_stops(10);
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    Div list = abs_div("list", 0, 0, 100, 50);
    list.style().overflow_y = layout::Overflow::Scroll;
    list.style().display = layout::Display::Flex;
    list.style().flex_direction = layout::FlexDirection::Column;
    for (int i = 0; i < 10; ++i) list.child(focus_row(i, rows[static_cast<std::size_t>(i)]));
    return full_root().child(std::move(list).track_scroll(scroll));
  });
  // Rows 0 and 1 fit in the 50 px area, so the first two Tabs need no scrolling; only the later
  // ones have to move the content.
  for (int i = 0; i < 4; ++i) win.keystroke("tab");
  EXPECT_TRUE(rows[3].is_focused(win.window()));
  // Row 3 spans 60–80; the 50 px area scrolls by 30 so that its bottom edge shows.
  EXPECT_FLOAT_EQ(scroll.offset().y, -30);
}

TEST(Focus, DeferredLayersKeepTheirLogicalAncestorsForKeys) {
  TestApp t;
  FocusHandle search;
  std::vector<std::string> log;
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root().child(
        abs_div("select", 0, 0, 100, 20)
            .key_context("Select")
            .on_key_down([&](const KeyDownEvent& e, Window&, App&) {
              log.push_back("select heard " + e.keystroke.key);
            })
            .child(deferred(abs_div("popup", 0, 20, 100, 80)
                                .child(abs_div("search", 0, 0, 100, 20).track_focus(search)),
                            1)));
  });
  t.update([&](App&) { win.window().focus(search); });
  // Draws a frame with the focus in the popup before the key is sent, so that the key and the
  // context stack are checked against a frame in which search is focused.
  win.draw();
  win.keystroke("escape");
  EXPECT_EQ(log, (std::vector<std::string>{"select heard escape"}));
  EXPECT_EQ(win.window().key_context_stack(), (std::vector<std::string>{"Select"}));
}

TEST(Focus, KeyboardFocusRevealsAPartlyHiddenUniformListRow) {
  TestApp t;
  UniformListScrollHandle scroll;
  auto rows = tab_stops(10);
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    auto list =
        uniform_list("rows", 10, 20, [&](std::size_t begin, std::size_t end, Window&, App&) {
          std::vector<AnyElement> out;
          // The end is exclusive, and the elements must be returned in row order, as the list
          // places them by position and not by id.
          for (std::size_t i = begin; i < end; ++i) {
            out.push_back(focus_row(static_cast<int>(i), rows[i]));
          }
          return out;
        });
    list.style().height = layout::px(50);
    return full_root().child(std::move(list).track_scroll(scroll));
  });
  for (int i = 0; i < 3; ++i) win.keystroke("tab");
  EXPECT_TRUE(rows[2].is_focused(win.window()));
  // At offset 0 row 2 shows only its first 10 px. It is partly visible, so it is built and can be
  // reached by Tab, and the list then moves by 60 - 50 = 10 to show the rest.
  EXPECT_FLOAT_EQ(scroll.state().offset, 10);  // row 2 spans 40–60 in a 50 px list
}

// ---- Keys, actions, bindings -------------------------------------------------------------------

TEST(Keystrokes, ParseAndRefuse) {
  // The hyphen is both the separator and a key: "-" alone is that key, "ctrl--" is Ctrl with it,
  // and "ctrl-" is refused because the key is missing. Names are matched exactly, so the capital
  // "K" is refused; Shift has to be spelled out as a modifier.
  struct Case {
    const char* text;
    bool ok;
    const char* normal;  // keystroke_text of the parse
  } cases[] = {
      {"ctrl-k", true, "ctrl-k"},
      {"secondary-z", true, "ctrl-z"},
      {"shift-tab", true, "shift-tab"},
      {"alt-left", true, "alt-left"},
      {"-", true, "-"},
      {"ctrl--", true, "ctrl--"},
      {"f11", true, "f11"},
      {"back", true, "back"},
      {"ctrl-shift-/", true, "ctrl-shift-/"},
      {"", false, ""},
      {"ctrl-", false, ""},
      {"hyper-k", false, ""},
      {"K", false, ""},
      {"ctrl-kk", false, ""},
      {"f99", false, ""},
  };
  for (const auto& c : cases) {
    auto k = parse_keystroke(c.text);
    EXPECT_EQ(k.has_value(), c.ok) << c.text;
    if (k) {
      EXPECT_EQ(keystroke_text(*k), c.normal);
    } else {
      // The error has to quote the text that could not be read, so that a bad binding can be found
      // from its message.
      EXPECT_NE(k.error().display().find(c.text), std::string::npos);
    }
  }
  EXPECT_EQ(keystroke_label(*parse_keystroke("ctrl-shift-k")), "Ctrl+Shift+K");
}

// Runs inside the death tests' child process, so it builds an app of its own. The app knows only
// one action, which makes another name in a binding fail as unknown.
void bind_one(const char* keystroke, const char* action) {
  TestApp t;
  register_action(t.app(), "test::Go", "Goes.");
  KeyBindingText b[] = {{keystroke, action, std::nullopt}};
  bind_keys(t.app(), b);
}

void register_named(const char* name) {
  TestApp t;
  register_action(t.app(), name, "");
}

TEST(KeystrokesDeathTest, BadBindingTextStopsTheProgram) {
  // This style runs the test binary again for the child process instead of continuing in a fork,
  // which is reliable even when the parent has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(bind_one("ctrl-shift-", "test::Go"), "cannot read the keystroke");
  EXPECT_DEATH(bind_one("ctrl-k", "test::Missing"), "unknown action test::Missing");
  // The name is refused for its shape, a capital in the namespace and a small letter in the name,
  // before it is used in a binding.
  EXPECT_DEATH(register_named("Test::go"), "not namespace::Name");
}

TEST(Actions, RegistryIsListedInOrder) {
  TestApp t;
  ActionInfo list[] = {{"router::GoBack", "Goes back one history entry."},
                       {"router::GoForward", "Goes forward one history entry."}};
  register_actions(t.app(), list);
  auto all = registered_actions(t.app());
  // Exactly the two just registered: a new app starts with an empty registry, so actions
  // registered by other tests do not show up here.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].name, "router::GoForward");
  EXPECT_EQ(all[1].documentation, "Goes forward one history entry.");
}

// A window with nested key contexts Outer > Inner and a focused field inside Inner.
struct ContextFixture {
  TestApp t;
  FocusHandle field;
  std::vector<std::string> log;
  // Declared after the app, the handle and the log, so it is destroyed before them. Its closures
  // hold a pointer to this fixture, which therefore has to stay where it was constructed.
  std::unique_ptr<TestWindow> win;
  bool inner_propagates = false;

  ContextFixture() {
    // Registered before a test binds keys, because binding an unregistered action stops the
    // program. The last one has no element handler in the tree, which leaves it for a handler on
    // the app.
    ActionInfo actions[] = {
        {"test::Outer", ""}, {"test::Inner", ""}, {"test::Global", ""}, {"test::Later", ""}};
    register_actions(t.app(), actions);
    win = std::make_unique<TestWindow>(t, Size{200, 200}, [this](Window&, App&) -> AnyElement {
      auto note = [this](const char* what) {
        return [this, what](const Action&, Window&, App&) { log.push_back(what); };
      };
      return full_root()
          .on_action("test::Global", note("global"))
          .child(abs_div("outer", 0, 0, 100, 100)
                     .key_context("Outer")
                     .on_action("test::Outer", note("outer"))
                     .child(abs_div("inner", 0, 0, 50, 50)
                                .key_context("Inner")
                                .on_action("test::Inner",
                                           [this](const Action&, Window& w, App&) {
                                             log.push_back("inner");
                                             // A handler consumes its action unless it says
                                             // otherwise; this call lets the keystroke go on to
                                             // the next matching binding.
                                             if (inner_propagates) w.propagate();
                                           })
                                .child(abs_div("field", 0, 0, 10, 10).track_focus(field))));
    });
    t.update([&](App&) { win->window().focus(field); });
    // Draws with the focus set, so that the context stack of the focused field is in place before
    // the first key.
    win->draw();
  }
};

TEST(Actions, DeepestContextFirstThenLaterBinding) {
  // The first two cases swap the order of the bindings and Inner wins both times, so depth counts
  // before order. A binding without a context is the shallowest of all, and one whose context is
  // not around the focus, such as "Nowhere", does not match, however it is ordered.
  struct Case {
    std::vector<KeyBindingText> bindings;
    bool inner_propagates;
    std::vector<std::string> heard;
  } cases[] = {
      {{{"ctrl-k", "test::Inner", "Inner"}, {"ctrl-k", "test::Outer", "Outer"}}, false, {"inner"}},
      {{{"ctrl-k", "test::Outer", "Outer"}, {"ctrl-k", "test::Inner", "Inner"}}, false, {"inner"}},
      {{{"ctrl-k", "test::Outer", "Outer"}, {"ctrl-k", "test::Inner", "Inner"}},
       true,
       {"inner", "outer"}},
      {{{"ctrl-k", "test::Global", std::nullopt}, {"ctrl-k", "test::Outer", "Outer"}},
       false,
       {"outer"}},
      {{{"ctrl-k", "test::Outer", "Nowhere"}, {"ctrl-k", "test::Global", std::nullopt}},
       false,
       {"global"}},
  };
  for (const auto& c : cases) {
    ContextFixture f;
    f.inner_propagates = c.inner_propagates;
    bind_keys(f.t.app(), c.bindings);
    EXPECT_EQ(f.win->window().key_context_stack(), (std::vector<std::string>{"Outer", "Inner"}));
    EXPECT_TRUE(f.win->keystroke("ctrl-k"));
    EXPECT_EQ(f.log, c.heard);
  }
}

TEST(Actions, AppHandlersRunAfterElementsAndCaptureBeforeTheFocusedElement) {
  ContextFixture f;
  KeyBindingText b[] = {{"ctrl-g", "test::Global", std::nullopt},
                        {"ctrl-l", "test::Later", std::nullopt}};
  bind_keys(f.t.app(), b);
  // The app's handler lasts as long as this subscription. The element on the root takes the first
  // action, while no element handles the second, so that one gets as far as the app.
  auto sub = on_app_action(f.t.app(), "test::Later",
                           [&](const Action&, Window&, App&) { f.log.push_back("app"); });
  f.win->keystroke("ctrl-g");
  f.win->keystroke("ctrl-l");
  EXPECT_EQ(f.log, (std::vector<std::string>{"global", "app"}));
  sub.reset();
  // With the subscription gone the key still matches its binding but no handler is left, so the
  // keystroke is reported as unhandled.
  EXPECT_FALSE(f.win->keystroke("ctrl-l"));
}

TEST(Actions, InterceptorSeesContextsStopsKeysAndEndsWithItsOwner) {
  ContextFixture f;
  KeyBindingText b[] = {{"ctrl-k", "test::Inner", "Inner"}};
  bind_keys(f.t.app(), b);
  struct Owner {
    Subscription sub;
  };
  std::vector<std::string> contexts;
  auto owner = std::make_unique<Owner>();
  owner->sub = intercept_keystrokes(f.t.app(), [&](const KeystrokeEvent& e, Window&, App&) {
    contexts = e.contexts;
    // Returning true swallows the keystroke before its binding is looked at. The key is the bare
    // "k", since the modifiers are held apart from it.
    return e.event.keystroke.key == "k";
  });
  f.win->keystroke("ctrl-k");
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(contexts, (std::vector<std::string>{"Outer", "Inner"}));
  // Destroying the owner destroys the subscription inside it, and the same keystroke then reaches
  // the inner handler again.
  owner.reset();
  f.win->keystroke("ctrl-k");
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner"}));
}

TEST(Keys, ListenersAroundBindingsAndEnterActivatesTheFocusedClickable) {
  TestApp t;
  FocusHandle button;
  std::vector<std::string> log;
  bool stop_enter = false;
  register_action(t.app(), "test::Confirm", "");
  KeyBindingText b[] = {{"ctrl-enter", "test::Confirm", std::nullopt}};
  bind_keys(t.app(), b);
  TestWindow win(t, {200, 200}, [&](Window&, App&) -> AnyElement {
    return full_root()
        .capture_key_down([&](const KeyDownEvent& e, Window&, App&) {
          log.push_back("capture " + e.keystroke.key);
        })
        .on_key_down([&](const KeyDownEvent& e, Window&, App&) {
          log.push_back("bubble " + e.keystroke.key);
        })
        .on_action("test::Confirm", [&](const Action&, Window&, App&) { log.push_back("action"); })
        .child(abs_div("button", 0, 0, 50, 20)
                   .track_focus(button)
                   .on_key_down([&](const KeyDownEvent&, Window& w, App&) {
                     // When set, the key stops at the button, so neither the root's bubble
                     // listener nor the click that the key would make may follow.
                     if (stop_enter) w.stop_propagation();
                   })
                   .on_click([&](const ClickEvent& e, Window&, App&) {
                     log.push_back(e.from_keyboard ? "key click" : "pointer click");
                   }));
  });
  t.update([&](App&) { win.window().focus(button); });
  win.keystroke("enter");
  win.keystroke("ctrl-enter");
  stop_enter = true;
  win.keystroke("space");
  // Plain Enter passes capture and bubble and only then makes a click. With Ctrl the binding takes
  // it after capture, so there is no bubble entry. The stopped Space leaves just its capture. The
  // names are logged without modifiers, hence "capture enter" twice.
  EXPECT_EQ(log, (std::vector<std::string>{"capture enter", "bubble enter", "key click",
                                           "capture enter", "action", "capture space"}));
}

// ---- Drag and drop ----------------------------------------------------------------------------

struct Chapter {
  int number = 0;
};
// A second payload type beside Chapter. Targets are matched by type, so a target for one must
// ignore a drag of the other even when it is dropped right on it.
struct Tag {
  std::string name;
};

TEST(DragAndDrop, TypedPayloadReachesOnlyTargetsOfItsType) {
  TestApp t;
  std::vector<std::string> log;
  std::vector<Point> moves;
  TestWindow win(t, {300, 200}, [&](Window&, App&) -> AnyElement {
    StyleRefinement tint;
    tint.background = rgb(0x00ff00);
    return full_root()
        .child(abs_div("source", 0, 0, 50, 50)
                   .on_click([&](const ClickEvent&, Window&, App&) { log.push_back("click"); })
                   .on_drag<Chapter>(Chapter{7},
                                     [](const Chapter&, Window&, App&) -> AnyElement {
                                       Div preview;
                                       preview.id("preview");
                                       preview.style().width = layout::px(30);
                                       preview.style().height = layout::px(10);
                                       return preview;
                                     }))
        .child(abs_div("tags", 100, 0, 50, 50).on_drop<Tag>([&](const Tag&, Window&, App&) {
          log.push_back("tag dropped");
        }))
        .child(abs_div("shelf", 200, 0, 50, 50)
                   .drag_over<Chapter>(tint)
                   .on_drag_move<Chapter>([&](const DragMoveEvent& e, const Chapter&, Window&,
                                              App&) { moves.push_back(e.position); })
                   .on_drop<Chapter>([&](const Chapter& c, Window&, App&) {
                     log.push_back("chapter " + std::to_string(c.number));
                   }));
  });
  HeldButtons left;
  left.set(MouseButton::Left, true);
  win.press({10, 10});
  win.move_to({12, 11}, left);  // within the threshold: no drag yet
  EXPECT_EQ(win.window().active_drag(), nullptr);
  win.move_to({120, 20}, left);
  ASSERT_NE(win.window().drag_payload<Chapter>(), nullptr);
  EXPECT_TRUE(win.find("preview"));  // drawn under the pointer, held where it was pressed
  // The preview keeps the grip of the press: the pointer was 10 px right of and below the source's
  // corner, so at (120, 20) the preview starts at (110, 10).
  EXPECT_EQ(win.find("preview")->origin, (Point{110, 10}));
  win.release({120, 20});  // over a target of another type
  EXPECT_EQ(win.window().active_drag(), nullptr);
  win.press({10, 10});
  // The second press has not moved yet, so there is no drag and no tint; the tint appears only
  // once a Chapter is over the shelf.
  EXPECT_NE(win.style_of("shelf")->background, std::optional<Fill>(rgb(0x00ff00)));
  win.move_to({220, 20}, left);
  EXPECT_EQ(win.style_of("shelf")->background, std::optional<Fill>(rgb(0x00ff00)));
  win.release({220, 20});
  // The drop on the tags target ended the first drag without a call, and neither release made a
  // click on the source, so the one entry comes from the second drag.
  EXPECT_EQ(log, (std::vector<std::string>{"chapter 7"}));
  EXPECT_EQ(moves, (std::vector<Point>{{120, 20}, {220, 20}}));  // anywhere while dragging
}

TEST(DragAndDrop, FilesFromTheDesktopDropAsExternalPaths) {
  TestApp t;
  std::vector<std::string> dropped;
  bool tinted = false;
  TestWindow win(t, {300, 200}, [&](Window& w, App&) -> AnyElement {
    // Read while rendering, which shows that a drag from outside is visible to the tree as an
    // active drag with a typed payload, before anything is dropped.
    tinted = w.drag_payload<ExternalPaths>() != nullptr;
    return full_root().child(abs_div("list", 0, 0, 100, 100)
                                 .on_drop<ExternalPaths>([&](const ExternalPaths& p, Window&,
                                                             App&) { dropped = p.paths; }));
  });
  win.window().dispatch_event(
      FileDropEvent{FileDropEvent::Phase::Entered, {50, 50}, {"/tmp/a.cbz", "/tmp/b.cbz"}},
      t.app());
  win.draw();
  EXPECT_TRUE(tinted);
  // The submit carries no paths of its own: the drop delivers those that came with the Entered
  // event, and the drag ends with it.
  win.window().dispatch_event(FileDropEvent{FileDropEvent::Phase::Submit, {60, 60}, {}}, t.app());
  win.draw();
  EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a.cbz", "/tmp/b.cbz"}));
  EXPECT_EQ(win.window().active_drag(), nullptr);
}

// ---- Text input -------------------------------------------------------------------------------

// A focusable element that hands its field to the window while focused.
struct FieldElementFixture {
  TestApp t;
  FocusHandle handle;
  // Shared between the fixture and the window, so that a test can read the text, mark and
  // selection directly while the window edits them.
  std::shared_ptr<TestField> field = std::make_shared<TestField>();
  std::unique_ptr<TestWindow> win;
  FieldElementFixture() {
    win = std::make_unique<TestWindow>(t, Size{300, 100}, [this](Window&, App&) -> AnyElement {
      return full_root().child(abs_div("field", 10, 10, 200, 20)
                                   .track_focus(handle)
                                   .on_bounds([this](const Bounds& b, Window& w, App&) {
                                     field->bounds = b;
                                     // Done again in each frame with that frame's bounds, and
                                     // whether or not the field is focused; the handle passed
                                     // along lets the window decide. That is why an update before
                                     // the first click is refused.
                                     w.handle_input(handle, field);
                                   }));
    });
  }
};

TEST(TextInput, JapaneseCompositionPreeditThenCommit) {
  FieldElementFixture f;
  EXPECT_FALSE(f.win->ime({"", "に", std::nullopt, 0, 0}));  // nothing focused
  f.win->click({20, 20});
  f.win->type_text("a");
  struct Step {
    // Steps build on one another, so the table has to run in order on one field. The preedit's
    // selection counts from the start of the preedit, which follows the "a": 0 to 3 becomes 1 to 4
    // in the field, and a caret at 4 becomes 5. Without one the caret goes to the end of the
    // preedit.
    ImeUpdate update;
    std::u16string text;
    std::optional<Utf16Range> marked;
    Utf16Range selection;
  } steps[] = {
      {{"", "に", std::nullopt, 0, 0}, u"aに", Utf16Range{1, 2}, {2, 2}},
      {{"", "にほ", std::nullopt, 0, 0}, u"aにほ", Utf16Range{1, 3}, {3, 3}},
      {{"", "にほんご", Utf16Range{4, 4}, 0, 0}, u"aにほんご", Utf16Range{1, 5}, {5, 5}},
      {{"", "日本語", Utf16Range{0, 3}, 0, 0}, u"a日本語", Utf16Range{1, 4}, {1, 4}},
      {{"日本語", "", std::nullopt, 0, 0}, u"a日本語", std::nullopt, {4, 4}},
  };
  for (const auto& s : steps) {
    // Asserts instead of expecting, because after a refused update the later steps would start
    // from the wrong text.
    ASSERT_TRUE(f.win->ime(s.update));
    EXPECT_EQ(f.field->text, s.text);
    EXPECT_EQ(f.field->marked, s.marked);
    EXPECT_EQ(f.field->selection, s.selection);
  }
  auto state = f.win->ime_state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->surrounding_text, "a日本語");
  // Counted in UTF-16 units, one for each of these four characters, although the surrounding text
  // is UTF-8, in which the three Japanese characters take three bytes each.
  EXPECT_EQ(state->cursor, 4u);
  ASSERT_TRUE(state->cursor_rectangle);
  // The field starts at x 10 and its caret moves 8 px for each character, so after four characters
  // it is at 42.
  EXPECT_FLOAT_EQ(state->cursor_rectangle->origin.x, 10 + 8 * 4);
}

TEST(TextInput, CancelledCompositionRemovesOnlyThePreedit) {
  FieldElementFixture f;
  f.win->click({20, 20});
  f.win->type_text("ab");
  f.field->selection = {0, 2};  // a selection that a cancel must not delete
  f.win->ime({"", "か", std::nullopt, 0, 0});
  // The preedit replaced the selected "ab" when the composition began. The empty update then
  // removes the marked text only, which here leaves an empty field; the old text is not put back.
  EXPECT_EQ(f.field->text, u"か");
  f.win->ime({});
  EXPECT_EQ(f.field->text, u"");
  f.win->type_text("xy");
  f.field->selection = {0, 2};
  // Passed on as a replacement with empty text, this update would fall back to the selection, as
  // there is no mark, and delete "xy". It has to be dropped when nothing is being composed.
  f.win->ime({});  // no composition: nothing changes
  EXPECT_EQ(f.field->text, u"xy");
}

TEST(TextInput, UnconsumedCharactersAreTypedNotCommands) {
  FieldElementFixture f;
  f.win->click({20, 20});
  f.win->type_text("Hi?");
  // No binding takes this key, yet with Ctrl held it must not be typed as an "a"; only plain
  // characters become text.
  f.win->keystroke("ctrl-a");
  EXPECT_EQ(f.field->text, u"Hi?");
}

}  // namespace
}  // namespace fw

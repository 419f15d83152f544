/*
 * Drives scrolling through a test app and window whose clock moves only when a test advances it.
 * Small views wire a scroll handle to the spring, wheel and keyboard code. A test then sends input
 * or calls the scroll functions, steps frames, and compares the handle's position with the running
 * animation found through `scroll_animations`. Views hand out copies of their handles, and the
 * tests rely on a copy seeing the same position as the view. A last table checks the frame clock's
 * wait calculation without any window.
 */
#include "ui-library/components/scroll_spring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/animation/clock.h"
#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/frame_clock.h"
#include "ui-library/testing/alloc_count.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::testing::TestWindow;

// Fills the window in both directions, so the cached root view is laid out at the window's size.
fw::StyleRefinement full() {
  fw::StyleRefinement s;
  s.width = fw::layout::percent(100);
  s.height = fw::layout::percent(100);
  return s;
}

// Shrinking is off so that the block keeps its stated height inside a shorter flex parent. The
// limits the tests expect, such as 2000 - 200 = 1800 px, depend on that.
fw::Div column(float height, std::optional<std::string> id = std::nullopt) {
  fw::Div d;
  if (id) d.id(*id);
  d.style().height = fw::layout::px(height);
  d.style().flex_shrink = 0;
  return d;
}

// A 200 px high area over 2,000 px of content, inside an outer page that scrolls too.
struct Page {
  fw::ScrollHandle inner, outer;
  fw::FocusHandle focus;
  fw::AnyElement render(fw::Window& w, fw::Context<Page>&) {
    fw::Div area = column(200, "area");
    area.style().overflow_y = fw::layout::Overflow::Scroll;
    area.style().overflow_x = fw::layout::Overflow::Hidden;
    fw::Div body = column(2000);
    // The same `inner` handle goes to `track_scroll` and to both wrappers, so wheel, keys and
    // layout all act on one position. Axis 0 is the vertical one. The outer page below gets the
    // spring but no keyboard wrapper.
    fw::Div scroller = attach_keyboard_scrolling(
        attach_spring_scroll(
            std::move(area).track_scroll(inner).track_focus(focus).child(std::move(body)), inner, 0,
            w),
        inner, 0, focus, w);
    fw::Div page = column(400, "page");
    page.style().overflow_y = fw::layout::Overflow::Scroll;
    // Taller than the 400 px page, so the outer handle has room to move once the wheel reaches it.
    fw::Div tail = column(1000);
    fw::Div outer_div = attach_spring_scroll(
        std::move(page).track_scroll(outer).child(std::move(scroller)).child(std::move(tail)),
        outer, 0, w);
    return outer_div;
  }
};

// Member order matters: `view` is made from `t`, and `win` uses both, so they are built in this
// order and destroyed in reverse. The window's callback captures `this`, so a fixture has to stay
// where it was built.
struct Fixture {
  fw::TestApp t;
  fw::Entity<Page> view = t.app().new_entity<Page>(Page{});
  TestWindow win{t, {300, 400}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
                   return fw::AnyView(view).cached(full());
                 }};
  fw::ScrollHandle inner() { return view.read(t.app()).inner; }
  fw::ScrollHandle outer() { return view.read(t.app()).outer; }
  float pos() { return scroll_position(inner(), 0); }
  // Advances in whole frames until at least `total` has passed, so the last frame can overshoot.
  // For example, 1050 ms in 16 ms frames is 66 frames, or 1056 ms.
  void run(fw::Duration total, fw::Duration frame = 16ms) {
    for (fw::Duration d{}; d < total; d += frame) win.advance_clock(frame);
  }
  // Runs `f` inside an app update and then draws. The draw takes a new spring's first step, so
  // positions read after `act` already include it.
  template <class F>
  void act(F f) {
    t.update([&](fw::App& a) { f(win.window(), a); });
    win.draw();
  }
};

TEST(SpringScroll, StepIsTheCriticallyDampedSolution) {
  const float omega = 24, dt = 0.016f;
  for (float x0 : {-300.0f, -20.0f, 50.0f}) {
    for (float v0 : {0.0f, 400.0f, -900.0f}) {
      SpringStep s = critically_damped_step(500 + x0, 500, v0, omega, dt, 5000);
      // The closed form for distance x0 from the target and velocity v0. With x0 = 50 and v0 = 0:
      // v0 + 24 * 50 = 1200, 50 + 1200 * 0.016 = 69.2, times exp(-0.384) gives about 47.13, so the
      // position is near 547.13 and the velocity near -314.
      double x = (x0 + (v0 + omega * x0) * dt) * std::exp(-omega * dt);
      double v =
          ((v0 + omega * x0) - omega * (x0 + (v0 + omega * x0) * dt)) * std::exp(-omega * dt);
      EXPECT_NEAR(s.position, 500 + x, 1e-3);
      EXPECT_NEAR(s.velocity, v, 1e-2);
      EXPECT_FALSE(s.settled);
    }
  }
  // The formula alone would still leave about 0.34 px here. Close to the target and slow, the step
  // must instead land on it exactly with zero velocity, which is why the checks use equality.
  SpringStep snap = critically_damped_step(100.3f, 100, 5, omega, dt, 5000);
  EXPECT_TRUE(snap.settled);
  EXPECT_EQ(snap.position, 100);
  EXPECT_EQ(snap.velocity, 0);
  // Targets past the ends clamp.
  EXPECT_LE(critically_damped_step(90, 200, 0, omega, dt, 100).position, 100);
}

TEST(SpringScroll, HoldFactorRampsOnASmoothstep) {
  EXPECT_FLOAT_EQ(hold_factor(0), 0.6f);
  // Halfway through the 0.3 s ramp the smoothstep gives 3 * 0.25 - 2 * 0.125 = 0.5, so the factor
  // is 0.6 + 0.4 * 0.5 = 0.8.
  EXPECT_FLOAT_EQ(hold_factor(0.15f), 0.6f + 0.39999998f * 0.5f);
  EXPECT_FLOAT_EQ(hold_factor(0.3f), 1);
  EXPECT_FLOAT_EQ(hold_factor(5), 1);
}

TEST(SpringScroll, TimeStepsAndSettling) {
  Fixture f;
  auto h = f.inner();
  f.act([&](fw::Window& w, fw::App& a) { spring_scroll_by(w, a, h, 0, 300, 24, std::nullopt); });
  // Held by reference across frames, so later reads show the live record. Its `spring` is empty
  // once the motion has ended.
  auto& rec = scroll_animations(f.t.app());
  ASSERT_TRUE(rec.spring);
  EXPECT_FLOAT_EQ(rec.spring->target, 300);
  // The first step (drawn at once) is 1/60 s; a stalled window steps 50 ms at most.
  SpringStep first = critically_damped_step(0, 300, 0, 24, 0.016666668f, 1800);
  EXPECT_NEAR(f.pos(), first.position, 1e-3);
  // Both values are read before the clock moves, because each expected step starts from the
  // position and velocity the previous one left behind.
  float p0 = f.pos(), v0 = rec.spring->velocity;
  f.win.advance_clock(16ms);
  EXPECT_NEAR(f.pos(), critically_damped_step(p0, 300, v0, 24, 0.016f, 1800).position, 1e-3);
  float p1 = f.pos(), v1 = rec.spring->velocity;
  f.win.advance_clock(400ms);
  // The expected value is a single 0.05 s step, not 400 ms made up of several smaller ones.
  SpringStep capped = critically_damped_step(p1, 300, v1, 24, 0.05f, 1800);
  EXPECT_NEAR(f.pos(), capped.position, 1e-3);
  // Once settled, the position equals the target exactly, the record drops its spring, and the
  // window asks for no more frames.
  f.run(2s);
  EXPECT_EQ(f.pos(), 300);
  EXPECT_FALSE(rec.spring);
  EXPECT_FALSE(f.win.window().needs_draw());
}

TEST(SpringScroll, WheelNotchesAddUpAndClamp) {
  Fixture f;
  fw::Point over{100, 100};
  f.win.scroll(over, {fw::ScrollDelta::Kind::Lines, {0, -3}});
  // Copied as a number because the next notch changes the target in place.
  float first = scroll_animations(f.t.app()).spring->target;
  EXPECT_GT(first, 0);
  EXPECT_LT(f.pos(), first);  // put back: the spring moves it
  f.win.scroll(over, {fw::ScrollDelta::Kind::Lines, {0, -3}});
  // The second notch adds to the pending target, not to the position on screen. Counting from the
  // position, which is still short of `first`, would give less than twice the distance.
  EXPECT_FLOAT_EQ(scroll_animations(f.t.app()).spring->target, 2 * first);
  f.run(2s);
  EXPECT_FLOAT_EQ(f.pos(), 2 * first);
  EXPECT_EQ(scroll_position(f.outer(), 0), 0);  // the inner list moved: the page did not
  // Far past the end: the target clamps to max.
  auto h = f.inner();
  // The content is 2000 px in a 200 px area, so the furthest position is 1800.
  f.act([&](fw::Window& w, fw::App& a) { spring_scroll_by(w, a, h, 0, 1e6f, 24, std::nullopt); });
  EXPECT_FLOAT_EQ(scroll_animations(f.t.app()).spring->target, 1800);
  f.run(3s);
  EXPECT_FLOAT_EQ(f.pos(), 1800);
  // At its bottom the inner list lets the wheel reach the page.
  f.win.scroll(over, {fw::ScrollDelta::Kind::Lines, {0, -3}});
  f.run(2s);
  EXPECT_FLOAT_EQ(f.pos(), 1800);
  EXPECT_GT(scroll_position(f.outer(), 0), 0);
}

TEST(SpringScroll, PixelStepsApplyDirectlyAndCancelTheSpring) {
  Fixture f;
  auto h = f.inner();
  f.act([&](fw::Window& w, fw::App& a) { spring_scroll_by(w, a, h, 0, 500, 24, std::nullopt); });
  f.win.advance_clock(16ms);
  // Read just before the pixel step, since the step counts from where the spring has got to. A
  // delta of -7 moves the position forward by 7, and the rest of the way to 500 is dropped.
  float at = f.pos();
  f.win.scroll({100, 100}, {fw::ScrollDelta::Kind::Pixels, {0, -7}});
  EXPECT_FALSE(scroll_animations(f.t.app()).spring);
  EXPECT_FLOAT_EQ(f.pos(), at + 7);
}

TEST(SpringScroll, MotionOffLandsAtOnce) {
  Fixture f;
  // Set before the scroll is requested, so the position is exact straight after `act`, with no
  // clock advance.
  f.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  auto h = f.inner();
  f.act([&](fw::Window& w, fw::App& a) { spring_scroll_by(w, a, h, 0, 250, 24, std::nullopt); });
  EXPECT_EQ(f.pos(), 250);
  EXPECT_FALSE(scroll_animations(f.t.app()).spring);
}

TEST(SpringScroll, HeldKeyScrollsAt1500AndEnds) {
  Fixture f;
  f.win.click({100, 100});  // focus the area
  f.win.key_down("down");
  // 80 px at once, and the first step of the hold at 60 % of 1500 px/s.
  EXPECT_NEAR(scroll_animations(f.t.app()).spring->target, 80 + 0.6f * 1500 / 60, 1e-3);
  // Sixteen rounds of 50 ms make 800 ms, well past the 0.3 s ramp. Each 25 ms frame stays under
  // the 50 ms step limit, so no time is lost. Even at full speed the target gains at most 1200 px
  // here, which keeps it clear of the 1800 px end where clamping would spoil the speed measured
  // below.
  for (int i = 0; i < 16; ++i) {
    f.win.advance_clock(25ms);
    f.win.advance_clock(25ms);
    f.win.key_down("down", true);  // repeats only renew
  }
  // After the ramp the target advances 1500 px/s.
  float t0 = scroll_animations(f.t.app()).spring->target;
  f.win.advance_clock(20ms);
  float t1 = scroll_animations(f.t.app()).spring->target;
  // At full speed 20 ms is worth 30 px of target.
  EXPECT_NEAR((t1 - t0) / 0.02f, 1500, 1);
  f.win.key_up("down");
  // Releasing the key ends the hold but leaves the spring in place, so the area still glides to
  // the target it had reached.
  EXPECT_FALSE(scroll_animations(f.t.app()).spring->hold_start);
  f.run(2s);
  EXPECT_FALSE(scroll_animations(f.t.app()).spring);
  // Without a key-up the hold ends 1.1 s after the last repeat.
  f.win.key_down("up");
  // Rounded up to whole frames, this run ends at 1056 ms and the next at 1168 ms, one on each side
  // of the 1.1 s limit.
  f.run(1050ms);
  EXPECT_TRUE(scroll_animations(f.t.app()).spring->hold_start);
  f.run(100ms);
  // The spring may have gone altogether by now, so its presence is tested before its hold is read.
  EXPECT_FALSE(scroll_animations(f.t.app()).spring &&
               scroll_animations(f.t.app()).spring->hold_start);
}

// A page key moves 170 px, so 30 px of the 200 px view stays in sight, and 500 - 170 = 330 going
// back. Ctrl-end acts like end, while ctrl-down and alt-pagedown leave the area where it was.
TEST(SpringScroll, KeyboardTable) {
  struct Case {
    const char* keys;
    float start;
    float expect;
  } cases[] = {
      {"pagedown", 0, 170},   {"pageup", 500, 330},  {"end", 0, 1800},
      {"home", 900, 0},       {"ctrl-end", 0, 1800}, {"ctrl-down", 0, 0},
      {"alt-pagedown", 0, 0}, {"space", 0, 170},     {"shift-space", 500, 330},
  };
  for (const auto& c : cases) {
    // A new fixture for each row keeps a spring or held key from one case out of the next.
    Fixture f;
    f.win.click({100, 100});
    auto h = f.inner();
    // Writes the position directly, with no animation, then refreshes and draws so that the key
    // press meets a frame already showing the start offset.
    set_scroll_position(h, 0, c.start);
    f.win.window().refresh();
    f.win.draw();
    // The key is not released during the 3 s run, so the 170 px rows also show that a page key
    // moves once and does not keep scrolling.
    f.win.key_down(c.keys);
    f.run(3s);
    EXPECT_NEAR(f.pos(), c.expect, 0.5) << c.keys;
  }
}

// From 900 at 900 px/s either end is 1 s away. The 3 s run goes well beyond that, so the position
// must stop exactly at the end and the spring must be removed.
TEST(SpringScroll, AutoScrollStopsAtTheEnds) {
  for (float v : {900.0f, -900.0f}) {
    Fixture f;
    auto h = f.inner();
    set_scroll_position(h, 0, 900);
    f.act([&](fw::Window& w, fw::App& a) { set_auto_scroll(w, a, h, 0, v, std::nullopt); });
    f.run(3s);
    EXPECT_EQ(f.pos(), v > 0 ? 1800 : 0);
    EXPECT_FALSE(scroll_animations(f.t.app()).spring);
  }
}

TEST(SpringScroll, FrameStepAllocatesNothing) {
  Fixture f;
  auto h = f.inner();
  f.act([&](fw::Window& w, fw::App& a) { spring_scroll_by(w, a, h, 0, 900, 24, std::nullopt); });
  f.win.advance_clock(16ms);
  f.win.advance_clock(16ms);  // the window's frame lists have room now
  // Moves the app's clock and not the window's, because the frame callbacks are run by hand next.
  f.t.advance_clock(16ms);
  fw::App& app = f.t.app();
  f.win.window().refresh();  // every view already marked, as after a frame's marks
  // An unmeasured run of the same callbacks. The clock then moves on once more, so the measured
  // run has a real time step to apply.
  f.t.update([&](fw::App& a) { f.win.window().run_frame_callbacks(a); });
  f.t.advance_clock(16ms);
  // Only the callbacks are counted: no layout, no paint and no surrounding `update`. The spring is
  // still far from 900 px after these few frames, so the measured call does real stepping work.
  std::size_t made =
      vorl::testing::allocations_during([&] { f.win.window().run_frame_callbacks(app); });
  EXPECT_EQ(made, 0u);
}

TEST(SpringScroll, HandlesWithEqualBoundsShareTheSpring) {
  fw::TestApp t;
  fw::Window w(t.app());
  fw::ScrollHandle a, b;
  // No view is drawn here, so bounds and limits are written by hand. They are the same for both
  // handles, which is what makes the two count as one scroll area.
  for (auto* h : {&a, &b}) {
    h->state().bounds = {{0, 0}, {100, 200}};
    h->state().max_offset = {0, 1000};
  }
  t.update([&](fw::App& app) {
    spring_scroll_by(w, app, a, 0, 300, 24, std::nullopt);
    EXPECT_FLOAT_EQ(spring_scroll_target(app, b, 0), 300);
    // Adding 100 through `b` extends the spring started through `a`: 300 + 100 = 400.
    spring_scroll_by(w, app, b, 0, 100, 24, std::nullopt);
    EXPECT_FLOAT_EQ(spring_scroll_target(app, a, 0), 400);
    EXPECT_FLOAT_EQ(spring_scroll_target(app, a, 1), 0);  // another axis: its own position
  });
}

TEST(SpringScroll, OnlyANewTargetRenamesTheViewARunningSpringMarks) {
  fw::TestApp t;
  fw::Window w(t.app());
  fw::ScrollHandle h;
  h.state().bounds = {{0, 0}, {100, 200}};
  h.state().max_offset = {0, 1000};
  // The entities serve only as sources of two distinct ids; nothing else about them is used.
  const fw::EntityId first = t.app().new_entity<int>(0).id();
  const fw::EntityId second = t.app().new_entity<int>(0).id();
  auto& rec = scroll_animations(t.app());
  t.update([&](fw::App& app) {
    set_auto_scroll(w, app, h, 0, 300.0f, first);
    // Holding a key or repeating the auto-scroll keeps a running spring going, so the view named
    // when it started stays.
    spring_scroll_held(w, app, h, 0, 1, 1500, second);
    EXPECT_EQ(rec.spring->notify, first);
    set_auto_scroll(w, app, h, 0, 300.0f, second);
    EXPECT_EQ(rec.spring->notify, first);
    spring_scroll_by(w, app, h, 0, 10, 24, second);
    EXPECT_EQ(rec.spring->notify, second);
    // A new target that names no view keeps the earlier one; it does not clear it.
    spring_scroll_to(w, app, h, 0, 50, std::nullopt);
    EXPECT_EQ(rec.spring->notify, second);
  });
}

// A 200 px wide strip over 2,000 px of content scrolling sideways.
struct Strip {
  fw::ScrollHandle handle;
  fw::AnyElement render(fw::Window& w, fw::Context<Strip>&) {
    fw::Div strip;
    strip.id("strip");
    strip.style().width = fw::layout::px(200);
    strip.style().height = fw::layout::px(50);
    strip.style().overflow_x = fw::layout::Overflow::Scroll;
    strip.style().display = fw::layout::Display::Flex;
    fw::Div body;
    body.style().width = fw::layout::px(2000);
    body.style().height = fw::layout::px(50);
    // Without this the flex strip could squeeze the body to its own 200 px, leaving nothing to
    // scroll.
    body.style().flex_shrink = 0;
    return attach_spring_scroll(std::move(strip).track_scroll(handle).child(std::move(body)),
                                handle, 1, w);
  }
};

TEST(WheelAnimation, EasesOutAndASecondStepExtendsIt) {
  fw::TestApp t;
  auto view = t.app().new_entity<Strip>(Strip{});
  TestWindow win(t, {300, 100}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    return fw::AnyView(view).cached(full());
  });
  auto h = view.read(t.app()).handle;
  win.scroll({100, 25}, {fw::ScrollDelta::Kind::Lines, {-2, 0}});
  auto& anim = scroll_animations(t.app());
  ASSERT_TRUE(anim.wheel);
  // Raw offsets in a left-to-right strip run from 0 down to minus the maximum, so moving forward
  // gives a negative distance. `scroll_position` in the spring tests counts upwards instead.
  float d = anim.wheel->end.x - anim.wheel->start.x;
  EXPECT_LT(d, 0);
  EXPECT_EQ(h.offset().x, 0);  // put back at its start
  win.advance_clock(50ms);     // u = 1/3 of 150 ms
  float u = 1.0f / 3;
  // The easing is 1 - (1 - u)^3. At u = 1/3 that is 1 - 8/27 = 19/27, so about 70 % of the
  // distance is covered in a third of the time.
  EXPECT_NEAR(h.offset().x, d * (1 - (1 - u) * (1 - u) * (1 - u)), 0.05);
  // A second notch during the animation: the end moves on by the step, from where it stands.
  float at = h.offset().x;
  win.scroll({100, 25}, {fw::ScrollDelta::Kind::Lines, {-2, 0}});
  // The end is the old end plus one step, 2d, while the new start is the current offset near 0.7d.
  // The second animation therefore covers about 1.3d.
  EXPECT_NEAR(anim.wheel->end.x, 2 * d, 1e-3);
  EXPECT_NEAR(h.offset().x, at, 1e-3);
  EXPECT_NEAR(anim.wheel->start.x, at, 1e-3);
  // Continuous: the carried velocity lies between |D| and 3|D| of the new step, never reversed.
  float new_d = anim.wheel->end.x - anim.wheel->start.x;
  EXPECT_LE(anim.wheel->tangent.x, 0);
  EXPECT_GE(std::abs(anim.wheel->tangent.x), std::abs(new_d) - 1e-3);
  EXPECT_LE(std::abs(anim.wheel->tangent.x), 3 * std::abs(new_d) + 1e-3);
  // Twenty frames make 320 ms, more than the 150 ms the animation lasts.
  for (int i = 0; i < 20; ++i) win.advance_clock(16ms);
  EXPECT_NEAR(h.offset().x, 2 * d, 1e-3);
  EXPECT_FALSE(anim.wheel);
}

// A 200 px wide right-to-left strip over 2,000 px, scrolled by the keys.
struct RtlStrip {
  fw::ScrollHandle handle;
  fw::FocusHandle focus;
  fw::AnyElement render(fw::Window& w, fw::Context<RtlStrip>&) {
    fw::Div strip;
    strip.id("strip");
    strip.style().width = fw::layout::px(200);
    strip.style().height = fw::layout::px(50);
    strip.style().overflow_x = fw::layout::Overflow::Scroll;
    strip.style().display = fw::layout::Display::Flex;
    // Makes the handle report right-to-left, which turns the arrow keys round and lets the offset
    // run from 0 up to 1800.
    strip.style().direction = fw::layout::Direction::Rtl;
    fw::Div body;
    body.style().width = fw::layout::px(2000);
    body.style().height = fw::layout::px(50);
    body.style().flex_shrink = 0;
    return attach_keyboard_scrolling(
        attach_spring_scroll(
            std::move(strip).track_scroll(handle).track_focus(focus).child(std::move(body)),
            handle, 1, w),
        handle, 1, focus, w);
  }
};

TEST(KeyboardScrolling, RightToLeftLeftGoesForwardAndOffsetsStayPositive) {
  fw::TestApp t;
  t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });  // every move lands at once
  auto view = t.app().new_entity<RtlStrip>(RtlStrip{});
  TestWindow win(t, {300, 100}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    return fw::AnyView(view).cached(full());
  });
  auto h = view.read(t.app()).handle;
  win.click({100, 25});
  // The whole table below assumes right-to-left offsets, so the test stops here if the handle does
  // not report them.
  ASSERT_TRUE(h.rtl());
  // The rows build on one another, each starting where the last one ended. After "end" at 1800,
  // "left" has nowhere to go, "right" steps back 80 to 1720, and after "home" a further "right"
  // stays at 0.
  const struct {
    const char* key;
    float offset_x;
  } steps[] = {{"left", 80}, {"end", 1800}, {"left", 1800}, {"right", 1720}, {"home", 0},
               {"right", 0}};
  for (const auto& step : steps) {
    win.key_down(step.key);
    win.key_up(step.key);
    EXPECT_FLOAT_EQ(h.offset().x, step.offset_x) << step.key;
  }
}

// A scroll area whose first child is a text field.
struct FieldInArea {
  fw::ScrollHandle handle;
  fw::FocusHandle area, field;
  fw::AnyElement render(fw::Window& w, fw::Context<FieldInArea>&) {
    fw::Div box = column(200, "area");
    box.style().overflow_y = fw::layout::Overflow::Scroll;
    // A plain 30 px div with its own focus handle. The key context is what marks it as a text
    // field to the keyboard scrolling.
    fw::Div input = column(30, "field").key_context("VorlTextInput").track_focus(field);
    return attach_keyboard_scrolling(
        attach_spring_scroll(std::move(box)
                                 .track_scroll(handle)
                                 .track_focus(area)
                                 .child(std::move(input))
                                 .child(column(2000)),
                             handle, 0, w),
        handle, 0, area, w);
  }
};

TEST(KeyboardScrolling, ATextFieldInsideKeepsItsKeys) {
  fw::TestApp t;
  t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  auto view = t.app().new_entity<FieldInArea>(FieldInArea{});
  TestWindow win(t, {300, 400}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
    return fw::AnyView(view).cached(full());
  });
  auto h = view.read(t.app()).handle;
  win.click({100, 15});
  // Unless the field has focus, the unmoved positions in the loop would prove nothing about who
  // keeps the keys.
  ASSERT_TRUE(view.read(t.app()).field.is_focused(win.window()));
  for (const char* key : {"down", "end", "pagedown", "space", "home"}) {
    win.key_down(key);
    EXPECT_EQ(scroll_position(h, 0), 0) << key;
  }
  // At y = 100 the click falls below the 30 px field, which works because the area has not
  // scrolled yet.
  win.click({100, 100});  // the area itself: the same keys scroll
  win.key_down("down");
  EXPECT_EQ(scroll_position(h, 0), 80);
}

// The wait runs to the first tick strictly after the counter, whole periods from the given vblank.
// From 900 with period 160 that is 1060, a wait of 60. A vblank equal to the counter waits a full
// 160, and one at 1500 steps back three periods to 1020, a wait of 20. A period of 5 ticks at
// 10,000 per second, or a negative counter, gives no answer.
TEST(FrameClock, VblankWaitTable) {
  struct Case {
    std::int64_t counter, vblank, period, frequency;
    std::optional<std::int64_t> wait;
  } cases[] = {
      {1000, 900, 160, 10000, 60},         {1000, 1000, 160, 10000, 160},
      {1000, 1100, 160, 10000, 100},       {1000, 1500, 160, 10000, 20},
      {1000, 900, 5, 10000, std::nullopt}, {-1, 900, 160, 10000, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vblank_wait_ticks(c.counter, c.vblank, c.period, c.frequency), c.wait)
        << c.counter << " " << c.vblank;
  }
}

}  // namespace
}  // namespace vorl::components

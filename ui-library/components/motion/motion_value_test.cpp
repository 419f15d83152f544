#include "ui-library/components/motion/motion_value.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/window/window_host.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::motion {
namespace {

using namespace std::chrono_literals;
using components::overlay_testing::abs_box;
using components::overlay_testing::full_root;
using components::overlay_testing::Harness;

// A value kept under "offset" while `shown`, with one box drawn by it and one by its negation.
struct ValueFixture {
  Harness h;
  bool shown = true;
  MotionValueHandle value;

  ValueFixture() {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      fw::Div root = full_root();
      if (!shown) return root;
      value = owned_motion_value("offset", Timed{&linear, 100ms}, w, a);
      root.child(animated_wrapper("moved", abs_box("a", 0, 0, 10, 10), value));
      root.child(animated_wrapper("against", abs_box("b", 20, 0, 10, 10), value,
                                  [](fw::Vec2 v) { return fw::Vec2{-v.x, -v.y}; }));
      return root;
    });
  }
  fw::Vec2 drawn(const char* id) {
    const std::optional<fw::LayerValues> v = h.layer_of(id);
    return v ? fw::Vec2{v->x, v->y} : fw::Vec2{NAN, NAN};
  }
  fw::TrackSample now() { return motion_value_now(value, h.app()); }
};

TEST(MotionValue, JumpsAtOnceAndTheWrappersFollow) {
  ValueFixture f;
  EXPECT_EQ(f.now().value, (fw::Vec2{0, 0}));
  EXPECT_EQ(f.drawn("moved"), (fw::Vec2{0, 0}));

  jump_motion_value(f.value, {12, -4}, f.h.window(), f.h.app());
  EXPECT_TRUE(f.h.window().needs_draw());
  f.h.win->draw();
  EXPECT_EQ(f.now().value, (fw::Vec2{12, -4}));
  EXPECT_EQ(f.now().velocity, (fw::Vec2{0, 0}));
  EXPECT_EQ(f.drawn("moved"), (fw::Vec2{12, -4}));
  EXPECT_EQ(f.drawn("against"), (fw::Vec2{-12, 4}));
  const fw::LayerValues moved = *f.h.layer_of("moved");
  EXPECT_EQ(moved.scale, 1);
  EXPECT_EQ(moved.opacity, 1);
  EXPECT_FALSE(f.h.window().needs_draw());
  // Jumping to where it already rests asks for nothing: a render that jumps every time settles.
  jump_motion_value(f.value, {12, -4}, f.h.window(), f.h.app());
  EXPECT_FALSE(f.h.window().needs_draw());
}

// Running a value that still moves back to rest keeps its speed; with motion off it rests at
// once.
TEST(MotionValue, RunningToRestKeepsTheSpeedOrJumpsWithoutMotion) {
  ValueFixture f;
  jump_motion_value(f.value, {100, 0}, f.h.window(), f.h.app());
  animate_motion_to_rest(f.value, Timed{&linear, 1s}, f.h.window(), f.h.app());
  f.h.win->draw();
  f.h.advance(100ms);
  const fw::TrackSample running = f.now();
  EXPECT_NEAR(running.value.x, 90, 0.01);
  ASSERT_LT(running.velocity.x, -1);
  // The wrappers draw the running value, and the window asks for frames while it runs.
  EXPECT_TRUE(f.h.window().needs_draw());
  EXPECT_NEAR(f.drawn("moved").x, 90, 0.01);
  EXPECT_NEAR(f.drawn("against").x, -90, 0.01);

  animate_motion_to_rest(f.value, Spring{}, f.h.window(), f.h.app());
  EXPECT_NEAR(f.now().value.x, running.value.x, 0.01);
  // 2 ms on, a run from rest would only be gathering speed.
  f.h.advance(2ms);
  EXPECT_LT(f.now().velocity.x, 0.8f * running.velocity.x);

  fw::set_reduced_motion(f.h.app(), true);
  animate_motion_to_rest(f.value, Spring{}, f.h.window(), f.h.app());
  EXPECT_EQ(f.now().value, (fw::Vec2{0, 0}));
  f.h.win->draw();
  EXPECT_EQ(f.drawn("moved"), (fw::Vec2{0, 0}));
  EXPECT_FALSE(f.h.window().needs_draw());
}

TEST(MotionValue, GoesWithItsElementStateAndAStaleHandleIsIgnored) {
  ValueFixture f;
  jump_motion_value(f.value, {5, 5}, f.h.window(), f.h.app());
  f.h.win->draw();
  f.shown = false;
  f.h.refresh();
  const MotionValueHandle stale = f.value;
  EXPECT_FALSE(stale.upgrade());
  jump_motion_value(stale, {7, 7}, f.h.window(), f.h.app());
  animate_motion_to_rest(stale, Timed{&linear, 1s}, f.h.window(), f.h.app());
  EXPECT_EQ(motion_value_now(stale, f.h.app()).value, (fw::Vec2{0, 0}));
  // Shown again: a new value, made at rest.
  f.shown = true;
  f.h.refresh();
  EXPECT_EQ(f.now().value, (fw::Vec2{0, 0}));
  EXPECT_EQ(f.drawn("moved"), (fw::Vec2{0, 0}));
}

}  // namespace
}  // namespace vorl::motion

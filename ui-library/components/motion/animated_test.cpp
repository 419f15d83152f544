/*
 * Runs animated elements in an offscreen window on a clock the tests move by hand, and checks what
 * the scene or the rendered pixels show. Each test gives `Fixture` a closure that builds its
 * element from local variables. To change a target, a test changes the variable and calls
 * `rerender`, because the view is cached and does not notice by itself. It then advances the clock
 * and reads the result with `drawn`. Comparing `renders` before and after shows whether animation
 * frames ran the view again.
 */
#include "ui-library/components/motion/animated.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "framework/animation/clock.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/testing/frames.h"

namespace vorl::motion {
namespace {

using namespace std::chrono_literals;
using fw::testing::TestWindow;

// Absolute, so that a test can state window coordinates and siblings do not push each other
// around.
fw::StyleRefinement box(float x, float y, float w, float h) {
  fw::StyleRefinement s;
  s.position = fw::layout::Position::Absolute;
  s.inset.left = fw::layout::px(x);
  s.inset.top = fw::layout::px(y);
  s.width = fw::layout::px(w);
  s.height = fw::layout::px(h);
  return s;
}

fw::StyleRefinement full() {
  fw::StyleRefinement s;
  s.width = fw::layout::percent(100);
  s.height = fw::layout::percent(100);
  return s;
}

fw::HeldButtons left_held() {
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  return held;
}

// Pure colours, compared exactly by `drawn` to find the right square. The red is also what the
// pixel thresholds in `red_left_edge` let through.
const fw::Hsla kRed{0, 1, 0.5f, 1};
const fw::Hsla kBlue{0.6f, 1, 0.5f, 1};

// A view drawing what `make` builds: the animated elements of a test.
struct Demo {
  std::function<fw::AnyElement()> make;
  fw::AnyElement render(fw::Window&, fw::Context<Demo>&) {
    fw::Div root;
    root.style() = full();
    return std::move(root).child(make());
  }
};

fw::AnyElement square(fw::Hsla color, float size = 20) {
  fw::Div d;
  d.style().width = fw::layout::px(size);
  d.style().height = fw::layout::px(size);
  d.style().background = fw::Fill{color};
  return d;
}

// An animated square at (x, y) in a box of its own size.
fw::AnyElement placed(float x, float y, AnimatedElement e, float size = 20) {
  fw::Div holder;
  holder.style() = box(x, y, size, size);
  return std::move(holder).child(std::move(e).into_element());
}

// What the painter draws for the square of `color`: its top-left corner, scale and opacity.
struct Drawn {
  fw::Point at;
  float scale = 1;
  float opacity = 1;
};
// Takes the first quad with exactly this solid colour, so a test needs a different colour for each
// square it looks up. Empty when the scene holds none.
std::optional<Drawn> drawn(const fw::Window& w, fw::Hsla color) {
  for (const auto& p : w.scene().primitives) {
    const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
    if (!quad || !quad->background) continue;
    const auto* solid = std::get_if<fw::Hsla>(&*quad->background);
    if (!solid || *solid != color) continue;
    // The corner after the layer transform, so scaling moves it too: a 20 px square at 10, scaled
    // by 0.5 about its centre, gives 15. Component `a` equals the scale only while nothing is
    // rotated.
    return Drawn{fw::apply(p.transform, quad->bounds.origin), p.transform.a, p.opacity};
  }
  return std::nullopt;
}

// The closures capture `this`, so a fixture has to stay where it was built. The window is declared
// last: it is created after the closure and view it draws, and destroyed before them.
struct Fixture {
  fw::TestApp t;
  std::function<fw::AnyElement()> make;
  fw::Entity<Demo> view = t.app().new_entity<Demo>(Demo{[this] { return make(); }});
  std::optional<TestWindow> win;
  explicit Fixture(std::function<fw::AnyElement()> m) : make(std::move(m)) {
    win.emplace(t, fw::Size{300, 200}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      // Cached, so that drawing a frame does not by itself render the view; the render counts in
      // the tests rest on this.
      return fw::AnyView(view).cached(full());
    });
  }
  // Notifying marks the cached view as changed; the draw then calls `make` again with the current
  // values of the test's variables.
  void rerender() {
    t.update(
        [&](fw::App& a) { view.update(a, [](Demo&, fw::Context<Demo>& cx) { cx.notify(); }); });
    win->draw();
  }
  fw::Window& window() { return win->window(); }
  std::uint64_t renders() { return window().render_count(view.id()); }
};

TEST(AnimatedElement, MovesOnAnimationFramesAfterOneRender) {
  float target = 0;
  Fixture f([&] {
    auto e = animated("box", square(kRed));
    e.animate.x = target;
    e.transition = Spring{0.5f, 0};
    return placed(10, 10, std::move(e));
  });
  // Without `initial` the first render stands on its target at once: 10 from the layout plus 0.
  EXPECT_FLOAT_EQ(drawn(f.window(), kRed)->at.x, 10);
  target = 100;
  f.rerender();
  // Counted after the render that sets the target, so that only renders caused by animation frames
  // would raise it.
  auto renders = f.renders();
  f.win->advance_clock(75ms);
  float x = drawn(f.window(), kRed)->at.x;
  // The way goes from 10 to 110; the bounds ask for at least 5 px done and 5 px left.
  EXPECT_GT(x, 15);
  EXPECT_LT(x, 105);
  EXPECT_EQ(f.renders(), renders);

  // Retargeting mid-spring keeps value and velocity.
  fw::GlobalElementId gid;
  // The global id is a path through the ancestors, so the element is found by its last part.
  for (const auto& [id, b] : f.window().drawn_elements()) {
    if (!id.path.empty() && id.path.back() == fw::ElementId("box")) gid = id;
  }
  auto before = *f.window().layer_values(gid, f.t.app());
  f.t.advance_clock(1ms);
  auto later = *f.window().layer_values(gid, f.t.app());
  // Pixels per second, from the difference over one millisecond.
  float velocity = (later.x - before.x) / 0.001f;
  target = -50;
  f.rerender();
  auto after = *f.window().layer_values(gid, f.t.app());
  // No time has passed since `later`, so turning round must leave the value where it was.
  EXPECT_NEAR(after.x, later.x, 0.01);
  f.t.advance_clock(1ms);
  auto next = *f.window().layer_values(gid, f.t.app());
  // The spring already pulls towards the new target during this millisecond, hence a tolerance of
  // a tenth of the speed plus 5.
  EXPECT_NEAR((next.x - after.x) / 0.001f, velocity, std::abs(velocity) * 0.1f + 5);

  f.win->advance_clock(5s);
  // At rest out of the window (x -40), where nothing of it is presented.
  EXPECT_NEAR(f.window().layer_values(gid, f.t.app())->x, -50, 0.01);
  EXPECT_FALSE(drawn(f.window(), kRed));
  EXPECT_FALSE(f.window().needs_draw());
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*f.win), 1);
}

// The leftmost column holding a red pixel of the rendered frame, or −1.
int red_left_edge(const fw::Window& w) {
  // Static, so the bundled fonts are loaded once for all calls.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::platform::SceneRenderer renderer(text);
  auto img = fw::platform::render_window(w, renderer);
  // A value of its own, so that a failed rendering is not mistaken for an image without red.
  if (!img) return -2;
  // Columns on the outside, so the first hit is the leftmost one. Pixels are four bytes each, row
  // after row.
  for (std::uint32_t x = 0; x < img->width; ++x) {
    for (std::uint32_t y = 0; y < img->height; ++y) {
      const auto* px = &img->pixels[(y * img->width + x) * 4];
      if (px[0] > 200 && px[1] < 60 && px[2] < 60 && px[3] > 200) return static_cast<int>(x);
    }
  }
  return -1;
}

// Checks the rendered image, not only the scene. The linear 150 ms are half over at 75 ms, so the
// edge is at 10 + 50 = 60, with 1 px allowed for rounding; after 175 ms it is at 110.
TEST(AnimatedElement, PaintedPixelsMoveWithoutARender) {
  float target = 0;
  Fixture f([&] {
    auto e = animated("box", square(kRed));
    e.animate.x = target;
    e.transition = timed_ms(150, &linear);
    return placed(10, 10, std::move(e));
  });
  EXPECT_EQ(red_left_edge(f.window()), 10);
  target = 100;
  f.rerender();
  auto renders = f.renders();
  f.win->advance_clock(75ms);
  EXPECT_NEAR(red_left_edge(f.window()), 60, 1);
  f.win->advance_clock(100ms);
  EXPECT_EQ(red_left_edge(f.window()), 110);
  EXPECT_EQ(f.renders(), renders);
}

TEST(AnimatedElement, FirstRenderStartsAtTheInitialValues) {
  Fixture f([&] {
    auto e = animated("box", square(kRed));
    // In field order: 8 px down, scale 0.95, opacity 0. The targets are the resting look, so those
    // three values animate.
    e.initial = MotionValues{0, 8, 0.95f, 0, 0, 0};
    return placed(10, 10, std::move(e));
  });
  auto first = *drawn(f.window(), kRed);
  EXPECT_FLOAT_EQ(first.opacity, 0);
  EXPECT_FLOAT_EQ(first.scale, 0.95f);
  // No transition is given, so the theme's default applies. The test needs that to last longer
  // than 75 ms and to be over by 275 ms.
  f.win->advance_clock(75ms);
  auto mid = *drawn(f.window(), kRed);
  EXPECT_GT(mid.opacity, 0);
  EXPECT_LT(mid.opacity, 1);
  f.win->advance_clock(200ms);
  auto rest = *drawn(f.window(), kRed);
  EXPECT_FLOAT_EQ(rest.opacity, 1);
  EXPECT_FLOAT_EQ(rest.scale, 1);
  EXPECT_NEAR(rest.at.y, 10, 1e-4);
}

TEST(AnimatedElement, ReducedMotionPolicies) {
  for (auto policy :
       {ReducedMotionPolicy::FadeOnly, ReducedMotionPolicy::Animate, ReducedMotionPolicy::Jump}) {
    bool shown = false;
    Fixture f([&] {
      auto e = animated("box", square(kRed));
      e.animate = shown ? MotionValues{50, 0, 1, 0, 1, 0} : MotionValues{0, 0, 1, 0, 0, 0};
      e.transition = timed_ms(300);
      e.policy = policy;
      return placed(10, 10, std::move(e));
    });
    // Set after the first frame and before the target changes, because `update_state` asks whether
    // motion is allowed when it starts the tracks.
    f.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
    shown = true;
    f.rerender();
    // Half of the 150 ms that `FadeOnly` uses in place of the 300 ms asked for, and a quarter of
    // the way for `Animate`, which keeps the given transition.
    f.win->advance_clock(75ms);
    auto d = *drawn(f.window(), kRed);
    switch (policy) {
      case ReducedMotionPolicy::FadeOnly:
        EXPECT_NEAR(d.at.x, 60, 1e-4);       // jumps
        EXPECT_NEAR(d.opacity, 0.5f, 1e-3);  // linear over 150 ms
        break;
      case ReducedMotionPolicy::Animate:
        EXPECT_GT(d.at.x, 10);
        EXPECT_LT(d.at.x, 60);
        break;
      case ReducedMotionPolicy::Jump:
        EXPECT_NEAR(d.at.x, 60, 1e-4);
        EXPECT_FLOAT_EQ(d.opacity, 1);
        break;
    }
  }
}

TEST(AnimatedElement, InfiniteAlternateKeepsMoving) {
  Fixture f([&] {
    auto e = animated("box", square(kRed));
    // Gives the first render something to animate from; without it the square would stand at 100
    // from the start.
    e.initial = MotionValues{};
    e.animate.x = 100;
    e.transition = Timed{&linear, 1s};
    e.repeat = {std::numeric_limits<float>::infinity(), true};
    return placed(0, 0, std::move(e));
  });
  f.win->advance_clock(1500ms);
  // Half way through the second pass, which runs backwards: 100 - 50. At 1900 ms it is at 100 - 90
  // = 10.
  EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 50, 0.1);
  f.win->advance_clock(400ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 10, 0.1);
  f.rerender();  // a render retires nothing
  f.win->advance_clock(10s);
  // An endless track does not finish, so the window goes on asking for frames.
  EXPECT_TRUE(f.window().needs_draw());
}

TEST(AnimatedElement, HoverVariantScalesAndReturns) {
  Fixture f([&] {
    auto e = animated("box", square(kRed, 40));
    e.hover = [](MotionValues v) {
      v.scale = 1.05f;
      return v;
    };
    return placed(20, 20, std::move(e), 40);
  });
  // Inside the square, which covers 20 to 60 on both axes. No `rerender` is needed, because the
  // hover listener itself asks for the redraw.
  f.win->move_to({40, 40});
  f.win->advance_clock(500ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->scale, 1.05f, 1e-4);
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*f.win), 1);
  f.win->move_to({150, 150});
  f.win->advance_clock(500ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->scale, 1, 1e-4);
}

// Pressed, the element shows its press variant until the button comes up, wherever that is; a
// press beside it does nothing.
TEST(AnimatedElement, PressVariantHoldsUntilTheRelease) {
  Fixture f([&] {
    auto e = animated("box", square(kRed, 40));
    e.press = [](MotionValues v) {
      v.scale = 0.9f;
      return v;
    };
    e.transition = timed_ms(100, &linear);
    return placed(20, 20, std::move(e), 40);
  });
  f.win->press({40, 40});
  f.win->advance_clock(200ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->scale, 0.9f, 1e-4);
  // Outside the square, so this relies on the release listener not testing the hitbox.
  f.win->release({250, 150});
  f.win->advance_clock(200ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->scale, 1, 1e-4);
  f.win->press({250, 150});
  f.win->advance_clock(200ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->scale, 1, 1e-4);
}

// A new place in the layout: with motion the element slides there from where it was drawn, and
// without it (policy `Jump`) it is drawn there at once.
TEST(AnimatedElement, LayoutAnimationSlidesFromTheOldPlace) {
  for (bool motion : {true, false}) {
    float left = 10;
    Fixture f([&] {
      auto e = animated("box", square(kRed));
      e.layout_animation = true;
      e.transition = timed_ms(200, &linear);
      return placed(left, 10, std::move(e));
    });
    // Without motion the default policy `Jump` applies, so both halves share one set-up.
    f.t.update([&](fw::App& a) { fw::set_reduced_motion(a, !motion); });
    left = 110;
    f.rerender();
    // The layout already says 110, and a translation of -100 draws the square at 10. At 100 of 200
    // ms the translation is -50, which gives 60.
    EXPECT_NEAR(drawn(f.window(), kRed)->at.x, motion ? 10 : 110, 1e-3) << motion;
    f.win->advance_clock(100ms);
    EXPECT_NEAR(drawn(f.window(), kRed)->at.x, motion ? 60 : 110, 1e-2) << motion;
    f.win->advance_clock(150ms);
    EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 110, 1e-3) << motion;
    EXPECT_NEAR(drawn(f.window(), kRed)->at.y, 10, 1e-3) << motion;
  }
}

// Scrolling the content moves a layout-animated element with it at once: its place in the
// layout is unchanged.
TEST(AnimatedElement, LayoutAnimationIgnoresScrolling) {
  fw::ScrollHandle scroll;
  Fixture f([&] {
    auto e = animated("box", square(kRed));
    e.layout_animation = true;
    e.transition = timed_ms(200, &linear);
    fw::Div content;
    content.style().height = fw::layout::px(600);
    // Keeps the content at 600 px in an area of 200; shrunk to fit, it would leave nothing to
    // scroll.
    content.style().flex_shrink = 0;
    fw::Div area;
    area.style() = box(0, 0, 300, 200);
    area.style().overflow_y = fw::layout::Overflow::Scroll;
    return fw::AnyElement(std::move(area).track_scroll(scroll).child(
        fw::AnyElement(std::move(content).child(placed(10, 50, std::move(e))))));
  });
  EXPECT_NEAR(drawn(f.window(), kRed)->at.y, 50, 1e-3);
  scroll.set_offset({0, -30});
  f.rerender();
  // The square is at 50 - 30 = 20 in the same frame. A slide would still show it near 50.
  EXPECT_NEAR(drawn(f.window(), kRed)->at.y, 20, 1e-3);
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*f.win), 1);
}

TEST(AnimatedElement, DragFollowsItsAxisAndSnaps) {
  Fixture f([&] {
    auto e = animated("box", square(kRed, 40));
    // Horizontal only, snapping to multiples of 100, with x held between -1000 and 250.
    e.drag = DragConfig{1, SnapGrid{100}, fw::Vec2{-1000, -1000}, fw::Vec2{250, 1000}};
    return placed(0, 0, std::move(e), 40);
  });
  f.win->press({20, 20});
  f.win->move_to({60, 80}, left_held());
  // The pointer went 60 - 20 = 40 px to the right; its 60 px downwards are masked out.
  EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 40, 1e-4);
  EXPECT_NEAR(drawn(f.window(), kRed)->at.y, 0, 1e-4);  // vertical ignored
  f.win->move_to({150, 80}, left_held());
  // The pause lets the gesture's speed die away, so the release snaps from where the square is and
  // is not carried on by momentum.
  f.win->advance_clock(60ms);  // held still
  f.win->release({150, 80});
  f.win->advance_clock(3s);
  EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 100, 1e-3);  // 130 → nearest multiple
  // The maximum is never left, however far the pointer goes.
  f.win->press({120, 20});
  // The drag starts from offset 100, so the pointer asks for 100 + 780 = 880 and the clamp gives
  // 250.
  f.win->move_to({900, 20}, left_held());
  EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 250, 1e-3);
  f.win->release({900, 20});
  f.win->advance_clock(3s);
  // Only an upper bound: 250 is no multiple of 100, so snapping may settle the square on a lower
  // one.
  EXPECT_LE(drawn(f.window(), kRed)->at.x, 250 + 1e-3);
}

// A quick flick on a horizontal drag: the momentum carries along x only, whatever the pointer
// did vertically.
TEST(AnimatedElement, AFlickCarriesOnlyAlongTheDragAxis) {
  Fixture f([&] {
    auto e = animated("box", square(kRed, 40));
    e.drag = DragConfig{1, SnapNone{}, fw::Vec2{-1000, -1000}, fw::Vec2{250, 1000}};
    return placed(0, 0, std::move(e), 40);
  });
  f.win->press({20, 20});
  // Steps of 10 ms give the samples different times. With 40 px per step the pointer moves at 4000
  // px per second along x, and faster still along y.
  f.win->advance_clock(10ms);
  f.win->move_to({60, 80}, left_held());
  f.win->advance_clock(10ms);
  f.win->move_to({100, 140}, left_held());
  f.win->advance_clock(10ms);
  f.win->release({140, 200});
  f.win->advance_clock(3s);
  const auto rest = drawn(f.window(), kRed);
  ASSERT_TRUE(rest);
  EXPECT_NEAR(rest->at.x, 250, 1e-3);  // 120 px dragged, then carried to the maximum
  EXPECT_NEAR(rest->at.y, 0, 1e-3);
}

TEST(AnimatedElement, SharedLayoutIdStartsFromTheOtherElement) {
  bool second = false;
  Fixture f([&] {
    if (!second) {
      auto a = animated("a", square(kRed, 20));
      a.layout_id = "card";
      return placed(0, 0, std::move(a), 20);
    }
    auto b = animated("b", square(kBlue, 40));
    b.layout_id = "card";
    b.transition = timed_ms(200);
    return placed(100, 100, std::move(b), 40);
  });
  // Replaces the red element by the blue one in the same render; the link between them is the
  // bounds kept under "card".
  second = true;
  f.rerender();
  auto start = *drawn(f.window(), kBlue);
  // The old centre (10, 10), at half the width: a 20 px box there.
  EXPECT_NEAR(start.scale, 0.5f, 1e-4);
  // The blue box is laid out around (120, 120). Moved by -110 and scaled to 20 px it is centred on
  // (10, 10), so its corner is at 0.
  EXPECT_NEAR(start.at.x, 0, 1e-3);
  EXPECT_NEAR(start.at.y, 0, 1e-3);
  f.win->advance_clock(300ms);
  auto rest = *drawn(f.window(), kBlue);
  EXPECT_NEAR(rest.at.x, 100, 1e-3);
  EXPECT_NEAR(rest.scale, 1, 1e-4);
}

TEST(AnimatedElement, ChannelBoundToADragOffsetFollowsAtPaint) {
  fw::GlobalElementId handle_id;
  Fixture f([&] {
    auto handle = animated("handle", square(kRed, 40));
    handle.drag = DragConfig{};
    auto follower = animated("follower", square(kBlue, 20));
    auto binding = std::make_shared<fw::ChannelBinding>();
    binding->source = fw::ChannelBinding::Source::DragOffset;
    // Still empty in the first frame, since the handle's global id is known only once it has been
    // drawn. The render after the lookup builds a binding with the real id.
    binding->element = handle_id;
    binding->map = [](fw::Vec2 v) { return fw::Vec2{v.x / 2, 0}; };
    follower.bindings[0] = binding;
    fw::Div row;
    row.style() = full();
    return std::move(row)
        .child(placed(0, 0, std::move(handle), 40))
        .child(placed(0, 100, std::move(follower), 20));
  });
  for (const auto& [id, b] : f.window().drawn_elements()) {
    if (!id.path.empty() && id.path.back() == fw::ElementId("handle")) handle_id = id;
  }
  f.rerender();
  auto renders = f.renders();
  f.win->press({20, 20});
  f.win->move_to({80, 20}, left_held());
  // The handle was dragged 60 px and the map halves that. The view did not render again, so the
  // follower took its offset from the window and not from new targets.
  EXPECT_NEAR(drawn(f.window(), kBlue)->at.x, 30, 1e-3);
  EXPECT_EQ(f.renders(), renders);
}

TEST(AnimatedElement, OffsetCurveDrivesItsPropertyFromTheTargetToOneMore) {
  std::uint64_t key = 1;
  Fixture f([&] {
    auto e = animated("box", square(kRed));
    e.animate.y = 30;
    // Key 1 differs from the 0 a new state starts with, which is what sets this single-pass curve
    // going.
    e.offset_curve = OffsetCurve{&linear, 1, MotionProperty::Y, key, false};
    return placed(0, 0, std::move(e));
  });
  f.win->advance_clock(500ms);
  // The duration is in seconds, so 500 ms is half the curve: 30 + 0.5.
  EXPECT_NEAR(drawn(f.window(), kRed)->at.y, 30.5f, 1e-3);  // y drives the second component
  EXPECT_NEAR(drawn(f.window(), kRed)->at.x, 0, 1e-4);
  f.win->advance_clock(600ms);
  EXPECT_NEAR(drawn(f.window(), kRed)->at.y, 31, 1e-3);  // one iteration, then it rests there
}

TEST(AnimatedElementDeathTest, NeedsAnId) {
  // The threadsafe style runs the test program anew for the dying statement instead of only
  // forking it, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        AnimatedElement e;
        (void)std::move(e).into_element();
      },
      "animated elements have an id");
}

}  // namespace
}  // namespace vorl::motion

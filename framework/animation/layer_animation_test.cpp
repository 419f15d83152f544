#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"

namespace fw {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;

float linear(float p) { return p; }

StyleRefinement box(float x, float y, float w, float h) {
  StyleRefinement s;
  s.position = layout::Position::Absolute;
  s.inset.left = layout::px(x);
  s.inset.top = layout::px(y);
  s.width = layout::px(w);
  s.height = layout::px(h);
  return s;
}

StyleRefinement full() {
  StyleRefinement s;
  s.width = layout::percent(100);
  s.height = layout::percent(100);
  return s;
}

// A 1 s linear slide of 100 px to the right, started when the test says.
struct Slide {
  Instant start{};
  bool running = false;
  bool paused = false;
};

// A view with one animated 20 × 20 box at (10, 10); counts its presses.
struct BoxView {
  std::shared_ptr<Slide> slide;
  std::shared_ptr<int> presses;
  bool clipped = false;  // the box's parent cuts off what leaves it
  AnyElement render(Window&, Context<BoxView>&) {
    Div inner;
    inner.id("inner");
    inner.style() = full();
    inner.style().background = Fill{Hsla{0, 1, 0.5f, 1}};
    auto count = presses;
    AnyElement child = std::move(inner).on_mouse_down(
        MouseButton::Left, [count](const MouseDownEvent&, Window&, App&) { ++*count; });
    auto slide_ = slide;
    LayerHooks hooks;
    hooks.animation = [slide_](const Bounds&, Window&, App&) {
      LayerAnimation a;
      a.targets[0] = {100, 0};
      if (slide_->running) {
        MotionTrack& t = a.tracks[0];
        t.easing = TrackEasing::Function;
        t.function = linear;
        t.duration = 1;
        t.start = slide_->start;
        t.from = {0, 0};
        t.to = {100, 0};
        t.paused = slide_->paused;
      }
      return a;
    };
    Div outer;
    outer.style() = box(10, 10, 20, 20);
    if (clipped) outer.style().overflow_x = outer.style().overflow_y = layout::Overflow::Hidden;
    Div root;
    root.style() = full();
    return std::move(root).child(std::move(outer).child(
        AnyElement(LayerElement("box", std::move(child), std::move(hooks)))));
  }
};

float box_x(const Window& w) {
  for (const auto& p : w.scene().primitives) {
    if (std::holds_alternative<PaintQuad>(p.kind)) {
      return apply(p.transform, std::get<PaintQuad>(p.kind).bounds.origin).x;
    }
  }
  return -1;
}

// What the window shows of the first quad, as a span of x (none when it shows nothing).
std::optional<std::pair<float, float>> shown_span(const Window& w) {
  for (const auto& p : w.scene().primitives) {
    const auto* quad = std::get_if<PaintQuad>(&p.kind);
    if (!quad) continue;
    const auto right = [](const Bounds& b) {
      return Point{b.origin.x + b.size.width, b.origin.y + b.size.height};
    };
    const float lo =
        std::max(apply(p.transform, p.clip.origin).x, apply(p.transform, quad->bounds.origin).x);
    const float hi =
        std::min(apply(p.transform, right(p.clip)).x, apply(p.transform, right(quad->bounds)).x);
    if (hi <= lo) return std::nullopt;
    return std::pair{lo, hi};
  }
  return std::nullopt;
}

struct Fixture {
  TestApp t;
  std::shared_ptr<Slide> slide = std::make_shared<Slide>();
  std::shared_ptr<int> presses = std::make_shared<int>(0);
  Entity<BoxView> view = t.app().new_entity<BoxView>(BoxView{slide, presses});
  TestWindow win{
      t, {200, 100}, [this](Window&, App&) -> AnyElement { return AnyView(view).cached(full()); }};
  void start() {
    slide->start = animation_now(t.app());
    slide->running = true;
    t.update([&](App& a) { view.update(a, [](BoxView&, Context<BoxView>& cx) { cx.notify(); }); });
    win.draw();
  }
};

TEST(LayerAnimation, FramesMoveTheBoxWithoutRenderingTheView) {
  Fixture f;
  f.start();
  auto renders = f.win.window().render_count(f.view.id());
  EXPECT_FLOAT_EQ(box_x(f.win.window()), 10);
  float last = 10;
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(f.win.window().needs_draw());
    f.win.advance_clock(50ms);
    float x = box_x(f.win.window());
    EXPECT_GT(x, last);
    last = x;
  }
  EXPECT_NEAR(last, 10 + 50, 0.01);
  EXPECT_EQ(f.win.window().render_count(f.view.id()), renders);
  // Finished: the box rests at its target and no more frames are asked for.
  f.win.advance_clock(600ms);
  EXPECT_NEAR(box_x(f.win.window()), 110, 0.01);
  EXPECT_FALSE(f.win.window().needs_draw());
}

TEST(LayerAnimation, ABoxSlidingOutOfItsParentsClipIsCutByIt) {
  Fixture f;
  f.t.update([&](App& a) {
    f.view.update(a, [](BoxView& v, Context<BoxView>& cx) {
      v.clipped = true;
      cx.notify();
    });
  });
  f.start();
  f.win.advance_clock(100ms);  // the box at 20-40, its parent at 10-30
  EXPECT_NEAR(box_x(f.win.window()), 20, 0.01);
  const auto shown = shown_span(f.win.window());
  ASSERT_TRUE(shown);
  EXPECT_NEAR(shown->first, 20, 0.01);
  EXPECT_NEAR(shown->second, 30, 0.01);
}

// A stack of clipped parents, each holding a layer moved by `shift`, around one quad.
struct ClipLevel {
  float x, width;  // the clipped parent, from the content of the layer around it
  float shift;     // the layer inside it
};

struct NestedView {
  std::vector<ClipLevel> levels;
  float quad_x = 0;
  AnyElement render(Window&, Context<NestedView>&) {
    Div quad;
    quad.style() = box(quad_x, 0, 40, 20);
    quad.style().background = Fill{Hsla{0.6f, 1, 0.5f, 1}};
    AnyElement inside = std::move(quad);
    for (std::size_t i = levels.size(); i-- > 0;) {
      const ClipLevel level = levels[i];
      Div content;
      content.style() = full();
      LayerHooks hooks;
      hooks.animation = [level](const Bounds&, Window&, App&) {
        LayerAnimation a;
        a.targets[0] = {level.shift, 0};
        return a;
      };
      Div parent;
      parent.style() = box(level.x, i == 0 ? 10 : 0, level.width, 20);
      parent.style().overflow_x = parent.style().overflow_y = layout::Overflow::Hidden;
      inside = std::move(parent).child(
          AnyElement(LayerElement(ElementId("layer" + std::to_string(i)),
                                  std::move(content).child(std::move(inside)), std::move(hooks))));
    }
    Div root;
    root.style() = full();
    return std::move(root).child(std::move(inside));
  }
};

// Clips from around a layer stay where they are; the layer's content is cut by them where it
// is presented, not where it was painted before its move.
TEST(LayerAnimation, ClipsAroundALayerStayPutWhileItsContentMoves) {
  using Span = std::optional<std::pair<float, float>>;
  struct Case {
    const char* name;
    std::vector<ClipLevel> levels;
    float quad_x;
    Span shown;
  };
  const Case cases[] = {
      // Painted at 10-50, left of its parent (60-100); moved onto it.
      {"moved into its parent", {{60, 40, 50}}, -50, std::pair{60.0f, 100.0f}},
      {"moved partly out of its parent", {{60, 40, 70}}, -50, std::pair{80.0f, 100.0f}},
      {"moved past its parent", {{60, 40, 100}}, -50, std::nullopt},
      // Painted at 10-50; the inner parent (40-80) moves with the outer layer (+40) but not with
      // its own (+30).
      {"nested, inside both parents", {{30, 120, 40}, {10, 40, 30}}, -30, std::pair{80.0f, 120.0f}},
      // The outer parent (30-110) holds still while both layers move.
      {"nested, cut by the outer parent",
       {{30, 80, 40}, {10, 40, 30}},
       -30,
       std::pair{80.0f, 110.0f}},
  };
  for (const Case& c : cases) {
    TestApp t;
    auto view = t.app().new_entity<NestedView>(NestedView{c.levels, c.quad_x});
    TestWindow win(t, {200, 100},
                   [&](Window&, App&) -> AnyElement { return AnyView(view).cached(full()); });
    const Span shown = shown_span(win.window());
    EXPECT_EQ(shown.has_value(), c.shown.has_value()) << c.name;
    if (!shown || !c.shown) continue;
    EXPECT_NEAR(shown->first, c.shown->first, 0.01) << c.name;
    EXPECT_NEAR(shown->second, c.shown->second, 0.01) << c.name;
  }
}

TEST(LayerAnimation, HitboxesFollowThePresentedTransform) {
  Fixture f;
  f.start();
  f.win.advance_clock(500ms);  // the box is at x 60..80
  f.win.press({15, 20});
  EXPECT_EQ(*f.presses, 0);
  f.win.release({15, 20});
  f.win.press({70, 20});
  EXPECT_EQ(*f.presses, 1);
}

TEST(LayerAnimation, PausedClockFreezesThePictureAndStopsFrames) {
  Fixture f;
  f.start();
  f.win.advance_clock(200ms);
  f.t.update([](App& a) { set_animation_speed(a, 0); });
  f.win.advance_clock(16ms);
  float frozen = box_x(f.win.window());
  EXPECT_FALSE(f.win.window().needs_draw());
  f.win.advance_clock(300ms);
  f.win.window().present(f.t.app());
  EXPECT_FLOAT_EQ(box_x(f.win.window()), frozen);
  // Resuming carries on from where it stood: now never jumps.
  f.t.update([](App& a) { set_animation_speed(a, 1); });
  f.win.window().present(f.t.app());
  EXPECT_FLOAT_EQ(box_x(f.win.window()), frozen);
}

// A paused track is painted at its start, not at the target its channel rests on, and asks for
// no frames.
TEST(LayerAnimation, PausedTrackIsPaintedAtItsStart) {
  Fixture f;
  f.slide->paused = true;
  f.start();
  EXPECT_FLOAT_EQ(box_x(f.win.window()), 10);
  f.win.advance_clock(500ms);
  f.win.window().present(f.t.app());
  EXPECT_FLOAT_EQ(box_x(f.win.window()), 10);
  EXPECT_FALSE(f.win.window().needs_draw());
}

TEST(LayerAnimation, ReusedCachedViewInsideARunningLayerStillMoves) {
  // The moving layer is drawn by the outer view; the box inside is a cached view of its own.
  struct Inner {
    AnyElement render(Window&, Context<Inner>&) {
      Div d;
      d.style() = full();
      d.style().background = Fill{Hsla{0.3f, 1, 0.5f, 1}};
      return d;
    }
  };
  struct Outer {
    Entity<Inner> inner;
    Instant start;
    AnyElement render(Window&, Context<Outer>&) {
      LayerHooks hooks;
      Instant s = start;
      hooks.animation = [s](const Bounds&, Window&, App&) {
        LayerAnimation a;
        a.targets[0] = {100, 0};
        MotionTrack& t = a.tracks[0];
        t.easing = TrackEasing::Function;
        t.function = linear;
        t.duration = 1;
        t.start = s;
        t.to = {100, 0};
        return a;
      };
      Div outer;
      outer.style() = box(0, 0, 20, 20);
      return std::move(outer).child(AnyElement(
          LayerElement("layer", AnyView(inner).cached(full()).into_element(), std::move(hooks))));
    }
  };
  TestApp t;
  auto inner = t.app().new_entity<Inner>(Inner{});
  auto outer = t.app().new_entity<Outer>(Outer{inner, animation_now(t.app())});
  int root_renders = 0;
  TestWindow win(t, {200, 100}, [&](Window&, App&) -> AnyElement {
    ++root_renders;
    return AnyView(outer).cached(full());
  });
  auto renders = win.window().render_count(inner.id());
  win.advance_clock(250ms);
  EXPECT_NEAR(box_x(win.window()), 25, 0.01);
  // Re-render the outer view: the inner one is replayed from its cache, inside the layer.
  t.update([&](App& a) { outer.update(a, [](Outer&, Context<Outer>& cx) { cx.notify(); }); });
  win.advance_clock(250ms);
  EXPECT_NEAR(box_x(win.window()), 50, 0.01);
  EXPECT_EQ(win.window().render_count(inner.id()), renders);
}

TEST(AnimationClock, SpeedRebasesAndRealTimeScales) {
  TestApp t;
  App& app = t.app();
  Instant start = animation_now(app);
  t.advance_clock(100ms);
  EXPECT_EQ(animation_now(app) - start, 100ms);
  set_animation_speed(app, 2);
  EXPECT_EQ(animation_now(app) - start, 100ms);
  t.advance_clock(100ms);
  EXPECT_EQ(animation_now(app) - start, 300ms);
  EXPECT_EQ(animation_real_time_until(app, start + 500ms), 100ms);
  EXPECT_EQ(animation_real_time_until(app, start), Duration::zero());
  set_animation_speed(app, 0);
  EXPECT_EQ(animation_real_time_until(app, start + 500ms), std::nullopt);
  t.advance_clock(1s);
  EXPECT_EQ(animation_now(app) - start, 300ms);
}

// A frame callback runs before views render, so what it changes is in the frame it runs in, also
// when that frame would only have re-presented running layers; one it queues waits a frame.
TEST(LayerAnimation, FrameCallbacksReachTheFrameTheyRunIn) {
  Fixture f;
  f.start();
  f.win.advance_clock(16ms);  // only the layer moves now: frames re-present
  Window& w = f.win.window();
  const auto renders = w.render_count(f.view.id());
  int runs = 0;
  f.t.update([&](App&) {
    w.on_next_frame([&](Window& win, App& a) {
      ++runs;
      f.view.update(a, [](BoxView&, Context<BoxView>& cx) { cx.notify(); });
      win.on_next_frame([&](Window&, App&) { ++runs; });
    });
  });
  EXPECT_TRUE(w.needs_draw());
  // Drawn as a window host draws: inside an update.
  f.t.update([&](App& a) { w.draw(a); });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w.render_count(f.view.id()), renders + 1);
  EXPECT_TRUE(w.needs_draw());
  f.t.update([&](App& a) { w.draw(a); });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(w.render_count(f.view.id()), renders + 1);
}

TEST(LayerAnimation, DragOffsetsSetAndAnimate) {
  TestApp t;
  Window w(t.app());
  GlobalElementId id;
  id.path.push_back("drag");
  EXPECT_EQ(w.drag_offset(id, t.app()), (Vec2{0, 0}));
  w.set_drag_offset(id, {5, 6});
  EXPECT_EQ(w.drag_offset(id, t.app()), (Vec2{5, 6}));
  MotionTrack track;
  track.easing = TrackEasing::Function;
  track.function = linear;
  track.duration = 1;
  track.start = animation_now(t.app());
  track.from = {0, 0};
  track.to = {10, 0};
  w.animate_drag_offset(id, track, {10, 0});
  t.advance_clock(500ms);
  EXPECT_NEAR(w.drag_offset(id, t.app()).x, 5, 1e-4);
}

}  // namespace
}  // namespace fw

/*
 * Drives presence, tweens, settle timers and measured collapse heights on a clock that the tests
 * move by hand. Fixture hosts one cached view whose content comes from a lambda; a test changes a
 * captured variable, calls rerender, advances the clock and then reads the scene, the tween's
 * numbers or the render count. The render counts matter as much as the looks: they show that a
 * change or a deadline costs exactly the renders expected. The death test and two of the height
 * tests call the functions directly, without a window.
 */
#include "ui-library/components/motion/presence.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/animation/clock.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/testing/frames.h"

namespace vorl::motion {
namespace {

using namespace std::chrono_literals;
using fw::testing::TestWindow;

const fw::Hsla kRed{0, 1, 0.5f, 1};

fw::StyleRefinement full() {
  fw::StyleRefinement s;
  s.width = fw::layout::percent(100);
  s.height = fw::layout::percent(100);
  return s;
}

// A view that hands its drawing to a function, so each test supplies its own content while render
// counts and notifications belong to a real view entity.
struct Demo {
  std::function<fw::AnyElement(fw::Window&, fw::App&)> make;
  fw::AnyElement render(fw::Window& w, fw::Context<Demo>& cx) {
    fw::Div root;
    root.style() = full();
    return std::move(root).child(make(w, cx.app()));
  }
};

struct Fixture {
  fw::TestApp t;
  std::function<fw::AnyElement(fw::Window&, fw::App&)> make;
  // The lambda keeps `this` and looks up `make` at each render, so a Fixture has to stay at one
  // address for as long as the view lives.
  fw::Entity<Demo> view =
      t.app().new_entity<Demo>(Demo{[this](fw::Window& w, fw::App& a) { return make(w, a); }});
  std::optional<TestWindow> win;
  // The window draws once while it is being built, so the test's lambda has already run when the
  // constructor returns. Whatever the lambda captures must be set up before the Fixture.
  explicit Fixture(std::function<fw::AnyElement(fw::Window&, fw::App&)> m) : make(std::move(m)) {
    win.emplace(t, fw::Size{200, 200}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      // Being cached, the view is not rendered by every draw of the window, which is what lets the
      // tests count its renders.
      return fw::AnyView(view).cached(full());
    });
  }
  // Notifies the view before drawing, since a draw alone may reuse the cached view and miss a
  // changed variable.
  void rerender() {
    t.update(
        [&](fw::App& a) { view.update(a, [](Demo&, fw::Context<Demo>& cx) { cx.notify(); }); });
    win->draw();
  }
  std::uint64_t renders() { return win->window().render_count(view.id()); }
  // The red square as drawn: opacity, or none when it is not drawn.
  std::optional<float> opacity() {
    // Finds the square by its exact fill colour and reads the opacity the primitive carries, not
    // the alpha of the colour, which stays 1 throughout.
    for (const auto& p : win->window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (q && q->background && std::get_if<fw::Hsla>(&*q->background) &&
          *std::get_if<fw::Hsla>(&*q->background) == kRed) {
        return p.opacity;
      }
    }
    return std::nullopt;
  }
};

// Filled with kRed because Fixture::opacity looks for just that colour.
fw::AnyElement red() {
  fw::Div d;
  d.style().width = fw::layout::px(20);
  d.style().height = fw::layout::px(20);
  d.style().background = fw::Fill{kRed};
  return d;
}

// One panel with a 180 ms exit. `present` is what the next render asks for and `last` is the
// answer it got, so a test can check both the decision and what was drawn. `present` comes first
// so that PresenceCase{false} starts absent.
struct PresenceCase {
  bool present = true;
  std::optional<PresenceRender> last;
  fw::AnyElement draw(fw::Window& w, fw::App& a) {
    last =
        presence_state_for("panel", present, MotionValues{0, 0, 1, 0, 0, 0}, timed_ms(180), w, a);
    if (!last) return fw::AnyElement();
    return render_presence(*last, red()).into_element();
  }
};

// Content there from the start is at full opacity at once instead of entering, and absent content
// does not play an exit. Neither case leaves a frame or a timer waiting.
TEST(Presence, FirstRenderDrawsAtRestOrNothing) {
  for (bool present : {true, false}) {
    PresenceCase c{present};
    Fixture f([&](fw::Window& w, fw::App& a) { return c.draw(w, a); });
    if (present) {
      ASSERT_TRUE(c.last);
      EXPECT_FALSE(c.last->entering);
      EXPECT_EQ(f.opacity(), 1.0f);
    } else {
      EXPECT_FALSE(c.last);
      EXPECT_EQ(f.opacity(), std::nullopt);
    }
    EXPECT_FALSE(f.win->window().needs_draw());
    f.t.run_until_parked();
    EXPECT_EQ(f.t.dispatcher().pending_timers(), 0u);
  }
}

// The exit lasts 180 ms: at 90 the square is half way through its time and partly transparent, at
// 179 it is still drawn, and by 181 it is gone.
TEST(Presence, ExitRunsItsTimeThenUnmounts) {
  PresenceCase c;
  Fixture f([&](fw::Window& w, fw::App& a) { return c.draw(w, a); });
  c.present = false;
  f.rerender();
  ASSERT_TRUE(c.last);
  EXPECT_TRUE(c.last->exiting);
  f.win->advance_clock(90ms);
  auto mid = f.opacity();
  ASSERT_TRUE(mid);
  EXPECT_GT(*mid, 0);
  EXPECT_LT(*mid, 1);
  // Counted in the middle of the exit, so that the single extra render expected below is the one
  // at the deadline; the frames of the animation itself must add none.
  auto renders = f.renders();
  f.win->advance_clock(89ms);
  EXPECT_TRUE(f.opacity());
  f.win->advance_clock(1ms);  // 180 ms in 32-bit float seconds is a few ns more
  f.win->advance_clock(1ms);
  EXPECT_EQ(f.renders(), renders + 1);
  EXPECT_EQ(f.opacity(), std::nullopt);
}

// With motion off the exit time is 0, so the render that drops the content already answers with
// nothing, and no clock has to move.
TEST(Presence, MotionOffUnmountsAtOnce) {
  PresenceCase c;
  Fixture f([&](fw::Window& w, fw::App& a) { return c.draw(w, a); });
  f.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  c.present = false;
  f.rerender();
  EXPECT_FALSE(c.last);
  EXPECT_EQ(f.opacity(), std::nullopt);
}

TEST(Presence, ComingBackDuringAnExitAnimatesFromWhereItIs) {
  PresenceCase c;
  Fixture f([&](fw::Window& w, fw::App& a) { return c.draw(w, a); });
  c.present = false;
  f.rerender();
  f.win->advance_clock(90ms);
  // The opacity half way through the exit. The return must start from this value, not jump to the
  // exit look, although the step reports `entering`.
  float at = *f.opacity();
  c.present = true;
  f.rerender();
  EXPECT_TRUE(c.last->entering);
  EXPECT_NEAR(*f.opacity(), at, 1e-3);
  f.win->advance_clock(300ms);
  EXPECT_EQ(f.opacity(), 1.0f);
  // Quick toggles: each exit arms from its own render; the stale timers only cause renders.
  for (int i = 0; i < 3; ++i) {
    c.present = false;
    f.rerender();
    f.win->advance_clock(20ms);
    c.present = true;
    f.rerender();
  }
  c.present = false;
  f.rerender();
  // 200 ms is past the 180 ms of the last exit, so the content must be gone whatever timers the
  // earlier toggles left behind.
  f.win->advance_clock(200ms);
  f.win->draw();
  EXPECT_EQ(f.opacity(), std::nullopt);
}

// Starting absent stands for an exit long over: no exit deadline is kept, and there is no drawn
// position to go on from.
TEST(Presence, ComingBackAfterTheExitEndedEntersFromTheExitLook) {
  PresenceCase c{false};
  Fixture f([&](fw::Window& w, fw::App& a) { return c.draw(w, a); });
  ASSERT_FALSE(c.last);
  c.present = true;
  f.rerender();
  ASSERT_TRUE(c.last);
  EXPECT_TRUE(c.last->entering);
  // A square that is not in the scene counts as opacity 0, so the check holds whether or not fully
  // transparent content is painted.
  EXPECT_LT(f.opacity().value_or(0), 0.01f);  // the exit look's opacity 0
  f.win->advance_clock(90ms);
  ASSERT_TRUE(f.opacity());
  EXPECT_GT(*f.opacity(), 0);
  EXPECT_LT(*f.opacity(), 1);
  f.win->advance_clock(300ms);
  EXPECT_EQ(f.opacity(), 1.0f);
  EXPECT_FALSE(f.win->window().needs_draw());
}

TEST(Presence, PausedClockKeepsTheExitMounted) {
  PresenceCase c;
  Fixture f([&](fw::Window& w, fw::App& a) { return c.draw(w, a); });
  c.present = false;
  f.rerender();
  // At speed 0 the animation clock stands still. The exit deadline is on that clock, so it stays
  // ahead while 2 s pass on the test's clock.
  f.t.update([](fw::App& a) { fw::set_animation_speed(a, 0); });
  f.win->advance_clock(2s);
  EXPECT_TRUE(f.opacity());
  f.t.update([](fw::App& a) { fw::set_animation_speed(a, 1); });
  f.win->advance_clock(250ms);  // the poll notices within 100 ms
  f.win->draw();
  EXPECT_EQ(f.opacity(), std::nullopt);
}

TEST(PresenceDeathTest, NegativeExitTimeStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The state has to say present: the exit time is checked only in the step that turns a present
  // state absent, so a state already absent would not stop the program.
  PresenceState s{std::nullopt, true};
  EXPECT_DEATH(presence_step(s, false, fw::Instant{}, -1), "presence exit time is negative");
}

TEST(Tween, FirstCallGivesTargetsThenEases) {
  std::vector<float> targets{1, 2};
  std::vector<float> seen;
  Fixture f([&](fw::Window& w, fw::App& a) {
    seen = use_tween("tw", targets, 200ms, w, a);
    return fw::AnyElement();
  });
  EXPECT_EQ(seen, targets);
  EXPECT_FALSE(f.win->window().needs_draw());
  // Only the first number changes. The render that sees the new target still gives 1, as no time
  // has passed; after 100 of the 200 ms it is 1 + 10 times the eased half, and at 200 ms it is 11.
  targets = {11, 2};
  f.rerender();
  EXPECT_EQ(seen, (std::vector<float>{1, 2}));
  f.win->advance_clock(100ms);
  EXPECT_NEAR(seen[0], 1 + 10 * ease_out_default(0.5f), 1e-4);
  f.win->advance_clock(100ms);
  EXPECT_EQ(seen, targets);
  EXPECT_FALSE(f.win->window().needs_draw());
  // A new length restarts at the targets.
  targets = {5, 6, 7};
  f.rerender();
  EXPECT_EQ(seen, targets);
  // NaN counts as changed every render; with motion off everything jumps.
  f.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  targets = {9, std::nanf(""), 3};
  f.rerender();
  EXPECT_EQ(seen[0], 9);
  // NaN is unequal to itself, so the list cannot be compared whole here as it is above.
  EXPECT_TRUE(std::isnan(seen[1]));
}

// A running tween ends on its targets at once when its duration is zero or motion goes off.
TEST(Tween, ZeroDurationOrMotionOffLandsOnTheTargets) {
  struct Case {
    const char* name;
    fw::Duration duration;
    bool motion_off_midway;
  } cases[] = {{"zero duration", fw::Duration::zero(), false},
               {"motion off while running", 200ms, true}};
  for (const Case& c : cases) {
    std::vector<float> targets{0, 4};
    std::vector<float> seen;
    Fixture f([&](fw::Window& w, fw::App& a) {
      seen = use_tween("tw", targets, c.duration, w, a);
      return fw::AnyElement();
    });
    targets = {10, 4};
    f.rerender();
    // The zero duration case skips this: the render that sees the new targets must already return
    // them. The other case has to be seen strictly between 0 and 10 first, or landing on 10 would
    // prove nothing.
    if (c.motion_off_midway) {
      f.win->advance_clock(100ms);
      ASSERT_GT(seen[0], 0) << c.name;
      ASSERT_LT(seen[0], 10) << c.name;
      f.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
      f.rerender();
    }
    EXPECT_EQ(seen, targets) << c.name;
    EXPECT_FALSE(f.win->window().needs_draw()) << c.name;
  }
}

// One number goes the way a list of one goes: from the first target, then eased to the next.
TEST(Tween, OneNumberEasesLikeAListOfOne) {
  float target = 1;
  float one = 0;
  std::vector<float> list;
  Fixture f([&](fw::Window& w, fw::App& a) {
    // Both tweens run in the same render under ids of their own, so their progress is kept apart
    // while they see the same target and the same times. That is why they can be compared exactly
    // below.
    one = use_tween("one", target, 200ms, w, a);
    list = use_tween("list", std::span(&target, 1), 200ms, w, a);
    return fw::AnyElement();
  });
  EXPECT_EQ(one, 1);
  target = 11;
  f.rerender();
  EXPECT_EQ(one, 1);
  f.win->advance_clock(100ms);
  EXPECT_NEAR(one, 1 + 10 * ease_out_default(0.5f), 1e-4);
  EXPECT_EQ(std::vector{one}, list);
  EXPECT_TRUE(f.win->window().needs_draw());
  f.win->advance_clock(100ms);
  EXPECT_EQ(one, 11);
  EXPECT_FALSE(f.win->window().needs_draw());
}

TEST(SettleTimer, KeepsTheEarliestDeadlineAndRearms) {
  std::vector<fw::Duration> asks;
  fw::Duration ask = 300ms;
  Fixture* fp = nullptr;
  Fixture f([&](fw::Window& w, fw::App& a) {
    // `fp` is null during the draw inside Fixture's constructor, so the first timer is armed by
    // the first rerender, at a time the test knows.
    if (fp) use_settle_timer("settle", fw::animation_now(a) + ask, w, a);
    return fw::AnyElement();
  });
  fp = &f;
  f.rerender();
  auto renders = f.renders();
  ask = 500ms;
  // From the first ask at 0 ms the timer is due at 300. The render at 100 asks for 600 and changes
  // nothing, at 299 all is quiet, and at 300 the timer fires. Its render asks for 300 + 500 = 800,
  // where the last count is taken.
  f.t.advance_clock(100ms);
  f.rerender();  // asks for 600 ms from the start: the 300 ms timer stays alone
  EXPECT_EQ(f.renders(), renders + 1);
  f.win->advance_clock(199ms);
  EXPECT_EQ(f.renders(), renders + 1);
  f.win->advance_clock(1ms);  // the first timer fires; its render arms 500 ms more
  EXPECT_EQ(f.renders(), renders + 2);
  f.win->advance_clock(500ms);
  EXPECT_EQ(f.renders(), renders + 3);
}

// A window closed while a settle timer waits: the timer ends without touching the view.
TEST(SettleTimer, AClosedWindowEndsItQuietly) {
  Fixture* fp = nullptr;
  Fixture f([&](fw::Window& w, fw::App& a) {
    if (fp) use_settle_timer("settle", fw::animation_now(a) + 300ms, w, a);
    return fw::AnyElement();
  });
  fp = &f;
  f.rerender();
  // Counts notifications of the view, which a timer that still reached it would cause. The window
  // goes before the 300 ms are up, and the clock then runs well past them.
  int told = 0;
  auto watch = f.t.app().observe(f.view, [&](const fw::Entity<Demo>&, fw::App&) { ++told; });
  f.win.reset();
  f.t.advance_clock(1s);
  f.t.run_until_parked();
  EXPECT_EQ(told, 0);
}

TEST(CollapseHeight, AbsentMeasurementKeepsTheStoredHeight) {
  fw::TestApp t;
  auto e = t.app().new_entity<CollapseHeight>(CollapseHeight{});
  fw::Bounds b{{0, 0}, {10, 42}};
  set_collapse_height(e, std::span(&b, 1), t.app());
  // An empty span means nothing was measured, which must not be taken for a height of 0: the 42
  // stays.
  set_collapse_height(e, {}, t.app());
  EXPECT_EQ(e.read(t.app()).height, 42);
}

// Every change of the measured height is stored and told to the observers; the same height, or no
// children, is no change.
TEST(CollapseHeight, NotifiesOnEveryChangeOfTheMeasuredHeight) {
  fw::TestApp t;
  auto e = t.app().new_entity<CollapseHeight>(CollapseHeight{});
  int told = 0;
  auto watch = t.app().observe(e, [&](const fw::Entity<CollapseHeight>&, fw::App&) { ++told; });
  const fw::Bounds tall{{0, 0}, {10, 42}}, taller{{0, 0}, {10, 50}};
  const struct {
    // `told` is the running total after the step, not the step's own share, so a repeated total
    // means the step notified no one.
    std::span<const fw::Bounds> children;
    float height;
    int told;
  } steps[] = {{{&tall, 1}, 42, 1}, {{&tall, 1}, 42, 1}, {{&taller, 1}, 50, 2}, {{}, 50, 2}};
  for (const auto& s : steps) {
    t.update([&](fw::App& a) { set_collapse_height(e, s.children, a); });
    EXPECT_EQ(e.read(t.app()).height, s.height);
    EXPECT_EQ(told, s.told);
  }
}

// Fully open content that grows or shrinks is measured anew, and the view that keeps the height
// hears of it, as it does while the content is clipped.
TEST(CollapseHeight, OpenContentThatChangesHeightTellsItsView) {
  float body_height = 100;
  Fixture f([&](fw::Window& w, fw::App& a) {
    fw::Div body;
    body.style().height = fw::layout::px(body_height);
    return collapsible_content("section", true, std::move(body), w, a);
  });
  const auto renders = f.renders();
  body_height = 60;
  f.rerender();
  // The height is 60 in the same draw, without easing: only opening and closing are animated, not
  // a change of the content's own size.
  EXPECT_EQ(f.win->find("section")->size.height, 60);
  EXPECT_EQ(f.renders(), renders + 2) << "the new height renders the view once more";
  f.rerender();
  EXPECT_EQ(f.renders(), renders + 3) << "the same height is no change";
}

TEST(CollapseHeight, ContentClipsToProgressTimesHeight) {
  bool open = true;
  Fixture f([&](fw::Window& w, fw::App& a) {
    fw::Div body;
    body.style().height = fw::layout::px(100);
    return collapsible_content("section", open, std::move(body), w, a);
  });
  f.win->draw();
  EXPECT_EQ(f.win->find("section")->size.height, 100);
  open = false;
  f.rerender();
  // The first closing render still shows the full 100, since the progress starts from 1 and no
  // time has passed. Half way through the 200 ms the height is 100 times what is left of the eased
  // progress.
  EXPECT_NEAR(f.win->find("section")->size.height, 100, 1e-3);
  f.win->advance_clock(100ms);
  EXPECT_NEAR(f.win->find("section")->size.height, 100 * (1 - ease_out_default(0.5f)), 1e-2);
  f.win->advance_clock(100ms);
  EXPECT_NEAR(f.win->find("section")->size.height, 0, 1e-3);
}

// Content shown whole that changes its height stores the new height and asks for a frame, as
// every measured value does when it changes; the next closing starts from it.
TEST(CollapseHeight, ContentShownWholeTellsOfANewHeight) {
  float tall = 100;
  bool open = true;
  Fixture f([&](fw::Window& w, fw::App& a) {
    fw::Div body;
    body.style().height = fw::layout::px(tall);
    return collapsible_content("section", open, std::move(body), w, a);
  });
  f.win->draw();
  // Lets the first measurement settle, so that the renders counted from `before` on come from the
  // change to 120 alone.
  ASSERT_EQ(vorl::testing::frames_until_quiescent(*f.win), 1);
  tall = 120;
  const auto before = f.renders();
  f.rerender();
  EXPECT_EQ(f.win->find("section")->size.height, 120);
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*f.win), 1);
  EXPECT_EQ(f.renders() - before, 2u) << "the new height asked for a render of its own";
  open = false;
  f.rerender();
  f.win->advance_clock(100ms);
  // Had the old height been kept, the closing would be scaled from 100 instead of 120.
  EXPECT_NEAR(f.win->find("section")->size.height, 120 * (1 - ease_out_default(0.5f)), 1e-2);
}

}  // namespace
}  // namespace vorl::motion

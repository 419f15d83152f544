/*
 * Tests overlay presence, content motion, transition callbacks and focus hand-back through a test
 * window. The render closures capture test locals or fixture fields by reference: a test changes
 * one of them, calls `refresh` so the hooks see the change, then `advance` moves time towards the
 * deadline. Each hook runs inside `with_id`, so its keyed state lives from render to render and
 * can be told apart from that of its neighbours. The focus tests share one fixture with two
 * outside fields and a trapped panel; a single test calls the focus transition function directly,
 * without a window.
 */
#include "ui-library/components/overlay/presence.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

// In nanoseconds, the unit the presence hook takes; the first test reads the same length back as
// 200ms.
constexpr std::uint32_t k200ms = 200'000'000;

// One overlay whose presence the test reads after each render.
struct PresenceProbe {
  bool open = false;
  bool animate = true;
  bool claims_back = true;
  // False skips the hook call altogether, which is different from rendering with `open` false: no
  // change to closed is seen.
  bool drawn = true;
  OverlayPresence last;
  int renders = 0;
};

// The `with_id` scope is what lets two probes in one window both use the key "presence" without
// sharing state.
fw::AnyElement draw_probe(PresenceProbe& p, const char* id, fw::Window& w, fw::App& a) {
  if (!p.drawn) return fw::Div();
  fw::Div holder;
  holder.id(id);
  w.with_id(fw::ElementId(id), [&] {
    p.last = use_presence_state("presence", p.open, k200ms, p.animate, p.claims_back, w, a);
  });
  ++p.renders;
  return holder;
}

// The level reads 0 when hidden, 1 when shown and 0.5 while either transition is under way. It is
// a phase, not a progress value: it is still 0.5 at 199 ms of 200.
TEST(OverlayPresence, LevelsAndMountingFollowTheDeadline) {
  Harness h;
  PresenceProbe p;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    return full_root().child(draw_probe(p, "modal", w, a));
  });
  EXPECT_FALSE(p.last.mounted);
  EXPECT_EQ(p.last.level, 0.0f);

  p.open = true;
  h.refresh();
  EXPECT_TRUE(p.last.just_opened);
  EXPECT_TRUE(p.last.mounted);
  EXPECT_EQ(p.last.level, 0.5f);
  EXPECT_EQ(p.last.duration, std::optional<fw::Duration>(200ms));
  h.advance(199ms);
  EXPECT_EQ(p.last.level, 0.5f);
  h.advance(1ms);  // the settle timer renders the view again
  EXPECT_EQ(p.last.level, 1.0f);

  p.open = false;
  h.refresh();
  // The overlay has to stay mounted through its exit, or there would be nothing left to animate
  // out.
  EXPECT_TRUE(p.last.mounted);
  EXPECT_EQ(p.last.level, 0.5f);
  h.advance(200ms);
  EXPECT_FALSE(p.last.mounted);
  EXPECT_EQ(p.last.level, 0.0f);

  // Closing 80 ms into an opening starts a new deadline from then.
  p.open = true;
  h.refresh();
  h.advance(80ms);
  p.open = false;
  h.refresh();
  // Now 200 ms after the opening, where that transition would have settled. The close began at 80
  // ms, so its deadline is 280 ms and the overlay is still mounted.
  h.advance(120ms);
  EXPECT_TRUE(p.last.mounted);
  EXPECT_EQ(p.last.level, 0.5f);
  h.advance(80ms);
  EXPECT_FALSE(p.last.mounted);
  EXPECT_EQ(p.last.level, 0.0f);
}

TEST(OverlayPresence, WithoutAnimationLevelJumpsAndMountedIsOpen) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "animate off");
    Harness h;
    PresenceProbe p;
    // Each pass removes motion by one route only: the first turns `animate` off, the second leaves
    // it on and sets the app's reduced motion.
    p.animate = reduced;
    if (reduced) h.t.update([](fw::App& a) { fw::set_reduced_motion(a, true); });
    h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
      return full_root().child(draw_probe(p, "modal", w, a));
    });
    p.open = true;
    h.refresh();
    EXPECT_TRUE(p.last.just_opened);
    EXPECT_EQ(p.last.level, 1.0f);
    // No transition runs, so there is no length to report, and the close below unmounts in the
    // very render that sees it.
    EXPECT_FALSE(p.last.duration);
    p.open = false;
    h.refresh();
    EXPECT_FALSE(p.last.mounted);
    EXPECT_EQ(p.last.level, 0.0f);
  }
}

// The first render already has `open` true, so the state never saw a change from closed. It starts
// settled at level 1, and `just_opened` stays false.
TEST(OverlayPresence, AStateCreatedOpenShowsAtOnce) {
  Harness h;
  PresenceProbe p;
  p.open = true;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    return full_root().child(draw_probe(p, "modal", w, a));
  });
  EXPECT_FALSE(p.last.just_opened);
  EXPECT_EQ(p.last.level, 1.0f);
  EXPECT_TRUE(p.last.mounted);
}

TEST(OverlayPresence, BackClaimsAreHeldWhileOpenAndReleasedOnCloseAndDrop) {
  Harness h;
  PresenceProbe tooltip, modal;
  tooltip.claims_back = false;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    return full_root()
        .child(draw_probe(tooltip, "tooltip", w, a))
        .child(draw_probe(modal, "modal", w, a));
  });
  // Pushed after the first render, while both overlays are closed, so a claim that an overlay
  // takes later lies above it. The page being on top therefore means that no overlay holds a
  // claim.
  const use::BackClaim page = use::push_back_claim();
  tooltip.open = true;
  h.refresh();
  EXPECT_TRUE(use::back_claim_is_top(page));

  modal.open = true;
  h.refresh();
  EXPECT_FALSE(use::back_claim_is_top(page));
  modal.open = false;
  h.refresh();
  EXPECT_TRUE(use::back_claim_is_top(page));

  // An open modal whose element stops rendering gives its claim back.
  modal.open = true;
  h.refresh();
  EXPECT_FALSE(use::back_claim_is_top(page));
  modal.drawn = false;
  // With the hook no longer called, the release can't come from a change to closed; it has to come
  // from the unused keyed state being dropped. One more frame is drawn before the check.
  h.refresh();
  h.win->draw();
  EXPECT_TRUE(use::back_claim_is_top(page));
  // The claim was pushed without an app or window, so it is given back by hand and not left to the
  // harness.
  use::release_back_claim(page);
}

TEST(OverlayPresence, ABackGestureShrinksOnlyTheTopmostAnimatedOverlay) {
  Harness h;
  PresenceProbe lower, upper, tooltip;
  lower.open = upper.open = tooltip.open = true;
  // Unlike `draw_probe`, this wraps a panel in a motion layer. The layer id is derived from the
  // overlay's id, so the scales of `lower` and `upper` can be read separately.
  auto overlay = [&](PresenceProbe& p, const char* id, fw::Window& w, fw::App& a) {
    fw::Div holder = abs_box(id, 0, 0, 100, 100);
    OverlayPresence presence;
    w.with_id(fw::ElementId(id),
              [&] { presence = use_presence_state("presence", p.open, k200ms, true, true, w, a); });
    p.last = presence;
    holder.child(animate_overlay_content(presence, abs_box("panel", 0, 0, 50, 50),
                                         fw::child_id(id, "content-motion"), {0, 0, 0.95f, 0, 0, 0},
                                         true));
    return holder;
  };
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    fw::Div root = full_root();
    // `lower` renders before `upper`, so `upper` claims last and is the topmost. The tooltip
    // renders after both but passes false for the claim, so being last does not make it the
    // gesture's target.
    root.child(overlay(lower, "lower", w, a)).child(overlay(upper, "upper", w, a));
    w.with_id(fw::ElementId("tip"), [&] {
      tooltip.last = use_presence_state("presence", true, 100'000'000, true, false, w, a);
    });
    return root;
  });
  h.advance(300ms);
  h.t.update([](fw::App& a) { use::back_state_signal(a).set(use::BackGesture{0.5f, 0}, a); });
  h.win->draw();
  EXPECT_EQ(upper.last.back_progress, 0.5f);
  EXPECT_EQ(lower.last.back_progress, 0.0f);
  EXPECT_EQ(tooltip.last.back_progress, 0.0f);  // holds no claim
  // Progress 0.5 gives a scale of 0.95, not the 0.975 that lies half way between the hidden scale
  // and 1.
  EXPECT_NEAR(h.layer_of(fw::child_id("upper", "content-motion"))->scale, 0.95f, 1e-5);
  EXPECT_NEAR(h.layer_of(fw::child_id("lower", "content-motion"))->scale, 1.0f, 1e-5);
  h.t.update([](fw::App& a) { use::back_state_signal(a).set(std::nullopt, a); });
  h.win->draw();
  EXPECT_EQ(upper.last.back_progress, 0.0f);
}

TEST(OverlayContentMotion, OpensFromHiddenAndClosesToHidden) {
  Harness h;
  PresenceProbe p;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    fw::Div root = full_root();
    w.with_id(fw::ElementId("root"),
              [&] { p.last = use_presence_state("presence", p.open, k200ms, true, false, w, a); });
    // The layer exists only while presence is mounted, which is why the last check can use a
    // missing layer as proof of unmounting.
    if (p.last.mounted) {
      root.child(animate_overlay_content(p.last, abs_box("panel", 0, 0, 50, 50), "content-motion",
                                         {0, 0, 0.95f, 0, 0, 0}, true));
    }
    return root;
  });
  p.open = true;
  h.refresh();
  auto start = *h.layer_of("content-motion");
  // The opening frame must show the hidden values; starting at full scale and opacity would flash
  // the panel before it animates.
  EXPECT_NEAR(start.scale, 0.95f, 1e-4);
  EXPECT_NEAR(start.opacity, 0.0f, 1e-4);
  h.advance(250ms);
  auto shown = *h.layer_of("content-motion");
  EXPECT_NEAR(shown.scale, 1.0f, 1e-4);
  EXPECT_NEAR(shown.opacity, 1.0f, 1e-4);
  p.open = false;
  h.refresh();
  h.advance(100ms);
  auto mid = *h.layer_of("content-motion");
  // Half way through the 200 ms exit only strict bounds are checked, so the test does not depend
  // on the easing curve.
  EXPECT_GT(mid.opacity, 0.0f);
  EXPECT_LT(mid.opacity, 1.0f);
  h.advance(150ms);
  EXPECT_FALSE(h.layer_of("content-motion"));  // unmounted after the deadline
}

struct CallbackCounts {
  int entered = 0, left = 0;
};

// The callbacks follow the level that presence reports: entering counts once it reaches 1, leaving
// once it is back at 0. The pass without animation reaches both in the render that sees the
// change, so it skips the waits.
TEST(OverlayTransitionCallbacks, RunOnceAfterEachSettledTransition) {
  for (bool animate : {true, false}) {
    SCOPED_TRACE(animate ? "animated" : "not animated");
    Harness h;
    bool open = false;
    bool with_callbacks = true;
    CallbackCounts n;
    h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
      fw::Div root = full_root();
      w.with_id(fw::ElementId("root"), [&] {
        auto p = use_presence_state("presence", open, k200ms, animate, false, w, a);
        if (!with_callbacks) return;
        use_transition_callbacks(
            "transition", open, p.level, [&](fw::Window&, fw::App&) { ++n.entered; },
            [&](fw::Window&, fw::App&) { ++n.left; }, w, a);
      });
      return root;
    });
    open = true;
    h.refresh();
    if (animate) {
      EXPECT_EQ(n.entered, 0);
      h.advance(200ms);
    }
    h.win->draw();
    EXPECT_EQ(n.entered, 1);
    // Time passing and further frames in a settled state must not run the callback again.
    h.advance(300ms);
    EXPECT_EQ(n.entered, 1);
    open = false;
    h.refresh();
    if (animate) {
      EXPECT_EQ(n.left, 0);
      h.advance(200ms);
    }
    h.win->draw();
    EXPECT_EQ(n.left, 1);
    // Without animation there is no unsettled span to interrupt, so the case below exists only in
    // the animated pass.
    if (!animate) continue;

    // Opened and closed again before the opening settled: neither runs.
    open = true;
    h.refresh();
    h.advance(50ms);
    open = false;
    h.refresh();
    // Ends at 350 ms, past both the opening's deadline at 200 and the close's at 250, so a late
    // callback from either would be counted.
    h.advance(300ms);
    EXPECT_EQ(n.entered, 1);
    EXPECT_EQ(n.left, 1);
  }
}

TEST(OverlayTransitionCallbacks, KeepNoStateWithoutCallbacks) {
  Harness h;
  bool with_callbacks = false;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    fw::Div root = full_root();
    OverlayCallback enter;
    if (with_callbacks) enter = [](fw::Window&, fw::App&) {};
    w.with_id(fw::ElementId("root"),
              [&] { use_transition_callbacks("transition", true, 1.0f, enter, nullptr, w, a); });
    return root;
  });
  h.refresh();
  // The baseline is taken after a second render with the same inputs. One callback alone, with the
  // other still null, must then add exactly one entry.
  const std::size_t without = h.window().element_state_count();
  with_callbacks = true;
  h.refresh();
  EXPECT_EQ(h.window().element_state_count(), without + 1);
}

// Fields A and B beside an overlay whose content holds a tab stop C.
struct FocusFixture {
  Harness h;
  fw::FocusHandle a, b, c;
  bool open = false;
  std::optional<fw::FocusHandle> return_to;
  bool show_a = true, show_b = true;
  // Assigned again by each render from what the hook returns, so tests read it after `set_open`.
  fw::FocusHandle content;

  // The render closure captures `this`, so a fixture must stay where it was built; the tests keep
  // it as a local.
  FocusFixture() {
    for (auto* f : {&a, &b, &c}) f->tab_stop(true);
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
    });
    h.set([this](fw::Window& w, fw::App& app) -> fw::AnyElement {
      fw::Div root = full_root();
      if (show_a) root.child(abs_box("a", 0, 0, 50, 20).track_focus(a));
      if (show_b) root.child(abs_box("b", 0, 30, 50, 20).track_focus(b));
      // Called whether open or not: the hook has to be running in the render where `open` turns
      // false to hand the focus back.
      w.with_id(fw::ElementId("root"),
                [&] { content = use_overlay_focus("focus", open, true, return_to, w, app); });
      // There is no exit animation here, so the panel and C leave the tree in the same render that
      // closes the overlay.
      if (open) {
        root.child(trap_focus_within(abs_box("panel", 100, 0, 100, 100), content, true)
                       .child(abs_box("c", 10, 10, 50, 20).track_focus(c)));
      }
      return root;
    });
  }
  fw::Window& w() { return h.window(); }
  void set_open(bool on) {
    open = on;
    h.refresh();
    h.win->draw();
  }
};

TEST(OverlayFocusRestore, ContentTakesFocusAndGivesItBack) {
  FocusFixture f;
  f.a.focus(f.w());
  f.set_open(true);
  EXPECT_TRUE(f.content.is_focused(f.w()));
  f.h.win->keystroke("tab");  // into C, still inside
  EXPECT_TRUE(f.c.is_focused(f.w()));
  f.set_open(false);
  EXPECT_TRUE(f.a.is_focused(f.w()));
}

TEST(OverlayFocusRestore, FocusTheUserMovedElsewhereStays) {
  FocusFixture f;
  f.a.focus(f.w());
  f.set_open(true);
  // The point lies inside B, which spans y 30 to 50, and outside the panel that starts at x 100.
  f.h.win->click({10, 40});  // into B
  EXPECT_TRUE(f.b.is_focused(f.w()));
  f.set_open(false);
  EXPECT_TRUE(f.b.is_focused(f.w()));
}

TEST(OverlayFocusRestore, ReturnToWinsAndNothingFocusedGoesBackToTheCaptured) {
  {
    FocusFixture f;
    f.a.focus(f.w());
    // A was focused at the opening, but an explicit target takes precedence over the captured
    // handle.
    f.return_to = f.b;
    f.set_open(true);
    f.set_open(false);
    EXPECT_TRUE(f.b.is_focused(f.w()));
  }
  {
    FocusFixture f;
    f.a.focus(f.w());
    f.set_open(true);
    // Having no focus is not the same as the user having moved it: nothing else would lose it, so
    // the captured A gets it back.
    f.w().blur();
    f.set_open(false);
    EXPECT_TRUE(f.a.is_focused(f.w()));
  }
}

TEST(OverlayFocusRestore, AReturnTargetThatIsGoneGivesWayToTheStopThatFollowedIt) {
  {
    // A removed row's menu button: the focus goes on to what came after it.
    FocusFixture f;
    f.a.focus(f.w());
    f.set_open(true);
    f.show_a = false;
    // Renders once without A while the overlay is still open, so the target is already missing
    // when the close looks for it.
    f.h.refresh();
    f.set_open(false);
    EXPECT_TRUE(f.b.is_focused(f.w()));
  }
  {
    // The last stop went: the one before it, never one inside the closing content.
    FocusFixture f;
    f.b.focus(f.w());
    f.set_open(true);
    // Stops run A, B, C. With B gone the next one is C, but it sits in the closing panel, so the
    // search has to turn back to A.
    f.show_b = false;
    f.h.refresh();
    f.set_open(false);
    EXPECT_TRUE(f.a.is_focused(f.w()));
  }
  {
    FocusFixture f;
    f.a.focus(f.w());
    f.set_open(true);
    f.show_a = f.show_b = false;
    f.h.refresh();
    f.set_open(false);
    EXPECT_FALSE(f.w().focused());  // not left inside the closed content, nor on a missing field
  }
}

// Opening remembers the handle focused at the start of the render; only the change to closed
// hands it back, once.
TEST(OverlayFocusRestore, TheTransitionHandsBackOnlyOnTheChangeToClosed) {
  OverlayFocus state;
  const fw::FocusHandle before;
  OverlayFocusStep step = overlay_focus_transition(state, true, before);
  EXPECT_TRUE(step.just_opened);
  EXPECT_EQ(step.content, state.content);
  EXPECT_FALSE(step.restore);
  // Already open, so this other handle must not replace `before`; the close below checks which one
  // was kept.
  step = overlay_focus_transition(state, true, fw::FocusHandle());
  EXPECT_FALSE(step.just_opened || step.restore);
  step = overlay_focus_transition(state, false, std::nullopt);
  ASSERT_TRUE(step.restore);
  EXPECT_EQ(*step.restore, before);
  // Cleared once handed out, so the second closed call has nothing to restore and can't take the
  // focus again.
  EXPECT_FALSE(state.restore);
  step = overlay_focus_transition(state, false, std::nullopt);
  EXPECT_FALSE(step.just_opened || step.restore);
  // Opened with nothing focused: nothing to hand back.
  overlay_focus_transition(state, true, std::nullopt);
  EXPECT_FALSE(overlay_focus_transition(state, false, std::nullopt).restore);
}

TEST(OverlayFocusTrap, TabCyclesInsideAndAPanelWithoutStopsDoesNotHang) {
  FocusFixture f;
  // A and B are still tab stops outside the panel, so a tab that escaped the trap would land on
  // one of them.
  f.set_open(true);
  f.c.focus(f.w());
  f.h.win->keystroke("tab");
  EXPECT_TRUE(f.c.is_focused(f.w()));  // the only stop inside: stays
  f.h.win->keystroke("shift-tab");
  EXPECT_TRUE(f.c.is_focused(f.w()));
  // Leaves the panel with no stop at all, so a search that wraps round until it finds one would
  // never end.
  f.c.tab_stop(false);
  f.h.refresh();
  f.content.focus(f.w());
  f.h.win->keystroke("tab");  // returns; the focus stays where it was
  EXPECT_TRUE(f.content.is_focused(f.w()));
}

}  // namespace
}  // namespace vorl::components

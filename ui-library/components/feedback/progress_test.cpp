/*
 * Tests the progress bar at two levels. The value functions are called directly with edge-case
 * numbers; whole bars are drawn in a test window and read back as element bounds, scene text,
 * accessibility data and layer offsets. BarFixture builds its bar anew from a callback at a draw,
 * so a test can change the direction or the motion setting, refresh, and read the new geometry.
 * Its holder is 200 px wide, so a percentage doubled is the expected width in pixels. Tests move
 * time on with `advance`, and the fixture has already spent 300 ms by the time a test body starts.
 */
#include "ui-library/components/feedback/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "framework/window/window_host.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::full_root;
using overlay_testing::Harness;

// A 200 px wide bar built by `make`.
struct BarFixture {
  Harness h{{400, 200}};
  std::function<Progress()> make;
  explicit BarFixture(std::function<Progress()> m) : make(std::move(m)) {
    // The callback captures `this` and reads `make` at draw time, so the fixture has to stay at
    // its address for as long as the harness can draw.
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      fw::Div holder = fw::div().w(fw::px(200)).h(fw::px(100));
      holder.child(make());
      root.child(std::move(holder));
      return root;
    });
    // Lets the fill's tween come to rest before a test reads a width. These 300 ms also count
    // toward the cycle of an indeterminate bar.
    h.advance(300ms);
  }
  fw::Bounds indicator() { return *h.win->find("indicator"); }
  fw::Bounds track() { return *h.win->find("track"); }
  // The first node in tree order with the progress bar role, or null when there is none.
  const fw::accessibility::Node* node() {
    for (const auto& n : h.window().accessibility_tree().nodes)
      if (n.role == fw::accessibility::Role::ProgressBar) return &n;
    return nullptr;
  }
  std::vector<std::string> texts() { return h.window().accessibility_tree().texts; }
};

TEST(ProgressValues, PercentAndMaximumRules) {
  EXPECT_EQ(progress_percent(50, 100), 50);
  EXPECT_EQ(progress_percent(150, 100), 100);
  EXPECT_EQ(progress_percent(-5, 100), 0);
  // A value on the half tells rounding from truncation: 42.5 gives 43.
  EXPECT_EQ(progress_percent(42.5f, 100), 43);
  // NaN as a value reads as 0 percent, while NaN as a maximum, below, falls back to 100.
  EXPECT_EQ(progress_percent(std::nanf(""), 100), 0);
  for (float bad : {0.0f, -3.0f, INFINITY, NAN}) EXPECT_EQ(progress_max(bad), 100) << bad;
  // A single label would give 1 − 1 = 0; the floor of 1 keeps the maximum usable as a divisor.
  EXPECT_EQ(progress_max(std::vector<std::string>{"one"}), 1);
  EXPECT_EQ(progress_max(std::vector<std::string>{"a", "b", "c"}), 2);
}

TEST(ProgressValues, HalfFillWithStatusAndTheAccessibilityNode) {
  BarFixture f([] {
    Progress p("bar");
    p.value = 50;
    p.status = true;
    return p;
  });
  // 50 of 100 on a 200 px track is 100 px, starting at the track's left edge.
  EXPECT_FLOAT_EQ(f.indicator().size.width, 100);
  EXPECT_FLOAT_EQ(f.indicator().origin.x, f.track().origin.x);
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"50%"}));
  ASSERT_NE(f.node(), nullptr);
  EXPECT_EQ(f.node()->properties.value_text, "50%");
  EXPECT_EQ(f.node()->properties.max, 100);
  EXPECT_EQ(f.node()->properties.min, 0);
}

// The status text sits where the fill ends: at its right end for a normal bar, its left end for
// an inverted one, mirrored in a right-to-left window; 14 px text on 20 px lines at size 2.
TEST(ProgressValues, TheStatusTextFollowsTheEndOfTheFill) {
  // The expected flag is true exactly when `inverted` and `rtl` are equal: either one alone moves
  // the fill to the right edge, and both together cancel out.
  struct Case {
    bool inverted, rtl;
    bool text_ends_at_fill;  // the text's right edge at the fill's end, else its left edge
  };
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false},
                        Case{true, true, true}}) {
    BarFixture f([&] {
      Progress p("bar");
      p.value = 50;
      p.status = true;
      p.inverted = c.inverted;
      return p;
    });
    if (c.rtl) {
      f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
      // The bar was drawn left to right in the fixture's constructor; the new direction shows
      // after another draw.
      f.h.refresh();
    }
    const fw::PaintText* text = nullptr;
    for (const fw::Primitive& prim : f.h.window().scene().primitives) {
      // Points into the scene's primitives, so nothing may redraw the window before the last check
      // on it.
      if (const auto* t = std::get_if<fw::PaintText>(&prim.kind); t && t->text == "50%") text = t;
    }
    ASSERT_NE(text, nullptr) << c.inverted << c.rtl;
    // A half fill ends at the same x from either edge, which lets one number serve the four cases.
    const float middle = f.track().origin.x + 100;  // the fill's end at half of 200 px
    const fw::Bounds ind = f.indicator();
    // A fill from the left edge ends at its right edge, and the text ends there too.
    EXPECT_FLOAT_EQ(c.text_ends_at_fill ? ind.origin.x + ind.size.width : ind.origin.x, middle)
        << c.inverted << c.rtl;
    EXPECT_NEAR(c.text_ends_at_fill ? text->bounds.origin.x + text->bounds.size.width
                                    : text->bounds.origin.x,
                middle, 0.5)
        << c.inverted << c.rtl;
    EXPECT_FLOAT_EQ(text->font_size, 14);
    EXPECT_FLOAT_EQ(text->line_height, 20);
  }
}

TEST(ProgressValues, StepLabels) {
  struct Case {
    float value;
    float width;
    std::vector<std::string> texts;
  };
  // Three labels make the maximum 2. Value 1 is then half of 200 px and shows label 1; value 0 is
  // an empty fill that still shows label 0; value 7 is clamped to a full bar, but no label has
  // that index, so no text appears.
  for (const Case& c : {Case{1, 100, {"Two"}}, Case{0, 0, {"One"}}, Case{7, 200, {}}}) {
    BarFixture f([&] {
      Progress p("bar");
      p.value = c.value;
      p.max = std::vector<std::string>{"One", "Two", "Three"};
      return p;
    });
    EXPECT_FLOAT_EQ(f.indicator().size.width, c.width) << c.value;
    EXPECT_EQ(f.texts(), c.texts) << c.value;
  }
}

TEST(ProgressValues, IndeterminateNeverShowsStatusAndFillsFromTheRightInRtl) {
  BarFixture f([] {
    Progress p("bar");
    p.status = true;
    return p;
  });
  EXPECT_TRUE(f.texts().empty());
  // With no value known, the accessibility node carries no value text either, even though `status`
  // is on.
  EXPECT_FALSE(f.node()->properties.value_text);

  BarFixture r([] {
    Progress p("bar");
    p.value = 25;
    return p;
  });
  r.h.window().set_layout_direction(fw::layout::Direction::Rtl);
  r.h.refresh();
  // In a right-to-left window the right edges coincide; 25 percent of 200 px is a 50 px fill
  // growing leftward from there.
  EXPECT_FLOAT_EQ(r.indicator().origin.x + r.indicator().size.width,
                  r.track().origin.x + r.track().size.width);
  EXPECT_FLOAT_EQ(r.indicator().size.width, 50);
}

TEST(ProgressIndeterminate, SpansOfTheFourLoops) {
  struct Row {
    ProgressAnimation animation;
    float t, a, b;
  };
  // The forward rows fit a band half a track long with b = 1.5t and a = b − 0.5, clamped
  // afterwards: t = 0.9 gives 0.85 to 1.35, cut to 1. A backward row equals the forward one at 1 −
  // t, so 0.4 matches 0.6. The sweep is 0.375 long and touches the far end at mid-cycle; the
  // stretch grows from the middle half to the whole track.
  const Row rows[] = {
      {ProgressAnimation::SlideForward, 0.1f, 0, 0.15f},
      {ProgressAnimation::SlideForward, 0.6f, 0.4f, 0.9f},
      {ProgressAnimation::SlideForward, 0.9f, 0.85f, 1},
      {ProgressAnimation::SlideBackward, 0.4f, 0.4f, 0.9f},
      {ProgressAnimation::SlideBackward, 0.9f, 0, 0.15f},
      {ProgressAnimation::Sweep, 0.0f, 0, 0.375f},
      {ProgressAnimation::Sweep, 0.5f, 0.625f, 1},
      {ProgressAnimation::Stretch, 0.0f, 0.25f, 0.75f},
      {ProgressAnimation::Stretch, 0.5f, 0, 1},
  };
  for (const Row& r : rows) {
    auto [a, b] = indeterminate_span(r.animation, r.t);
    EXPECT_NEAR(a, r.a, 1e-5) << int(r.animation) << " " << r.t;
    EXPECT_NEAR(b, r.b, 1e-5) << int(r.animation) << " " << r.t;
  }
}

TEST(ProgressIndeterminate, BarsMoveInStepOnTheSharedClock) {
  BarFixture f([] { return Progress("bar"); });
  // At 300 ms the cycle is at t = 0.15, where the band's start is still clamped to the track's
  // edge. The next 800 ms carry it well past t = 1/3, where the start begins to move.
  const float at_start = f.indicator().origin.x;
  f.h.advance(800ms);
  const float later = f.indicator().origin.x;
  EXPECT_NE(at_start, later);
  // Cycle time is measured from the first bar drawn: 1.1 s in is t = 0.55 → a = 0.325.
  f.h.advance(0ms);
  auto [a, b] = indeterminate_span(ProgressAnimation::SlideForward, 0.55f);
  // The span 0.325 to 0.825 of 200 px starts 65 px in and is 100 px wide.
  EXPECT_NEAR(f.indicator().origin.x - f.track().origin.x, a * 200, 0.5);
  EXPECT_NEAR(f.indicator().size.width, (b - a) * 200, 0.5);
}

// Under reduced motion an indeterminate bar fills its whole track and stays there.
TEST(ProgressIndeterminate, ReducedMotionFillsTheTrackStill) {
  BarFixture f([] { return Progress("bar"); });
  // Switched on after the bar has already been moving, so this also covers a change while a loop
  // runs.
  f.h.app().update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  f.h.refresh();
  // The steps add up to checks at 0, 700 and 1300 ms after the refresh; a bar still looping would
  // not cover the whole track at these times.
  for (auto step : {0ms, 700ms, 600ms}) {
    f.h.advance(step);
    EXPECT_EQ(f.indicator(), f.track()) << step.count();
  }
}

TEST(ProgressSlide, TheFillRunsOutTowardItsStartEdgeOverTheDuration) {
  // The offset is the fill's own length toward the edge it grows from. The last case sets `rtl` on
  // a vertical bar and still expects a downward offset from `inverted` alone: direction mirrors
  // only the horizontal axis.
  struct Case {
    bool inverted, vertical, rtl;
    float dx, dy;  // where the indicator is once the duration is over
  };
  // Half of a 200 × 100 holder: 100 px along a horizontal bar, 50 px down a vertical one.
  for (const Case& c : {Case{false, false, false, -100, 0}, Case{true, false, false, 100, 0},
                        Case{false, false, true, 100, 0}, Case{true, false, true, -100, 0},
                        Case{false, true, false, 0, -50}, Case{true, true, true, 0, 50}}) {
    BarFixture f([&] {
      Progress p("bar");
      p.value = 50;
      p.inverted = c.inverted;
      p.vertical = c.vertical;
      p.duration = 1s;
      return p;
    });
    if (c.rtl) f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
    f.h.refresh();  // the slide starts at this render
    const std::string label =
        std::to_string(c.inverted) + std::to_string(c.vertical) + std::to_string(c.rtl);
    // No glide toward the value: the fill is there at once.
    EXPECT_FLOAT_EQ(c.vertical ? f.indicator().size.height : f.indicator().size.width,
                    c.vertical ? 50 : 100)
        << label;
    // The slide is read from the layer's offset, apart from the indicator's size checked above.
    auto at_start = f.h.layer_of("slide");
    ASSERT_TRUE(at_start) << label;
    EXPECT_FLOAT_EQ(at_start->x, 0) << label;
    f.h.advance(500ms);
    // Half the time gives half the distance, −50 px for an offset of −100.
    EXPECT_NEAR(f.h.layer_of("slide")->x, c.dx / 2, 0.01) << label;
    EXPECT_NEAR(f.h.layer_of("slide")->y, c.dy / 2, 0.01) << label;
    f.h.advance(500ms);
    EXPECT_NEAR(f.h.layer_of("slide")->x, c.dx, 0.01) << label;
    EXPECT_NEAR(f.h.layer_of("slide")->y, c.dy, 0.01) << label;
  }
}

TEST(ProgressSlide, OffWithoutADurationAZeroOneOrReducedMotion) {
  struct Case {
    std::optional<fw::Duration> duration;
    bool reduced;
  };
  // The third case has a real duration and has been drawn with motion allowed before reduced
  // motion is set, so its slide layer has to disappear at the refresh.
  for (const Case& c : {Case{std::nullopt, false}, Case{fw::Duration::zero(), false},
                        Case{std::chrono::seconds(1), true}}) {
    BarFixture f([&] {
      Progress p("bar");
      p.value = 50;
      p.duration = c.duration;
      return p;
    });
    if (c.reduced) f.h.app().update([](fw::App& a) { fw::set_reduced_motion(a, true); });
    f.h.refresh();
    f.h.advance(300ms);
    EXPECT_FALSE(f.h.layer_of("slide")) << c.reduced;
    // Without the slide the bar falls back to its usual fill, at rest at 100 px.
    EXPECT_FLOAT_EQ(f.indicator().size.width, 100) << c.reduced;
  }
}

TEST(ProgressColour, AProviderColourAppliesOnlyWhenTheCallerSetNone) {
  for (bool set : {false, true}) {
    Harness h;
    h.set([set](fw::Window&, fw::App&) -> fw::AnyElement {
      // `with_color` also sets `color_set`, and that flag, not the colour's value, decides whether
      // the provider's default applies.
      Progress p = set ? Progress("bar").with_color(theme::ColorRole::Info) : Progress("bar");
      p.value = 50;
      auto entry = std::make_shared<ProviderEntry>();
      // The size is left empty, so this entry offers a default for the colour alone.
      entry->defaults.set(ProgressDefaults{theme::ColorRole::Error, std::nullopt});
      fw::Div root = full_root();
      root.child(std::move(p));
      return with_provider_scope(std::move(entry), nullptr, std::move(root));
    });
    const theme::ResolvedTheme& t = theme::current_resolved_theme(h.app());
    const auto style = h.win->style_of("indicator");
    ASSERT_TRUE(style);
    // The two roles must differ in the theme for this to tell the caller's colour from the
    // provider's.
    EXPECT_EQ(style->background, fw::Fill(set ? t.info : t.error)) << set;
  }
}

}  // namespace
}  // namespace vorl::components

/*
 * Tests the placeholder's pulse curve and contrast as plain functions, then its drawn opacity over
 * time. The drawn tests look up the layer that the repeating animation adds under the box's id, at
 * the child id "repeating", and step the clock by half periods of 1000 ms. They cover when a pulse
 * starts, which skeletons share a start, how coarsely the opacity moves, and when there is no
 * pulse.
 */
#include "ui-library/components/feedback/skeleton.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/element/div.h"
#include "ui-library/components/motion/repeating.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::full_root;
using overlay_testing::Harness;

TEST(SkeletonPulse, DipsToHalfOpacityAtMidPeriod) {
  EXPECT_FLOAT_EQ(skeleton_pulse_value(0), 0);
  EXPECT_NEAR(skeleton_pulse_value(0.5f), -0.5f, 1e-6);
  // A quarter period folds to 0.5, which this curve maps to 0.5, and half of that is the dip.
  EXPECT_NEAR(skeleton_pulse_value(0.25f), -0.25f, 1e-4);  // the curve is symmetric
  EXPECT_NEAR(skeleton_pulse_value(1.5f), -0.5f, 1e-6);    // every period
  EXPECT_NEAR(skeleton_pulse_value(-0.5f), -0.5f, 1e-6);   // wraps below zero too
  // Both fold to 0.2, one on the way down and one on the way up.
  EXPECT_NEAR(skeleton_pulse_value(0.1f), skeleton_pulse_value(0.9f), 1e-6);
}

TEST(SkeletonPulse, ContrastAgainstThePage) {
  theme::ResolvedTheme th;
  th.surface = {0, 0, 1, 1};
  th.surface_raised = {0, 0, 0.9f, 1};
  // The colours differ by 0.1 in one component, which comes out as a channel difference of 0.1.
  EXPECT_NEAR(skeleton_contrast(th, false, false), 0.1f, 1e-5);
  EXPECT_EQ(skeleton_contrast(th, true, false), 1);
  EXPECT_EQ(skeleton_contrast(th, false, true), 1);
  th.surface_raised = th.surface;
  // With equal colours the difference is 0 and the floor takes over.
  EXPECT_FLOAT_EQ(skeleton_contrast(th, false, false), 1.0f / 255);
}

// Unlike a fixture that lets time pass first, this one leaves the clock alone, so a test starts at
// the pulse's first frame.
struct SkeletonFixture {
  Harness h{{400, 300}};
  explicit SkeletonFixture(std::function<Skeleton()> make) {
    h.set([make](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      root.child(make());
      return root;
    });
  }
};

TEST(SkeletonRender, SizedRoundedAlertThatPulsesOnTheThemePeriod) {
  SkeletonFixture f([] { return Skeleton().with_id("cover-0").with_size(150, 225); });
  const fw::Bounds b = *f.h.win->find("cover-0");
  EXPECT_EQ(b.size, (fw::Size{150, 225}));
  EXPECT_EQ(f.h.win->style_of("cover-0")->corner_radii.top_left, 6);
  bool alert = false;
  for (const auto& n : f.h.window().accessibility_tree().nodes)
    alert |= n.role == fw::accessibility::Role::Alert && n.name == "loading";
  EXPECT_TRUE(alert);

  const float start = f.h.layer_of(fw::child_id("cover-0", "repeating"))->opacity;
  // Half of the default period, so the opacity is at its lowest; the second 1000 ms complete the
  // cycle.
  f.h.advance(1000ms);
  const float low = f.h.layer_of(fw::child_id("cover-0", "repeating"))->opacity;
  f.h.advance(1000ms);
  const float back = f.h.layer_of(fw::child_id("cover-0", "repeating"))->opacity;
  EXPECT_NEAR(start, 1, 1e-4);
  EXPECT_NEAR(low, 0.5f, 1e-3);
  EXPECT_NEAR(back, 1, 1e-3);

  SkeletonFixture round([] { return Skeleton().with_id("avatar").with_size(40, 40).with_rounded(); });
  EXPECT_EQ(round.h.win->style_of("avatar")->corner_radii.bottom_right, 9999);
}

// A placeholder that appears while another one is mid-dip starts its own pulse at full opacity.
TEST(SkeletonRender, ALaterSkeletonPulsesFromItsOwnFirstFrame) {
  // Declared before the harness because the draw callback holds a reference to it.
  bool second = false;
  Harness h{{400, 300}};
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root();
    root.child(Skeleton().with_id("cover-0").with_size(150, 225));
    if (second) root.child(Skeleton().with_id("cover-1").with_size(150, 225));
    return root;
  });
  h.advance(1000ms);
  second = true;
  // Draws the second box for the first time without moving the clock, at the moment the first is
  // at its lowest.
  h.refresh();
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-0", "repeating"))->opacity, 0.5f, 1e-3);
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-1", "repeating"))->opacity, 1, 1e-3);
  // The two are now half a period apart: the first has finished its cycle while the second reaches
  // its dip.
  h.advance(1000ms);
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-0", "repeating"))->opacity, 1, 1e-3);
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-1", "repeating"))->opacity, 0.5f, 1e-3);
}

// The opacity moves in the steps that show at the skeleton's contrast against the page: a bare
// box in the raised surface colour barely stands out, one with content fully.
TEST(SkeletonRender, ThePulseStepsByTheContrastItHandsOver) {
  for (const bool with_content : {false, true}) {
    SkeletonFixture f([with_content] {
      Skeleton s = Skeleton().with_id("cover").with_size(150, 225);
      // `child` can be called on an rvalue only, hence the move of the named skeleton.
      if (with_content) return std::move(s).child(fw::div().size(fw::px(10)));
      return s;
    });
    const theme::ResolvedTheme& th = theme::current_resolved_theme(f.h.app());
    const float contrast = skeleton_contrast(th, with_content, false);
    // With content the contrast is exactly 1, so that bound just lets it through; the bare box
    // must stay below 0.5 for the two passes to test different step sizes.
    ASSERT_LT(contrast, with_content ? 1.01f : 0.5f)
        << "the default page and raised surface differ";
    f.h.advance(500ms);  // a quarter period: the curve is at 0.75
    const float quarter = f.h.layer_of(fw::child_id("cover", "repeating"))->opacity;
    // The drawn opacity may lie up to one step from the curve's 0.75; the check after it demands
    // the exact stepped value.
    EXPECT_NEAR(quarter, 0.75f, motion::repeating_opacity_step(contrast) + 1e-3f) << with_content;
    EXPECT_FLOAT_EQ(
        quarter, motion::repeating_opacity_at_contrast(1 + skeleton_pulse_value(0.25f), contrast))
        << with_content;
  }
  // Fading to one half at a contrast of 1/255 changes the colour by half an 8-bit level, so the
  // opacity stays at 1.
  EXPECT_FLOAT_EQ(motion::repeating_opacity_at_contrast(0.5f, 1.0f / 255), 1) << "no contrast";
  EXPECT_NEAR(motion::repeating_opacity_at_contrast(0.5f, 1), 0.5f, 1.0f / 255);
}

// Placeholders without an id share their start while they are drawn; once they are gone for a
// frame, the next ones start afresh at full opacity.
TEST(SkeletonRender, SkeletonsWithoutAnIdPulseTogetherAndStartAgainAfterAGap) {
  bool shown = true;
  Harness h{{400, 300}};
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root();
    if (shown) {
      fw::Div slot = fw::div().id("slot");
      slot.child(Skeleton().with_size(150, 20));
      slot.child(Skeleton().with_size(120, 20));
      root.child(std::move(slot));
    }
    return root;
  });
  // Without ids of their own the boxes cannot be looked up by name, so this collects the layers of
  // drawn elements whose parent in the id path is "slot".
  const auto opacities = [&] {
    std::vector<float> out;
    for (const auto& [gid, b] : h.window().drawn_elements()) {
      const auto& p = gid.path;
      if (p.size() >= 2 && p[p.size() - 2] == fw::ElementId("slot")) {
        out.push_back(h.window().layer_values(gid, h.app())->opacity);
      }
    }
    return out;
  };
  h.advance(1000ms);
  const auto low = opacities();
  ASSERT_EQ(low.size(), 2u);
  EXPECT_NEAR(low[0], 0.5f, 0.11f);
  // Exact equality, as both read the same start time and the same curve.
  EXPECT_EQ(low[0], low[1]);
  shown = false;
  // This draw without skeletons is what ends the shared pulse; going straight from shown to shown
  // would carry the old start on.
  h.refresh();
  shown = true;
  h.refresh();
  for (const float o : opacities()) EXPECT_FLOAT_EQ(o, 1);
  h.advance(1000ms);
  for (const float o : opacities()) EXPECT_NEAR(o, 0.5f, 0.11f);
}

TEST(SkeletonRender, StillWithoutAPulsePeriodOrWithReducedMotion) {
  for (int which = 0; which < 2; ++which) {
    SkeletonFixture f([] { return Skeleton().with_id("line").with_size(120, 14); });
    theme::ThemeSettings settings;
    if (which == 0) settings.timings.pulse_period_ms = 0;
    else settings.reduced_motion_preference = theme::ReducedMotionPreference::On;
    // The settings are installed, then applied, then drawn; the refresh comes last so that the box
    // is built from the new theme.
    theme::install_theme_settings(f.h.app(), settings);
    theme::apply_theme(f.h.app());
    f.h.refresh();
    f.h.advance(1000ms);
    // Either outcome counts as still: no animation layer, or one at full opacity. A running pulse
    // would be at its lowest after these 1000 ms.
    const auto layer = f.h.layer_of(fw::child_id("line", "repeating"));
    EXPECT_TRUE(!layer || layer->opacity == 1) << which;
  }
}

}  // namespace
}  // namespace vorl::components

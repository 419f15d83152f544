#include "ui-library/components/feedback/skeleton.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/element/div.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::full_root;
using overlay_testing::Harness;

TEST(SkeletonPulse, DipsToHalfOpacityAtMidPeriod) {
  EXPECT_FLOAT_EQ(skeleton_pulse_value(0), 0);
  EXPECT_NEAR(skeleton_pulse_value(0.5f), -0.5f, 1e-6);
  EXPECT_NEAR(skeleton_pulse_value(0.25f), -0.25f, 1e-4);  // the curve is symmetric
  EXPECT_NEAR(skeleton_pulse_value(1.5f), -0.5f, 1e-6);    // every period
  EXPECT_NEAR(skeleton_pulse_value(-0.5f), -0.5f, 1e-6);   // wraps below zero too
  EXPECT_NEAR(skeleton_pulse_value(0.1f), skeleton_pulse_value(0.9f), 1e-6);
}

TEST(SkeletonPulse, ContrastAgainstThePage) {
  theme::ResolvedTheme th;
  th.surface = {0, 0, 1, 1};
  th.surface_raised = {0, 0, 0.9f, 1};
  EXPECT_NEAR(skeleton_contrast(th, false, false), 0.1f, 1e-5);
  EXPECT_EQ(skeleton_contrast(th, true, false), 1);
  EXPECT_EQ(skeleton_contrast(th, false, true), 1);
  th.surface_raised = th.surface;
  EXPECT_FLOAT_EQ(skeleton_contrast(th, false, false), 1.0f / 255);
}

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

  const float start = f.h.layer_of(fw::child_id("cover-0", "pulse"))->opacity;
  f.h.advance(1000ms);
  const float low = f.h.layer_of(fw::child_id("cover-0", "pulse"))->opacity;
  f.h.advance(1000ms);
  const float back = f.h.layer_of(fw::child_id("cover-0", "pulse"))->opacity;
  EXPECT_NEAR(start, 1, 1e-4);
  EXPECT_NEAR(low, 0.5f, 1e-3);
  EXPECT_NEAR(back, 1, 1e-3);

  SkeletonFixture round([] { return Skeleton().with_id("avatar").with_size(40, 40).with_rounded(); });
  EXPECT_EQ(round.h.win->style_of("avatar")->corner_radii.bottom_right, 9999);
}

// A placeholder that appears while another one is mid-dip starts its own pulse at full opacity.
TEST(SkeletonRender, ALaterSkeletonPulsesFromItsOwnFirstFrame) {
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
  h.refresh();
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-0", "pulse"))->opacity, 0.5f, 1e-3);
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-1", "pulse"))->opacity, 1, 1e-3);
  h.advance(1000ms);
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-0", "pulse"))->opacity, 1, 1e-3);
  EXPECT_NEAR(h.layer_of(fw::child_id("cover-1", "pulse"))->opacity, 0.5f, 1e-3);
}

TEST(SkeletonRender, StillWithoutAPulsePeriodOrWithReducedMotion) {
  for (int which = 0; which < 2; ++which) {
    SkeletonFixture f([] { return Skeleton().with_id("line").with_size(120, 14); });
    theme::ThemeSettings settings;
    if (which == 0) settings.timings.pulse_period_ms = 0;
    else settings.reduced_motion_preference = theme::ReducedMotionPreference::On;
    theme::install_theme_settings(f.h.app(), settings);
    theme::apply_theme(f.h.app());
    f.h.refresh();
    f.h.advance(1000ms);
    const auto layer = f.h.layer_of(fw::child_id("line", "pulse"));
    EXPECT_TRUE(!layer || layer->opacity == 1) << which;
  }
}

}  // namespace
}  // namespace vorl::components

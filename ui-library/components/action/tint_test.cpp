/*
 * Checks the tint at three levels: the marker and pair arithmetic on its own, whole buttons drawn
 * offscreen, and the hover listener's notifications. The button tests share one path: take a
 * background point with its expected rest and hover pixels, move the pointer, advance the test
 * clock by hand, then read the pixel back. Progress is measured as a share of the distance between
 * the two pixels, so it can be compared directly with the easing curve.
 */
#include "ui-library/components/action/tint.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ui-library/components/action/button.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/testing/alloc_count.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using testing::ActionWindow;
using testing::on_page;

fw::Hsla alpha_of(fw::Hsla c, float a) {
  c.a = a;
  return c;
}

TEST(ColorTransition, MarksThePaintedColourAndRecordsPairsThatDiffer) {
  const fw::Hsla red{0, 1, 0.5f, 1};
  const fw::Hsla blue{0.6f, 1, 0.5f, 1};
  struct Case {
    const char* what;
    fw::Hsla rest, active;
    fw::Hsla painted;
    bool recorded;
  };
  // One row for each way through the function. In the last row the alphas differ by 0.2/255, under
  // the 0.5/255 limit, so the marker is still painted but no pair is kept.
  const Case cases[] = {
      {"equal", red, red, red, false},
      {"transparent rest", alpha_of(red, 0), blue, alpha_of(blue, 1.0f / 1024), true},
      {"opaque rest moves down", red, blue, alpha_of(red, 1 - 1.0f / 255), true},
      {"faint rest moves up", alpha_of(red, 1.0f / 255), blue, alpha_of(red, 2.0f / 255), true},
      {"a difference below half a step", red, alpha_of(red, 1 - 0.2f / 255),
       alpha_of(red, 1 - 1.0f / 255), false},
  };
  for (const Case& c : cases) {
    // A fresh record for each row, or the pairs of earlier rows would add to the size checked
    // below.
    ColorTransitions transitions{"tinted"};
    const auto& list = transitions.pairs;
    const fw::Hsla painted = begin_color_transition(transitions, c.rest, c.active);
    // Alpha comes out of float arithmetic and gets a tolerance; the hue is copied and must match
    // exactly.
    EXPECT_NEAR(painted.a, c.painted.a, 1e-6) << c.what;
    EXPECT_EQ(painted.h, c.painted.h) << c.what;
    ASSERT_EQ(list.size(), c.recorded ? 1u : 0u) << c.what;
    if (c.recorded) {
      EXPECT_EQ(list[0].rest, c.rest) << c.what;
      EXPECT_EQ(list[0].active, c.active) << c.what;
      EXPECT_EQ(list[0].painted, painted) << c.what;
    }
  }

  // A fifth change is painted but not recorded; recording allocates nothing.
  ColorTransitions full{"tinted"};
  // The active alphas run from 0.1 to 0.5 and all differ visibly from red, so the list's limit is
  // the only thing that can stop a pair from being recorded.
  EXPECT_EQ(vorl::testing::allocations_during([&] {
              for (int i = 0; i < 5; ++i) {
                begin_color_transition(full, red, alpha_of(blue, 0.1f * (i + 1)));
              }
            }),
            0u);
  EXPECT_EQ(full.pairs.size(), kMaxColorTransitions);
}

struct Sample {
  fw::Point at;
  std::array<int, 4> rest, hover;
};

// A point on the background of the button "b", left of its label, with its rest and hover pixels.
Sample background_sample(ActionWindow& f, fw::Hsla rest, fw::Hsla hover) {
  // The button must already have been drawn, since the lookup result is used without a check.
  // Three pixels in from the left edge at half height keeps the sample clear of the label.
  const fw::Bounds b = *f.win->find("b");
  return {{b.origin.x + 3, b.origin.y + b.size.height / 2}, on_page(rest), on_page(hover)};
}

// How far `p` has come from `from` towards `to`, along the channel that moves most.
float progress(std::array<int, 4> p, std::array<int, 4> from, std::array<int, 4> to) {
  // Picks among red, green and blue only, and at least one of them must differ between the ends,
  // or the division is by zero. From 200 to 240, a pixel at 210 gives 0.25.
  int channel = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::abs(to[i] - from[i]) > std::abs(to[channel] - from[channel])) channel = i;
  }
  return float(p[channel] - from[channel]) / float(to[channel] - from[channel]);
}

void expect_pixel_near(std::array<int, 4> got, std::array<int, 4> want, const char* what) {
  // Two steps of slack cover the marker's alpha offset of 1/255 together with rounding; alpha
  // itself is not compared.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << what << " channel " << i;
}

TEST(ButtonTint, HoverFadesTheBackgroundOnAnimationFramesAndBack) {
  ActionWindow f([] { return fw::AnyElement(new_button("b", "Save")); });
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  const Sample s = background_sample(f, th.primary, alpha_of(th.primary, 0.75f));
  expect_pixel_near(f.pixel(s.at.x, s.at.y), s.rest, "at rest");

  f.win->move_to(f.win->center_of("b"));
  // The hover was told and the flag set: from here on only the layer animation draws.
  const auto rendered = f.renders();
  // The clock has not moved since the hover, so the fade must still stand at its start.
  expect_pixel_near(f.pixel(s.at.x, s.at.y), s.rest, "0 ms");
  f.win->advance_clock(41ms);
  const float halfway = progress(f.pixel(s.at.x, s.at.y), s.rest, s.hover);
  // 41 of 83 ms is about 0.49 of the time, passed through the curve. The tolerance allows for
  // pixels holding whole steps only.
  EXPECT_NEAR(halfway, motion::ease_out_default(41.0f / 83.0f), 0.06f);
  // 41 + 42 makes the full 83 ms.
  f.win->advance_clock(42ms);
  expect_pixel_near(f.pixel(s.at.x, s.at.y), s.hover, "83 ms");
  EXPECT_EQ(f.renders(), rendered);  // the layer animation drew the frames

  f.win->leave();
  f.win->advance_clock(83ms);
  expect_pixel_near(f.pixel(s.at.x, s.at.y), s.rest, "after leaving");
  // Once the fade back is over, the window must stop asking for frames.
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

// A tint at rest keeps no state: renders halfway back keep the fade going, and a hover after
// a render at rest fades in again.
TEST(ButtonTint, RendersWhileFadingKeepTheFadeAndAHoverAfterRestFadesAgain) {
  ActionWindow f([] { return fw::AnyElement(new_button("b", "Save")); });
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  const Sample s = background_sample(f, th.primary, alpha_of(th.primary, 0.75f));
  // The second round starts from a button that has gone back to rest, and must pass through the
  // same halfway value instead of jumping to the hover colour.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    f.win->move_to(f.win->center_of("b"));
    f.win->advance_clock(41ms);
    const float halfway = progress(f.pixel(s.at.x, s.at.y), s.rest, s.hover);
    EXPECT_NEAR(halfway, motion::ease_out_default(41.0f / 83.0f), 0.06f);
    f.win->leave();
    // Forces a render after each 10 ms of the way back. A render that dropped the running fade
    // would put the pixel at one of its ends, outside the bounds checked below.
    for (int step = 0; step < 2; ++step) {
      f.win->advance_clock(10ms);
      f.win->refresh();
    }
    const float back = progress(f.pixel(s.at.x, s.at.y), s.rest, s.hover);
    EXPECT_GT(back, 0.05f);
    EXPECT_LT(back, halfway);
    // With the 20 ms already spent this is past the 83 ms duration, so the fade is surely over.
    f.win->advance_clock(83ms);
    f.win->refresh();
    expect_pixel_near(f.pixel(s.at.x, s.at.y), s.rest, "at rest again");
  }
}

TEST(ButtonTint, TextTakesTheHoverColourExactly) {
  ActionWindow f([] {
    return fw::AnyElement(new_button("b", "Read").with_variant(theme::ColorVariant::Link));
  });
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  f.win->move_to(f.win->center_of("b"));
  // Longer than the 83 ms fade, so the text is at its final colour, where the remap gives the
  // active colour itself and not a value near it.
  f.win->advance_clock(100ms);
  const auto colors = testing::text_colors(f.window());
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_TRUE(testing::same_rgba8(colors[0], alpha_of(th.primary, 0.75f)));
  f.win->leave();
  f.win->advance_clock(100ms);
  // Back at rest: the marker, one step off the rest colour's alpha.
  EXPECT_NEAR(fw::to_rgba(testing::text_colors(f.window())[0]).a, 1.0f, 1.5f / 255);
}

TEST(ButtonTint, PointerCursorPreferenceUsesTheDefaultMotionDuration) {
  ActionWindow f([] { return fw::AnyElement(new_button("b", "Save")); });
  f.t.update([](fw::App& app) {
    theme::ThemeSettings s = theme::default_theme();
    s.pointer_cursor = true;
    theme::install_theme_settings(app, s);
    theme::apply_theme(app);
  });
  // The button has to be drawn under the new settings before its bounds and colours are sampled.
  f.win->draw();
  EXPECT_EQ(tint_duration(f.app()), 150ms);
  const theme::ResolvedTheme th = theme::current_resolved_theme(f.app());
  const Sample s = background_sample(f, th.primary, alpha_of(th.primary, 0.75f));
  f.win->move_to(f.win->center_of("b"));
  f.win->advance_clock(83ms);
  // With the 83 ms duration the fade would be complete here; under 0.95 shows that the longer one
  // is in use.
  EXPECT_LT(progress(f.pixel(s.at.x, s.at.y), s.rest, s.hover), 0.95f);
  // 83 + 67 makes 150 ms.
  f.win->advance_clock(67ms);
  expect_pixel_near(f.pixel(s.at.x, s.at.y), s.hover, "150 ms");
}

TEST(ButtonTint, JumpsWhenMotionIsOff) {
  ActionWindow f([] { return fw::AnyElement(new_button("b", "Save")); });
  f.t.update([](fw::App& app) {
    theme::ThemeSettings s = theme::default_theme();
    // Needed for the zero below to count: with the arrow cursor the tint takes its fixed 83 ms and
    // ignores the theme's motion time.
    s.pointer_cursor = true;
    s.timings.default_motion_ms = 0;
    theme::install_theme_settings(app, s);
    theme::apply_theme(app);
  });
  f.win->draw();
  const theme::ResolvedTheme th = theme::current_resolved_theme(f.app());
  const Sample s = background_sample(f, th.primary, alpha_of(th.primary, 0.75f));
  f.win->move_to(f.win->center_of("b"));
  // Read without advancing the clock, so any fade at all would still show the rest colour.
  expect_pixel_near(f.pixel(s.at.x, s.at.y), s.hover, "at once");
}

TEST(HoverFlag, SameValueTwiceNotifiesOnce) {
  ActionWindow f([] { return fw::AnyElement(new_button("b", "Save")); });
  std::optional<fw::Entity<bool>> flag;
  int notified = 0;
  fw::Subscription sub;
  f.t.update([&](fw::App& app) {
    flag = app.new_entity<bool>(false);
    sub = app.observe(*flag, [&](fw::Entity<bool>, fw::App&) { ++notified; });
  });
  fw::HoverHandler listener = hover_flag_listener(*flag);
  // Only the first true and the first false change the value, which gives the two notifications
  // expected.
  for (bool hovered : {true, true, false, false}) {
    f.t.update([&](fw::App& app) { listener(hovered, f.window(), app); });
  }
  EXPECT_EQ(notified, 2);
}

}  // namespace
}  // namespace vorl::components

/*
 * Checks how series colours cycle and fade, and how colour specs resolve in light and dark themes.
 * The fading tests compare in OKLab through expect_oklab_near, since a mixed colour passes through
 * conversions that leave rounding errors; unmixed colours are compared exactly.
 */
#include "ui-library/components/chart/colors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorl::components {
namespace {

// Both colours are converted back to OKLab, the space the mix happens in, so hue wrap-around in
// HSL cannot make two near colours look far apart.
void expect_oklab_near(fw::Hsla got, fw::Hsla want) {
  const theme::Oklab a = theme::hsla_to_oklab(got);
  const theme::Oklab b = theme::hsla_to_oklab(want);
  EXPECT_NEAR(a.l, b.l, 1e-4);
  EXPECT_NEAR(a.a, b.a, 1e-4);
  EXPECT_NEAR(a.b, b.b, 1e-4);
  EXPECT_NEAR(a.alpha, b.alpha, 1e-4);
}

TEST(ChartColors, SeriesCycleFadesTowardTheSurfaceInOklab) {
  theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  // Fixed colours replace the theme's surface and first chart colour, so the RGB values expected
  // below do not depend on the default theme.
  t.surface = fw::rgb(0xffffff);
  t.chart[0] = fw::rgb(0x2b7fff);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(series_color({}, i, t), t.chart[i]);
  // Blue over white at 0.65 stays blue (an OKLCH mix would swing the hue toward pink).
  const fw::Hsla sixth = series_color({}, 6, t);
  const fw::Rgba rgb = fw::to_rgba(sixth);
  EXPECT_NEAR(rgb.r * 255, 0x7a, 1.5);
  EXPECT_NEAR(rgb.g * 255, 0xaf, 1.5);
  EXPECT_NEAR(rgb.b * 255, 0xff, 1.5);
  expect_oklab_near(sixth, mix_oklab(t.surface, t.chart[0], 0.65f));
  // Index 12 starts the third cycle: 12 / 6 = 2, and 0.65² = 0.4225.
  expect_oklab_near(series_color({}, 12, t), mix_oklab(t.surface, t.chart[0], 0.4225f));
  // 200 / 6 = 33 cycles, which the cap turns into an exponent of 16; the base colour is still 200
  // % 6 = 2.
  expect_oklab_near(series_color({}, 200, t), mix_oklab(t.surface, t.chart[200 % 6], std::pow(0.65f, 16.0f)));
  // A palette of two: series 2 is its first colour at 0.65, series 3 the second.
  const std::vector<ColorSpec> two = {ColorSpec::palette_color("rose"),
                                      ColorSpec::literal_color(fw::rgb(0x123456))};
  expect_oklab_near(series_color(two, 2, t), mix_oklab(t.surface, resolve_color_spec(two[0], t), 0.65f));
  expect_oklab_near(series_color(two, 3, t), mix_oklab(t.surface, fw::rgb(0x123456), 0.65f));
}

TEST(ChartColors, ResolvingSpecsFollowsTheAppearance) {
  const theme::ResolvedTheme light = theme::resolve_theme(theme::default_theme(), false);
  const theme::ResolvedTheme dark = theme::resolve_theme(theme::default_theme(), true);
  const auto blue = *theme::tailwind_palette("blue");
  EXPECT_EQ(resolve_color_spec(ColorSpec::palette_color("blue"), light), blue.shades[5]);
  EXPECT_EQ(resolve_color_spec(ColorSpec::palette_color("blue"), dark), blue.shades[4]);
  // Palette names are exact: a capitalised or an empty one is unknown in both modes.
  for (const char* name : {"nope", "Blue", ""}) {
    EXPECT_EQ(resolve_color_spec(ColorSpec::palette_color(name), light), light.primary) << name;
    EXPECT_EQ(resolve_color_spec(ColorSpec::palette_color(name), dark), dark.primary) << name;
  }
  // The neutral role has no colour of its own here, so this covers the fallback.
  EXPECT_EQ(resolve_color_spec(ColorSpec::semantic(theme::ColorRole::Neutral), dark), dark.text_faint);
  EXPECT_EQ(resolve_color_spec(ColorSpec::semantic(theme::ColorRole::Error), light), light.error);
  EXPECT_EQ(resolve_color_spec(ColorSpec::inverted(), dark), dark.surface_inverse);
  // The alpha of 0.5 shows that a literal keeps its transparency.
  const fw::Hsla lit{0.6f, 0.5f, 0.4f, 0.5f};
  EXPECT_EQ(resolve_color_spec(ColorSpec::literal_color(lit), dark), lit);
  EXPECT_NE(resolve_color_spec(ColorSpec::inverted(), light),
            resolve_color_spec(ColorSpec::inverted(), dark));
}

}  // namespace
}  // namespace vorl::components

/*
 * Pins the theme's behaviour from palette lookup up to the installed record. The pure functions
 * are checked against literal colours and sizes. The `ApplyTheme` cases drive a `TestApp` through
 * the order the theme needs: settings are installed, `apply_theme` resolves them against the
 * desktop's look, and then the record is read. The fixture's `look` plays the desktop and `told`
 * counts the notifications about the resolved theme, so a case can tell a new record from an
 * unchanged one.
 */
#include "ui-library/theme/design.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/test_app.h"
#include "framework/window/window_host.h"

namespace vorl::theme {
namespace {

using fw::rgb;

// Kind 1 selects a palette shade. The enums are cast to raw bytes without a range check, so a case
// can also pass a slot past the last one.
ColorChoice shade_choice(ColorToken token, PaletteSlot slot, std::uint16_t shade) {
  return {static_cast<std::uint8_t>(token), 1, shade, static_cast<std::uint8_t>(slot)};
}

TEST(Palettes, LookUpByExactNameAndConvertToHsla) {
  auto green = tailwind_palette("green");
  ASSERT_TRUE(green);
  // Index 5 of `kShadeSteps` is step 500, and index 10 below is step 950.
  EXPECT_EQ(green->shades[5], rgb(0x00c16a));
  EXPECT_EQ(tailwind_palette("olive")->shades[10], rgb(0x0c0c09));
  // The lookup is case-sensitive, and an empty name finds nothing.
  EXPECT_FALSE(tailwind_palette("Green"));
  EXPECT_FALSE(tailwind_palette(""));
  // Pure red: hue 0, full saturation, half lightness.
  EXPECT_EQ(fw::rgb(0xff0000), (Hsla{0, 1, 0.5f, 1}));
}

TEST(Palettes, ShadeValuesSnapToTheNearestStepTiesGoingDown) {
  // 75 and 925 lie exactly between two steps and go to the lower one. 449 is 49 away from 400 but
  // 51 from 500. 65535 is the largest value the type holds, so the distance must not wrap there.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0, 50},   {50, 50},   {75, 50},     {76, 100},  {150, 100},
      {449, 400}, {925, 900}, {926, 950}, {1000, 950}, {65535, 950},
  };
  for (auto [shade, step] : cases) EXPECT_EQ(nearest_shade_step(shade), step) << shade;
}

// The same settings give different steps per appearance: the primary green is step 500 in light
// and step 400 in dark, and the chart colours move with it.
TEST(ResolveTheme, DefaultLightAndDarkAppearances) {
  ResolvedTheme light = resolve_theme(default_theme(), false);
  EXPECT_EQ(light.primary, rgb(0x00c16a));  // green 500
  EXPECT_EQ(light.surface, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(light.text_body, rgb(0x314158));  // slate 700
  EXPECT_EQ(light.line_strong, rgb(0xcad5e2));
  EXPECT_EQ(light.warning, rgb(0xf0b100));
  // The default radius of 0.25 rem gives 0.25 × 16 × 1.5 = 6 px.
  EXPECT_FLOAT_EQ(light.radius_px, 6);
  EXPECT_EQ(light.sans_font, "Public Sans");
  EXPECT_FALSE(light.dark);
  EXPECT_EQ(light.chart[1], rgb(0x2b7fff));  // blue 500
  EXPECT_EQ(light.chart[5], rgb(0x00b8db));  // cyan 500

  ResolvedTheme dark = resolve_theme(default_theme(), true);
  EXPECT_EQ(dark.primary, rgb(0x00dc82));  // green 400
  EXPECT_EQ(dark.text_strong, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(dark.surface, rgb(0x0f172b));  // slate 900
  EXPECT_EQ(dark.chart[0], dark.primary);
  EXPECT_EQ(dark.chart[2], rgb(0xa684ff));  // violet 400
  EXPECT_TRUE(dark.dark);
}

// The flag replaces the primary palette's colour, and the first chart colour has to follow, since
// it repeats the primary.
TEST(ResolveTheme, MonochromePrimaryIsBlackInLightAndWhiteInDark) {
  ThemeSettings s;
  s.monochrome_primary = true;
  ResolvedTheme light = resolve_theme(s, false);
  ResolvedTheme dark = resolve_theme(s, true);
  EXPECT_EQ(light.primary, (Hsla{0, 0, 0, 1}));
  EXPECT_EQ(light.chart[0], light.primary);
  EXPECT_EQ(dark.primary, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(dark.chart[0], dark.primary);
}

TEST(ResolveTheme, OverridesOfTheAppearanceApplyTheLastEntryWins) {
  ThemeSettings s;
  // Two entries aim at the surface so that order decides. The others cover a shade, white, black,
  // a slot out of range and a token out of range; the last must change nothing and must not fail.
  s.light_overrides = {
      shade_choice(ColorToken::Surface, PaletteSlot::Error, 500),
      shade_choice(ColorToken::Surface, PaletteSlot::Neutral, 75),  // the later entry wins
      {static_cast<std::uint8_t>(ColorToken::TextBody), 7, 0, 0},   // any other kind: black
      {static_cast<std::uint8_t>(ColorToken::Line), 0, 900, 6},     // white
      shade_choice(ColorToken::Primary, static_cast<PaletteSlot>(200), 900),  // past the last slot
      {99, 1, 500, 0},  // names no token
  };
  ResolvedTheme light = resolve_theme(s, false);
  // Shade 75 is a tie between 50 and 100 and snaps down, so the surface is slate 50 and not the
  // red 500 of the earlier entry.
  EXPECT_EQ(light.surface, rgb(0xf8fafc));  // slate 50
  EXPECT_EQ(light.text_body, (Hsla{0, 0, 0, 1}));
  EXPECT_EQ(light.line, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(light.primary, rgb(0x0f172b));  // neutral (slate) 900
  // The dark appearance has its own list.
  EXPECT_EQ(resolve_theme(s, true).surface, rgb(0x0f172b));
}

// The resolved theme holds its icon overrides through a `shared_ptr`, whose own equality compares
// addresses. If the record compared that way, two equal resolutions could look different and
// `apply_theme` would announce a change that did not happen.
TEST(ResolveTheme, EqualityComparesIconOverridesByContent) {
  ThemeSettings s;
  s.icon_overrides = {{"close", "i-lucide-x"}};
  EXPECT_EQ(resolve_theme(s, false), resolve_theme(s, false));
  ThemeSettings other = s;
  other.icon_overrides[0].second = "i-lucide-circle-x";
  EXPECT_FALSE(resolve_theme(s, false) == resolve_theme(other, false));
}

// The look callback reads `look` through `this` each time it is called, so a case changes the
// desktop by assigning to `look` and applying again.
struct ApplyTheme : ::testing::Test {
  ApplyTheme() {
    fw::install_desktop_look(t.app(), [this] { return look; });
    observed = observe_resolved_theme(t.app(), [this](fw::App&) { ++told; });
  }

  // Installing settings does not resolve them, so a case calls this after each change of settings
  // or look that should show.
  void apply() {
    t.update([](fw::App& app) { apply_theme(app); });
  }

  fw::TestApp t;
  fw::DesktopLook look;
  int told = 0;
  // Declared last and so destroyed first, before the counter its callback writes to and before the
  // app it observes.
  fw::Subscription observed;
};

TEST_F(ApplyTheme, BeforeAnyThemeTheLightDefaultIsReadAndApplyingGivesTheSame) {
  // A copy, because the reference that is returned holds only until the theme is next applied.
  ResolvedTheme before = current_resolved_theme(t.app());
  EXPECT_EQ(before, resolve_theme(default_theme(), false));
  apply();
  EXPECT_EQ(current_resolved_theme(t.app()), before);
  // The first application counts as a change although the values read are the same: until then no
  // record was installed.
  EXPECT_EQ(told, 1);
}

TEST_F(ApplyTheme, SystemModeFollowsTheDesktopAndAnUnchangedThemeTellsNobody) {
  apply();
  EXPECT_FALSE(current_resolved_theme(t.app()).dark);
  look.appearance = fw::Appearance::Dark;
  apply();
  EXPECT_TRUE(current_resolved_theme(t.app()).dark);
  EXPECT_EQ(told, 2);
  // Neither settings nor look changed since the last call, so the count has to stay at 2.
  apply();
  EXPECT_EQ(told, 2);

  // A forced mode ignores the desktop.
  ThemeSettings s;
  s.appearance_mode = AppearanceMode::Light;
  t.update([&](fw::App& app) { install_theme_settings(app, s); });
  apply();
  // `look` is still dark here, so the light result can come only from the forced mode.
  EXPECT_FALSE(current_resolved_theme(t.app()).dark);
}

TEST_F(ApplyTheme, InstallingEqualSettingsTellsNobody) {
  int installs = 0;
  const fw::Subscription watched = observe_theme_settings(t.app(), [&](fw::App&) { ++installs; });
  ThemeSettings s;
  s.sans_font = "Inter";
  const auto install = [&](const ThemeSettings& settings) {
    t.update([&](fw::App& app) { install_theme_settings(app, settings); });
  };
  install(s);
  EXPECT_EQ(installs, 1);
  install(s);
  EXPECT_EQ(installs, 1);
  // The default settings are a change from these, and then again no change.
  install(ThemeSettings{});
  install(ThemeSettings{});
  // Two installations of the "Inter" settings count once and two of the defaults count once more,
  // which makes 2.
  EXPECT_EQ(installs, 2);
  EXPECT_EQ(current_theme(t.app()), ThemeSettings{});
}

// The default preference follows the desktop. Both the theme's field and the framework's own flag
// are checked, because `apply_theme` has to keep them in step.
TEST_F(ApplyTheme, ReducedMotionFollowsThePreferenceOrTheDesktop) {
  look.reduced_motion = true;
  apply();
  EXPECT_TRUE(current_resolved_theme(t.app()).reduce_motion);
  EXPECT_TRUE(fw::reduced_motion(t.app()));

  ThemeSettings s;
  // The desktop still asks for reduced motion, so this shows that an explicit preference overrides
  // it.
  s.reduced_motion_preference = ReducedMotionPreference::Off;
  t.update([&](fw::App& app) { install_theme_settings(app, s); });
  apply();
  EXPECT_FALSE(current_resolved_theme(t.app()).reduce_motion);
  EXPECT_FALSE(fw::reduced_motion(t.app()));
}

TEST_F(ApplyTheme, PointerCursorAndScrollbarChoicesComeFromTheSettings) {
  ThemeSettings s;
  s.pointer_cursor = true;
  s.scrollbar_visibility = ScrollbarVisibility::Never;
  t.update([&](fw::App& app) { install_theme_settings(app, s); });
  // The choice is installed but not yet applied, so the old behaviour still holds.
  EXPECT_FALSE(pointer_cursor_enabled(t.app()));
  apply();
  EXPECT_TRUE(pointer_cursor_enabled(t.app()));
  // The resolved field has the opposite sense of the setting: `pointer_cursor` true gives
  // `arrow_cursor` false.
  EXPECT_FALSE(current_resolved_theme(t.app()).arrow_cursor);
  EXPECT_EQ(current_resolved_theme(t.app()).scrollbar_visibility, ScrollbarVisibility::Never);
  // Only the fields that apply_theme reads are left out of the appearance record.
  EXPECT_FALSE(current_theme_for_appearance(t.app()).pointer_cursor);
}

// The one notification counted at the end comes from `apply`; neither swap adds to it.
TEST_F(ApplyTheme, ASwapForOnePassTellsNobodyAndHandsBackThePrevious) {
  apply();
  ResolvedTheme dark = resolve_theme(default_theme(), true);
  std::optional<ResolvedTheme> previous;
  t.update([&](fw::App& app) { previous = swap_resolved_theme(app, dark); });
  EXPECT_TRUE(current_resolved_theme(t.app()).dark);
  // The saved record has to be put back, or the temporary theme would stay installed after the
  // pass.
  t.update([&](fw::App& app) { swap_resolved_theme(app, std::move(previous)); });
  EXPECT_FALSE(current_resolved_theme(t.app()).dark);
  EXPECT_EQ(told, 1);
}

TEST(ColorFunctions, MixClampsItsFactorAndMixesAlpha) {
  Hsla a = rgb(0x2b7fff);
  Hsla b = fw::with_alpha(rgb(0xff6467), 0.5f);
  // A factor of -1 clamps to 0 and gives `a`. The expected value makes the same trip through RGB,
  // so that both sides carry the same rounding and can be compared exactly.
  EXPECT_EQ(mix_hsla(a, b, -1), fw::to_hsla(fw::to_rgba(a)));
  // A factor of 2 clamps to 1 and gives `b`, including its alpha of 0.5.
  Hsla past = mix_hsla(a, b, 2);
  EXPECT_NEAR(past.h, b.h, 1e-5);
  EXPECT_NEAR(past.l, b.l, 1e-5);
  EXPECT_FLOAT_EQ(past.a, 0.5f);
  // Half of opaque black and half of transparent white gives mid grey at alpha 0.5. The channels
  // are not weighted by alpha; with weighting, the white would add nothing and the result would be
  // black.
  Hsla grey = mix_hsla({0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f);
  EXPECT_NEAR(grey.l, 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(grey.a, 0.5f);
}

TEST(ColorFunctions, OklabOfKnownColoursAndRoundTrips) {
  Oklab white = hsla_to_oklab({0, 0, 1, 1});
  EXPECT_NEAR(white.l, 1, 1e-4);
  EXPECT_NEAR(white.a, 0, 1e-4);
  EXPECT_NEAR(white.b, 0, 1e-4);
  Oklab red = hsla_to_oklab(rgb(0xff0000));  // the published value: 0.628, 0.225, 0.126
  EXPECT_NEAR(red.l, 0.628f, 1e-3);
  EXPECT_NEAR(red.a, 0.225f, 1e-3);
  EXPECT_NEAR(red.b, 0.126f, 1e-3);
  for (std::uint32_t hex : {0x00c16au, 0x7f22feu, 0x0f172bu, 0xfef2f2u}) {
    Hsla c = fw::with_alpha(rgb(hex), 0.4f);
    fw::Rgba back = fw::to_rgba(oklab_to_hsla(hsla_to_oklab(c)));
    // The comparison is made in RGB because in pale or nearly grey colours, such as 0xfef2f2, a
    // tiny channel error moves hue and saturation a lot.
    fw::Rgba want = fw::to_rgba(c);
    EXPECT_NEAR(back.r, want.r, 1e-3) << std::hex << hex;
    EXPECT_NEAR(back.g, want.g, 1e-3) << std::hex << hex;
    EXPECT_NEAR(back.b, want.b, 1e-3) << std::hex << hex;
    EXPECT_FLOAT_EQ(back.a, 0.4f);
  }
  EXPECT_FLOAT_EQ(oklab_to_hsla({0.5f, 0, 0, 3}).a, 1);  // alpha clamped
}

}  // namespace
}  // namespace vorl::theme

namespace vorl::theme {
namespace {

TEST(ThemeLineHeight, StepsThenOneAndAHalfBelow48) {
  // Halves round up: 11 gives 16.5 and so 17, and 47 gives 70.5 and so 71. 47.6 rounds to 48,
  // which is past the bound, so the size itself comes back unrounded.
  const std::pair<float, float> cases[] = {
      {12, 16}, {14, 20}, {16, 24}, {18, 28}, {20, 28}, {24, 32}, {30, 36}, {36, 40},
      {10, 15}, {13, 20}, {11, 17}, {40, 60}, {47, 71}, {48, 48}, {64, 64}, {0, 0},
      // A fractional size takes the step or bound of its whole-pixel rounding.
      {12.4f, 16}, {13.6f, 20}, {11.2f, 17}, {47.6f, 47.6f},
  };
  for (auto [size, line] : cases) EXPECT_FLOAT_EQ(theme_line_height(size), line) << size;
}

}  // namespace
}  // namespace vorl::theme

/*
 * Checks the way from look to theme and back, what survives a change of look, and the start from a
 * stored file. The table test runs each look through theme_from_look alone and then through
 * apply_look in an app, which separates what the pure conversion gives from what applying adds,
 * namely the colour mode. The other two tests start from a prepared state, an earlier theme or a
 * settings file, and look at the current theme afterwards.
 */
#include "app/settings/appearance.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::settings {
namespace {

using velpra::settings::ColorMode;
using velpra::settings::Look;
using vorl::theme::AppearanceMode;
using vorl::theme::PaletteSlot;
using vorl::theme::ThemeSettings;

// The name is the palette's own, so it shows which palette was really chosen after any fallback.
std::string palette_name(const ThemeSettings& theme, PaletteSlot slot) {
  return theme.palettes[std::size_t(slot)].name;
}

TEST(Appearance, ALookBecomesATheme) {
  struct Case {
    Look look;
    std::string primary, neutral, font;
    bool monochrome;
    AppearanceMode mode;
    Look shown;  // what the theme shows back
  };
  const Look defaults;
  // "Sky" falls back to "sky" because names match by exact case, and "slate" as primary with "red"
  // as neutral shows that either slot takes any known palette. In the last row both things happen
  // at once: "black" sets the flag over "sky", while "nope" becomes "zinc".
  const Case cases[] = {
      {defaults, "sky", "zinc", "Titillium Web", false, AppearanceMode::System, defaults},
      {{.color_mode = ColorMode::Dark},
       "sky",
       "zinc",
       "Titillium Web",
       false,
       AppearanceMode::Dark,
       {.color_mode = ColorMode::Dark}},
      {{.font = "Comic Sans"},
       "sky",
       "zinc",
       "Titillium Web",
       false,
       AppearanceMode::System,
       defaults},
      {{.primary = "Sky"}, "sky", "zinc", "Titillium Web", false, AppearanceMode::System, defaults},
      {{.primary = "slate", .neutral = "red", .font = "Lexend"},
       "slate",
       "red",
       "Lexend",
       false,
       AppearanceMode::System,
       {.primary = "slate", .neutral = "red", .font = "Lexend"}},
      {{.primary = "black", .neutral = "nope"},
       "sky",
       "zinc",
       "Titillium Web",
       true,
       AppearanceMode::System,
       {.primary = "black"}},
  };
  for (const auto& c : cases) {
    const ThemeSettings theme = theme_from_look(c.look, vorl::theme::ThemeTimings{});
    EXPECT_EQ(palette_name(theme, PaletteSlot::Primary), c.primary) << c.look.primary;
    EXPECT_EQ(palette_name(theme, PaletteSlot::Neutral), c.neutral) << c.look.neutral;
    EXPECT_EQ(theme.sans_font, c.font);
    EXPECT_EQ(theme.monochrome_primary, c.monochrome);
    EXPECT_EQ(theme.radius, 0.5f);
    EXPECT_EQ(theme.appearance_mode, AppearanceMode::System) << "the mode is not the theme's";
    // A new app for each case, so no theme applied by an earlier one can carry over.
    fw::TestApp t;
    t.update([&](fw::App& app) {
      apply_look(app, c.look);
      EXPECT_EQ(vorl::theme::current_theme(app).appearance_mode, c.mode);
      // The look comes back corrected: "Comic Sans" returns as the default font, while "black"
      // returns as "black" although its slot holds "sky".
      EXPECT_EQ(look_from_theme(vorl::theme::current_theme(app)), c.shown) << c.look.primary;
    });
  }
}

// A look starts from the library's default theme: the current timings and the library's choices
// beside the theme stay, whatever else an earlier theme held goes back to the default.
TEST(Appearance, ALookKeepsTheTimingsAndTheLibrarysChoices) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    // Two groups of values are set: the timings, cursor, motion and scrollbar fields that
    // apply_look must keep, and the mono font and icon set that it must let go.
    ThemeSettings before = vorl::theme::default_theme();
    before.timings.default_motion_ms = 321;
    before.pointer_cursor = true;
    before.reduced_motion_preference = vorl::theme::ReducedMotionPreference::On;
    before.scrollbar_visibility = vorl::theme::ScrollbarVisibility::Never;
    before.mono_font = "Courier";
    before.icon_set = 2;
    vorl::theme::install_theme_settings(app, before);
    apply_look(app, {.primary = "rose"});
    const ThemeSettings after = vorl::theme::current_theme(app);
    EXPECT_EQ(palette_name(after, PaletteSlot::Primary), "rose");
    EXPECT_EQ(after.timings.default_motion_ms, 321u);
    EXPECT_TRUE(after.pointer_cursor);
    EXPECT_EQ(after.reduced_motion_preference, vorl::theme::ReducedMotionPreference::On);
    EXPECT_EQ(after.scrollbar_visibility, vorl::theme::ScrollbarVisibility::Never);
    // Compared with a fresh default theme rather than with literals, so the test holds if the
    // library changes its defaults.
    const ThemeSettings defaults = vorl::theme::default_theme();
    EXPECT_EQ(after.mono_font, defaults.mono_font);
    EXPECT_EQ(after.icon_set, defaults.icon_set);
  });
}

TEST(Appearance, TheStoredLookIsAppliedAtLaunch) {
  vorl::testing::ScratchFolder folder;
  // The file name is the key "theme" with .json added. The font is left out on purpose of the
  // lookup: an object with a field missing still has to be read for its other fields.
  vorl::testing::write_file(folder / "theme.json",
                            R"({"color_mode":"dark","primary":"emerald","neutral":"stone"})");
  fw::TestApp t;
  t.update([&](fw::App& app) {
    // Must come before the first use of the setting, because the first call for a key reads its
    // file and later calls share that signal.
    vorl::use::set_storage_folder(app, folder.path());
    install_theme_from_settings(app);
    const ThemeSettings theme = vorl::theme::current_theme(app);
    EXPECT_EQ(palette_name(theme, PaletteSlot::Primary), "emerald");
    EXPECT_EQ(palette_name(theme, PaletteSlot::Neutral), "stone");
    EXPECT_EQ(theme.appearance_mode, AppearanceMode::Dark);
    // The resolved form is checked as well, so the stored look has to reach the resolved theme and
    // not just the settings.
    EXPECT_EQ(vorl::theme::current_resolved_theme(app), vorl::theme::resolve_theme(theme, true));
  });
}

}  // namespace
}  // namespace velpra::ui::settings

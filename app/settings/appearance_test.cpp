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
    const ThemeSettings theme = theme_from_look(c.look, vorl::theme::default_theme());
    EXPECT_EQ(palette_name(theme, PaletteSlot::Primary), c.primary) << c.look.primary;
    EXPECT_EQ(palette_name(theme, PaletteSlot::Neutral), c.neutral) << c.look.neutral;
    EXPECT_EQ(theme.sans_font, c.font);
    EXPECT_EQ(theme.monochrome_primary, c.monochrome);
    EXPECT_EQ(theme.appearance_mode, c.mode);
    EXPECT_EQ(theme.radius, 0.5f);
    EXPECT_EQ(look_from_theme(theme), c.shown) << c.look.primary;
  }
}

TEST(Appearance, ALookKeepsWhatItDoesNotName) {
  ThemeSettings base = vorl::theme::default_theme();
  base.pointer_cursor = true;
  base.timings.default_motion_ms = 321;
  const ThemeSettings theme = theme_from_look({.primary = "rose"}, base);
  EXPECT_TRUE(theme.pointer_cursor);
  EXPECT_EQ(theme.timings.default_motion_ms, 321);
}

TEST(Appearance, TheStoredLookIsAppliedAtLaunch) {
  vorl::testing::ScratchFolder folder;
  vorl::testing::write_file(folder / "theme.json",
                            R"({"color_mode":"dark","primary":"emerald","neutral":"stone"})");
  fw::TestApp t;
  t.update([&](fw::App& app) {
    vorl::use::set_storage_folder(app, folder.path());
    install_theme_from_settings(app);
    const ThemeSettings theme = vorl::theme::current_theme(app);
    EXPECT_EQ(palette_name(theme, PaletteSlot::Primary), "emerald");
    EXPECT_EQ(palette_name(theme, PaletteSlot::Neutral), "stone");
    EXPECT_EQ(theme.appearance_mode, AppearanceMode::Dark);
    EXPECT_EQ(vorl::theme::current_resolved_theme(app), vorl::theme::resolve_theme(theme, true));
  });
}

}  // namespace
}  // namespace velpra::ui::settings

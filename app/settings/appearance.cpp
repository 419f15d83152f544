/*
 * Translates between the stored look, which is a few names, and the full theme the interface draws
 * with. Names are checked on the way in, so an unknown one ends as a default and look_from_theme
 * gives back the corrected look, not the stored text. apply_look is the path to the screen: it
 * builds a theme from the look, carries over what the look does not govern, then installs and
 * applies it.
 */
#include "app/settings/appearance.h"

#include <algorithm>

#include "app/appearance/fonts.h"
#include "app/settings/persisted.h"
#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "framework/window/window_host.h"

namespace velpra::ui::settings {
namespace {

using vorl::theme::AppearanceMode;
using vorl::theme::PaletteSlot;

constexpr std::string_view kDefaultFont = "Titillium Web";
constexpr std::string_view kDefaultPrimary = "sky";
constexpr std::string_view kDefaultNeutral = "zinc";
constexpr std::string_view kBlack = "black";

// The fallback has to be a palette the library knows; if it is not, the program stops, since no
// colours would be left to use. Both callers pass one of the constants above.
vorl::theme::Palette palette_or(std::string_view name, std::string_view fallback) {
  if (auto palette = vorl::theme::tailwind_palette(name)) return std::move(*palette);
  auto builtin = vorl::theme::tailwind_palette(fallback);
  if (!builtin) fw::diag::panic("a built-in Tailwind palette");
  return std::move(*builtin);
}

// There is no default label, so a compiler that checks enum switches can point out a mode added
// later. System, and a value outside the enumerators, reaches the return at the end.
AppearanceMode appearance_of(velpra::settings::ColorMode mode) {
  switch (mode) {
    case velpra::settings::ColorMode::Light:
      return AppearanceMode::Light;
    case velpra::settings::ColorMode::Dark:
      return AppearanceMode::Dark;
    case velpra::settings::ColorMode::System:
      break;
  }
  return AppearanceMode::System;
}

velpra::settings::ColorMode color_mode_of(AppearanceMode mode) {
  switch (mode) {
    case AppearanceMode::Light:
      return velpra::settings::ColorMode::Light;
    case AppearanceMode::Dark:
      return velpra::settings::ColorMode::Dark;
    case AppearanceMode::System:
      break;
  }
  return velpra::settings::ColorMode::System;
}

}  // namespace

vorl::theme::ThemeSettings theme_from_look(const velpra::settings::Look& look,
                                           const vorl::theme::ThemeTimings& timings) {
  vorl::theme::ThemeSettings theme = vorl::theme::default_theme();
  const bool known_font = std::ranges::find(kLookFonts, look.font) != kLookFonts.end();
  theme.sans_font = known_font ? look.font : std::string(kDefaultFont);
  // "black" is a flag rather than a palette here: the slot is filled with "sky" and
  // monochrome_primary is what marks the choice.
  const bool black = look.primary == kBlack;
  theme.palettes[std::size_t(PaletteSlot::Primary)] =
      palette_or(black ? kDefaultPrimary : std::string_view(look.primary), kDefaultPrimary);
  theme.monochrome_primary = black;
  theme.palettes[std::size_t(PaletteSlot::Neutral)] = palette_or(look.neutral, kDefaultNeutral);
  theme.radius = 0.5f;
  theme.timings = timings;
  return theme;
}

// The flag is asked before the palette name, because under it the slot holds "sky" and reading the
// name would turn a "black" look into a "sky" one.
velpra::settings::Look look_from_theme(const vorl::theme::ThemeSettings& theme) {
  return {
      .color_mode = color_mode_of(theme.appearance_mode),
      .primary = theme.monochrome_primary ? std::string(kBlack)
                                          : theme.palettes[std::size_t(PaletteSlot::Primary)].name,
      .neutral = theme.palettes[std::size_t(PaletteSlot::Neutral)].name,
      .font = theme.sans_font,
  };
}

void apply_look(fw::App& app, const velpra::settings::Look& look) {
  // Taken before the install below replaces it. A theme field that should survive a change of look
  // must be copied from here, as anything else returns to the library's default.
  const vorl::theme::ThemeSettings current = vorl::theme::current_theme(app);
  vorl::theme::ThemeSettings theme = theme_from_look(look, current.timings);
  theme.appearance_mode = appearance_of(look.color_mode);
  theme.pointer_cursor = current.pointer_cursor;
  theme.reduced_motion_preference = current.reduced_motion_preference;
  theme.scrollbar_visibility = current.scrollbar_visibility;
  vorl::theme::install_theme_settings(app, std::move(theme));
  vorl::theme::apply_theme(app);
}

void install_look_fonts(fw::App& app) {
  const std::shared_ptr<fw::TextSystem> text = fw::installed_text_system(app);
  // A missing text system is turned into the same kind of error as a failed registration, so one
  // branch below handles both.
  const auto added = text ? text->add_fonts(appearance::look_font_files())
                          : std::unexpected(fw::TextError{fw::TextError::Kind::NoTextSystem, {}});
  if (!added)
    fw::log::warn("velpra::ui::settings", "the bundled fonts could not be registered error={}",
                  added.error().display());
}

void install_theme_from_settings(fw::App& app) {
  // The setting is read once; nothing here watches it, so a later change needs its own apply_look.
  apply_look(app, persisted_theme(app).get_untracked(app));
}

}  // namespace velpra::ui::settings

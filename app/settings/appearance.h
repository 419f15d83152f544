#pragma once
// The look the user chose (colour mode, primary and neutral palettes, font) and the theme that
// shows it. The stored "theme" setting holds the look; the theme global holds the theme.

#include <array>
#include <string_view>

#include "src/settings/prefs.h"
#include "ui-library/theme/design.h"

namespace fw {
class App;
}

namespace velpra::ui::settings {

// The font families a look may name, in the order the appearance panel offers them.
inline constexpr std::array<std::string_view, 8> kLookFonts = {
    "Titillium Web",     "Inter",   "Outfit", "Nunito",
    "Plus Jakarta Sans", "Manrope", "Lexend", "Public Sans"};

// The theme of `look`: the library's default theme with the look's palettes and font, corner
// radius 0.5 and the given timings. A font outside kLookFonts reads as "Titillium Web", an
// unknown primary as "sky" and an unknown neutral as "zinc"; the primary "black" keeps the "sky"
// palette under the monochrome flag. The colour mode is not part of it: it stays the default,
// and apply_look puts the look's mode beside it.
vorl::theme::ThemeSettings theme_from_look(const velpra::settings::Look& look,
                                           const vorl::theme::ThemeTimings& timings);

// The look a theme shows.
velpra::settings::Look look_from_theme(const vorl::theme::ThemeSettings& theme);

// Installs the theme of `look` with the look's colour mode and applies it; the current theme's
// timings and the library's own choices beside it (pointer cursor, reduced motion, scrollbars)
// stay. UI thread.
void apply_look(fw::App& app, const velpra::settings::Look& look);

// Applies the stored "theme" setting (the default look when there is none or it does not read).
void install_theme_from_settings(fw::App& app);

// Registers the look's font faces with the text system in one call; a failure is logged as "the
// bundled fonts could not be registered" and the program goes on without them.
void install_look_fonts(fw::App& app);

}  // namespace velpra::ui::settings

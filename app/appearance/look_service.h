#pragma once
// The appearance service: the theme global is the look's one source of truth. The panel, the
// reset and a restore change the theme global; an observer writes every change back into the
// "theme" setting, so nothing else writes that setting. UI thread only.

#include <optional>
#include <string>
#include <string_view>

#include "src/settings/prefs.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace velpra::ui::appearance {

// At launch, after the settings folder is set: registers the built-in fonts, binds "theme",
// shows the stored look and starts the observer that keeps the setting equal to the theme.
void install_appearance(fw::App& app);

// The look the theme global shows now.
velpra::settings::Look current_look(fw::App& app);

// The panel's operations; each derives from the current look, so the others stay.
void set_color_mode(fw::App& app, velpra::settings::ColorMode mode);
void set_primary_color(fw::App& app, std::string_view name);
void set_primary_black(fw::App& app);
void set_neutral_color(fw::App& app, std::string_view name);
void set_look_font(fw::App& app, std::string_view family);
// Palettes and font back to "sky", "zinc" and "Titillium Web"; the mode stays.
void reset_look(fw::App& app);

// A backup's "theme" text: shown when it reads as a look, otherwise nothing happens.
void apply_restored_look(fw::App& app, std::string_view text);

// The compact JSON of the current look, as a backup carries it.
std::string look_json_from_theme(fw::App& app);

// What the window shell shows of the look: the primary's name ("black" for a monochrome
// primary), the neutral's, the font family, and whether the resolved appearance is dark.
struct AppearanceSummary {
  std::string primary;
  std::string neutral;
  std::string font;
  bool dark = false;
  friend bool operator==(const AppearanceSummary&, const AppearanceSummary&) = default;
};
AppearanceSummary appearance_summary(fw::App& app);

// The summary as a signal, brought up to date by the appearance observer; nothing before
// install_appearance.
std::optional<vorl::use::Signal<AppearanceSummary>> appearance_summary_signal(fw::App& app);

}  // namespace velpra::ui::appearance

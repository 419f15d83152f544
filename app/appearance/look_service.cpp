/*
 * Keeps the theme global, the stored look and a summary signal in step. The setters and a restore
 * change only the theme; its notice then runs the observer started by install_appearance, which
 * stores the look first and refreshes the summary second. The launch theme, the signal and the
 * subscription live in app globals, so install_appearance has to run before changes are stored or
 * announced.
 */
#include "app/appearance/look_service.h"

#include "app/settings/appearance.h"
#include "app/settings/persisted.h"
#include "base/json/json.h"
#include "framework/app/app.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::appearance {
namespace {

using velpra::settings::Look;

struct LookObserver {
  fw::Subscription subscription;
};

struct SummarySignal {
  vorl::use::Signal<AppearanceSummary> summary;
};

// Set on every theme notice; the signal's own comparison keeps an equal summary from waking anyone.
void refresh_summary(fw::App& app) {
  if (auto* installed = app.try_global<SummarySignal>()) {
    installed->summary.set(appearance_summary(app), app);
  }
}

// The theme the launch installed. Its own notice must not store a look: a stored name the theme
// does not know stays in the file until the theme really changes.
struct LaunchTheme {
  vorl::theme::ThemeSettings theme;
  bool changed = false;
};

// The setting follows the theme; writing only on a difference keeps restores and observers
// from rewriting an unchanged file.
void store_look_of_theme(fw::App& app) {
  // The first difference from the launch theme opens the store for good. Launch with sky, pick
  // red, go back to sky: the theme equals the launch theme again, but changed is already true, so
  // sky is written over red.
  if (auto* launch = app.try_global<LaunchTheme>(); launch != nullptr && !launch->changed) {
    if (vorl::theme::current_theme(app) == launch->theme) return;
    launch->changed = true;
  }
  auto stored = ui::settings::persisted_theme(app);
  Look shown = current_look(app);
  if (stored.get_untracked(app) != shown) stored.set(std::move(shown), app);
}

vorl::theme::AppearanceMode appearance_mode_of(velpra::settings::ColorMode mode) {
  switch (mode) {
    case velpra::settings::ColorMode::Light:
      return vorl::theme::AppearanceMode::Light;
    case velpra::settings::ColorMode::Dark:
      return vorl::theme::AppearanceMode::Dark;
    case velpra::settings::ColorMode::System:
      break;
  }
  // System ends here, as would a value outside the enumeration.
  return vorl::theme::AppearanceMode::System;
}

// Takes the look shown now, lets change edit it and applies the whole, so the fields that change
// leaves alone keep their shown values.
template <class F>
void change_look(fw::App& app, F change) {
  Look look = current_look(app);
  change(look);
  ui::settings::apply_look(app, look);
}

}  // namespace

void install_appearance(fw::App& app) {
  ui::settings::install_look_fonts(app);
  ui::settings::install_theme_from_settings(app);
  // Taken after the stored look is installed and before the observer starts, so a notice about the
  // launch theme compares equal and stores nothing.
  app.set_global(LaunchTheme{vorl::theme::current_theme(app)});
  app.set_global(SummarySignal{vorl::use::Signal<AppearanceSummary>(appearance_summary(app), app)});
  app.set_global(LookObserver{vorl::theme::observe_theme_settings(app, [](fw::App& a) {
    store_look_of_theme(a);
    refresh_summary(a);
  })});
}

Look current_look(fw::App& app) {
  return ui::settings::look_from_theme(vorl::theme::current_theme(app));
}

void set_color_mode(fw::App& app, velpra::settings::ColorMode mode) {
  // Edits a copy of the theme itself, not a Look, so theme settings that a Look does not carry
  // stay as they are.
  auto theme = vorl::theme::current_theme(app);
  theme.appearance_mode = appearance_mode_of(mode);
  vorl::theme::install_theme_settings(app, std::move(theme));
  vorl::theme::apply_theme(app);
}

void set_primary_color(fw::App& app, std::string_view name) {
  change_look(app, [&](Look& look) { look.primary = std::string(name); });
}

void set_primary_black(fw::App& app) { set_primary_color(app, "black"); }

void set_neutral_color(fw::App& app, std::string_view name) {
  change_look(app, [&](Look& look) { look.neutral = std::string(name); });
}

void set_look_font(fw::App& app, std::string_view family) {
  change_look(app, [&](Look& look) { look.font = std::string(family); });
}

void reset_look(fw::App& app) {
  change_look(app, [](Look& look) {
    // Supplies the default names; color_mode is not copied from it, which is why the mode survives
    // a reset.
    const Look defaults;
    look.primary = defaults.primary;
    look.neutral = defaults.neutral;
    look.font = defaults.font;
  });
}

void apply_restored_look(fw::App& app, std::string_view text) {
  auto look = json::read<Look>(text);
  if (!look) return;
  ui::settings::apply_look(app, *look);
}

std::string look_json_from_theme(fw::App& app) { return json::write(current_look(app)); }

AppearanceSummary appearance_summary(fw::App& app) {
  Look look = current_look(app);
  // The dark flag comes from the resolved theme because the mode alone cannot tell: System may
  // resolve either way.
  return {std::move(look.primary), std::move(look.neutral), std::move(look.font),
          vorl::theme::current_resolved_theme(app).dark};
}

std::optional<vorl::use::Signal<AppearanceSummary>> appearance_summary_signal(fw::App& app) {
  if (const auto* installed = app.try_global<SummarySignal>()) return installed->summary;
  return std::nullopt;
}

}  // namespace velpra::ui::appearance

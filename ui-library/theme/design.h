#pragma once
// The theme: every component takes its colours, fonts, corner radius and a few behaviour flags
// from one app-wide `ResolvedTheme`, computed from the smaller `ThemeSettings` (which palette
// plays which role, fonts, radius, per-appearance overrides, appearance mode) and the desktop's
// light or dark look. Resolution happens only in `apply_theme`; components read the installed
// record. UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/style/style.h"

namespace vorl::theme {

using fw::Hsla;

// The steps of a palette, in shade-index order.
inline constexpr std::array<std::uint16_t, 11> kShadeSteps = {50,  100, 200, 300, 400, 500,
                                                              600, 700, 800, 900, 950};

// A named palette of eleven shades, for the steps of `kShadeSteps`.
struct Palette {
  std::string name;
  std::array<Hsla, 11> shades;
  friend bool operator==(const Palette&, const Palette&) = default;
};

// The seven palettes that take part in a theme, in this fixed order.
enum class PaletteSlot : std::uint8_t {
  Primary = 0,
  Secondary = 1,
  Success = 2,
  Info = 3,
  Warning = 4,
  Error = 5,
  Neutral = 6,
};

// The 21 colour tokens. 0 to 5 are the role colours; the rest come from the neutral palette.
// Other names the same tokens go by: `text_dimmed` = text_faint, `text` = text_body,
// `text_highlighted` = text_strong, `text_inverted` = text_inverse, `bg` = surface,
// `bg_elevated` = surface_raised, `bg_accented` = surface_emphasis, `bg_inverted` =
// surface_inverse, `border` = line, `border_accented` = line_strong, `border_inverted` =
// line_inverse; `resolved_theme` = `current_resolved_theme`.
enum class ColorToken : std::uint8_t {
  Primary = 0,
  Secondary,
  Success,
  Info,
  Warning,
  Error,
  TextFaint,
  TextMuted,
  TextMedium,
  TextBody,  // the default colour of icons and text
  TextStrong,
  TextInverse,
  Surface,  // the window background
  SurfaceSubtle,
  SurfaceRaised,
  SurfaceEmphasis,
  SurfaceInverse,
  Line,
  LineSubtle,
  LineStrong,
  LineInverse,
};
inline constexpr std::size_t kColorTokenCount = 21;

// How components pick a role colour. What neutral gives is chosen per component.
enum class ColorRole : std::uint8_t {
  Primary = 0,
  Secondary = 1,
  Neutral = 2,
  Success = 3,
  Warning = 4,
  Error = 5,
  Info = 6,
};

// One token override.
struct ColorChoice {
  std::uint8_t token = 0;   // a `ColorToken`; other numbers match no token
  std::uint16_t kind = 0;   // 0 white, 1 a palette shade, anything else black
  std::uint16_t shade = 0;  // any number: it snaps to the nearest step
  std::uint8_t slot = 0;    // a `PaletteSlot` (a number past the last reads as neutral)
  friend bool operator==(const ColorChoice&, const ColorChoice&) = default;
};

// Milliseconds.
struct ThemeTimings {
  std::uint64_t spin_period_ms = 900;    // one turn of a spinning icon; 0 stops spinning
  std::uint64_t pulse_period_ms = 2000;  // one pulse of a skeleton placeholder; 0 keeps it still
  std::uint64_t third_timing_ms = 20000;  // carried unchanged into the resolved theme
  std::uint64_t default_motion_ms = 150;  // 0 switches motion off
  std::uint64_t scroll_motion_ms = 150;   // timed wheel scrolling
  friend bool operator==(const ThemeTimings&, const ThemeTimings&) = default;
};

enum class AppearanceMode : std::uint8_t { System = 0, Light = 1, Dark = 2 };
enum class ReducedMotionPreference : std::uint8_t { Off = 0, On = 1, FollowSystem = 2 };
enum class ScrollbarVisibility : std::uint8_t { Always = 0, Hover = 1, Never = 2 };

using IconOverrides = std::vector<std::pair<std::string, std::string>>;  // (themed key, icon)

// The default palettes of the slots: green, blue, green, blue, yellow, red, slate.
std::array<Palette, 7> default_theme_palettes();

// The app-wide theme choice; default-constructed, it is the default theme.
struct ThemeSettings {
  IconOverrides icon_overrides;
  std::vector<ColorChoice> light_overrides;
  std::vector<ColorChoice> dark_overrides;
  ThemeTimings timings;
  bool reduce_motion = false;  // replaced when the theme is applied
  std::array<Palette, 7> palettes = default_theme_palettes();  // by `PaletteSlot`
  std::string sans_font = "Public Sans";
  std::string mono_font = "Consolas";
  float radius = 0.25f;  // rem
  bool monochrome_primary = false;
  std::uint8_t icon_set = 0;  // 0 keeps the default icon names
  bool pointer_cursor = false;  // clickable elements show the pointing hand
  AppearanceMode appearance_mode = AppearanceMode::System;
  ReducedMotionPreference reduced_motion_preference = ReducedMotionPreference::FollowSystem;
  ScrollbarVisibility scrollbar_visibility = ScrollbarVisibility::Hover;
  friend bool operator==(const ThemeSettings&, const ThemeSettings&) = default;
};

// The resolved theme every component reads.
struct ResolvedTheme {
  // The primary colour, then blue, violet, amber, rose and cyan.
  std::array<Hsla, 6> chart;
  Hsla text_faint, text_muted, text_medium, text_body, text_strong, text_inverse;
  Hsla surface, surface_subtle, surface_raised, surface_emphasis, surface_inverse;
  Hsla line, line_subtle, line_strong, line_inverse;
  Hsla primary, secondary, success, warning, error, info;
  std::shared_ptr<const IconOverrides> icon_overrides;
  std::string sans_font;
  std::string mono_font;
  ThemeTimings timings;
  bool reduce_motion = false;
  float radius_px = 6;  // the settings' radius × 16 × 1.5
  std::uint8_t icon_set = 0;
  bool arrow_cursor = true;  // clickable components keep the arrow (the pointer-cursor choice is off)
  ScrollbarVisibility scrollbar_visibility = ScrollbarVisibility::Hover;
  bool dark = false;  // the appearance it was resolved for
};
// Every field, the icon overrides by content.
bool operator==(const ResolvedTheme& a, const ResolvedTheme& b);

// The colour of a token in a resolved theme.
Hsla token_color(const ResolvedTheme& theme, ColorToken token);
// The colour of a role; none for neutral, whose colour each component chooses.
std::optional<Hsla> role_color(const ResolvedTheme& theme, ColorRole role);

// A built-in palette by its exact name ("red" … "olive"), or none.
std::optional<Palette> tailwind_palette(std::string_view name);

// The step nearest to `shade` (ties go to the lower step).
std::uint16_t nearest_shade_step(std::uint16_t shade);

ThemeSettings default_theme();

// The installed settings, or the default. A view that reads them while it draws renders again
// when new settings are installed.
ThemeSettings current_theme(fw::App& app);
// The same without the four fields that only `apply_theme` reads (pointer cursor, appearance
// mode, reduced-motion preference, scrollbar visibility), which are left at their defaults.
ThemeSettings current_theme_for_appearance(fw::App& app);
// Installs new settings; `apply_theme` makes them take effect.
void install_theme_settings(fw::App& app, ThemeSettings settings);

ResolvedTheme resolve_theme(const ThemeSettings& settings, bool dark);

// The installed resolved theme, or the default settings resolved for the light appearance. The
// reference holds until the theme is next applied or swapped: copy what must outlive that. A view
// that reads it while it draws renders again when another theme is installed, also a cached one.
const ResolvedTheme& current_resolved_theme(fw::App& app);
// The same for a view that draws from a copy of the theme another view took.
void depend_on_resolved_theme(fw::App& app);

// Resolves the installed settings for the desktop's look and installs the result when it differs
// from the installed one (then observers are told). Sets the framework's reduced-motion flag and
// redraws every window when it or the pointer-cursor choice changes.
void apply_theme(fw::App& app);

// Installs `theme` (none removes it) without telling observers, and returns the previous one:
// a theme provider gives its subtree another theme for one layout or paint pass.
std::optional<ResolvedTheme> swap_resolved_theme(fw::App& app, std::optional<ResolvedTheme> theme);

// Runs `callback` after every installation of theme settings, whether or not they changed.
fw::Subscription observe_theme_settings(fw::App& app, std::function<void(fw::App&)> callback);

// Runs `callback` after every change of the installed resolved theme.
fw::Subscription observe_resolved_theme(fw::App& app, std::function<void(fw::App&)> callback);

// Whether clickable components show the pointing hand, as the last applied theme chose.
bool pointer_cursor_enabled(fw::App& app);

// The line height that goes with a text size in px, by the size rounded to a whole pixel: the
// theme's steps (12 → 16, 14 → 20, 16 → 24, 18 and 20 → 28, 24 → 32, 30 → 36, 36 → 40), other
// sizes below 48 × 1.5 rounded, larger ones themselves.
float theme_line_height(float size_px);
// The theme's own step for a whole text size (the eight sizes above); none for other sizes.
std::optional<float> theme_line_height_step(float size_px);

// The colour `t` of the way from `a` to `b` (t clamped to 0..1), mixed in RGB, alpha likewise.
Hsla mix_hsla(Hsla a, Hsla b, float t);

struct Oklab {
  float l = 0, a = 0, b = 0, alpha = 1;
};
Oklab hsla_to_oklab(Hsla c);
Hsla oklab_to_hsla(Oklab c);

}  // namespace vorl::theme

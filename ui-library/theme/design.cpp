/*
 * Turns theme settings into the concrete colours, fonts and metrics that views read, and keeps
 * both in app globals. Settings go in through install_theme_settings; apply_theme then reads them
 * with the desktop's look, resolves them for light or dark and installs the result if it differs.
 * Each colour comes from the last matching override, or else from a rule naming a palette slot and
 * a step. Readers use current_resolved_theme, which falls back to the default light theme. The
 * rest is colour mixing, Oklab conversion and line heights.
 */
#include "ui-library/theme/design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/diag/panic.h"
#include "framework/window/window_host.h"

namespace vorl::theme {
namespace {

// Compile-time form of a palette. Entry i of rgb is the shade for kShadeSteps[i], so the two
// arrays must keep the same order and length.
struct PaletteSource {
  std::string_view name;
  std::array<std::uint32_t, 11> rgb;
};

constexpr PaletteSource kPalettes[] = {
    {"red", {0xfef2f2, 0xffe2e2, 0xffc9c9, 0xffa2a2, 0xff6467, 0xfb2c36, 0xe7000b, 0xc10007, 0x9f0712, 0x82181a, 0x460809}},
    {"orange", {0xfff7ed, 0xffedd4, 0xffd6a7, 0xffb86a, 0xff8904, 0xff6900, 0xf54900, 0xca3500, 0x9f2d00, 0x7e2a0c, 0x441306}},
    {"amber", {0xfffbeb, 0xfef3c6, 0xfee685, 0xffd230, 0xffb900, 0xfe9a00, 0xe17100, 0xbb4d00, 0x973c00, 0x7b3306, 0x461901}},
    {"yellow", {0xfefce8, 0xfef9c2, 0xfff085, 0xffdf20, 0xfdc700, 0xf0b100, 0xd08700, 0xa65f00, 0x894b00, 0x733e0a, 0x432004}},
    {"lime", {0xf7fee7, 0xecfcca, 0xd8f999, 0xbbf451, 0x9ae600, 0x7ccf00, 0x5ea500, 0x497d00, 0x3c6300, 0x35530e, 0x192e03}},
    {"green", {0xeffdf5, 0xd9fbe8, 0xb3f5d1, 0x75edae, 0x00dc82, 0x00c16a, 0x00a155, 0x007f45, 0x016538, 0x0a5331, 0x052e16}},
    {"emerald", {0xecfdf5, 0xd0fae5, 0xa4f4cf, 0x5ee9b5, 0x00d492, 0x00bc7d, 0x009966, 0x007a55, 0x006045, 0x004f3b, 0x002c22}},
    {"teal", {0xf0fdfa, 0xcbfbf1, 0x96f7e4, 0x46ecd5, 0x00d5be, 0x00bba7, 0x009689, 0x00786f, 0x005f5a, 0x0b4f4a, 0x022f2e}},
    {"cyan", {0xecfeff, 0xcefafe, 0xa2f4fd, 0x53eafd, 0x00d3f2, 0x00b8db, 0x0092b8, 0x007595, 0x005f78, 0x104e64, 0x053345}},
    {"sky", {0xf0f9ff, 0xdff2fe, 0xb8e6fe, 0x74d4ff, 0x00bcff, 0x00a6f4, 0x0084d1, 0x0069a8, 0x00598a, 0x024a70, 0x052f4a}},
    {"blue", {0xeff6ff, 0xdbeafe, 0xbedbff, 0x8ec5ff, 0x51a2ff, 0x2b7fff, 0x155dfc, 0x1447e6, 0x193cb8, 0x1c398e, 0x162456}},
    {"indigo", {0xeef2ff, 0xe0e7ff, 0xc6d2ff, 0xa3b3ff, 0x7c86ff, 0x615fff, 0x4f39f6, 0x432dd7, 0x372aac, 0x312c85, 0x1e1a4d}},
    {"violet", {0xf5f3ff, 0xede9fe, 0xddd6ff, 0xc4b4ff, 0xa684ff, 0x8e51ff, 0x7f22fe, 0x7008e7, 0x5d0ec0, 0x4d179a, 0x2f0d68}},
    {"purple", {0xfaf5ff, 0xf3e8ff, 0xe9d4ff, 0xdab2ff, 0xc27aff, 0xad46ff, 0x9810fa, 0x8200db, 0x6e11b0, 0x59168b, 0x3c0366}},
    {"fuchsia", {0xfdf4ff, 0xfae8ff, 0xf6cfff, 0xf4a8ff, 0xed6aff, 0xe12afb, 0xc800de, 0xa800b7, 0x8a0194, 0x721378, 0x4b004f}},
    {"pink", {0xfdf2f8, 0xfce7f3, 0xfccee8, 0xfda5d5, 0xfb64b6, 0xf6339a, 0xe60076, 0xc6005c, 0xa3004c, 0x861043, 0x510424}},
    {"rose", {0xfff1f2, 0xffe4e6, 0xffccd3, 0xffa1ad, 0xff637e, 0xff2056, 0xec003f, 0xc70036, 0xa50036, 0x8b0836, 0x4d0218}},
    {"slate", {0xf8fafc, 0xf1f5f9, 0xe2e8f0, 0xcad5e2, 0x90a1b9, 0x62748e, 0x45556c, 0x314158, 0x1d293d, 0x0f172b, 0x020618}},
    {"gray", {0xf9fafb, 0xf3f4f6, 0xe5e7eb, 0xd1d5dc, 0x99a1af, 0x6a7282, 0x4a5565, 0x364153, 0x1e2939, 0x101828, 0x030712}},
    {"zinc", {0xfafafa, 0xf4f4f5, 0xe4e4e7, 0xd4d4d8, 0x9f9fa9, 0x71717b, 0x52525c, 0x3f3f46, 0x27272a, 0x18181b, 0x09090b}},
    {"neutral", {0xfafafa, 0xf5f5f5, 0xe5e5e5, 0xd4d4d4, 0xa1a1a1, 0x737373, 0x525252, 0x404040, 0x262626, 0x171717, 0x0a0a0a}},
    {"stone", {0xfafaf9, 0xf5f5f4, 0xe7e5e4, 0xd6d3d1, 0xa6a09b, 0x79716b, 0x57534d, 0x44403b, 0x292524, 0x1c1917, 0x0c0a09}},
    {"taupe", {0xfbfaf9, 0xf3f1f1, 0xe8e4e3, 0xd8d2d0, 0xaba09c, 0x7c6d67, 0x5b4f4b, 0x473c39, 0x2b2422, 0x1d1816, 0x0c0a09}},
    {"mauve", {0xfafafa, 0xf3f1f3, 0xe7e4e7, 0xd7d0d7, 0xa89ea9, 0x79697b, 0x594c5b, 0x463947, 0x2a212c, 0x1d161e, 0x0c090c}},
    {"mist", {0xf9fbfb, 0xf1f3f3, 0xe3e7e8, 0xd0d6d8, 0x9ca8ab, 0x67787c, 0x4b585b, 0x394447, 0x22292b, 0x161b1d, 0x090b0c}},
    {"olive", {0xfbfbf9, 0xf4f4f0, 0xe8e8e3, 0xd8d8d0, 0xabab9c, 0x7c7c67, 0x5b5b4b, 0x474739, 0x2b2b22, 0x1d1d16, 0x0c0c09}},
};

// Built once, on first use, and not changed afterwards, so the pointers that find_palette returns
// into it stay valid.
const std::vector<Palette>& builtin_palettes() {
  static const std::vector<Palette> palettes = [] {
    std::vector<Palette> out;
    out.reserve(std::size(kPalettes));
    for (const auto& source : kPalettes) {
      Palette p{std::string(source.name), {}};
      for (std::size_t i = 0; i < source.rgb.size(); ++i) p.shades[i] = fw::rgb(source.rgb[i]);
      out.push_back(std::move(p));
    }
    return out;
  }();
  return palettes;
}

// Names are compared exactly, case included; an unknown name gives null.
const Palette* find_palette(std::string_view name) {
  for (const auto& p : builtin_palettes()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

constexpr Hsla kWhite{0, 0, 1, 1};
constexpr Hsla kBlack{0, 0, 0, 1};

// A token's default in one appearance: a shade of a slot's palette, or white (step 0).
struct TokenRule {
  PaletteSlot slot;
  std::uint16_t light;
  std::uint16_t dark;
};

// Not a palette step. It has to be tested before palette_shade is called, which would snap 0 to
// the nearest real step and give a tinted shade instead of white.
constexpr std::uint16_t kWhiteStep = 0;

// Indexed by the number of a ColorToken, so the rows must follow the order of that enum. A row too
// many fails to compile, but a missing one does not: the tail is zero-filled, and a zero step
// reads as white.
constexpr std::array<TokenRule, kColorTokenCount> kTokenRules = {{
    {PaletteSlot::Primary, 500, 400},
    {PaletteSlot::Secondary, 500, 400},
    {PaletteSlot::Success, 500, 400},
    {PaletteSlot::Info, 500, 400},
    {PaletteSlot::Warning, 500, 400},
    {PaletteSlot::Error, 500, 400},
    {PaletteSlot::Neutral, 400, 500},                // text_faint
    {PaletteSlot::Neutral, 500, 400},                // text_muted
    {PaletteSlot::Neutral, 600, 300},                // text_medium
    {PaletteSlot::Neutral, 700, 200},                // text_body
    {PaletteSlot::Neutral, 900, kWhiteStep},         // text_strong
    {PaletteSlot::Neutral, kWhiteStep, 900},         // text_inverse
    {PaletteSlot::Neutral, kWhiteStep, 900},         // surface
    {PaletteSlot::Neutral, 50, 800},                 // surface_subtle
    {PaletteSlot::Neutral, 100, 800},                // surface_raised
    {PaletteSlot::Neutral, 200, 700},                // surface_emphasis
    {PaletteSlot::Neutral, 900, kWhiteStep},         // surface_inverse
    {PaletteSlot::Neutral, 200, 800},                // line
    {PaletteSlot::Neutral, 200, 700},                // line_subtle
    {PaletteSlot::Neutral, 300, 700},                // line_strong
    {PaletteSlot::Neutral, 900, kWhiteStep},         // line_inverse
}};

// An unknown step gives the size of the list, one past the last shade, so callers pass only what
// nearest_shade_step returned.
std::size_t shade_index(std::uint16_t step) {
  auto found = std::find(kShadeSteps.begin(), kShadeSteps.end(), step);
  return static_cast<std::size_t>(found - kShadeSteps.begin());
}

Hsla palette_shade(const ThemeSettings& s, std::uint8_t slot, std::uint16_t shade) {
  // Settings read back from a file may name a slot past the last; it reads as neutral.
  const Palette& palette = s.palettes[std::min<std::size_t>(slot, s.palettes.size() - 1)];
  // The shade is snapped first, so settings may hold a number between two steps without reading
  // outside the palette.
  return palette.shades[shade_index(nearest_shade_step(shade))];
}

// Kind 0 is white, 1 a palette shade, and any other number black, so an unexpected kind still
// gives a colour.
Hsla choice_color(const ThemeSettings& s, const ColorChoice& choice) {
  switch (choice.kind) {
    case 0:
      return kWhite;
    case 1:
      return palette_shade(s, choice.slot, choice.shade);
    default:
      return kBlack;
  }
}

Hsla token_value(const ThemeSettings& s, bool dark, std::size_t token) {
  const auto& overrides = dark ? s.dark_overrides : s.light_overrides;
  // Searched from the back, so when a token is listed twice the later entry wins. An override for
  // one appearance has no effect in the other.
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
    if (it->token == token) return choice_color(s, *it);
  }
  const TokenRule& rule = kTokenRules[token];
  std::uint16_t step = dark ? rule.dark : rule.light;
  // For example the text_strong rule, 900 and kWhiteStep, gives the neutral 900 shade in light and
  // plain white in dark.
  if (step == kWhiteStep) return kWhite;
  return palette_shade(s, static_cast<std::uint8_t>(rule.slot), step);
}

// The installed settings and resolved theme, and the pointer-cursor choice of the last applied
// theme.
struct InstalledSettings {
  std::optional<ThemeSettings> value;
};
struct InstalledTheme {
  // Empty until a theme is applied, and again when swap_resolved_theme puts back none; readers
  // then get the default light theme.
  std::optional<ResolvedTheme> value;
};
struct CursorChoice {
  bool pointer = false;
};

// Static because current_resolved_theme hands it out by reference.
const ResolvedTheme& default_light_theme() {
  static const ResolvedTheme theme = resolve_theme(default_theme(), false);
  return theme;
}

// Limits red, green and blue to 0 to 1 so that later arithmetic starts from valid channels; alpha
// passes through as it is.
fw::Rgba clamped_rgba(Hsla c) {
  fw::Rgba v = fw::to_rgba(c);
  v.r = std::clamp(v.r, 0.0f, 1.0f);
  v.g = std::clamp(v.g, 0.0f, 1.0f);
  v.b = std::clamp(v.b, 0.0f, 1.0f);
  return v;
}

// The sRGB curve: a straight line near zero and a power above it. The branches meet at 0.04045,
// and 0.04045 / 12.92 is about 0.0031308, the bound that the inverse below uses.
float srgb_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// A negative input takes the straight branch, so pow is not given a negative base.
float linear_to_srgb(float c) {
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

// apply_theme relies on this to skip a theme that changes nothing. A field left out of the
// comparison would keep its old value on screen when it alone changes, so a new field of
// ResolvedTheme needs a place here.
bool operator==(const ResolvedTheme& a, const ResolvedTheme& b) {
  // Compared by content, because each resolve_theme allocates a new map and the pointers would
  // differ even for equal settings. A null pointer counts as an empty map.
  auto overrides = [](const ResolvedTheme& t) -> const IconOverrides& {
    static const IconOverrides kNone;
    return t.icon_overrides ? *t.icon_overrides : kNone;
  };
  for (std::size_t i = 0; i < kColorTokenCount; ++i) {
    auto token = static_cast<ColorToken>(i);
    if (token_color(a, token) != token_color(b, token)) return false;
  }
  return a.chart == b.chart && overrides(a) == overrides(b) && a.sans_font == b.sans_font &&
         a.mono_font == b.mono_font && a.timings == b.timings &&
         a.reduce_motion == b.reduce_motion && a.radius_px == b.radius_px &&
         a.icon_set == b.icon_set && a.arrow_cursor == b.arrow_cursor &&
         a.scrollbar_visibility == b.scrollbar_visibility && a.dark == b.dark;
}

// The one mapping from token to field, which equality walks as well. A new token needs a case
// here: without it the token reads as text_body, and a change of its colour goes unnoticed.
Hsla token_color(const ResolvedTheme& t, ColorToken token) {
  switch (token) {
    case ColorToken::Primary: return t.primary;
    case ColorToken::Secondary: return t.secondary;
    case ColorToken::Success: return t.success;
    case ColorToken::Info: return t.info;
    case ColorToken::Warning: return t.warning;
    case ColorToken::Error: return t.error;
    case ColorToken::TextFaint: return t.text_faint;
    case ColorToken::TextMuted: return t.text_muted;
    case ColorToken::TextMedium: return t.text_medium;
    case ColorToken::TextBody: return t.text_body;
    case ColorToken::TextStrong: return t.text_strong;
    case ColorToken::TextInverse: return t.text_inverse;
    case ColorToken::Surface: return t.surface;
    case ColorToken::SurfaceSubtle: return t.surface_subtle;
    case ColorToken::SurfaceRaised: return t.surface_raised;
    case ColorToken::SurfaceEmphasis: return t.surface_emphasis;
    case ColorToken::SurfaceInverse: return t.surface_inverse;
    case ColorToken::Line: return t.line;
    case ColorToken::LineSubtle: return t.line_subtle;
    case ColorToken::LineStrong: return t.line_strong;
    case ColorToken::LineInverse: return t.line_inverse;
  }
  return t.text_body;
}

// Neutral gives none, so callers must choose their own colour for it.
std::optional<Hsla> role_color(const ResolvedTheme& t, ColorRole role) {
  switch (role) {
    case ColorRole::Primary: return t.primary;
    case ColorRole::Secondary: return t.secondary;
    case ColorRole::Neutral: return std::nullopt;
    case ColorRole::Success: return t.success;
    case ColorRole::Warning: return t.warning;
    case ColorRole::Error: return t.error;
    case ColorRole::Info: return t.info;
  }
  return std::nullopt;
}

std::optional<Palette> tailwind_palette(std::string_view name) {
  if (const Palette* p = find_palette(name)) return *p;
  return std::nullopt;
}

// Only a strictly smaller distance replaces the best, so a tie keeps the step listed first: 150 is
// 50 away from both 100 and 200 and stays at 100. 460 goes to 500, 40 away against 60.
std::uint16_t nearest_shade_step(std::uint16_t shade) {
  std::uint16_t best = kShadeSteps.front();
  for (std::uint16_t step : kShadeSteps) {
    if (std::abs(int{step} - int{shade}) < std::abs(int{best} - int{shade})) best = step;
  }
  return best;
}

// The position is the slot number that palette_shade looks up, so the order matters; the last one,
// slate, serves as neutral.
std::array<Palette, 7> default_theme_palettes() {
  static constexpr std::array<std::string_view, 7> kNames = {"green", "blue",   "green", "blue",
                                                             "yellow", "red", "slate"};
  std::array<Palette, 7> out;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const Palette* p = find_palette(kNames[i]);
    // Reached only if a name above is missing from kPalettes, since both lists are fixed in the
    // code.
    if (p == nullptr) fw::diag::panic("a Tailwind palette");
    out[i] = *p;
  }
  return out;
}

ThemeSettings default_theme() { return ThemeSettings{}; }

ThemeSettings current_theme(fw::App& app) {
  // Taken before the lookup, so the caller depends on the settings even while none are installed.
  app.depend_on_global<InstalledSettings>();
  auto* installed = app.try_global<InstalledSettings>();
  if (installed != nullptr && installed->value) return *installed->value;
  return default_theme();
}

// Works on a copy: the four preferences go back to their defaults and everything else stays, while
// the installed settings are untouched.
ThemeSettings current_theme_for_appearance(fw::App& app) {
  ThemeSettings s = current_theme(app);
  const ThemeSettings defaults;
  s.pointer_cursor = defaults.pointer_cursor;
  s.appearance_mode = defaults.appearance_mode;
  s.reduced_motion_preference = defaults.reduced_motion_preference;
  s.scrollbar_visibility = defaults.scrollbar_visibility;
  return s;
}

// Stores the settings only; the resolved theme stays as it was until apply_theme runs. An empty
// value equals no settings, so the first install goes through even when it matches the defaults.
void install_theme_settings(fw::App& app, ThemeSettings settings) {
  // Equal settings would still tell every observer and redraw every view that reads them.
  if (const auto* installed = app.try_global<InstalledSettings>();
      installed != nullptr && installed->value == settings)
    return;
  app.set_global(InstalledSettings{std::move(settings)});
}

// Reads nothing from the app, so the same settings and appearance give an equal theme. What
// depends on the desktop is filled in by apply_theme.
ResolvedTheme resolve_theme(const ThemeSettings& s, bool dark) {
  std::array<Hsla, kColorTokenCount> tokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) tokens[i] = token_value(s, dark, i);
  // Comes after the overrides, so it beats one set for primary, and before the chart is filled, so
  // the first chart colour follows it. Index 0 is the primary row of kTokenRules.
  if (s.monochrome_primary) tokens[0] = dark ? kWhite : kBlack;

  ResolvedTheme t;
  t.chart[0] = tokens[0];
  static constexpr std::array<std::string_view, 5> kChartPalettes = {"blue", "violet", "amber",
                                                                     "rose", "cyan"};
  for (std::size_t i = 0; i < kChartPalettes.size(); ++i) {
    const Palette* p = find_palette(kChartPalettes[i]);
    // Columns 4 and 5 are the 400 and 500 shades, the same steps the role colours use in dark and
    // light. Slot 0 of the chart is taken by primary, hence i + 1.
    t.chart[i + 1] = p != nullptr ? p->shades[dark ? 4 : 5] : tokens[0];
  }
  auto at = [&](ColorToken token) { return tokens[static_cast<std::size_t>(token)]; };
  t.primary = at(ColorToken::Primary);
  t.secondary = at(ColorToken::Secondary);
  t.success = at(ColorToken::Success);
  t.info = at(ColorToken::Info);
  t.warning = at(ColorToken::Warning);
  t.error = at(ColorToken::Error);
  t.text_faint = at(ColorToken::TextFaint);
  t.text_muted = at(ColorToken::TextMuted);
  t.text_medium = at(ColorToken::TextMedium);
  t.text_body = at(ColorToken::TextBody);
  t.text_strong = at(ColorToken::TextStrong);
  t.text_inverse = at(ColorToken::TextInverse);
  t.surface = at(ColorToken::Surface);
  t.surface_subtle = at(ColorToken::SurfaceSubtle);
  t.surface_raised = at(ColorToken::SurfaceRaised);
  t.surface_emphasis = at(ColorToken::SurfaceEmphasis);
  t.surface_inverse = at(ColorToken::SurfaceInverse);
  t.line = at(ColorToken::Line);
  t.line_subtle = at(ColorToken::LineSubtle);
  t.line_strong = at(ColorToken::LineStrong);
  t.line_inverse = at(ColorToken::LineInverse);
  // Held by shared pointer, so copies of the theme share one map.
  t.icon_overrides = std::make_shared<const IconOverrides>(s.icon_overrides);
  t.sans_font = s.sans_font;
  t.mono_font = s.mono_font;
  t.timings = s.timings;
  t.reduce_motion = s.reduce_motion;
  // A radius setting of 0.25 gives 0.25 * 16 * 1.5 = 6 px.
  t.radius_px = s.radius * 16 * 1.5f;
  t.icon_set = s.icon_set;
  // Fixed starting values: pointer_cursor and scrollbar_visibility are not consulted here, and
  // apply_theme overwrites both fields from them.
  t.arrow_cursor = true;
  t.scrollbar_visibility = ScrollbarVisibility::Hover;
  t.dark = dark;
  return t;
}

// The reference points into the installed global, which apply_theme and swap_resolved_theme
// replace, so copy the theme to keep it beyond the current use.
const ResolvedTheme& current_resolved_theme(fw::App& app) {
  depend_on_resolved_theme(app);
  auto* installed = app.try_global<InstalledTheme>();
  if (installed != nullptr && installed->value) return *installed->value;
  return default_light_theme();
}

void depend_on_resolved_theme(fw::App& app) { app.depend_on_global<InstalledTheme>(); }

void apply_theme(fw::App& app) {
  ThemeSettings s = current_theme(app);
  // The desktop offers no app-wide light or dark request here: our windows draw their own frames
  // in the theme's colours, so the mode only decides which colours are resolved.
  fw::DesktopLook look = fw::desktop_look(app);
  // System follows the desktop; with Light, or a desktop that is not dark, the light colours are
  // used.
  bool dark = s.appearance_mode == AppearanceMode::Dark ||
              (s.appearance_mode == AppearanceMode::System && look.appearance == fw::Appearance::Dark);

  ResolvedTheme next = resolve_theme(s, dark);
  // The preference replaces the reduce_motion that resolve_theme copied from the settings; only
  // FollowSystem looks at the desktop.
  switch (s.reduced_motion_preference) {
    case ReducedMotionPreference::Off: next.reduce_motion = false; break;
    case ReducedMotionPreference::On: next.reduce_motion = true; break;
    case ReducedMotionPreference::FollowSystem: next.reduce_motion = look.reduced_motion; break;
  }
  next.arrow_cursor = !s.pointer_cursor;
  next.scrollbar_visibility = s.scrollbar_visibility;

  // Done before the early return below: the framework's own flag can differ although the installed
  // theme is equal, and returning first would leave it stale.
  if (next.reduce_motion != fw::reduced_motion(app)) {
    fw::set_reduced_motion(app, next.reduce_motion);
    fw::refresh_windows(app);
  }

  auto* installed = app.try_global<InstalledTheme>();
  // Installing an equal theme would tell observers for nothing. A changed cursor choice still gets
  // past this check, because arrow_cursor takes part in the comparison.
  if (installed != nullptr && installed->value && *installed->value == next) return;

  auto& cursor = app.global_or_default<CursorChoice>();
  // Compared before the new choice is written, or the change could not be seen.
  bool cursor_changed = cursor.pointer != s.pointer_cursor;
  cursor.pointer = s.pointer_cursor;
  app.set_global(InstalledTheme{std::move(next)});
  // Refreshed after the theme is installed, so the redraw reads the new one.
  if (cursor_changed) fw::refresh_windows(app);
}

// Returns what was installed so that the caller can put it back with a second call; none is a
// valid answer and must be put back too. Nested swaps have to be undone in reverse order.
std::optional<ResolvedTheme> swap_resolved_theme(fw::App& app,
                                                 std::optional<ResolvedTheme> theme) {
  // Changed in place: a provider's swap for one pass must not tell observers.
  auto* installed = app.try_global<InstalledTheme>();
  if (installed == nullptr) installed = &app.global_or_default<InstalledTheme>();
  return std::exchange(installed->value, std::move(theme));
}

fw::Subscription observe_theme_settings(fw::App& app, std::function<void(fw::App&)> callback) {
  return app.observe_global<InstalledSettings>(std::move(callback));
}

fw::Subscription observe_resolved_theme(fw::App& app, std::function<void(fw::App&)> callback) {
  return app.observe_global<InstalledTheme>(std::move(callback));
}

// Records no dependency on the choice; apply_theme refreshes the windows when it changes. False
// until a theme has been applied.
bool pointer_cursor_enabled(fw::App& app) {
  auto* cursor = app.try_global<CursorChoice>();
  return cursor != nullptr && cursor->pointer;
}

// Matches whole sizes exactly: 14 gives 20, while 14.2 or 15 gives none.
std::optional<float> theme_line_height_step(float size_px) {
  static constexpr std::pair<float, float> kSteps[] = {{12, 16}, {14, 20}, {16, 24}, {18, 28},
                                                       {20, 28}, {24, 32}, {30, 36}, {36, 40}};
  for (auto [size, line] : kSteps) {
    if (size_px == size) return line;
  }
  return std::nullopt;
}

float theme_line_height(float size_px) {
  // The steps and the 48 px bound go by the size rounded to a whole pixel.
  const float rounded = std::round(size_px);
  if (auto step = theme_line_height_step(rounded)) return *step;
  // Size 14.4 rounds to 14 and has already returned 20. Size 15 has no step, so 22.5 rounds to 23.
  // Size 47.6 counts as 48 and keeps its own size, 47.6, as line height.
  return rounded < 48 ? std::round(size_px * 1.5f) : size_px;
}

// Blends the red, green and blue channels rather than the hue, so the result does not travel
// around the colour wheel. A t outside 0 to 1 gives one of the ends; white to black at 0.25 gives
// 1 + (0 - 1) * 0.25 = 0.75 in each channel.
Hsla mix_hsla(Hsla a, Hsla b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  fw::Rgba x = clamped_rgba(a);
  fw::Rgba y = clamped_rgba(b);
  auto lerp = [t](float p, float q) { return p + (q - p) * t; };
  return fw::to_hsla({lerp(x.r, y.r), lerp(x.g, y.g), lerp(x.b, y.b), lerp(a.a, b.a)});
}

// The curve must be undone first, since the matrix expects linear light; the cube roots then make
// the values perceptual. For white each row sums to 1, so l, m and s are 1 and the result has
// lightness 1 and no colour. Alpha is carried over unchanged.
Oklab hsla_to_oklab(Hsla c) {
  fw::Rgba v = clamped_rgba(c);
  float r = srgb_to_linear(v.r);
  float g = srgb_to_linear(v.g);
  float b = srgb_to_linear(v.b);
  float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s, c.a};
}

// Runs the steps of hsla_to_oklab backwards, cubing where that took cube roots.
Hsla oklab_to_hsla(Oklab c) {
  float l = c.l + 0.3963377774f * c.a + 0.2158037573f * c.b;
  float m = c.l - 0.1055613458f * c.a - 0.0638541728f * c.b;
  float s = c.l - 0.0894841775f * c.a - 1.2914855480f * c.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  // Oklab reaches colours that sRGB cannot show, whose channels fall outside 0 to 1. Each is
  // clamped by itself, so such a colour may shift in hue and does not survive a round trip.
  auto channel = [](float linear) { return std::clamp(linear_to_srgb(linear), 0.0f, 1.0f); };
  return fw::to_hsla({channel(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
                      channel(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
                      channel(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s),
                      std::clamp(c.alpha, 0.0f, 1.0f)});
}

}  // namespace vorl::theme

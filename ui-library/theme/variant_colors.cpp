/*
 * Turns a semantic colour and a variant into the colours a component paints with. A role colour
 * yields its whole set by scaling the alpha of that one colour, while neutral picks separate
 * tokens of the theme. `resolve_variant_colors` chooses between the two ways, and
 * `resolve_interactive_colors` builds on it, with its own sets for two neutral variants. Nothing
 * is stored between calls, so colours have to be resolved again when the theme changes.
 */
#include "ui-library/theme/variant_colors.h"

#include <array>
#include <utility>

namespace vorl::theme {
namespace {

// The colour with its alpha multiplied by `x`; hue, saturation and lightness are kept.
Hsla faded(Hsla c, float x) { return fw::with_alpha(c, c.a * x); }

// Ring and text are set first, and a variant overrides what differs. Solid, soft, ghost and link
// leave the border unset. Factors multiply the colour's own alpha: a role colour at alpha 0.8 gets
// a soft background at 0.08.
VariantColors role_colors(Hsla c, ColorVariant variant, const ResolvedTheme& t) {
  VariantColors v;
  v.ring = faded(c, 0.25f);
  v.text = c;
  v.hover_text = c;
  switch (variant) {
    case ColorVariant::Solid:
      v.background = c;
      v.text = t.text_inverse;
      v.hover_background = faded(c, 0.75f);
      v.hover_text = t.text_inverse;
      break;
    case ColorVariant::Outline:
      v.border = faded(c, 0.5f);
      v.focus_border = c;
      // Zero alpha keeps the hue, so this differs from the hover background in alpha alone and a
      // blend between them brings in no other colour.
      v.background = faded(c, 0);
      v.hover_background = faded(c, 0.1f);
      break;
    case ColorVariant::Soft:
      v.background = faded(c, 0.1f);
      v.hover_background = faded(c, 0.15f);
      break;
    case ColorVariant::Subtle:
      v.border = faded(c, 0.25f);
      v.focus_border = c;
      v.background = faded(c, 0.1f);
      v.hover_background = faded(c, 0.15f);
      break;
    case ColorVariant::Ghost:
      v.background = faded(c, 0);
      v.hover_background = faded(c, 0.1f);
      break;
    case ColorVariant::Link:
      v.background = faded(c, 0);
      v.hover_background = faded(c, 0);
      // A link has no visible background in either state, so its hover shows in the text.
      v.hover_text = faded(c, 0.75f);
      break;
  }
  return v;
}

VariantColors neutral_colors(ColorVariant variant, const ResolvedTheme& t) {
  VariantColors v;
  v.ring = faded(t.line_inverse, 0.25f);
  v.text = t.text_body;
  v.hover_text = t.text_body;
  // Made from the raised surface, which is also the ghost variant's hover background, so those two
  // differ only in alpha.
  Hsla clear = faded(t.surface_raised, 0);
  switch (variant) {
    case ColorVariant::Solid:
      v.background = t.surface_inverse;
      v.text = t.text_inverse;
      v.hover_background = faded(t.surface_inverse, 0.9f);
      v.hover_text = t.text_inverse;
      break;
    case ColorVariant::Outline:
      v.border = t.line_strong;
      v.focus_border = t.line_inverse;
      v.background = t.surface;
      v.hover_background = t.surface_raised;
      break;
    case ColorVariant::Soft:
      v.background = t.surface_raised;
      v.hover_background = faded(t.surface_emphasis, 0.75f);
      break;
    case ColorVariant::Subtle:
      v.border = t.line_strong;
      v.focus_border = t.line_inverse;
      v.background = t.surface_raised;
      v.hover_background = faded(t.surface_emphasis, 0.75f);
      break;
    case ColorVariant::Ghost:
      v.background = clear;
      v.hover_background = t.surface_raised;
      break;
    case ColorVariant::Link:
      v.background = clear;
      // The hover text keeps the body colour set above, so a neutral link goes from muted to body
      // text on hover.
      v.text = t.text_muted;
      v.hover_background = clear;
      break;
  }
  return v;
}

// The array's size is written out. Raising it without adding an entry would leave a pair with an
// empty name, which an empty string would then match.
constexpr std::array<std::pair<std::string_view, SemanticColor>, 7> kColorNames = {{
    {"primary", SemanticColor::Primary},
    {"secondary", SemanticColor::Secondary},
    {"neutral", SemanticColor::Neutral},
    {"success", SemanticColor::Success},
    {"warning", SemanticColor::Warning},
    {"error", SemanticColor::Error},
    {"info", SemanticColor::Info},
}};

constexpr std::array<std::pair<std::string_view, ColorVariant>, 6> kVariantNames = {{
    {"solid", ColorVariant::Solid},
    {"outline", ColorVariant::Outline},
    {"soft", ColorVariant::Soft},
    {"subtle", ColorVariant::Subtle},
    {"ghost", ColorVariant::Ghost},
    {"link", ColorVariant::Link},
}};

}  // namespace

// Names match exactly, including case; "Primary" or an empty name gives none.
std::optional<SemanticColor> parse_color_name(std::string_view name) {
  for (const auto& [text, color] : kColorNames) {
    if (text == name) return color;
  }
  return std::nullopt;
}

std::optional<ColorVariant> parse_color_variant(std::string_view name) {
  for (const auto& [text, variant] : kVariantNames) {
    if (text == name) return variant;
  }
  return std::nullopt;
}

VariantColors resolve_variant_colors(const ResolvedTheme& theme, SemanticColor color,
                                     ColorVariant variant) {
  // `role_color` gives none for neutral, and that empty result is what selects the neutral set.
  if (auto c = role_color(theme, color)) return role_colors(*c, variant, theme);
  return neutral_colors(variant, theme);
}

// The results are three groups of background, text and border, for the normal, hovered and pressed
// states, followed by the ring.
InteractiveColors resolve_interactive_colors(const ResolvedTheme& theme, SemanticColor color,
                                             ColorVariant variant) {
  // The same ring serves every colour and variant here; the ring that `resolve_variant_colors`
  // returns is not used.
  const Hsla ring = fw::with_alpha(theme.surface_inverse, theme.surface_inverse.a * 0.25f);
  // Unlike the buttons' neutral outline, the text here turns from body to strong on hover.
  if (color == ColorRole::Neutral && variant == ColorVariant::Outline) {
    return {theme.surface,        theme.text_body,
            theme.line_strong,    theme.surface_raised,
            theme.text_strong,    theme.line_strong,
            theme.surface_raised, theme.text_strong,
            theme.line_strong,    ring};
  }
  if (color == ColorRole::Neutral && variant == ColorVariant::Ghost) {
    const Hsla clear = fw::with_alpha(theme.text_strong, 0);
    return {clear,
            theme.text_body,
            clear,
            theme.surface_raised,
            theme.text_strong,
            clear,
            theme.surface_raised,
            theme.text_strong,
            clear,
            ring};
  }
  // Other pairs follow the buttons' colours: pressed looks like hovered.
  const VariantColors v = resolve_variant_colors(theme, color, variant);
  // A variant without a border gets its background's colour at zero alpha, so the border is
  // invisible but still has a value. All three states share it.
  const Hsla border = v.border.value_or(fw::with_alpha(v.background, 0));
  return {v.background,
          v.text,
          border,
          v.hover_background,
          v.hover_text,
          border,
          v.hover_background,
          v.hover_text,
          border,
          ring};
}

}  // namespace vorl::theme

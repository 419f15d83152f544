#pragma once
// Components that take a colour and a variant (buttons, key caps, badges, the key and badge chips
// of markdown text) turn the pair into concrete colours here, from the resolved theme. Nothing is
// cached: the record is computed whenever a component renders.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui-library/theme/design.h"

namespace vorl::theme {

// The colour a component is drawn in, by the names markdown and properties use.
using SemanticColor = ColorRole;

// How the colour is applied.
enum class ColorVariant : std::uint8_t {
  Solid = 0,
  Outline = 1,
  Soft = 2,
  Subtle = 3,
  Ghost = 4,
  Link = 5,
};

struct VariantColors {
  // The 1 px border drawn inside the component's edge; only for outline and subtle, and then the
  // keyboard-focused state's border as well.
  std::optional<Hsla> border;
  std::optional<Hsla> focus_border;
  Hsla background;
  Hsla text;  // text and icons
  Hsla hover_background;
  Hsla hover_text;
  Hsla ring;  // the focus ring (buttons)
  friend bool operator==(const VariantColors&, const VariantColors&) = default;
};

// "primary", "secondary", "neutral", "success", "warning", "error" or "info", exactly.
std::optional<SemanticColor> parse_color_name(std::string_view name);

// "solid", "outline", "soft", "subtle", "ghost" or "link", exactly.
std::optional<ColorVariant> parse_color_variant(std::string_view name);

VariantColors resolve_variant_colors(const ResolvedTheme& theme, SemanticColor color,
                                     ColorVariant variant);

// The ten colours of an interactive control (rest, hover, pressed, and the focus ring). Neutral
// outline and ghost have their own; other pairs follow `resolve_variant_colors`, pressed drawn as
// hovered.
struct InteractiveColors {
  Hsla background, text, border;
  Hsla hover_background, hover_text, hover_border;
  Hsla pressed_background, pressed_text, pressed_border;
  Hsla focus_ring;
  friend bool operator==(const InteractiveColors&, const InteractiveColors&) = default;
};
InteractiveColors resolve_interactive_colors(const ResolvedTheme& theme, SemanticColor color,
                                             ColorVariant variant);

}  // namespace vorl::theme

#pragma once
// Chart colour specifications and the colours of series: the theme's six chart colours, then
// the same colours faded toward the surface (mixed in OKLab) on every later cycle.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui-library/theme/design.h"

namespace vorl::components {

struct ColorSpec {
  enum class Kind : std::uint8_t { Semantic = 0, Palette = 1, Literal = 2, Inverted = 3 };
  Kind kind = Kind::Semantic;
  theme::ColorRole role = theme::ColorRole::Primary;
  std::string palette;  // a palette name ("blue", "rose", …)
  fw::Hsla literal;

  static ColorSpec semantic(theme::ColorRole r) { return {Kind::Semantic, r, {}, {}}; }
  static ColorSpec palette_color(std::string name) {
    return {Kind::Palette, theme::ColorRole::Primary, std::move(name), {}};
  }
  static ColorSpec literal_color(fw::Hsla c) {
    return {Kind::Literal, theme::ColorRole::Primary, {}, c};
  }
  static ColorSpec inverted() { return {Kind::Inverted, {}, {}, {}}; }
};

// Semantic colours give the theme's role (neutral: `text_faint`); a palette gives its shade 500
// (400 in dark themes), an unknown one `primary`; a literal stays; the inverse kind gives
// `surface_inverse`.
fw::Hsla resolve_color_spec(const ColorSpec& color, const theme::ResolvedTheme& t);

// The colour of series `index`: the palette (or the six chart colours) in turn; cycle k ≥ 1
// mixes toward `surface` in OKLab by t = 0.65^min(k, 16).
fw::Hsla series_color(const std::vector<ColorSpec>& palette, std::size_t index,
                      const theme::ResolvedTheme& t);

// `from` + t × (`to` − `from`) on every OKLab component and alpha.
fw::Hsla mix_oklab(fw::Hsla from, fw::Hsla to, float t);

}  // namespace vorl::components

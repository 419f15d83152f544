/*
 * Turns chart colour specs into concrete colours and spreads them over a chart's series.
 * series_color picks a base colour by index, resolving palette entries through resolve_color_spec,
 * and hands later cycles to mix_oklab to fade them toward the surface.
 */
#include "ui-library/components/chart/colors.h"

#include <algorithm>
#include <cmath>

namespace vorl::components {

fw::Hsla resolve_color_spec(const ColorSpec& color, const theme::ResolvedTheme& t) {
  switch (color.kind) {
    case ColorSpec::Kind::Semantic:
      return theme::role_color(t, color.role).value_or(t.text_faint);
    case ColorSpec::Kind::Palette:
      if (const auto p = theme::tailwind_palette(color.palette)) return p->shades[t.dark ? 4 : 5];
      return t.primary;
    case ColorSpec::Kind::Literal:
      return color.literal;
    // Leaves the switch for the final return, which also gives a kind outside the enum a colour.
    case ColorSpec::Kind::Inverted:
      break;
  }
  return t.surface_inverse;
}

fw::Hsla mix_oklab(fw::Hsla from, fw::Hsla to, float t) {
  const theme::Oklab a = theme::hsla_to_oklab(from);
  const theme::Oklab b = theme::hsla_to_oklab(to);
  theme::Oklab m;
  m.l = a.l + t * (b.l - a.l);
  m.a = a.a + t * (b.a - a.a);
  m.b = a.b + t * (b.b - a.b);
  m.alpha = std::clamp(a.alpha + t * (b.alpha - a.alpha), 0.0f, 1.0f);
  return theme::oklab_to_hsla(m);
}

fw::Hsla series_color(const std::vector<ColorSpec>& palette, std::size_t index,
                      const theme::ResolvedTheme& t) {
  const std::size_t n = palette.empty() ? 6 : palette.size();
  const fw::Hsla base =
      palette.empty() ? t.chart[index % 6] : resolve_color_spec(palette[index % n], t);
  if (index < n) return base;
  // With six colours, index 13 gives k = 2 and 0.65² = 0.4225 of the base. The cap leaves about
  // 0.001 of it.
  const auto k = static_cast<float>(std::min<std::size_t>(index / n, 16));
  const float mix = std::pow(0.65f, k);
  return mix_oklab(t.surface, base, mix);
}

}  // namespace vorl::components

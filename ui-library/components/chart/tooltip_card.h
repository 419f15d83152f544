#pragma once
// The tooltip card the charts share: an optional title, then one row per value with a round
// swatch, a label cut with "…" and the value in tabular figures. The caller places it.

#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/text/text_system.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

struct ChartTooltipRow {
  std::string label;
  std::string value;
  fw::Hsla color;
  bool emphasized = false;  // the label in `text_strong` rather than `text_muted`
};

// The card frame alone: padding, border, radius, shadow, 128 px minimum width, 12 px text.
fw::Div style_chart_tooltip_card(fw::Div element, const theme::ResolvedTheme& t);
fw::Div chart_tooltip_row(ChartTooltipRow row, fw::Hsla muted, fw::Hsla strong, bool rtl);
fw::Div render_chart_tooltip(std::optional<std::string> title, std::vector<ChartTooltipRow> rows,
                             const theme::ResolvedTheme& t, bool rtl);

// The font of the plot's axis and point labels: the theme's sans family at weight 400, upright,
// with no features or fallbacks. Its size is `chart_label_size`.
fw::Font chart_label_font(const theme::ResolvedTheme& t);
// 0.75 × the rem size in force in the window.
float chart_label_size(const fw::Window& window);
// One label as a single shaped line in one run of `font` and `color`, unwrapped. A window whose
// measurer cannot shape gives an empty line.
fw::ShapedLine shape_chart_label(std::string_view text, const fw::Font& font, float size,
                                 fw::Hsla color, fw::Window& window);

}  // namespace vorl::components

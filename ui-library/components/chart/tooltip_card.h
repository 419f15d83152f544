#pragma once
// The tooltip card the charts share: an optional title, then one row per value with a round
// swatch, a label cut with "…" and the value in tabular figures. The caller places it.

#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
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

}  // namespace vorl::components

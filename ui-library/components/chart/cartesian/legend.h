#pragma once
// The chart's legend: a wrapping, centred row of series items at most 80 px tall that scrolls.
// On an interactive chart each item is a toggle button that hides or shows its series and
// highlights it while hovered; otherwise the items only show the colours.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/chart/cartesian/chart.h"

namespace vorl::components {

using LegendToggle = std::function<void(const std::string& key, fw::Window&, fw::App&)>;
// Told when the pointer enters an item (`entered`) or leaves it.
using LegendHighlight =
    std::function<void(const std::string& key, bool entered, fw::Window&, fw::App&)>;

// Whether the chart shows a legend: never when Hidden or without series; unset shows it from two
// series on.
bool chart_legend_shown(std::optional<LegendPosition> position, std::size_t series_count);

// The hidden list with `key` taken out (its first entry) or, when absent, added at the end.
std::vector<std::string> toggled_hidden_series(std::vector<std::string> hidden,
                                               const std::string& key);

// Without `legend_toggle_handler` the items take no focus and no input.
fw::Div chart_legend(const fw::ElementId& chart_id, const std::vector<SeriesEntry>& entries,
                     const theme::ResolvedTheme& t,
                     std::shared_ptr<const LegendToggle> legend_toggle_handler,
                     std::shared_ptr<const LegendHighlight> legend_highlight_handler,
                     fw::Window& window, fw::App& app);

}  // namespace vorl::components

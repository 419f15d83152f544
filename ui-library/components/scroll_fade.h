#pragma once
// Small pieces other components call: the fade strip a scroll area lays over an edge with more
// content beyond it, the heatmap's column labels, the sidebar toggle and collapse clicks, and the
// character filter of number inputs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/geometry/geometry.h"
#include "framework/style/style.h"

namespace vorl::components {

struct ScrollEdgeFade {
  bool vertical = true;
  fw::Corners<float> radii;  // of the scroll area's box
  bool rtl = false;          // the window's direction; passed for horizontal scrolling only
  std::uint32_t thickness = 0;
  fw::Hsla color;
};

// The strip for the start edge (`at_start`) or the end edge: opaque at the edge, clearing away.
fw::Div scroll_edge_fade(const ScrollEdgeFade& fade, bool at_start);

// The strips of the edges with more content beyond them, for a scroller `scrolled` from its
// start out of `max` (both along its axis, as last laid out): none when it does not scroll.
std::vector<fw::Div> scroll_edge_fades(const ScrollEdgeFade& fade, float scrolled, float max);

// The label of heatmap column `index`: at the top, index × step from the left, in small muted
// text that never wraps.
fw::Div next_heatmap_column_label(const std::string& label, std::size_t index, float step,
                                  fw::Hsla color);

// The column labels of a heatmap: one element per non-empty label, at i × step from the left.
class HeatmapColumnLabels {
 public:
  HeatmapColumnLabels(std::vector<std::shared_ptr<const std::string>> labels, float step,
                      fw::Hsla color)
      : labels_(std::move(labels)), step_(step), color_(color) {}
  std::optional<fw::Div> next();

 private:
  std::vector<std::shared_ptr<const std::string>> labels_;
  std::size_t index_ = 0;
  float step_;
  fw::Hsla color_;
};

struct SidebarClick {
  std::function<void(bool)> own_change;        // the button's own change callback
  std::function<void(bool)> dashboard_change;  // the dashboard's
  bool current = false;                        // the button's value (its own, else the dashboard's)
  bool dashboard_value = false;
};
// Toggle: the button's callback gets !current, else the dashboard's gets !dashboard_value.
void sidebar_toggle_click(const SidebarClick& click);
// Collapse: either callback gets !current.
void sidebar_collapse_click(const SidebarClick& click);

// Digits, + - . e E.
bool number_input_filter(char32_t c);

}  // namespace vorl::components

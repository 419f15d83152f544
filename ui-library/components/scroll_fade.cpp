/*
 * Builds the overlay strips and labels that are placed absolutely inside their container, and maps
 * sidebar clicks and typed characters to simple results. scroll_edge_fades picks the edges that
 * need a strip and leaves geometry and gradient to scroll_edge_fade. HeatmapColumnLabels::next
 * keeps a cursor between calls, so one object yields its labels once, from left to right; the free
 * functions hold no state.
 */
#include "ui-library/components/scroll_fade.h"

namespace vorl::components {

fw::Div scroll_edge_fade(const ScrollEdgeFade& fade, bool at_start) {
  fw::Div strip;
  auto& s = strip.style();
  s.position = fw::layout::Position::Absolute;
  // Same hue with alpha 0, so the gradient changes opacity without shifting towards another color.
  fw::Hsla clear = fade.color;
  clear.a = 0;
  fw::LinearGradient gradient{0, {fade.color, 0}, {clear, 1}};
  auto px = [](float v) { return fw::layout::px(v); };
  float thickness = static_cast<float>(fade.thickness);
  if (fade.vertical) {
    s.inset.left = px(0);
    s.inset.right = px(0);
    s.height = px(thickness);
    if (at_start) {
      s.inset.top = px(0);
      gradient.angle_degrees = 180;
      s.corner_radii.top_left = fade.radii.top_left;
      s.corner_radii.top_right = fade.radii.top_right;
    } else {
      s.inset.bottom = px(0);
      gradient.angle_degrees = 0;
      s.corner_radii.bottom_right = fade.radii.bottom_right;
      s.corner_radii.bottom_left = fade.radii.bottom_left;
    }
  } else {
    s.inset.top = px(0);
    s.inset.bottom = px(0);
    s.width = px(thickness);
    (at_start ? s.inset.inline_start : s.inset.inline_end) = px(0);
    // The inline insets follow the layout direction, but angle and corners are physical, so the
    // side is worked out here. Start in left-to-right gives true == false, the left side; start in
    // right-to-left gives true == true, the right.
    bool right = at_start == fade.rtl;
    if (right) {
      gradient.angle_degrees = 270;
      s.corner_radii.top_right = fade.radii.top_right;
      s.corner_radii.bottom_right = fade.radii.bottom_right;
    } else {
      gradient.angle_degrees = 90;
      s.corner_radii.top_left = fade.radii.top_left;
      s.corner_radii.bottom_left = fade.radii.bottom_left;
    }
  }
  s.background = fw::Fill{gradient};
  return strip;
}

std::vector<fw::Div> scroll_edge_fades(const ScrollEdgeFade& fade, float scrolled, float max) {
  std::vector<fw::Div> strips;
  // Half a pixel of slack absorbs rounding: with max 100, a scroller at 99.6 counts as at its end
  // and gets the start strip alone.
  if (max <= 0.5f) return strips;
  if (scrolled > 0.5f) strips.push_back(scroll_edge_fade(fade, true));
  if (scrolled < max - 0.5f) strips.push_back(scroll_edge_fade(fade, false));
  return strips;
}

fw::Div next_heatmap_column_label(const std::string& label, std::size_t index, float step,
                                  fw::Hsla color) {
  fw::Div d;
  auto& s = d.style();
  s.position = fw::layout::Position::Absolute;
  s.inset.top = fw::layout::px(0);
  s.inset.left = fw::layout::px(static_cast<float>(index) * step);
  s.text.font_size = fw::layout::rems(0.75f);
  s.text.line_height = fw::LineHeight{fw::LineHeight::Unit::Rem, 1};
  s.text.color = color;
  s.text.white_space = fw::WhiteSpace::NoWrap;
  return std::move(d).child(fw::AnyElement(label));
}

std::optional<fw::Div> HeatmapColumnLabels::next() {
  while (index_ < labels_.size()) {
    // Advances before the null and empty checks, so a skipped label still uses up its column and
    // later ones keep their place.
    std::size_t i = index_++;
    const auto& label = labels_[i];
    if (!label || label->empty()) continue;
    return next_heatmap_column_label(*label, i, step_, color_);
  }
  return std::nullopt;
}

void sidebar_toggle_click(const SidebarClick& click) {
  if (click.own_change) {
    click.own_change(!click.current);
  } else if (click.dashboard_change) {
    click.dashboard_change(!click.dashboard_value);
  }
}

void sidebar_collapse_click(const SidebarClick& click) {
  if (click.own_change) {
    click.own_change(!click.current);
  } else if (click.dashboard_change) {
    // Unlike the toggle, this negates the button's value even for the dashboard's callback.
    click.dashboard_change(!click.current);
  }
}

bool number_input_filter(char32_t c) {
  // Judges one character without its neighbours, so order and repetition are not checked.
  return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == U'.' || c == U'e' || c == U'E';
}

}  // namespace vorl::components

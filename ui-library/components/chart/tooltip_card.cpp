/*
 * Builds the charts' tooltip card out of styled divs and shapes the text of plot labels. The card
 * comes from one call that styles an empty frame, then appends the title and one row per value,
 * moving the strings on as it goes. The label functions stand apart from the card: the font and
 * size they give are meant to be passed on to the shaping call. Nothing here keeps state between
 * calls.
 */
#include "ui-library/components/chart/tooltip_card.h"

#include <utility>

#include "framework/element/text.h"

namespace vorl::components {

// Spacing and text size are in rems and follow the window's rem size, while the minimum width
// stays at 128 px.
fw::Div style_chart_tooltip_card(fw::Div element, const theme::ResolvedTheme& t) {
  const fw::Hsla shadow{0, 0, 0, 0.1f};
  return std::move(element)
      .flex()
      .flex_col()
      .gap(fw::rems(0.25f))
      .min_w(fw::px(128))
      .py(fw::rems(0.375f))
      .px_(fw::rems(0.625f))
      .text_size(fw::rems(0.75f))
      .line_height({fw::LineHeight::Unit::Rem, 1})
      .whitespace_nowrap()
      .text_color(t.text_strong)
      .bg(t.surface)
      .border(1)
      .border_color(t.line)
      .rounded(t.radius_px)
      .shadow({fw::BoxShadow{{0, 10}, 15, -3, shadow}, fw::BoxShadow{{0, 4}, 6, -4, shadow}});
}

fw::Div chart_tooltip_row(ChartTooltipRow row, fw::Hsla muted, fw::Hsla strong, bool rtl) {
  fw::Div swatch = fw::div().size(fw::rems(0.5f)).flex_none().rounded(9999).bg(row.color);
  // The zero minimum width lets the label shrink below its text's width, so a long label is
  // truncated instead of pushing the value out of the card. The swatch is `flex_none` and keeps
  // its size.
  fw::Div label = fw::div().flex_1().min_w(fw::px(0)).overflow_hidden().truncate().child(
      fw::text(std::move(row.label)));
  fw::Div value = fw::div().font_weight(500).text_color(strong).child(fw::text(std::move(row.value)));
  value.style().text.font_features = std::vector<std::string>{"tnum"};
  // The padding comes on top of the row's gap. `rtl` only picks its side; the order of the
  // children stays the same.
  value = rtl ? fw::Div(std::move(value).pr(fw::rems(1))) : fw::Div(std::move(value).pl(fw::rems(1)));
  return fw::div()
      .flex()
      .flex_row()
      .items_center()
      .gap(fw::rems(0.375f))
      .text_color(row.emphasized ? strong : muted)
      .child(std::move(swatch))
      .child(std::move(label))
      .child(std::move(value));
}

fw::Div render_chart_tooltip(std::optional<std::string> title, std::vector<ChartTooltipRow> rows,
                             const theme::ResolvedTheme& t, bool rtl) {
  fw::Div card = style_chart_tooltip_card(fw::div(), t);
  card.reserve_children(rows.size() + (title ? 1 : 0));
  if (title) {
    card.child(fw::div().font_weight(500).text_color(t.text_strong).child(fw::text(std::move(*title))));
  }
  for (ChartTooltipRow& r : rows) {
    card.child(chart_tooltip_row(std::move(r), t.text_muted, t.text_strong, rtl));
  }
  return card;
}

fw::Font chart_label_font(const theme::ResolvedTheme& t) {
  fw::Font f;
  f.family = t.sans_font;
  f.weight = 400;
  f.style = fw::FontStyle::Normal;
  return f;
}

float chart_label_size(const fw::Window& window) { return 0.75f * window.rem_size(); }

fw::ShapedLine shape_chart_label(std::string_view text, const fw::Font& font, float size,
                                 fw::Hsla color, fw::Window& window) {
  auto* text_system = dynamic_cast<fw::TextSystem*>(&window.text_measurer());
  if (!text_system) return {};
  fw::TextRun run;
  // The length is in bytes and spans the whole text, so this one run styles all of it.
  run.len = text.size();
  run.font = font;
  run.color = color;
  return text_system->shape_line(text, size, std::span<const fw::TextRun>(&run, 1));
}

}  // namespace vorl::components

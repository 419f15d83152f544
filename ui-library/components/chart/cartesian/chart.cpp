#include "ui-library/components/chart/cartesian/chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/element/text.h"
#include "ui-library/components/overlay/floating.h"

namespace vorl::components {

namespace {

using ChartEntity = fw::Entity<ChartState>;

struct HoverEmit {
  ChartHoverCallback on_hover;
};

// Tells `on_hover` of a new row (only when the row changed).
void emit_chart_row(const HoverEmit& e, std::optional<std::size_t> before,
                    std::optional<std::size_t> after, fw::Window& w, fw::App& a) {
  if (before == after) return;
  if (e.on_hover && *e.on_hover) (*e.on_hover)(after, w, a);
}

std::optional<std::size_t> shown_row(const ChartState& s) {
  return s.hover_active ? std::optional(s.hovered_row) : std::nullopt;
}

fw::TextStyle chart_label_style(const theme::ResolvedTheme& t, float size) {
  fw::TextStyle s;
  s.font_family = t.sans_font;
  s.color = t.text_muted;
  s.font_size = fw::px(size);
  s.line_height = {fw::LineHeight::Unit::Px, size * 4 / 3};
  s.white_space = fw::WhiteSpace::NoWrap;
  return s;
}

// The series nearest the pointer on the value axis at `row` (the grouped slot when the pointer
// lies in one).
std::optional<std::size_t> nearest_bar_series(const BarPlotLayout& l, std::size_t row, float y,
                                              float x) {
  std::optional<std::size_t> best;
  float best_d = std::numeric_limits<float>::infinity();
  for (std::size_t s = 0; s < l.bars.size(); ++s) {
    for (const BarMark& m : l.bars[s]) {
      if (m.index != row) continue;
      if (x >= m.rect.origin.x && x < m.rect.origin.x + m.rect.size.width &&
          y >= m.rect.origin.y && y <= m.rect.origin.y + m.rect.size.height) {
        return s;
      }
      const float end = m.value >= 0 ? m.rect.origin.y : m.rect.origin.y + m.rect.size.height;
      const float d = std::abs(end - y);
      if (d < best_d) best_d = d, best = s;
    }
  }
  return best;
}

struct PlotPaint {
  fw::TextStyle label_style;
  float font_size = 12;
  std::vector<fw::Hsla> colors;  // per visible series
  std::optional<std::size_t> band_row;
  bool reversed = false;
  fw::Hsla grid, band;
};

// Grid, the hover band, labels, then the bars over them.
void paint_bar_plot(const BarPlotLayout& l, const PlotPaint& p, fw::Window& w) {
  const PlotRect& r = l.plot;
  for (float y : l.grid_y) {
    w.paint_quad(fw::PaintQuad{fw::Bounds{{r.left, y}, {r.width, 1}}, {}, fw::Fill{p.grid}, {}, {}, {}});
  }
  if (p.band_row) {
    const float d = r.width / static_cast<float>(std::max<std::size_t>(l.band_count, 1));
    const float c = band_center(*p.band_row, l.band_count, r, p.reversed);
    w.paint_quad(fw::PaintQuad{fw::Bounds{{c - d / 2, r.top}, {d, r.height}}, {4, 4, 4, 4},
                               fw::Fill{p.band}, {}, {}, {}});
  }
  for (const PlacedLabel& lab : l.labels) {
    fw::PaintText text;
    text.bounds = fw::Bounds{lab.origin, {lab.width, l.line_height}};
    text.text = lab.text;
    text.style = p.label_style;
    text.font_size = p.font_size;
    text.line_height = l.line_height;
    w.paint_text(std::move(text));
  }
  for (std::size_t s = 0; s < l.bars.size() && s < p.colors.size(); ++s) {
    for (const BarMark& m : l.bars[s]) {
      w.paint_quad(fw::PaintQuad{m.rect, m.radii, fw::Fill{p.colors[s]}, {}, {}, {}});
    }
  }
}

}  // namespace

fw::AnyElement CartesianChart::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const std::size_t rows = data ? data->rows() : 0;
  const auto root_width = [&](fw::Div d) {
    return width ? fw::Div(std::move(d).w(fw::px(*width))) : fw::Div(std::move(d).w_full());
  };
  if (rows == 0 || loading) {
    fw::Div box = root_width(fw::div().id(id).flex().items_center().justify_center().h(fw::px(height)));
    if (!loading) {
      box = fw::Div(std::move(box)
                .text_size(fw::rems(0.875f))
                .text_color(t.text_muted)
                .child(fw::text(empty_text)));
    }
    return box;
  }

  ChartEntity state = window.with_keyed_state<ChartState>(id, app, ChartState{});
  const ChartState& st = state.read(app);
  const std::vector<SeriesEntry> entries = chart_series_entries(*this, {}, t);
  const std::vector<SeriesEntry> visible = visible_series(entries, *data);
  const bool hover_shown = st.hover_active && st.hovered_row < rows;
  const std::size_t hover_row = st.hovered_row;
  std::optional<std::size_t> hovered_series;
  if (hover_shown && st.hovered_series && *st.hovered_series < visible.size()) {
    hovered_series = st.hovered_series;
  }
  const std::shared_ptr<ChartGeometryCell> cell = st.cell;
  const fw::FocusHandle focus = st.focus_handle;
  const bool reversed = window.layout_direction() == fw::layout::Direction::Rtl;
  const float font_size = 0.75f * window.rem_size();

  // What the plot builder reads, shared by the canvases.
  auto input = std::make_shared<BarPlotInput>();
  input->data = data.get();
  for (const SeriesEntry& e : visible) input->keys.push_back(e.key);
  input->stacked = stacked;
  input->reversed = reversed;
  input->show_grid = show_grid;
  input->show_x_axis = show_x_axis;
  input->show_y_axis = show_y_axis;
  input->line_width = line_width;
  input->bar_radius = bar_radius;
  input->bar_width_ratio = bar_width_ratio;
  input->max_bar_width = std::max(max_bar_width, 1.0f);
  input->font_size = font_size;
  auto self = std::make_shared<const CartesianChart>(*this);
  input->x_label = [self](std::size_t r) { return chart_x_label_at(*self, r); };
  std::vector<fw::Hsla> colors;
  for (const SeriesEntry& e : visible) colors.push_back(e.color);

  const fw::TextStyle label_style = chart_label_style(t, font_size);
  PlotPaint paint;
  paint.label_style = label_style;
  paint.font_size = font_size;
  paint.colors = std::move(colors);
  paint.band_row = hover_shown ? std::optional(hover_row) : std::nullopt;
  paint.reversed = reversed;
  paint.grid = t.line;
  paint.band = t.surface_raised;
  auto plot_canvas = fw::canvas(
      [input, cell, label_style, font_size, data_keep = data](const fw::Bounds& b, fw::Window& w,
                                                               fw::App&) {
        const fw::ResolvedTextStyle rs{&label_style, font_size, font_size * 4 / 3, nullptr};
        input->measure = [&w, rs](const std::string& text) {
          return w.text_measurer().measure(text, rs, {}).width;
        };
        cell->layout = build_bar_plot_layout(*input, b);
        input->measure = nullptr;
        return std::make_shared<const BarPlotLayout>(*cell->layout);
      },
      [paint](const fw::Bounds&, const std::shared_ptr<const BarPlotLayout>& l, fw::Window& w,
              fw::App&) { paint_bar_plot(*l, paint, w); });
  plot_canvas.absolute().inset(fw::px(0));

  fw::Div plot = fw::div().id(fw::child_id(id, "plot")).relative().w_full().h(fw::px(height));
  plot.child(std::move(plot_canvas));

  if (interactive) {
    const std::string summary = chart_summary(*this, visible.size(), rows, false, false);
    fw::accessibility::Properties a11y;
    a11y.role = fw::accessibility::Role::Figure;
    a11y.name = label ? *label : chart_kind_name(*this);
    a11y.description = summary;
    if (hover_shown) a11y.value_text = chart_hover_readout(*this, visible, hover_row);
    focus.tab_stop(true);
    fw::StyleRefinement ring;
    ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{{0, 0}, 0, 2, t.primary}};
    const HoverEmit emit{on_hover};
    const std::size_t series_count = visible.size();
    plot = fw::Div(std::move(plot)
               .accessibility(std::move(a11y))
               .track_focus(focus)
               .rounded(4)
               .focus_visible(std::move(ring))
               .on_mouse_move([state, cell, emit, rows, reversed](const fw::MouseMoveEvent& e,
                                                                   fw::Window& w, fw::App& a) {
                 const ChartState& s = state.read(a);
                 if (s.key_pointer && s.key_pointer->x == e.position.x &&
                     s.key_pointer->y == e.position.y) {
                   return;
                 }
                 if (!cell->layout) return;
                 const BarPlotLayout& l = *cell->layout;
                 const auto row = band_at(e.position, l.plot, std::min(rows, l.band_count), reversed);
                 const std::optional<std::size_t> before = shown_row(s);
                 std::optional<std::size_t> series;
                 if (row) series = nearest_bar_series(l, *row, e.position.y, e.position.x);
                 state.update(a, [&](ChartState& cs, auto& cx) {
                   const bool changed = cs.hover_active != row.has_value() ||
                                        (row && cs.hovered_row != *row) || cs.hovered_series != series ||
                                        cs.key_pointer.has_value();
                   cs.key_pointer.reset();
                   cs.hover_active = row.has_value();
                   if (row) cs.hovered_row = *row;
                   cs.hovered_series = row ? series : std::nullopt;
                   if (changed) cx.notify();
                 });
                 emit_chart_row(emit, before, row, w, a);
               })
               .on_hover([state, emit](bool hovered, fw::Window& w, fw::App& a) {
                 if (hovered) return;
                 std::optional<std::size_t> cleared;
                 state.update(a, [&](ChartState& cs, auto& cx) {
                   if (!cs.hover_active || cs.key_pointer) return;
                   cleared = cs.hovered_row;
                   cs.hover_active = false;
                   cs.hovered_series.reset();
                   cx.notify();
                 });
                 if (cleared) emit_chart_row(emit, cleared, std::nullopt, w, a);
               })
               .on_key_down([state, emit, rows, reversed, series_count](const fw::KeyDownEvent& e,
                                                                         fw::Window& w, fw::App& a) {
                 const std::string& key = e.keystroke.key;
                 const ChartState& s = state.read(a);
                 const std::optional<std::size_t> before = shown_row(s);
                 if (key == "escape") {
                   if (!before) return;
                   w.stop_propagation();
                   state.update(a, [](ChartState& cs, auto& cx) {
                     cs.hover_active = false;
                     cs.hovered_series.reset();
                     cx.notify();
                   });
                   emit_chart_row(emit, before, std::nullopt, w, a);
                   return;
                 }
                 // With two or more series "up" and "down" step through the series.
                 if (series_count >= 2 && (key == "up" || key == "down")) {
                   w.stop_propagation();
                   state.update(a, [&](ChartState& cs, auto& cx) {
                     std::size_t i = cs.hovered_series.value_or(0);
                     if (key == "up") {
                       i = std::min(i + 1, series_count - 1);
                     } else if (cs.hovered_series) {
                       i = i == 0 ? 0 : i - 1;
                     }
                     if (!cs.hover_active) cs.hovered_row = 0;
                     cs.hover_active = true;
                     cs.hovered_series = i;
                     cs.key_pointer = w.mouse_position().value_or(fw::Point{NAN, NAN});
                     cx.notify();
                   });
                   emit_chart_row(emit, before, shown_row(state.read(a)), w, a);
                   return;
                 }
                 const auto row = chart_key_row(key, before, rows, reversed);
                 if (!row) return;
                 w.stop_propagation();
                 state.update(a, [&](ChartState& cs, auto& cx) {
                   cs.hover_active = true;
                   cs.hovered_row = *row;
                   cs.key_pointer = w.mouse_position().value_or(fw::Point{NAN, NAN});
                   cx.notify();
                 });
                 emit_chart_row(emit, before, row, w, a);
               }));

    // The tooltip card above (or below) the top of the hovered bars, in a layer of its own.
    if (hover_shown && show_tooltip && cell->layout) {
      const BarPlotLayout& l = *cell->layout;
      fw::Point anchor{band_center(hover_row, l.band_count, l.plot, reversed), l.plot.top};
      bool have_bar = false;
      for (std::size_t s = 0; s < l.bars.size(); ++s) {
        if (hovered_series && s != *hovered_series) continue;
        for (const BarMark& m : l.bars[s]) {
          if (m.index != hover_row) continue;
          const fw::Point end{m.rect.origin.x + m.rect.size.width / 2,
                              m.value >= 0 ? m.rect.origin.y : m.rect.origin.y + m.rect.size.height};
          if (!have_bar || end.y < anchor.y) anchor = end;
          have_bar = true;
        }
      }
      std::vector<ChartTooltipRow> tip_rows = chart_tooltip_rows(
          *this, visible, hover_row, hovered_series,
          tooltip_row_budget(l.plot.height, window.rem_size()));
      const float rem = window.rem_size();
      const auto n = static_cast<float>(tip_rows.size());
      const float estimate = 0.75f * rem + (n + 1) * rem + 0.25f * n * rem + 2;
      const float card_h = cell->tooltip_height > 0 ? cell->tooltip_height : estimate;
      const float above = anchor.y;
      const float below = window.viewport_size().height - above;
      const bool put_below = above < below && above < card_h + 20;
      std::string title = point_title ? *point_title : format_chart_category_label(*this, hover_row);
      fw::Div card = render_chart_tooltip(std::move(title), std::move(tip_rows), t, reversed);
      // Absolute, so the card takes its own size rather than the window's width; its height is
      // kept for the next frame's choice of side.
      fw::Div measured = fw::div().absolute().on_children_bounds(
          [cell](std::span<const fw::Bounds> children, fw::Window&, fw::App&) {
            if (!children.empty()) cell->tooltip_height = children.front().size.height;
          });
      measured.child(fw::div().id(fw::child_id(id, "tooltip")).child(std::move(card)));
      fw::Anchored placed = fw::anchored()
                                .position(anchor)
                                .anchor(put_below ? fw::AnchorCorner::TopCenter
                                                  : fw::AnchorCorner::BottomCenter)
                                .offset({0, put_below ? 12.0f : -12.0f})
                                .child(std::move(measured));
      plot.child(wrap_in_deferred_layer(fw::AnyElement(std::move(placed)), 3));
    }
  }

  fw::Div root = root_width(fw::div().id(id).relative().flex().flex_col().gap(fw::rems(0.75f)));
  root.child(std::move(plot));
  return root;
}

}  // namespace vorl::components

#include "ui-library/components/chart/cartesian/chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>

#include "framework/animation/clock.h"
#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/chart/cartesian/actions.h"
#include "ui-library/components/chart/cartesian/legend.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/motion/motion_value.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/use/global_signal.h"

namespace vorl::components {

namespace {

using ChartEntity = fw::Entity<ChartState>;

// What the plot's listeners tell of a hover change, copied for each of them at render.
struct PlotHoverContext {
  SharedChartData data;
  std::vector<std::string> keys;  // the visible series
  ChartHoverCallback hover_handler;
  ChartPointCallback on_point_hover;
  ChartPointsCallback on_points_hover;
};

// The shown row and series of a state.
using ChartActive = std::pair<std::optional<std::size_t>, std::optional<std::size_t>>;
ChartActive chart_active(const ChartState& s) {
  if (!s.active_index) return {};
  return {s.active_index, s.active_series};
}

// Tells of a new hover: on a new row the hover handler and `on_points_hover`, then on any
// change `on_point_hover`.
void emit_chart_hover(const PlotHoverContext& e, const ChartActive& before, const ChartActive& after,
                      fw::Window& w, fw::App& a) {
  if (before.first != after.first) {
    if (e.hover_handler && *e.hover_handler) (*e.hover_handler)(after.first, w, a);
    if (e.on_points_hover && *e.on_points_hover && e.data) {
      std::vector<ChartPoint> points;
      if (after.first) {
        for (const std::string& k : e.keys) {
          const auto v = e.data->value(k, *after.first);
          if (v && std::isfinite(*v)) points.push_back({k, *after.first, *v});
        }
      }
      (*e.on_points_hover)(points, w, a);
    }
  }
  if (before == after || !e.on_point_hover || !*e.on_point_hover) return;
  std::optional<ChartPoint> point;
  if (after.first && after.second && e.data) {
    point = chart_hover_datum(*e.data, e.keys, *after.first, *after.second);
  }
  (*e.on_point_hover)(point, w, a);
}

// Ends a hover that came from the pointer (none while the keys hold the row) and gives it back,
// asking for a new frame; nothing otherwise.
std::optional<ChartActive> end_pointer_hover(const ChartEntity& state, fw::App& a) {
  std::optional<ChartActive> ended;
  state.update(a, [&](ChartState& cs, auto& cx) {
    if (!cs.active_index || cs.key_pointer_position) return;
    ended = chart_active(cs);
    cs.active_index.reset();
    cs.active_series.reset();
    cx.notify();
  });
  return ended;
}

// Whether a click ends a brush: one just ended by a release (the mark is taken) or one still
// 4 px wide or more.
bool take_brush_click(const ChartEntity& state, fw::App& a) {
  bool ends_brush = false;
  state.update(a, [&](ChartState& cs, auto&) {
    ends_brush = cs.suppress_click || (cs.brush && std::abs(cs.brush->current - cs.brush->start) >= 4);
    cs.suppress_click = false;
  });
  return ends_brush;
}

// The whole range in force again, asking for no new frame.
void reset_zoom_range(const ChartEntity& state, fw::App& a) { store_zoom_range(state, std::nullopt, a); }

// Leaving the plot ends a pointer's hover and tells of it; a row the keys focused stays.
void clear_chart_hover_on_leave(const ChartEntity& state, const PlotHoverContext& hover, bool hovered,
                                fw::Window& w, fw::App& a) {
  if (hovered) return;
  if (const std::optional<ChartActive> ended = end_pointer_hover(state, a))
    emit_chart_hover(hover, *ended, {}, w, a);
}

// A new zoom window from an input: in force for the next input at once, then to the setter.
void apply_chart_zoom(const ChartEntity& state, Controllable<ChartZoom>& zoom_value,
                      ChartZoom next, fw::Window& w, fw::App& a) {
  store_zoom_range(state, next, a);
  set_controllable(zoom_value, std::move(next), w, a);
}

// The plot's click: the one ending a brush is swallowed, a pointer's double click shows
// everything again, and any other click tells of the hovered or focused point.
void chart_plot_click(const ChartEntity& state, Controllable<ChartZoom>& zoom_value,
                      const PlotHoverContext& hover, const ChartPointClick& on_point_click,
                      bool zoom_allowed, const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
  if (take_brush_click(state, a)) return;
  // Not a key's activation: that never resets the zoom.
  if (zoom_allowed && !e.from_keyboard && e.click_count == 2) {
    reset_zoom_range(state, a);
    set_controllable(zoom_value, ChartZoom{}, w, a);
    return;
  }
  const ChartState& s = state.read(a);
  if (!s.active_index || !on_point_click || !*on_point_click) return;
  // No series hovered: the first visible one's value at the row.
  const auto point =
      chart_hover_datum(*hover.data, hover.keys, *s.active_index, s.active_series.value_or(0));
  if (point) (*on_point_click)(*point, w, a);
}

struct ChartSyncs {
  using Value = std::shared_ptr<std::map<std::string, ChartSyncSignal>>;
  static Value initial() { return std::make_shared<std::map<std::string, ChartSyncSignal>>(); }
};

std::optional<std::size_t> shown_row(const ChartState& s) {
  return s.active_index;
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

// The y-axis title: a column `line` px wide whose text is painted turned a quarter anticlockwise,
// centred on the data area above the x-axis band (`band` px). The text's unturned box starts at
// the column's edge and runs over the plot beside it, so the clips in force, which apply to it
// unturned, hold all of it.
fw::AnyElement chart_y_axis_title(std::string text, fw::TextStyle style, float font_size,
                                  float line, float band) {
  style.font_weight = 500;
  style.line_height = {fw::LineHeight::Unit::Px, line};
  auto column = fw::canvas(
      [](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
      [text = std::move(text), style, font_size, line, band](const fw::Bounds& b, int,
                                                             fw::Window& w, fw::App&) {
        const fw::ResolvedTextStyle rs{&style, font_size, line, nullptr};
        const float width = w.text_measurer().measure(text, rs, {}).width;
        // Turned about (px, py): a point right of it goes up.
        const float px = b.origin.x + b.size.width / 2;
        const float centre = b.origin.y + std::max(0.0f, b.size.height - band) / 2;
        const float py = centre + width / 2 - line / 2;
        const fw::Transform turn{0, -1, 1, 0, px - py, px + py};
        w.with_transform(turn, [&] {
          fw::PaintText label;
          label.bounds = fw::Bounds{{px - line / 2, py - line / 2}, {width, line}};
          label.text = text;
          label.style = style;
          label.font_size = font_size;
          label.line_height = line;
          w.paint_text(std::move(label));
        });
      });
  column.flex_none().w(fw::px(line)).h_full();
  return fw::AnyElement(std::move(column));
}

// Over candles: the candle under the pointer at `row`, else the one whose end is nearest.
std::optional<std::size_t> nearest_bar_series(const PlotLayout& l, std::size_t row, float y,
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
      float d = 0;
      if (l.frame.horizontal) {
        const float end = m.value >= 0 ? m.rect.origin.x + m.rect.size.width : m.rect.origin.x;
        d = std::abs(end - x);
      } else {
        const float end = m.value >= 0 ? m.rect.origin.y : m.rect.origin.y + m.rect.size.height;
        d = std::abs(end - y);
      }
      if (d < best_d) best_d = d, best = s;
    }
  }
  return best;
}

struct PlotPaint {
  fw::TextStyle label_style;
  float font_size = 12;
  std::vector<fw::Hsla> colors;  // per visible series
  std::optional<std::size_t> cursor_row;
  ChartKind kind = ChartKind::Bar;
  bool dashed_grid = false;
  bool axis_lines = false;
  bool area_gradient = true;
  fw::Hsla grid, grid_dashed, axis, axis_strong, band, surface, inside_text, brush;
  bool zoomed = false;
  std::array<fw::Hsla, 4> mark_colors;  // rise, fall, total, connector
  bool candles = false;                 // no dots on the hovered row
};

void paint_chart_label(fw::Window& w, const PlacedLabel& lab, const fw::TextStyle& style,
                       float font_size, float line_height) {
  const auto paint = [&] {
    // A window whose measurer cannot shape gets the text as text.
    if (!lab.line) {
      fw::PaintText text;
      text.bounds = fw::Bounds{lab.origin, {lab.width, line_height}};
      text.text = lab.text;
      text.style = style;
      text.font_size = font_size;
      text.line_height = line_height;
      w.paint_text(std::move(text));
      return;
    }
    lab.line->paint(w, lab.origin, line_height);
  };
  if (lab.opacity < 1) {
    w.with_opacity(lab.opacity, paint);
  } else {
    paint();
  }
}

// A dashed line 1 px thick across `length` from `at`, as a quad with one dashed border.
void chart_dashed_line(fw::Window& w, fw::Point at, float length, bool vertical, fw::Hsla color) {
  fw::PaintQuad q;
  q.bounds = vertical ? fw::Bounds{at, {2, length}} : fw::Bounds{at, {length, 2}};
  q.border_widths = vertical ? fw::Edges<float>{0, 0, 0, 1} : fw::Edges<float>{1, 0, 0, 0};
  q.border_color = color;
  q.border_style = fw::BorderStyle::Dashed;
  w.paint_quad(q);
}

void chart_circle(fw::Window& w, fw::Point c, float r, fw::Hsla fill, float border, fw::Hsla border_color) {
  fw::PaintQuad q;
  q.bounds = fw::Bounds{{c.x - r, c.y - r}, {2 * r, 2 * r}};
  q.corner_radii = {r, r, r, r};
  q.background = fw::Fill{fill};
  q.border_widths = {border, border, border, border};
  q.border_color = border_color;
  w.paint_quad(q);
}

fw::Hsla chart_scaled_alpha(fw::Hsla c, float a) {
  c.a *= a;
  return c;
}

// An area's fill: from 0.4 × alpha where the path's top lies (by its height on the plot) down to
// 0.02 × alpha at its bottom; solid at a quarter alpha without the gradient.
fw::Fill chart_area_fill(const fw::Path& path, const PlotRect& r, fw::Hsla c, bool gradient) {
  if (!gradient) return fw::Fill{chart_scaled_alpha(c, 0.25f)};
  const fw::Bounds b = fw::path_bounds(path);
  const auto frac = [&](float y) {
    return std::clamp(1 - (y - r.top) / std::max(r.height, 1.0f), 0.0f, 1.0f);
  };
  const float top = c.a * std::min(1.0f, std::max(0.4f * frac(b.origin.y), 0.05f));
  const float bottom = c.a * std::min(1.0f, std::max(0.4f * frac(b.origin.y + b.size.height), 0.02f));
  fw::Hsla from = c, to = c;
  from.a = top;
  to.a = bottom;
  return fw::Fill{fw::LinearGradient{180, {from, 0}, {to, 1}}};
}

// The axes layer: grid, axis lines, marks, the hover band and the labels. It is never revealed.
void paint_chart_axes(const PlotLayout& l, const PlotPaint& p, fw::Window& w) {
  const PlotRect& r = l.plot;
  for (const MarkRect& m : l.marks)
    if (m.filled) w.paint_quad(fw::PaintQuad{m.rect, {}, fw::Fill{m.color}, {}, {}, {}});
  for (std::size_t i = 0; i < l.grid_y.size(); ++i) {
    const float y = l.grid_y[i];
    const auto line = [&] {
      if (p.dashed_grid) {
        chart_dashed_line(w, {r.left, y}, r.width, false, p.grid_dashed);
      } else {
        w.paint_quad(fw::PaintQuad{fw::Bounds{{r.left, y}, {r.width, 1}}, {}, fw::Fill{p.grid}, {}, {}, {}});
      }
    };
    const float opacity = i < l.grid_y_opacity.size() ? l.grid_y_opacity[i] : 1.0f;
    if (opacity < 1) {
      w.with_opacity(opacity, line);
    } else {
      line();
    }
  }
  for (std::size_t i = 0; i < l.grid_x.size(); ++i) {
    const float x = l.grid_x[i];
    const auto line = [&] {
      if (p.dashed_grid) {
        chart_dashed_line(w, {x, r.top}, r.height, true, p.grid_dashed);
      } else {
        w.paint_quad(fw::PaintQuad{fw::Bounds{{x, r.top}, {1, r.height}}, {}, fw::Fill{p.grid}, {}, {}, {}});
      }
    };
    const float opacity = i < l.grid_x_opacity.size() ? l.grid_x_opacity[i] : 1.0f;
    if (opacity < 1) {
      w.with_opacity(opacity, line);
    } else {
      line();
    }
  }
  if (p.axis_lines) {
    // The value axis in the border colour, the category (x) axis in the strong one: across the
    // bottom and up the left side of horizontal bars the other way round.
    const bool across = l.frame.horizontal;
    const float x = l.frame.reversed ? r.left + r.width - 1 : r.left;
    w.paint_quad(fw::PaintQuad{fw::Bounds{{x, r.top}, {1, r.height}}, {},
                               fw::Fill{across ? p.axis_strong : p.axis}, {}, {}, {}});
    w.paint_quad(fw::PaintQuad{fw::Bounds{{r.left, r.top + r.height - 1}, {r.width, 1}}, {},
                               fw::Fill{across ? p.axis : p.axis_strong}, {}, {}, {}});
  }
  for (const MarkRect& m : l.marks) {
    if (m.filled) continue;
    const bool vertical = m.rect.size.height > m.rect.size.width;
    chart_dashed_line(w, m.rect.origin, vertical ? m.rect.size.height : m.rect.size.width, vertical,
                      m.color);
  }
  if (p.cursor_row && p.kind == ChartKind::Bar) {
    const bool across = l.frame.horizontal;
    const float d = (across ? r.height : r.width) / static_cast<float>(std::max<std::size_t>(l.band_count, 1));
    const float c = across ? frame_x_position(l.frame, static_cast<double>(*p.cursor_row))
                           : band_center(*p.cursor_row, l.band_count, r, l.frame.reversed);
    const fw::Bounds band = across ? fw::Bounds{{r.left, c - d / 2}, {r.width, d}}
                                   : fw::Bounds{{c - d / 2, r.top}, {d, r.height}};
    w.paint_quad(fw::PaintQuad{band, {4, 4, 4, 4}, fw::Fill{p.band}, {}, {}, {}});
  }
  for (const PlacedLabel& lab : l.labels) paint_chart_label(w, lab, p.label_style, p.font_size, l.line_height);
  if (l.x_title) {
    fw::TextStyle title = p.label_style;
    title.font_weight = 500;
    paint_chart_label(w, *l.x_title, title, p.font_size, l.line_height);
  }
  for (const PlacedLabel& lab : l.mark_labels) {
    fw::TextStyle style = p.label_style;
    if (lab.color) style.color = *lab.color;
    paint_chart_label(w, lab, style, p.font_size, l.line_height);
  }
}

// The series layer (area fills, the cursor, strokes, bars, markers and the hovered row's dots),
// inside the reveal's frame.
void paint_chart_series(const PlotLayout& l, const PlotInput& in, const PlotPaint& p, fw::Window& w) {
  const PlotRect& r = l.plot;
  const auto series_layer = [&] {
    const std::size_t n = std::min(l.series.size(), p.colors.size());
    for (std::size_t s = 0; s < n; ++s)
      for (const fw::Path& path : l.series[s].fills)
        w.paint_path(path, chart_area_fill(path, r, p.colors[s], p.area_gradient));
    // Where the active row's dots stand; a dashed line marks it except over bars.
    std::optional<float> cursor_x;
    if (p.cursor_row && in.data && !(p.kind == ChartKind::Bar && l.frame.horizontal)) {
      const double u = l.frame.band ? static_cast<double>(*p.cursor_row)
                                    : in.data->x_value(*p.cursor_row);
      const float x = frame_x_position(l.frame, u);
      if (std::isfinite(x)) cursor_x = x;
    }
    if (cursor_x && p.kind != ChartKind::Bar) {
      const float rx = std::round(*cursor_x);
      if (r.height <= 1) {
        chart_dashed_line(w, {rx, r.top}, 1, false, p.axis_strong);
      } else {
        chart_dashed_line(w, {rx, r.top}, r.height, true, p.axis_strong);
      }
    }
    // Series by series in drawing order: its strokes, the wicks and connectors (all of the
    // first series), its bars, then its markers, under the next series.
    const std::size_t drawn = std::min(std::max(l.series.size(), l.bars.size()), p.colors.size());
    for (std::size_t s = 0; s < drawn; ++s) {
      if (s < l.series.size())
        for (const fw::Path& path : l.series[s].strokes) w.paint_path(path, fw::Fill{p.colors[s]});
      if (s == 0)
        for (const ThinMark& c : l.connectors)
          w.paint_quad(fw::PaintQuad{c.rect, {}, fw::Fill{p.mark_colors[c.tag & 3]}, {}, {}, {}});
      if (s < l.bars.size()) {
        for (std::size_t i = 0; i < l.bars[s].size(); ++i) {
          const BarMark& m = l.bars[s][i];
          const fw::Hsla c = s == 0 && i < l.bar_tags.size() ? p.mark_colors[l.bar_tags[i] & 3] : p.colors[s];
          w.paint_quad(fw::PaintQuad{m.rect, m.radii, fw::Fill{c}, {}, {}, {}});
        }
      }
      if (s >= l.series.size()) continue;
      const SeriesGeometry& g = l.series[s];
      for (std::size_t i = 0; i < g.points.size(); ++i) {
        if (p.kind == ChartKind::Scatter) {
          const float rad = i < g.point_radii.size() ? g.point_radii[i] : 4.0f;
          chart_circle(w, g.points[i], rad, chart_scaled_alpha(p.colors[s], 0.55f), 1, p.colors[s]);
        } else {
          chart_circle(w, g.points[i], 3.5f, p.surface, 2, p.colors[s]);
        }
      }
    }
    if (!cursor_x || !in.data || p.candles) return;
    // The hovered row's dots: a halo, then the dot ringed in the surface colour; while values
    // morph, at the values in between, where the lines are.
    PlotInput morphed;
    if (l.data) {
      morphed = in;
      morphed.data = l.data.get();
    }
    const std::vector<std::optional<fw::Point>> at =
        series_points_at(l.data ? morphed : in, l.frame, *p.cursor_row, l.right_frame);
    // Over bars only the line series get dots: the bars show their row themselves.
    std::vector<bool> bar_series;
    for (const std::string& k : in.keys) {
      if (!in.data->column(k)) continue;
      bar_series.push_back(p.kind == ChartKind::Bar &&
                           std::find(in.line_keys.begin(), in.line_keys.end(), k) ==
                               in.line_keys.end());
    }
    for (std::size_t s = 0; s < at.size() && s < p.colors.size(); ++s) {
      if (!at[s] || (s < bar_series.size() && bar_series[s])) continue;
      float rad = 4.5f;
      if (p.kind == ChartKind::Scatter) {
        rad = 4;
        if (s < l.series.size()) {
          const SeriesGeometry& g = l.series[s];
          for (std::size_t i = 0; i < g.indices.size(); ++i)
            if (g.indices[i] == *p.cursor_row && i < g.point_radii.size()) rad = g.point_radii[i];
        }
      }
      const fw::Point c{*cursor_x, at[s]->y};
      chart_circle(w, c, rad + 5, chart_scaled_alpha(p.colors[s], 0.18f), 0, {});
      chart_circle(w, c, rad, p.colors[s], 2, p.surface);
    }
  };
  // While zoomed the series stay inside the plot's x extent; while the domains glide, upright
  // bars stay within a few pixels of the plot's height.
  if (p.zoomed || l.transitioning) {
    const bool upright_bars = p.kind == ChartKind::Bar && !l.frame.horizontal;
    const float left = p.zoomed ? r.left : l.bounds.origin.x;
    const float width = p.zoomed ? r.width : l.bounds.size.width;
    const bool held = l.transitioning && upright_bars;
    const float top = held ? r.top - 8 : l.bounds.origin.y;
    const float height = held ? r.height + 16 : l.bounds.size.height;
    w.with_content_mask(fw::Bounds{{left, top}, {width, height}}, series_layer);
  } else {
    series_layer();
  }
  // The bars' value labels, over everything and never clipped.
  for (const BarValueLabel& v : l.value_labels) {
    fw::TextStyle style = p.label_style;
    if (v.inside) style.color = p.inside_text;
    paint_chart_label(w, v.label, style, p.font_size, l.line_height);
  }
}

// A pointer move anywhere in the window while a brush exists: with the left button held the
// brush's end follows it inside the plot's width; without, the button went up where the chart
// heard nothing and the brush goes without a zoom.
void clamp_chart_pointer(const PlotLayout& l, const ChartEntity& state, const fw::MouseMoveEvent& move,
                         fw::Window& w, fw::App& a) {
  const bool held = move.held.has(fw::MouseButton::Left);
  bool cancelled = false;
  state.update(a, [&](ChartState& cs, auto& cx) {
    if (!cs.brush) return;
    if (held) {
      const float hi = std::max(l.plot.left, l.plot.left + l.plot.width);
      const float x = std::clamp(move.position.x, l.plot.left, hi);
      if (x == cs.brush->current) return;
      cs.brush->current = x;
      cx.notify();
    } else {
      cs.brush.reset();
      cancelled = true;
    }
  });
  if (cancelled) w.refresh();
}

// Any button released anywhere in the window: the brush ends, and zooms from 4 px on.
void update_chart_brush(const PlotLayout& l, const ChartEntity& state, Controllable<ChartZoom>& zoom_value,
                        fw::Window& w, fw::App& a) {
  std::optional<ChartBrush> ended;
  state.update(a, [&](ChartState& cs, auto& cx) {
    ended = cs.brush;
    cs.brush.reset();
    if (ended && std::abs(ended->current - ended->start) >= 4) cs.suppress_click = true;
    cx.notify();
  });
  if (ended && std::abs(ended->current - ended->start) >= 4) {
    apply_chart_zoom(state, zoom_value, zoom_from_brush(ended->start, ended->current, l), w, a);
  }
}

// The brush over the plot (from 4 px on), and for as long as it lasts the window's pointer
// listeners that move, cancel and end it.
void paint_chart_brush(const std::shared_ptr<const PlotLayout>& l, const ChartEntity& state,
                       const std::shared_ptr<Controllable<ChartZoom>>& zoom_value, fw::Hsla color,
                       fw::Window& w, fw::App& a) {
  const std::optional<ChartBrush> brush = state.read(a).brush;
  if (!brush) return;
  const PlotRect& r = l->plot;
  const float lo = std::min(brush->start, brush->current);
  const float span = std::abs(brush->current - brush->start);
  if (span >= 4) {
    fw::PaintQuad q;
    q.bounds = fw::Bounds{{lo, r.top}, {span, r.height}};
    q.background = fw::Fill{chart_scaled_alpha(color, 0.12f)};
    q.border_widths = {1, 1, 1, 1};
    q.border_color = chart_scaled_alpha(color, 0.5f);
    w.paint_quad(q);
  }
  w.on_mouse_event([l, state, zoom_value](const fw::PlatformInput& input, fw::DispatchPhase phase,
                                          fw::Window& w, fw::App& a) {
    if (phase != fw::DispatchPhase::Bubble) return;
    if (const auto* move = std::get_if<fw::MouseMoveEvent>(&input)) {
      clamp_chart_pointer(*l, state, *move, w, a);
    } else if (std::holds_alternative<fw::MouseUpEvent>(input)) {
      update_chart_brush(*l, state, *zoom_value, w, a);
    }
  });
}

// "Reset zoom": the whole range again; the click goes no further.
void reset_chart_zoom(const ChartEntity& state, Controllable<ChartZoom>& zoom_value, fw::Window& w,
                      fw::App& a) {
  w.stop_propagation();
  apply_chart_zoom(state, zoom_value, ChartZoom{}, w, a);
}

// The row and series under the pointer: the nearest scatter mark, the band (with its bar), or
// the nearest row on a linear scale and the series nearest on the value axis.
std::pair<std::optional<std::size_t>, std::optional<std::size_t>> chart_hit(const PlotLayout& l,
                                                                             const PlotInput& in,
                                                                             fw::Point pointer,
                                                                             std::size_t rows) {
  if (in.kind == ChartKind::Scatter) {
    // The nearest mark gives the row; the active series of a scatter chart is the first.
    const auto hit = nearest_scatter_mark(l.series, pointer);
    if (!hit) return {};
    return {hit->second, 0};
  }
  if (in.kind == ChartKind::Bar) {
    const std::size_t bands = std::min(rows, l.band_count);
    const auto row = l.frame.horizontal ? horizontal_band_at(pointer, l.plot, bands)
                                        : band_at(pointer, l.plot, bands, l.frame.reversed);
    if (!row) return {};
    if (in.layout == SeriesLayout::Candlestick) {
      return {row, nearest_bar_series(l, *row, pointer.y, pointer.x)};
    }
    return {row, bar_hover_series(in, l, *row, pointer)};
  }
  const auto row = linear_row_at(pointer, l.frame, *in.data);
  if (!row) return {};
  std::optional<std::size_t> series;
  float best = std::numeric_limits<float>::infinity();
  const auto at = series_points_at(in, l.frame, *row, l.right_frame);
  for (std::size_t s = 0; s < at.size(); ++s) {
    if (!at[s]) continue;
    const float d = std::abs(at[s]->y - pointer.y);
    if (d < best) best = d, series = s;
  }
  return {row, series};
}

// Where the tooltip points: the hovered series' point of the row, or with no series hovered the
// highest point of the row over every series (ties to the earlier series).
std::optional<fw::Point> chart_tooltip_anchor(const PlotLayout& l, const PlotInput& in,
                                              std::size_t row, std::optional<std::size_t> series) {
  std::optional<fw::Point> best;
  const std::size_t end = series ? *series + 1 : in.keys.size();
  for (std::size_t s = series.value_or(0); s < end; ++s) {
    const std::optional<fw::Point> p = chart_point_anchor(in, l, row, s);
    if (p && (!best || p->y < best->y)) best = p;
  }
  return best;
}

// The skeleton's wave, a fraction of the height from the top at t in 0..1.
float chart_skeleton_wave(float t) {
  constexpr float kTau = 6.2831853f;
  return 1 - (0.5f + 0.2f * std::sin(kTau * 1.1f * t + 0.6f) + 0.08f * std::sin(kTau * 2.7f * t));
}

// A line, area or dots along a wave standing in for the data while it loads.
void paint_chart_skeleton(const fw::Bounds& b, fw::Hsla color, float stroke, ChartKind kind,
                          fw::Window& w) {
  const auto at = [&](float t) {
    return fw::Point{b.origin.x + t * b.size.width, b.origin.y + chart_skeleton_wave(t) * b.size.height};
  };
  if (kind == ChartKind::Scatter) {
    for (int i = 0; i < 28; ++i) {
      const float t = (static_cast<float>(i) + 0.5f) / 28;
      const float jitter =
          (static_cast<float>((7919 * i) % 13) / 13 - 0.5f) * 0.35f * b.size.height;
      const fw::Point c{at(t).x, at(t).y + jitter};
      w.paint_quad(fw::PaintQuad{fw::Bounds{{c.x - 4, c.y - 4}, {8, 8}}, {4, 4, 4, 4}, fw::Fill{color},
                                 {}, {}, {}});
    }
    return;
  }
  fw::PathBuilder path;
  const bool area = kind == ChartKind::Area;
  if (area) {
    path.move_to({b.origin.x, b.origin.y + b.size.height});
    path.line_to(at(0));
  } else {
    path.move_to(at(0));
  }
  for (int i = 1; i <= 48; ++i) path.line_to(at(static_cast<float>(i) / 48));
  if (area) {
    path.line_to({b.origin.x + b.size.width, b.origin.y + b.size.height});
    path.close();
  }
  if (auto built = area ? path.fill() : path.stroke(stroke)) w.paint_path(std::move(*built), fw::Fill{color});
}

fw::Div skeleton_pill(float width, float height, float rem, const theme::ResolvedTheme& t) {
  return fw::div().w(fw::px(width)).h(fw::px(height)).flex_none().rounded(0.25f * rem).bg(t.surface_raised);
}

// What stands in for a chart without rows or while it loads: the loading skeleton (legend
// pills, axis label pills and a stand-in plot) or the empty state; none for a chart to draw.
// `rem` is the window's rem size.
std::optional<fw::AnyElement> chart_placeholder_view(const CartesianChart& c, const theme::ResolvedTheme& t,
                                                     float rem) {
  if (!c.loading && c.data && c.data->rows() > 0) return std::nullopt;
  fw::Div root = fw::div().id(c.id).flex().flex_col().gap(fw::rems(0.75f));
  root = c.width ? fw::Div(std::move(root).w(fw::px(*c.width))) : fw::Div(std::move(root).w_full());
  if (!c.loading) {
    static constexpr const char* kIcons[] = {"i-lucide-chart-spline", "i-lucide-chart-area",
                                             "i-lucide-chart-column", "i-lucide-chart-scatter"};
    fw::accessibility::Properties a11y;
    a11y.role = fw::accessibility::Role::Figure;
    a11y.name = c.label ? *c.label : chart_kind_name(c);
    fw::Div empty = fw::div()
                        .id(fw::child_id(c.id, "empty"))
                        .h(fw::px(c.height))
                        .flex()
                        .flex_col()
                        .items_center()
                        .justify_center()
                        .gap(fw::rems(0.5f))
                        .accessibility(std::move(a11y));
    if (c.show_x_axis) empty = fw::Div(std::move(empty).border_b(1).border_color(t.line));
    empty.child(Icon(kIcons[static_cast<int>(c.kind) & 3]).size(24).color(t.text_faint));
    empty.child(fw::div()
                    .text_size(fw::rems(0.875f))
                    .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                    .text_color(t.text_muted)
                    .child(fw::text(c.empty_text)));
    root.child(std::move(empty));
    return fw::AnyElement(std::move(root));
  }
  fw::Div loading = fw::div().id(fw::child_id(c.id, "loading")).flex().flex_col().gap(fw::rems(0.75f));
  const bool legend = c.legend_position != LegendPosition::Hidden &&
                      (c.legend_position || chart_series_list(c).size() >= 2);
  const auto legend_pills = [&] {
    fw::Div row = fw::div().flex().flex_row().gap(fw::rems(1)).justify_center();
    for (float w : {56.0f, 72.0f, 48.0f}) row.child(skeleton_pill(w, 12, rem, t));
    return row;
  };
  const bool legend_last = c.legend_position == LegendPosition::Bottom;
  if (legend && !legend_last) loading.child(legend_pills());
  fw::Div area = fw::div().h(fw::px(c.height)).flex().flex_row().gap(fw::rems(0.5f));
  if (c.show_y_axis) {
    fw::Div ys = fw::div().flex().flex_col().justify_between().pb(fw::px(c.show_x_axis ? 28.0f : 0.0f));
    for (int i = 0; i < 5; ++i) ys.child(skeleton_pill(28, 10, rem, t));
    area.child(std::move(ys));
  }
  fw::Div column = fw::div().flex_1().min_w(fw::px(0)).flex().flex_col().gap(fw::rems(0.5f));
  fw::Div box = fw::div().flex_1().min_h(fw::px(0));
  if (c.kind == ChartKind::Bar) {
    fw::Div bars = fw::div().size_full().flex().gap(fw::rems(0.75f));
    bars = c.horizontal ? fw::Div(std::move(bars).flex_col()) : fw::Div(std::move(bars).flex_row().items_end());
    for (float share : {0.55f, 0.80f, 0.45f, 0.70f, 0.92f, 0.60f, 0.75f, 0.50f}) {
      fw::Div bar = fw::div().flex_1().rounded(c.bar_radius).bg(t.surface_raised);
      bar = c.horizontal ? fw::Div(std::move(bar).w(fw::layout::percent(share * 100)))
                         : fw::Div(std::move(bar).h(fw::layout::percent(share * 100)));
      bars.child(std::move(bar));
    }
    box.child(std::move(bars));
  } else {
    const float stroke = std::isnan(c.line_width) ? 2.0f : std::max(c.line_width, 2.0f);
    auto wave = fw::canvas([](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
                           [color = t.surface_raised, stroke, kind = c.kind](
                               const fw::Bounds& b, int, fw::Window& w, fw::App&) {
                             paint_chart_skeleton(b, color, stroke, kind, w);
                           });
    wave.size_full();
    box.child(std::move(wave));
  }
  column.child(std::move(box));
  if (c.show_x_axis) {
    fw::Div xs = fw::div().h(fw::px(20)).flex().flex_row().items_center().justify_between();
    for (int i = 0; i < 6; ++i) xs.child(skeleton_pill(32, 10, rem, t));
    column.child(std::move(xs));
  }
  area.child(std::move(column));
  loading.child(std::move(area));
  if (legend && legend_last) loading.child(legend_pills());
  root.child(std::move(loading));
  return fw::AnyElement(std::move(root));
}


// What the plot's listeners read: the state and its geometry cell, what tells of the active
// point and the chart's settings of this render.
struct ChartListeners {
  ChartEntity state;
  std::shared_ptr<PlotGeometry> geometry;
  PlotHoverContext hover;
  std::size_t rows = 0;
  bool swapped = false;       // left and right walk back along the rows
  bool series_keys = false;  // "up" and "down" may step through the series
  bool zoom_allowed = false;
  bool wheel_zoom = false;
  std::shared_ptr<Controllable<ChartZoom>> zoom_value;
  ChartPointClick on_point_click;
};

// A pointer move over the plot: the point under it becomes the active point, unless the pointer
// has not moved since a key chose one.
void track_chart_hover(const ChartListeners& c, const fw::MouseMoveEvent& e, fw::Window& w,
                       fw::App& a) {
  const ChartEntity& state = c.state;
  const ChartState& s = state.read(a);
  if (s.key_pointer_position && s.key_pointer_position->x == e.position.x &&
      s.key_pointer_position->y == e.position.y) {
    return;
  }
  const PlotGeometry& g = *c.geometry;
  if (!g.layout || !g.input) {
    // A real move hands the point back to the pointer even before the first layout.
    state.update(a, [](ChartState& cs, auto&) { cs.key_pointer_position.reset(); });
    return;
  }
  const auto [row, series] = chart_hit(*g.layout, *g.input, e.position, c.rows);
  const ChartActive before = chart_active(s);
  state.update(a, [&](ChartState& cs, auto& cx) {
    const std::optional<std::size_t> next_series = row ? series : std::nullopt;
    const bool changed = cs.active_index != row || cs.active_series != next_series ||
                         !cs.pointer_hover || cs.key_pointer_position.has_value();
    cs.key_pointer_position.reset();
    cs.active_index = row;
    cs.active_series = next_series;
    cs.pointer_hover = true;
    if (changed) cx.notify();
  });
  emit_chart_hover(c.hover, before, chart_active(state.read(a)), w, a);
}

// A wheel over the plot zooms or pans, or goes on to the page.
void chart_wheel_zoom(const ChartListeners& c, const fw::ScrollWheelEvent& e, fw::Window& w,
                       fw::App& a) {
  const PlotGeometry& g = *c.geometry;
  if (!c.zoom_allowed || !g.layout) return;
  const fw::Point d = e.delta.pixels(16);
  const ChartZoom zoom = c.state.read(a).zoom;
  const auto next = zoom_after_wheel(d, e.modifiers.control, e.modifiers.shift, e.position.x,
                                     c.wheel_zoom, *g.layout, c.rows, zoom);
  if (!next) return;
  w.stop_propagation();
  if (*next == zoom) return;
  apply_chart_zoom(c.state, *c.zoom_value, *next, w, a);
}

// A left press inside the plot rectangle (its left and top edges in, the right and bottom out:
// a press on the axis labels is no brush) starts a brush.
void start_chart_brush(const ChartListeners& c, const fw::MouseDownEvent& e, fw::App& a) {
  const PlotGeometry& g = *c.geometry;
  if (!c.zoom_allowed || !g.layout) return;
  const PlotRect& r = g.layout->plot;
  if (!(e.position.x >= r.left && e.position.x < r.left + r.width && e.position.y >= r.top &&
        e.position.y < r.top + r.height)) {
    return;
  }
  c.state.update(a, [&](ChartState& cs, auto& cx) {
    cs.brush = ChartBrush{e.position.x, e.position.x};
    cs.suppress_click = false;
    cx.notify();
  });
}

// A key while the chart has the focus: zoom keys, then Escape, series and point keys.
void chart_key_navigation(const ChartListeners& c, const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
  const ChartEntity& state = c.state;
  const PlotGeometry& g = *c.geometry;
  const std::string& key = e.keystroke.key;
  const ChartState& s = state.read(a);
  const std::optional<std::size_t> before = shown_row(s);
  const ChartActive active_before = chart_active(s);
  const ChartZoom zoom = s.zoom;
  const std::size_t series_count = c.hover.keys.size();
  if (c.zoom_allowed && g.layout && g.data) {
    if (auto next = zoom_after_key(key, before, *g.data, *g.layout, zoom)) {
      w.stop_propagation();
      apply_chart_zoom(state, *c.zoom_value, *next, w, a);
      return;
    }
  }
  // The point's new owner is the keyboard, at the pointer's place of the moment, so a pointer
  // resting there does not take it back.
  const auto take = [&w](ChartState& cs) {
    cs.key_pointer_position = w.mouse_position().value_or(fw::Point{NAN, NAN});
    cs.pointer_hover = false;
  };
  if (key == "escape") {
    if (!before) return;
    w.stop_propagation();
    state.update(a, [&](ChartState& cs, auto& cx) {
      cs.active_index.reset();
      cs.active_series.reset();
      take(cs);
      cx.notify();
    });
    emit_chart_hover(c.hover, active_before, {}, w, a);
    return;
  }
  // With two or more series "up" and "down" step through the series (not on a scatter chart,
  // whose marks stand alone, nor across horizontal bars, whose rows run down).
  if (c.series_keys && series_count >= 2 && (key == "up" || key == "down")) {
    w.stop_propagation();
    state.update(a, [&](ChartState& cs, auto& cx) {
      // Without a series either key starts at the first.
      std::size_t i = 0;
      if (cs.active_series && key == "up") {
        i = std::min(*cs.active_series + 1, series_count - 1);
      } else if (cs.active_series) {
        i = *cs.active_series == 0 ? 0 : *cs.active_series - 1;
      }
      if (!cs.active_index) cs.active_index = 0;
      cs.active_series = i;
      take(cs);
      cx.notify();
    });
    emit_chart_hover(c.hover, active_before, chart_active(state.read(a)), w, a);
    return;
  }
  const auto row = chart_key_row(key, before, c.rows, c.swapped);
  if (!row) return;
  w.stop_propagation();
  if (c.zoom_allowed && zoom && g.layout && g.data) {
    apply_chart_zoom(state, *c.zoom_value, zoom_following_row(*row, *g.data, *g.layout, zoom), w, a);
  }
  state.update(a, [&](ChartState& cs, auto& cx) {
    cs.active_index = *row;
    if (!cs.active_series) cs.active_series = 0;
    take(cs);
    cx.notify();
  });
  emit_chart_hover(c.hover, active_before, chart_active(state.read(a)), w, a);
}

// The legend entry under the pointer, or none; the chart draws again only when it changed.
void set_highlighted_series(const ChartEntity& state, std::optional<std::string> key, fw::App& a) {
  state.update(a, [&](ChartState& cs, auto& cx) {
    if (key == cs.hovered_legend_key) return;
    cs.hovered_legend_key = std::move(key);
    cx.notify();
  });
}

// A click on a legend entry shows its series again, or hides it.
void toggle_hidden_series(Controllable<std::vector<std::string>>& hidden_value,
                          const std::vector<std::string>& hidden, const std::string& key,
                          fw::Window& w, fw::App& a) {
  set_controllable(hidden_value, toggled_hidden_series(hidden, key), w, a);
}

// The height of the first of the laid-out children, when there is one, into `height`.
void record_first_child_height(std::span<const fw::Bounds> children, float& height) {
  if (!children.empty()) height = children.front().size.height;
}

// The layers of the "plot" element, in their order: the axes canvas, the series layer, the
// brush canvas (zooming allowed), the hover layer (shown) and the reset-zoom control (zoomed).
struct PlotLayers {
  fw::AnyElement axes;
  fw::AnyElement series;
  std::optional<fw::AnyElement> brush;
  std::optional<fw::AnyElement> hover;
  std::optional<fw::AnyElement> reset;
};

// The plot's accessible name, its description (the summary) and the hovered row's readout.
struct PlotTexts {
  std::string name;
  std::string summary;
  std::optional<std::string> readout;
};

// The tooltip card above (or below) the hovered row's highest point, in a layer of its own;
// none unless a row is shown with the tooltip on, after the first paint.
std::optional<fw::AnyElement> chart_hover_layer(const CartesianChart& chart, const ChartRenderContext& cx,
                                                const PlotInput& input, fw::Window& window, fw::App& app) {
  const std::shared_ptr<PlotGeometry>& cell = cx.bounds_cell;
  if (!chart.interactive || !chart.show_tooltip || !cx.hover_shown || !cell->layout) return std::nullopt;
  const PlotLayout& l = *cell->layout;
  const std::size_t row = cx.hover_row;
  const std::optional<fw::Point> anchor_at = chart_tooltip_anchor(l, input, row, cx.hovered_series);
  const fw::Point anchor = anchor_at.value_or(chart_fallback_anchor(l.frame, chart.kind, *chart.data, row));
  const float rem = window.rem_size();
  std::vector<ChartTooltipRow> tip_rows = chart_tooltip_rows(chart, cx.visible, row, cx.hovered_series,
                                                             tooltip_row_budget(l.plot.height, rem));
  const auto n = static_cast<float>(tip_rows.size());
  const float estimate = 0.75f * rem + (n + 1) * rem + 0.25f * n * rem + 2;
  const float card_h = cell->tooltip_height > 0 ? cell->tooltip_height : estimate;
  const bool put_below =
      chart_tooltip_below(anchor.y, card_h, window.viewport_size().height, window.content_insets());
  ChartHoverDatum datum =
      chart_hover_datum(*chart.data, input.keys, row, cx.hovered_series.value_or(0))
          .value_or(ChartHoverDatum{std::string(), row, NAN});
  std::string title = chart.point_title && *chart.point_title
                          ? (*chart.point_title)(datum)
                          : format_chart_category_label(chart, row);
  fw::Div card;
  if (chart.render_tooltip && *chart.render_tooltip) {
    // The caller's content in the card's frame, with no title or rows of the chart's own.
    ChartTooltipInput tip{std::move(tip_rows), std::move(datum),
                          std::make_shared<const std::string>(std::move(title))};
    card = style_chart_tooltip_card(fw::div(), cx.theme).child((*chart.render_tooltip)(tip, window, app));
  } else {
    const bool reversed = window.layout_direction() == fw::layout::Direction::Rtl;
    card = render_chart_tooltip(std::move(title), std::move(tip_rows), cx.theme, reversed);
  }
  // Absolute, so the card takes its own size rather than the window's width; its height is
  // kept for the next frame's choice of side.
  fw::Div measured = fw::div().absolute().on_children_bounds(
      [cell](std::span<const fw::Bounds> children, fw::Window&, fw::App&) {
        record_first_child_height(children, cell->tooltip_height);
      });
  measured.child(fw::div().id(fw::child_id(chart.id, "tooltip")).child(std::move(card)));
  fw::Anchored placed = fw::anchored()
                            .position(anchor)
                            .anchor(put_below ? fw::AnchorCorner::TopCenter : fw::AnchorCorner::BottomCenter)
                            .offset({0, put_below ? 12.0f : -12.0f})
                            .child(std::move(measured));
  return wrap_in_deferred_layer(fw::AnyElement(std::move(placed)), 3);
}

// The "plot" element with its layers, and for an interactive chart its accessibility texts,
// focus, ring and input listeners; beside a y-axis title, the row that holds both.
fw::AnyElement plot_region(fw::Div plot, PlotLayers layers, const CartesianChart& chart,
                           const ChartRenderContext& cx, PlotHoverContext hover, PlotTexts texts,
                           const PlotInput& input, fw::Window& window) {
  plot.child(std::move(layers.axes));
  plot.child(std::move(layers.series));
  if (layers.brush) plot.child(std::move(*layers.brush));
  if (layers.hover) plot.child(std::move(*layers.hover));
  if (layers.reset) plot.child(std::move(*layers.reset));
  if (chart.interactive) {
    fw::accessibility::Properties a11y;
    a11y.role = fw::accessibility::Role::Figure;
    a11y.name = std::move(texts.name);
    a11y.description = std::move(texts.summary);
    if (texts.readout) a11y.value_text = std::move(*texts.readout);
    cx.focus_handle.tab_stop(true);
    fw::StyleRefinement ring;
    ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{{0, 0}, 0, 2, cx.theme.primary}};
    const bool reversed = window.layout_direction() == fw::layout::Direction::Rtl;
    // Horizontal bars run their rows down the side: "up" and "down" move the row there, and
    // left and right keep their sense in either direction.
    const auto listen = std::make_shared<const ChartListeners>(ChartListeners{
        cx.state, cx.bounds_cell, std::move(hover), cx.rows, reversed && !input.horizontal,
        chart.kind != ChartKind::Scatter && !input.horizontal, cx.zoom_allowed, chart.wheel_zoom,
        cx.zoom_value, chart.on_point_click});
    plot = fw::Div(std::move(plot)
                       .accessibility(std::move(a11y))
                       .track_focus(cx.focus_handle)
                       .rounded(0.25f * window.rem_size())
                       .focus_visible(std::move(ring))
                       .on_mouse_move([listen](const fw::MouseMoveEvent& e, fw::Window& w, fw::App& a) {
                         track_chart_hover(*listen, e, w, a);
                       }));
    if (cx.zoom_allowed) {
      plot = fw::Div(std::move(plot)
                         .on_mouse_down(fw::MouseButton::Left,
                                        [listen](const fw::MouseDownEvent& e, fw::Window&, fw::App& a) {
                                          start_chart_brush(*listen, e, a);
                                        })
                         .on_scroll_wheel([listen](const fw::ScrollWheelEvent& e, fw::Window& w, fw::App& a) {
                           chart_wheel_zoom(*listen, e, w, a);
                         }));
    }
    plot = fw::Div(std::move(plot)
                       .on_hover([listen](bool hovered, fw::Window& w, fw::App& a) {
                         clear_chart_hover_on_leave(listen->state, listen->hover, hovered, w, a);
                       })
                       .on_click([listen](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
                         chart_plot_click(listen->state, *listen->zoom_value, listen->hover,
                                          listen->on_point_click, listen->zoom_allowed, e, w, a);
                       })
                       .on_key_down([listen](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
                         chart_key_navigation(*listen, e, w, a);
                       }));
  }
  if (!chart.y_axis_title) return fw::AnyElement(std::move(plot));
  const float font_size = chart_label_size(window);
  fw::Div row = fw::div().flex().flex_row().w_full();
  row = chart.aspect_ratio ? fw::Div(std::move(row).flex_1().min_h(fw::px(0)))
                           : fw::Div(std::move(row).h(fw::px(chart.height)));
  row.child(chart_y_axis_title(*chart.y_axis_title, chart_label_style(cx.theme, font_size), font_size,
                               window.rem_size(), plot_bottom_inset(input, font_size * 4 / 3)));
  row.child(std::move(plot));
  return fw::AnyElement(std::move(row));
}

// The chart's state under its element id, made with its first values on first use; its
// notifications draw the view again.
ChartEntity use_chart_state(const fw::ElementId& id, fw::Window& window, fw::App& app) {
  return window.with_keyed_state<ChartState>(id, app, ChartState{});
}

// The chart's outer box in the window, for "Copy as image", stored while the state is held.
void record_chart_bounds(const ChartEntity& state, const fw::Bounds& bounds, fw::App& app) {
  state.update(app, [&](ChartState& cs, auto&) { cs.geometry->chart_bounds = bounds; });
}

}  // namespace

void store_zoom_range(const ChartEntity& state, ChartZoom zoom, fw::App& app) {
  state.update(app, [&](ChartState& cs, auto&) { cs.zoom = std::move(zoom); });
}

fw::AnyElement bounds_tracking_canvas(ChartEntity state) {
  return fw::AnyElement(std::move(fw::canvas(
                                      [state = std::move(state)](const fw::Bounds& b, fw::Window&, fw::App& a) {
                                        record_chart_bounds(state, b, a);
                                        return 0;
                                      },
                                      [](const fw::Bounds&, int, fw::Window&, fw::App&) {})
                                      .absolute()
                                      .inset(fw::px(0))));
}

std::vector<std::string> chart_right_axis_keys(const CartesianChart& chart) {
  std::vector<std::string> out;
  if (chart.horizontal) return out;
  for (const std::string& k : chart.right_axis_series) {
    const bool line = std::find(chart.line_series.begin(), chart.line_series.end(), k) !=
                      chart.line_series.end();
    switch (chart.kind) {
      case ChartKind::Line:
        out.push_back(k);
        break;
      case ChartKind::Area:
        if (!chart.stacked) out.push_back(k);
        break;
      case ChartKind::Bar:
        if (line) out.push_back(k);
        break;
      case ChartKind::Scatter:
        break;
    }
  }
  return out;
}

bool chart_tooltip_below(float anchor_y, float card_height, float viewport_height,
                         const fw::Edges<float>& insets) {
  const float top = std::max(insets.top, 0.0f);
  const float bottom = std::max(viewport_height - std::max(insets.bottom, 0.0f), top);
  const float above = anchor_y - top;
  const float below = (bottom - top) - above;
  return above < below && above < card_height + 20;
}

fw::Point chart_fallback_anchor(const PlotFrame& frame, ChartKind kind, const ChartData& data,
                                std::size_t row) {
  // A bar chart's band is its row, whatever its x column holds: an x value as a band index
  // would stand off the plot.
  const double u = kind == ChartKind::Bar ? static_cast<double>(row) : data.x_value(row);
  // Across horizontal bars the row's place down the side stands as the first coordinate.
  return {frame_x_position(frame, u), frame.plot.top};
}

ChartSyncSignal chart_sync_group(fw::App& app, const std::string& name) {
  const ChartSyncs::Value groups = use::global_signal<ChartSyncs>(app).get_untracked(app);
  if (auto it = groups->find(name); it != groups->end()) return it->second;
  ChartSyncSignal signal(std::nullopt, app);
  groups->emplace(name, signal);
  return signal;
}

std::optional<std::size_t> synced_hover_row(const sync_hover_value& point,
                                            const fw::ElementId& self, const ChartData& data) {
  if (!point || point->source == self) return std::nullopt;
  return nearest_x_index(data, point->x);
}

ChartHoverCallback sync_hover_handler(ChartSyncSignal signal, fw::ElementId id, SharedChartData data,
                                      ChartHoverCallback on_hover) {
  return std::make_shared<const ChartHoverCallback::element_type>(
      [signal = std::move(signal), id = std::move(id), data = std::move(data),
       on_hover = std::move(on_hover)](std::optional<std::size_t> row, fw::Window& w, fw::App& a) {
        sync_hover_value value;
        if (row && data) value = ChartSyncPoint{data->x_value(*row), id};
        // The signal compares: a row published again changes nothing.
        signal.set(std::move(value), a);
        if (on_hover && *on_hover) (*on_hover)(row, w, a);
      });
}

std::optional<ChartHoverDatum> chart_hover_datum(const ChartData& data,
                                                 const std::vector<std::string>& keys,
                                                 std::size_t row, std::size_t series) {
  if (series >= keys.size()) return std::nullopt;
  const std::string& k = keys[series];
  return ChartHoverDatum{k, row, data.value(k, row).value_or(NAN)};
}

fw::AnyElement CartesianChart::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const std::size_t rows = data ? data->rows() : 0;
  const auto root_width = [&](fw::Div d) {
    return width ? fw::Div(std::move(d).w(fw::px(*width))) : fw::Div(std::move(d).w_full());
  };
  if (auto placeholder = chart_placeholder_view(*this, t, window.rem_size())) return std::move(*placeholder);

  ChartEntity state = use_chart_state(id, window, app);
  const ChartState& st = state.read(app);
  // The hidden list: the caller's, or kept from the default under the chart's "hidden" id.
  auto hidden_value = std::make_shared<Controllable<std::vector<std::string>>>();
  if (hidden_series) {
    hidden_value->value = *hidden_series;
  } else {
    hidden_value->state = window.with_keyed_state<std::vector<std::string>>(
        fw::child_id(fw::child_id(id, "hidden"), "value"), app, default_hidden_series);
  }
  if (on_hidden_series_change) {
    hidden_value->on_change = std::make_shared<const Controllable<std::vector<std::string>>::OnChange>(
        [f = on_hidden_series_change](const std::vector<std::string>& v, fw::Window& w, fw::App& a) {
          (*f)(v, w, a);
        });
  }
  const std::vector<std::string> hidden = current_controllable_value(*hidden_value, app);
  // The zoom window, kept under the chart's "x-range" id unless the caller controls it; in force
  // only when zooming is allowed and its end lies past its start.
  auto zoom_value = std::make_shared<Controllable<ChartZoom>>();
  if (x_range) {
    zoom_value->value = *x_range;
  } else {
    zoom_value->state = window.with_keyed_state<ChartZoom>(fw::child_id(fw::child_id(id, "x-range"), "value"),
                                                           app, default_x_range);
  }
  if (on_x_range_change) {
    zoom_value->on_change = std::make_shared<const Controllable<ChartZoom>::OnChange>(
        [f = on_x_range_change](const ChartZoom& v, fw::Window& w, fw::App& a) { (*f)(v, w, a); });
  }
  const bool zoom_allowed = interactive && zoomable && kind != ChartKind::Bar;
  ChartZoom zoom = current_controllable_value(*zoom_value, app);
  if (!zoom_allowed || !zoom || !(zoom->second > zoom->first)) zoom.reset();
  store_zoom_range(state, zoom, app);
  std::vector<SeriesEntry> entries = chart_series_entries(*this, hidden, t);
  std::vector<SeriesEntry> visible_entries = visible_series(entries, *data);
  // A local hover wins; without one the chart follows its sync group's point.
  std::optional<ChartSyncSignal> sync;
  std::optional<std::size_t> synced_row;
  if (sync_id) {
    sync = chart_sync_group(app, *sync_id);
    synced_row = synced_hover_row(sync->get(app), id, *data);
  }
  const bool local_hover = st.active_index && *st.active_index < rows;
  std::optional<std::size_t> local_series;
  if (local_hover && st.active_series && *st.active_series < visible_entries.size()) {
    local_series = st.active_series;
  }
  ChartHoverCallback handler = on_hover;
  if (sync) handler = sync_hover_handler(*sync, id, data, on_hover);
  const ChartRenderContext cx{
      .theme = t,
      .state = state,
      .hidden = hidden,
      .hidden_value = hidden_value,
      .zoom = zoom,
      .zoom_allowed = zoom_allowed,
      .zoom_value = zoom_value,
      .entries = std::move(entries),
      .visible = std::move(visible_entries),
      .rows = rows,
      .focus_handle = st.focus_handle,
      .bounds_cell = st.geometry,
      .hover_shown = local_hover || synced_row.has_value(),
      .hover_row = local_hover ? *st.active_index : synced_row.value_or(0),
      .hovered_series = local_series,
      .hover_handler = std::move(handler),
      .props = std::make_shared<const CartesianChart>(*this),
  };
  const std::vector<SeriesEntry>& visible = cx.visible;
  const bool hover_shown = cx.hover_shown;
  const std::size_t hover_row = cx.hover_row;
  const std::shared_ptr<PlotGeometry> cell = cx.bounds_cell;
  const bool reversed = window.layout_direction() == fw::layout::Direction::Rtl;
  const float font_size = chart_label_size(window);

  std::optional<fw::Div> legend;
  if (chart_legend_shown(legend_position, cx.entries.size())) {
    std::shared_ptr<const LegendToggle> legend_toggle_handler;
    std::shared_ptr<const LegendHighlight> legend_highlight_handler;
    if (interactive) {
      legend_toggle_handler = std::make_shared<const LegendToggle>(
          [hidden_value, hidden](const std::string& key, fw::Window& w, fw::App& a) {
            toggle_hidden_series(*hidden_value, hidden, key, w, a);
          });
      legend_highlight_handler = std::make_shared<const LegendHighlight>(
          [state](const std::string& key, bool entered, fw::Window&, fw::App& a) {
            // Leaving an item clears only its own highlight: the next item's entry may come
            // first.
            std::optional<std::string> next = state.read(a).hovered_legend_key;
            if (entered) {
              next = key;
            } else if (next == key) {
              next.reset();
            }
            set_highlighted_series(state, std::move(next), a);
          });
    }
    legend = chart_legend(id, cx.entries, t, std::move(legend_toggle_handler),
                          std::move(legend_highlight_handler), window, app);
  }
  const bool legend_bottom = legend_position == LegendPosition::Bottom;
  // The view mode: the caller's, or kept from the default under the chart's "as-table" id.
  auto mode_value = std::make_shared<Controllable<bool>>();
  if (as_table) {
    mode_value->value = *as_table;
  } else {
    mode_value->state = window.with_keyed_state<bool>(fw::child_id(fw::child_id(id, "as-table"), "value"),
                                                      app, default_as_table);
  }
  if (on_as_table_change) {
    mode_value->on_change = std::make_shared<const Controllable<bool>::OnChange>(
        [f = on_as_table_change](const bool& v, fw::Window& w, fw::App& a) { (*f)(v, w, a); });
  }
  const bool table_mode = current_controllable_value(*mode_value, app);
  const auto view_mode_setter =
      std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [mode_value](bool mode, fw::Window& w, fw::App& a) {
            set_controllable(*mode_value, mode, w, a);
          });
  const auto toggle_view_mode = [view_mode_setter, table_mode](fw::Window& w, fw::App& a) {
    (*view_mode_setter)(!table_mode, w, a);
  };
  const std::shared_ptr<const CartesianChart>& self = cx.props;
  std::vector<fw::AnyElement> actions;
  if (show_table_toggle) actions.push_back(chart_table_toggle(id, table_mode, toggle_view_mode));
  if (show_actions) {
    actions.push_back(
        chart_actions_menu(id, chart_csv_source(self, visible), cell, table_mode, toggle_view_mode));
  }
  std::optional<fw::Div> top_legend;
  if (legend && !legend_bottom && !actions.empty()) top_legend = std::exchange(legend, std::nullopt);
  // The slots above and below the body: the header row, else a legend above; a legend below.
  std::optional<fw::Div> top_slot = chart_header_row(std::move(top_legend), std::move(actions));
  if (!top_slot && legend && !legend_bottom) top_slot = std::exchange(legend, std::nullopt);
  std::optional<fw::Div> bottom_slot;
  if (legend && legend_bottom) bottom_slot = std::exchange(legend, std::nullopt);
  if (table_mode) return chart_table_view(cx, std::move(top_slot), std::move(bottom_slot));


  // What the plot builder reads, shared by the canvases.
  auto input = std::make_shared<PlotInput>();
  input->data = data.get();
  // At rest until the layout starts it: the chart never moves it itself.
  input->reveal =
      chart_element_state(fw::child_id(id, "reveal"), chart_reveal_transition(), window, app);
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
  input->kind = kind;
  input->curve = curve;
  input->show_points = show_points;
  input->exclude_zero = exclude_zero;
  input->log_scale = log_scale && !stacked;
  input->y_domain = y_domain;
  input->zoom = zoom;
  // Only a bar chart draws some of its series as lines.
  if (kind == ChartKind::Bar) input->line_keys = line_series;
  input->horizontal = horizontal && kind == ChartKind::Bar;
  input->right_keys = chart_right_axis_keys(*this);
  if (format_right_value) {
    input->right_label = [fr = format_right_value](double v, double) { return format_chart_value(fr, v); };
  }
  input->layout = layout;
  input->totals = totals;
  if (kind == ChartKind::Scatter) input->size_key = size_key;
  input->time_axis = time_axis;
  for (const ReferenceMark& m : marks) {
    PlotMark pm{m.from, m.to, m.on_x, m.label, std::nullopt};
    if (m.color) pm.color = resolve_color_spec(*m.color, t);
    input->marks.push_back(std::move(pm));
  }
  input->x_title = x_title;
  input->bar_value_labels = bar_value_labels;
  if (format_value) {
    input->value_label = [fv = format_value](double v, double) { return format_chart_value(fv, v); };
  }
  input->inside_text = t.text_inverse;
  input->mark_line = t.text_faint;
  input->mark_band = t.surface_emphasis;
  input->x_label = [self](std::size_t r) { return format_category_tick_label(*self, r); };
  if (format_x) {
    input->x_tick_label = [fx = format_x](double v, double) { return format_chart_value(fx, v); };
  }
  // While a legend item is hovered the other series fade to a fifth.
  const bool dim = st.hovered_legend_key &&
                   std::any_of(visible.begin(), visible.end(),
                               [&](const SeriesEntry& e) { return e.key == *st.hovered_legend_key; });
  std::vector<fw::Hsla> colors;
  for (const SeriesEntry& e : visible) {
    fw::Hsla c = e.color;
    if (dim && e.key != *st.hovered_legend_key) c.a *= 0.2f;
    colors.push_back(c);
  }

  const fw::TextStyle label_style = chart_label_style(t, font_size);
  PlotPaint paint;
  paint.label_style = label_style;
  paint.font_size = font_size;
  paint.colors = std::move(colors);
  // The painter marks the hovered row only where the tooltip is on.
  paint.cursor_row = hover_shown && interactive && show_tooltip && show_cursor ? std::optional(hover_row)
                                                                               : std::nullopt;
  paint.kind = kind;
  paint.dashed_grid = dashed_grid;
  paint.axis_lines = axis_lines;
  paint.area_gradient = area_gradient;
  paint.grid = t.line;
  paint.grid_dashed = t.line_strong;
  paint.axis = t.line;
  paint.axis_strong = t.line_strong;
  paint.band = t.surface_raised;
  paint.surface = t.surface;
  paint.inside_text = t.text_inverse;
  paint.brush = t.primary;
  paint.zoomed = zoom.has_value();
  paint.candles = layout == SeriesLayout::Candlestick;
  paint.mark_colors = {resolve_color_spec(rise_color, t), resolve_color_spec(fall_color, t),
                       visible.empty() ? t.primary : visible.front().color, t.line_strong};
  // Changes glide once the chart has been drawn, unless motion is off.
  const bool animate = cell->revealed && motion::motion_allowed(app);
  const bool rising = kind == ChartKind::Bar && !horizontal;
  // The layout of this frame, laid out by the axes canvas and painted by all three canvases.
  auto frame = std::make_shared<std::shared_ptr<const PlotLayout>>();
  auto plot_canvas = fw::canvas(
      [input, cell, frame, label_style, font_size, animate, data_keep = data, rising,
       reversed, has_points = rows > 0](const fw::Bounds& b, fw::Window& w, fw::App& a) {
        // Labels are measured by the lines they are painted with, so the paint finds them kept.
        if (dynamic_cast<fw::TextSystem*>(&w.text_measurer())) {
          input->measure = [&w, font = fw::font_of(label_style), color = label_style.color,
                            font_size](const std::string& text) {
            return shape_chart_text(text, font, font_size, color, w).width();
          };
          input->shape = [&w, label_style, font_size](const std::string& text, std::uint16_t weight,
                                                      std::optional<fw::Hsla> color) {
            fw::TextStyle style = label_style;
            style.font_weight = weight;
            if (color) style.color = *color;
            return shape_chart_text(text, fw::font_of(style), font_size, style.color, w);
          };
        } else {
          const fw::ResolvedTextStyle rs{&label_style, font_size, font_size * 4 / 3, nullptr};
          input->measure = [&w, rs](const std::string& text) {
            return w.text_measurer().measure(text, rs, {}).width;
          };
          input->shape = nullptr;
        }
        input->summaries = &cell->summary_cache;
        input->extents = &cell->domain_cache;
        input->geometry = &cell->series_cache;
        input->last_layout = &cell->last_layout;
        input->transition = &cell->transition;
        input->shared_data = data_keep;
        input->animate = animate;
        input->now = fw::animation_now(a);
        cell->layout = build_plot_layout(*input, b);
        if (cell->layout->transitioning) w.request_animation_frame();
        // The reveal, once per chart state, in the first layout with data: the series start
        // fully outside the plot on the side they come in from and run back to rest.
        if (!cell->revealed && has_points) {
          cell->revealed = true;
          if (motion::motion_allowed(a)) {
            const PlotRect& r = cell->layout->plot;
            const fw::Vec2 start =
                rising     ? fw::Vec2{0, r.height}
                : reversed ? fw::Vec2{r.left + r.width - b.origin.x, 0}
                           : fw::Vec2{r.left - (b.origin.x + b.size.width), 0};
            start_chart_reveal(input->reveal, start, w, a);
          }
        }
        input->last_layout = nullptr;
        input->transition = nullptr;
        input->shared_data = nullptr;
        input->measure = nullptr;
        input->summaries = nullptr;
        input->extents = nullptr;
        input->geometry = nullptr;
        cell->input = *input;
        cell->data = data_keep;
        *frame = std::make_shared<const PlotLayout>(*cell->layout);
        return *frame;
      },
      [paint](const fw::Bounds&, const std::shared_ptr<const PlotLayout>& l, fw::Window& w, fw::App&) {
        paint_chart_axes(*l, paint, w);
      });
  plot_canvas.absolute().inset(fw::px(0));
  const auto frame_layout = [frame](const fw::Bounds&, fw::Window&, fw::App&) { return *frame; };
  auto series_canvas = fw::canvas(
      frame_layout, [paint, input](const fw::Bounds&, const std::shared_ptr<const PlotLayout>& l,
                                   fw::Window& w, fw::App&) {
        if (l) paint_chart_series(*l, *input, paint, w);
      });
  series_canvas.size_full();

  // Rising bars move by the reveal value inside a box that clips them above the x-axis band;
  // everything else is wiped in: the clip box slides in by the value while the series inside move
  // back by as much, standing still.
  const motion::MotionValueHandle& revealing = input->reveal.value;
  motion::PointMapping against;
  if (!rising) against = [](fw::Vec2 v) { return fw::Vec2{-v.x, -v.y}; };
  fw::AnyElement content = motion::animated_wrapper(
      "reveal-content", fw::div().absolute().inset(fw::px(0)).child(std::move(series_canvas)),
      revealing, std::move(against));
  fw::Div clip = fw::div().absolute().inset(fw::px(0)).overflow_hidden();
  if (rising) {
    clip = fw::Div(std::move(clip).bottom(fw::px(plot_bottom_inset(*input, font_size * 4 / 3))));
  }
  clip.child(std::move(content));
  fw::AnyElement series_layer =
      rising ? fw::AnyElement(std::move(clip))
             : motion::animated_wrapper("reveal", fw::AnyElement(std::move(clip)), revealing);

  fw::Div plot = fw::div().id(fw::child_id(id, "plot")).relative();
  if (y_axis_title) {
    plot = fw::Div(std::move(plot).h_full().flex_1().min_w(fw::px(0)));
  } else if (aspect_ratio) {
    plot = fw::Div(std::move(plot).w_full().flex_1().min_h(fw::px(0)));
  } else {
    plot = fw::Div(std::move(plot).w_full().h(fw::px(height)));
  }
  PlotLayers layers{fw::AnyElement(std::move(plot_canvas)), std::move(series_layer), std::nullopt,
                    std::nullopt, std::nullopt};
  if (zoom_allowed) {
    auto brush_canvas = fw::canvas(
        frame_layout, [state, zoom_value, color = paint.brush](
                          const fw::Bounds&, const std::shared_ptr<const PlotLayout>& l,
                          fw::Window& w, fw::App& a) {
          if (l) paint_chart_brush(l, state, zoom_value, color, w, a);
        });
    brush_canvas.absolute().inset(fw::px(0));
    layers.brush = fw::AnyElement(std::move(brush_canvas));
  }
  if (interactive) layers.hover = chart_hover_layer(*this, cx, *input, window, app);
  if (zoom) {
    // "Reset zoom" at the plot's top end; its press stays with the button.
    Button reset = new_button(fw::child_id(id, "reset-zoom"), "Reset zoom")
                       .with_icon("i-lucide-zoom-out")
                       .with_color(theme::ColorRole::Neutral)
                       .with_variant(theme::ColorVariant::Soft)
                       .with_size(ButtonSize::Xs);
    reset.on_click = std::make_shared<const ButtonClick>(
        [state, zoom_value](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
          reset_chart_zoom(state, *zoom_value, w, a);
        });
    // Its press never reaches the plot, where it would start a brush.
    layers.reset = fw::AnyElement(fw::div()
                                      .absolute()
                                      .top(fw::px(0))
                                      .right(fw::px(0))
                                      .on_mouse_down(fw::MouseButton::Left,
                                                     [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
                                                       w.stop_propagation();
                                                     })
                                      .child(std::move(reset)));
  }

  PlotHoverContext hover{data, {}, cx.hover_handler, on_point_hover, on_points_hover};
  for (const SeriesEntry& e : visible) hover.keys.push_back(e.key);
  PlotTexts texts;
  if (interactive) {
    texts.name = label ? *label : chart_kind_name(*this);
    texts.summary = chart_summary(*this, visible.size(), rows, zoom_allowed, zoom.has_value());
    // The row shown, also when it follows the sync group, is read out.
    if (hover_shown) texts.readout = chart_hover_readout(*this, visible, hover_row);
  }
  fw::AnyElement area = plot_region(std::move(plot), std::move(layers), *this, cx, std::move(hover),
                                    std::move(texts), *input, window);

  fw::Div root = root_width(fw::div().id(id).relative().flex().flex_col().gap(fw::rems(0.75f)));
  if (aspect_ratio) root = fw::Div(std::move(root).aspect_ratio(*aspect_ratio));
  if (show_actions) root.child(bounds_tracking_canvas(state));
  if (top_slot) root.child(std::move(*top_slot));
  root.child(std::move(area));
  if (bottom_slot) root.child(std::move(*bottom_slot));
  if (caption) root.child(chart_caption_line(id, *caption, cx.theme));
  return root;
}

fw::AnyElement chart_caption_line(const fw::ElementId& chart_id, const std::string& text,
                                  const theme::ResolvedTheme& theme) {
  return fw::AnyElement(fw::div()
                            .id(fw::child_id(chart_id, "caption"))
                            .w_full()
                            .text_size(fw::rems(0.75f))
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
                            .text_color(theme.text_muted)
                            .child(fw::AnyElement(fw::text(text))));
}

namespace {

struct ChartLabelKey {
  std::string text;
  fw::Font font;
  float size = 0;
  fw::Hsla color;
  friend bool operator==(const ChartLabelKey&, const ChartLabelKey&) = default;
};

struct ChartLabelKeyHash {
  std::size_t operator()(const ChartLabelKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(k.font.family));
    mix(k.font.weight);
    mix(std::hash<float>{}(k.size));
    mix(std::hash<float>{}(k.color.h));
    mix(std::hash<float>{}(k.color.s));
    mix(std::hash<float>{}(k.color.l));
    return h;
  }
};

constexpr std::size_t chart_label_cache_limit = 4096;

}  // namespace

fw::ShapedLine shape_chart_text(const std::string& text, const fw::Font& font, float size,
                                  fw::Hsla color, fw::Window& window) {
  // A fading label changes colour every frame; keeping it would only fill the cache.
  if (color.a < 1) return shape_chart_label(text, font, size, color, window);
  thread_local std::unordered_map<ChartLabelKey, fw::ShapedLine, ChartLabelKeyHash> cache;
  // Kept lines name the fonts of the text system that shaped them: another system (a second
  // test window's) starts the cache afresh.
  thread_local std::weak_ptr<fw::TextMeasurer> shaper;
  const std::shared_ptr<fw::TextMeasurer>& current = window.shared_text_measurer();
  if (shaper.expired() || shaper.lock() != current) {
    cache.clear();
    shaper = current;
  }
  ChartLabelKey key{text, font, size, color};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= chart_label_cache_limit) cache.clear();
  fw::ShapedLine line = shape_chart_label(text, font, size, color, window);
  cache.emplace(std::move(key), line);
  return line;
}

}  // namespace vorl::components

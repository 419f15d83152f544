/*
 * Draws numbers as a grid of coloured cells, with labels, a tooltip, a legend and one active cell
 * shared by pointer and keyboard. Render works out shape, domain and colours, passes them to a
 * canvas, and builds the tooltip and accessible text from the active cell. Painting records the
 * grid's origin in shared storage, which the move handler needs to turn a pointer position into a
 * cell. The handlers change the active cell in HeatmapState and notify, and the next render reads
 * it back. A key press also records the pointer position, which marks the cell as chosen by
 * keyboard.
 */
#include "ui-library/components/chart/heatmap/heatmap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/chart/scale/nice.h"
#include "ui-library/components/chart/tooltip_card.h"
#include "ui-library/components/chart/reveal.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/motion/motion_value.h"
#include "ui-library/components/scroll_fade.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {

namespace {

// Shared by the row labels, the padding that replaces them, the column label strip and the legend,
// so that their left edges line up with the grid.
constexpr float kRowLabelWidth = 32;

// Null values, an index past the end and NaN or infinity all count as a missing value. The last
// row may be partly filled, so indexes past the end are normal.
std::optional<double> heatmap_value_at(const std::vector<double>* values, std::size_t index) {
  if (!values || index >= values->size()) return std::nullopt;
  const double v = (*values)[index];
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Fewer than two levels would make heatmap_level divide by n - 1 = 0, so such a count means a
// continuous scale.
std::optional<std::size_t> usable_levels(std::optional<std::size_t> levels) {
  if (levels && *levels >= 2) return levels;
  return std::nullopt;
}

// Converting a float outside the range of size_t is undefined behaviour, so both ends are handled
// before the cast. The negated test also sends NaN to 0.
std::size_t saturate_index(float v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(v);
}

void report_cell_change(const HeatmapCellChange& change, std::optional<HeatmapCell> cell,
                        fw::Window& w, fw::App& a) {
  if (change && *change) (*change)(cell, w, a);
}

}  // namespace

// Without row labels there is one row. The column count is the value count divided by the rows and
// rounded up, or the number of column labels if that is larger: 10 values in 3 rows give (10 + 2)
// / 3 = 4 columns, and 5 column labels would widen that to 5. Without values and column labels it
// is 0, a case the callers have to handle.
HeatmapShape heatmap_shape(std::size_t value_count, std::size_t row_label_count,
                           std::size_t column_label_count) {
  HeatmapShape s;
  s.rows = std::max<std::size_t>(row_label_count, 1);
  s.columns = std::max((value_count + s.rows - 1) / s.rows, column_label_count);
  return s;
}

std::pair<double, double> heatmap_auto_domain(const std::vector<double>& values) {
  bool any = false;
  // The low end starts at 0, so positive data is measured from zero: {3, 7} gives 0 to 7. The high
  // end starts at minus infinity, so negative data keeps its own maximum: {-4, -2} gives -4 to -2.
  double lo = 0, hi = -std::numeric_limits<double>::infinity();
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    any = true;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (!any) return {0, 1};
  return {lo, hi};
}

// Gives a cell's strength from 0 to 1. Level 0 is kept for missing values and those at or below
// `low`. If the domain has no width, a value above `low` gets full strength, which avoids dividing
// by zero.
float heatmap_level(std::optional<double> v, double low, double high,
                    std::optional<std::size_t> levels) {
  if (!v || !std::isfinite(*v) || *v <= low) return 0;
  float t = 1;
  if (high > low) t = static_cast<float>(std::clamp((*v - low) / (high - low), 0.0, 1.0));
  if (const auto n = usable_levels(levels)) {
    const auto steps = static_cast<float>(*n - 1);
    // Rounds up to one of n - 1 steps: with 5 levels, t = 0.6 gives ceil(2.4) / 4 = 0.75. The
    // minimum of one step keeps a value just above `low` from falling to level 0 if t rounds to
    // zero as a float.
    t = std::max(std::ceil(t * steps), 1.0f) / steps;
  }
  return t;
}

fw::Hsla heatmap_cell_color(float level, fw::Hsla cell, const theme::ResolvedTheme& t) {
  if (level <= 0) return t.surface_emphasis;
  // Even the weakest non-empty cell keeps at least 15 % of the colour's alpha, so it stands apart
  // from an empty one. Level 0.25 gives 0.15 + 0.2125 = 0.3625.
  cell.a *= std::min(1.0f, 0.15f + 0.85f * level);
  return cell;
}

fw::Hsla heatmap_tooltip_swatch_color(float level, fw::Hsla cell) {
  // Levels under 0.5 are raised to it, so the small swatch has at least 0.575 of the colour's
  // alpha, even for a missing value.
  cell.a *= std::min(1.0f, 0.15f + 0.85f * std::max(level, 0.5f));
  return cell;
}

fw::Hsla heatmap_legend_color(std::size_t k, std::size_t n, fw::Hsla cell,
                              const theme::ResolvedTheme& t) {
  // With n = 5 the swatches stand at 0, 0.25, 0.5, 0.75 and 1, the same levels that heatmap_level
  // yields for five levels.
  const float level = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 1.0f;
  return heatmap_cell_color(level, cell, t);
}

// Maps a key to the next active cell. The outer optional is empty when the key is not handled, and
// the inner one is empty when the active cell is to be cleared; callers must tell the two apart.
// `rows` may be 0 and then counts as one row.
std::optional<std::optional<HeatmapCell>> heatmap_key_target(std::string_view key,
                                                             std::optional<HeatmapCell> active,
                                                             std::size_t rows,
                                                             std::size_t columns) {
  using Result = std::optional<std::optional<HeatmapCell>>;
  // Without columns there is no cell to go to, and columns - 1 below would wrap around.
  if (columns == 0) return std::nullopt;
  const std::size_t last_row = std::max<std::size_t>(rows, 1) - 1;
  const std::size_t last_column = columns - 1;
  if (key == "escape") {
    // With nothing to clear, escape counts as unhandled, so the key handler lets it travel on.
    if (!active) return std::nullopt;
    return Result(std::optional<HeatmapCell>());
  }
  // The first key press enters the grid at a corner of the first row instead of moving: end goes
  // to the last column, the arrows and home to the first.
  if (!active) {
    if (key == "end") return Result(HeatmapCell{0, last_column});
    if (key == "up" || key == "down" || key == "left" || key == "right" || key == "home") {
      return Result(HeatmapCell{0, 0});
    }
    return std::nullopt;
  }
  // Moves stop at the edges instead of wrapping. At an edge the result is the same cell, not an
  // empty result, so the key still counts as handled.
  auto [r, c] = *active;
  if (key == "up") {
    r = r == 0 ? 0 : r - 1;
  } else if (key == "down") {
    r = std::min(r + 1, last_row);
  } else if (key == "left") {
    c = c == 0 ? 0 : c - 1;
  } else if (key == "right") {
    c = std::min(c + 1, last_column);
  } else if (key == "home") {
    c = 0;
  } else if (key == "end") {
    c = last_column;
  } else {
    return std::nullopt;
  }
  return Result(HeatmapCell{r, c});
}

// Finds the cell under `d`, a point relative to the grid's top left corner. Points outside the
// grid or in the gap between two cells give none.
std::optional<HeatmapCell> heatmap_cell_at(fw::Point d, std::size_t rows, std::size_t columns,
                                           float pitch, float cell_size) {
  if (d.x < 0 || d.y < 0 || !(pitch > 0)) return std::nullopt;
  const std::size_t column = saturate_index(std::floor(d.x / pitch));
  const std::size_t row = saturate_index(std::floor(d.y / pitch));
  if (column >= columns || row >= rows) return std::nullopt;
  // The quotient covers a cell and the gap after it, so the remainder decides. With cell size 12
  // and pitch 14, x = 25 lies 11 into column 1 and hits it, while x = 27 lies 13 in and falls in
  // the gap.
  if (d.x - static_cast<float>(column) * pitch > cell_size ||
      d.y - static_cast<float>(row) * pitch > cell_size) {
    return std::nullopt;
  }
  return HeatmapCell{row, column};
}

// Stores the pointer position along with the cell. The pair tells the pointer handlers that the
// keyboard chose this cell and where the pointer rested at the time. It notifies even when the
// cell stays the same.
void set_key_cell(const fw::Entity<HeatmapState>& state, std::optional<HeatmapCell> cell,
                  fw::Point pointer, fw::App& app) {
  state.update(app, [&](HeatmapState& st, auto& cx) {
    st.active_cell = cell;
    st.key_pointer = pointer;
    cx.notify();
  });
}

// Returns whether the cell changed. The move handler relies on this to report once per change, not
// on every pointer move, and an unchanged cell causes no new render.
bool set_hovered_cell(const fw::Entity<HeatmapState>& state, std::optional<HeatmapCell> cell,
                      fw::App& app) {
  return state.update(app, [&](HeatmapState& st, auto& cx) {
    if (st.active_cell == cell) return false;
    st.active_cell = cell;
    cx.notify();
    return true;
  });
}

// Does not notify, since rendering does not depend on this field.
void forget_key_pointer(const fw::Entity<HeatmapState>& state, fw::App& app) {
  state.update(app, [](HeatmapState& st, auto&) { st.key_pointer.reset(); });
}

bool clear_hovered_cell(const fw::Entity<HeatmapState>& state, fw::App& app) {
  return state.update(app, [](HeatmapState& st, auto& cx) {
    // A cell chosen by keyboard survives the pointer leaving the grid.
    if (st.key_pointer || !st.active_cell) return false;
    st.active_cell.reset();
    cx.notify();
    return true;
  });
}

fw::EventHandler<fw::KeyDownEvent> heatmap_key_down(fw::Entity<HeatmapState> state,
                                                    std::size_t columns, std::size_t rows,
                                                    HeatmapCellChange on_active_cell_change) {
  return [state = std::move(state), columns, rows, change = std::move(on_active_cell_change)](
             const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
    // The active cell is read from the state when the key arrives, while rows and columns are
    // those of the render that made this handler.
    const auto target =
        heatmap_key_target(e.keystroke.key, state.read(a).active_cell, rows, columns);
    if (!target) return;
    // Stops handled keys alone, so that arrows used here do not also act on elements further out,
    // while other keys pass through.
    w.stop_propagation();
    // Without a pointer in the window, a point that no pointer move equals.
    set_key_cell(state, *target, w.mouse_position().value_or(fw::Point{NAN, NAN}), a);
    // Runs on every handled key, including one at an edge that leaves the cell as it was.
    report_cell_change(change, *target, w, a);
  };
}

fw::EventHandler<fw::MouseMoveEvent> heatmap_pointer_move(
    fw::Entity<HeatmapState> state, std::shared_ptr<std::optional<fw::Point>> grid_origin,
    std::size_t columns, std::size_t rows, HeatmapCellChange on_active_cell_change, float pitch,
    float cell_size) {
  return [state = std::move(state), origin = std::move(grid_origin), columns, rows,
          change = std::move(on_active_cell_change), pitch,
          cell_size](const fw::MouseMoveEvent& e, fw::Window& w, fw::App& a) {
    const std::optional<fw::Point>& kp = state.read(a).key_pointer;
    // A move event at the position stored by the last key press means the pointer has not really
    // moved, so the keyboard's cell stays. A real move falls through and gives control back to the
    // pointer. `kp` refers into the state and must be read before the next call resets it.
    if (kp && kp->x == e.position.x && kp->y == e.position.y) return;
    forget_key_pointer(state, a);
    // The origin is empty until paint_heatmap_cells has run once; before that, no cell can be
    // worked out.
    if (!*origin) return;
    const fw::Point d{e.position.x - (*origin)->x, e.position.y - (*origin)->y};
    const std::optional<HeatmapCell> cell = heatmap_cell_at(d, rows, columns, pitch, cell_size);
    // `cell` may be none, over a gap for instance, which clears the active cell and reports that
    // too.
    if (set_hovered_cell(state, cell, a)) report_cell_change(change, cell, w, a);
  };
}

fw::HoverHandler heatmap_pointer_leave(fw::Entity<HeatmapState> state,
                                       HeatmapCellChange on_active_cell_change) {
  return [state = std::move(state), change = std::move(on_active_cell_change)](
             bool hovered, fw::Window& w, fw::App& a) {
    if (hovered) return;
    if (clear_hovered_cell(state, a)) report_cell_change(change, std::nullopt, w, a);
  };
}

fw::EventHandler<fw::ClickEvent> heatmap_click(fw::Entity<HeatmapState> state,
                                               HeatmapCellClick on_cell_click) {
  return [state = std::move(state), click = std::move(on_cell_click)](const fw::ClickEvent&,
                                                                       fw::Window& w, fw::App& a) {
    // Uses the active cell, not the click's own position, so a click does nothing while no cell is
    // active. The cell is copied out first, because the callback gets the app and may change the
    // state.
    const std::optional<HeatmapCell> cell = state.read(a).active_cell;
    if (cell && click && *click) (*click)(*cell, w, a);
  };
}

// Paints the cells row by row and publishes the grid's origin for the move handler. The origin is
// rewritten on every paint, so it follows scrolling and layout changes.
void paint_heatmap_cells(const HeatmapCells& cells, const fw::Bounds& b, fw::Window& w) {
  *cells.grid_origin = b.origin;
  const fw::Corners<float> radii{cells.radius, cells.radius, cells.radius, cells.radius};
  for (std::size_t i = 0; i < cells.rows; ++i) {
    for (std::size_t j = 0; j < cells.columns; ++j) {
      // Values lie row by row, so cell (i, j) is entry i * columns + j: row 2, column 3 of a grid
      // 7 wide is entry 17. Cells past the last value get level 0 and are drawn as empty.
      const float level = heatmap_level(heatmap_value_at(cells.values.get(), i * cells.columns + j),
                                        cells.low, cells.high, cells.levels);
      const bool is_active = cells.active && cells.active->first == i && cells.active->second == j;
      const float bw = is_active ? 1.5f : 0.0f;
      w.paint_quad(fw::PaintQuad{
          fw::Bounds{{b.origin.x + static_cast<float>(j) * cells.pitch,
                      b.origin.y + static_cast<float>(i) * cells.pitch},
                     {cells.cell_size, cells.cell_size}},
          radii, fw::Fill{heatmap_cell_color(level, cells.cell_color, cells.theme)},
          fw::Edges<float>{bw, bw, bw, bw},
          is_active ? cells.theme.text_strong : fw::Hsla{0, 0, 0, 0}, fw::BorderStyle::Solid});
    }
  }
}

fw::Div next_heatmap_row_label(const std::string& label, float cell_size, fw::Hsla color) {
  return fw::div()
      .flex()
      .items_center()
      .h(fw::px(cell_size))
      .text_size(fw::rems(0.75f))
      .line_height({fw::LineHeight::Unit::Rem, 1})
      .text_color(color)
      .whitespace_nowrap()
      .child(fw::text(label));
}

fw::AnyElement Heatmap::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  // The state is kept under `id` between renders, so active cell, focus and reveal flag outlive
  // this Heatmap value, which render consumes.
  fw::Entity<HeatmapState> state = window.with_keyed_state<HeatmapState>(id, app, HeatmapState{});
  const std::vector<double>* vals = values.get();
  const std::size_t value_count = vals ? vals->size() : 0;
  const HeatmapShape shape = heatmap_shape(value_count, row_labels.size(), column_labels.size());
  const std::size_t rows = shape.rows, columns = shape.columns;
  const float pitch = cell_size + gap;
  // The last cell has no gap after it: 7 columns with cell size 12 and gap 2 give 7 * 14 - 2 = 96.
  // With no columns the result would be -gap, hence the floor at 0.
  const float grid_w = std::max(static_cast<float>(columns) * pitch - gap, 0.0f);
  const float grid_h = std::max(static_cast<float>(rows) * pitch - gap, 0.0f);
  const float radius = std::min(0.25f * cell_size, 3.0f);
  const auto [low, high] = domain ? *domain : heatmap_auto_domain(vals ? *vals : std::vector<double>{});
  const fw::Hsla cell_color = resolve_color_spec(color, t);
  const std::optional<std::size_t> level_count = usable_levels(levels);

  const HeatmapState& s = state.read(app);
  std::optional<HeatmapCell> active = s.active_cell;
  // The data may have shrunk since the cell was stored. This drops the local copy, so nothing
  // below draws or describes a cell outside the grid; the state keeps its value.
  if (active && (active->first >= rows || active->second >= columns)) active.reset();
  const fw::FocusHandle focus = s.focus_handle;
  const std::shared_ptr<std::optional<fw::Point>> origin_cell = s.grid_origin;
  // The wipe runs once in the life of the state, decided on its first render.
  const ChartMotionValue reveal =
      chart_element_state(fw::child_id(id, "reveal"), chart_reveal_transition(), window, app);
  if (!s.revealed) {
    // Set even when no wipe starts, so a heatmap first shown without values does not wipe when
    // they arrive later.
    state.update(app, [](HeatmapState& st, auto&) { st.revealed = true; });
    if (motion::motion_allowed(app) && value_count > 0) {
      start_chart_reveal(reveal, {-grid_w, 0}, window, app);
    }
  }
  focus.tab_stop(true);

  // The cells, painted as one quad each.
  HeatmapCells painted{.levels = level_count,
                       .active = active,
                       .values = values,
                       .rows = rows,
                       .columns = columns,
                       .low = low,
                       .high = high,
                       .cell_color = cell_color,
                       .pitch = pitch,
                       .cell_size = cell_size,
                       .radius = radius,
                       .theme = t,
                       .grid_origin = origin_cell};
  // The canvas needs nothing from its first callback, so that returns a dummy 0. The paint
  // callback owns `painted`, because it runs after render has returned and its locals are gone.
  auto cells =
      fw::canvas([](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
                 [painted = std::move(painted)](const fw::Bounds& b, int, fw::Window& w, fw::App&) {
                   paint_heatmap_cells(painted, b, w);
                 });
  cells.w_full().h_full();

  // The wipe: the clip box slides in from the left while the cells inside stay in place.
  fw::AnyElement inner = motion::animated_wrapper(
      "reveal-content", fw::div().w_full().h_full().child(std::move(cells)), reveal.value,
      [](fw::Vec2 v) { return fw::Vec2{-v.x, -v.y}; });
  // The clip moves by the reveal value and its content by the opposite: at -96 the box stands 96
  // to the left and the cells 96 to the right within it, so they stay put on screen while the
  // visible part grows.
  fw::AnyElement clip = motion::animated_wrapper(
      "reveal-clip", fw::div().absolute().inset(fw::px(0)).overflow_hidden().child(std::move(inner)),
      reveal.value);

  // The tooltip's anchor in grid coordinates: beside the active cell on the side with more room,
  // from its top edge in the upper half, else from its bottom edge. It jumps, never glides.
  const motion::MotionValueHandle tip =
      motion::owned_motion_value(fw::child_id(id, "tip"), motion::Instant{}, window, app);
  if (active) {
    const auto [r, c] = *active;
    // Of 7 columns, column 3 has 6 < 7 and puts the anchor 8 past its right edge; column 4 has 8
    // >= 7 and puts it 8 before its left edge.
    const float x = 2 * c < columns ? static_cast<float>(c) * pitch + cell_size + 8
                                    : static_cast<float>(c) * pitch - 8;
    const float y =
        2 * r < rows ? static_cast<float>(r) * pitch : static_cast<float>(r) * pitch + cell_size;
    motion::jump_motion_value(tip, {x, y}, window, app);
  }

  std::optional<std::string> value_text;
  if (active) {
    const auto v = heatmap_value_at(vals, active->first * columns + active->second);
    // Holds text whenever a cell is active, empty for a missing value. The uses below replace that
    // empty text with their own wording.
    value_text = v ? format_chart_value(format_value, *v) : std::string();
  }

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Figure;
  a11y.name = label.value_or("Heatmap");
  a11y.description =
      "Heatmap, " + std::to_string(rows) + " rows, " + std::to_string(columns) + " columns";
  if (active) {
    const auto [r, c] = *active;
    const std::string column_label = c < column_labels.size() ? column_labels[c] : std::string();
    const std::string row_label = r < row_labels.size() ? row_labels[r] : std::string();
    const auto v = heatmap_value_at(vals, r * columns + c);
    // Screen readers get the active cell as column, row and value, since the painted quads are not
    // elements of their own.
    a11y.value_text = column_label + " " + row_label + ", " + (v ? *value_text : "no value");
  }

  fw::StyleRefinement ring;
  ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{{0, 0}, 0, 2, t.primary}};
  fw::Div grid = fw::div()
                     .id(fw::child_id(id, "grid"))
                     .relative()
                     .flex_none()
                     .w(fw::px(grid_w))
                     .h(fw::px(grid_h))
                     .rounded(0.25f * window.rem_size())
                     .track_focus(focus)
                     .focus_visible(std::move(ring))
                     .accessibility(std::move(a11y));
  grid.child(std::move(clip));

  if (active && show_tooltip) {
    const auto [r, c] = *active;
    std::string title;
    // Both labels must exist and be non-empty; otherwise the title falls back to positions counted
    // from 1, so cell (0, 2) reads "Row 1 · Column 3".
    if (r < row_labels.size() && c < column_labels.size() && !row_labels[r].empty() &&
        !column_labels[c].empty()) {
      title = column_labels[c] + " \u00b7 " + row_labels[r];
    } else {
      title = "Row " + std::to_string(r + 1) + " \u00b7 Column " + std::to_string(c + 1);
    }
    const auto v = heatmap_value_at(vals, r * columns + c);
    const float level = heatmap_level(v, low, high, level_count);
    std::vector<ChartTooltipRow> tip_rows;
    tip_rows.push_back({"Value", v ? *value_text : "\u2013",
                        heatmap_tooltip_swatch_color(level, cell_color), false});
    // These two tests must match those that placed the anchor. The box has no size of its own, so
    // pinning the holder's left edge lets the tooltip grow to the right, and pinning its right
    // edge lets it grow to the left, away from the cell in both cases. Top and bottom work alike.
    const bool right_side = 2 * c < columns;
    const bool below = 2 * r < rows;
    fw::Div holder = fw::div().absolute();
    holder = right_side ? fw::Div(std::move(holder).left(fw::px(0)))
                        : fw::Div(std::move(holder).right(fw::px(0)));
    holder = below ? fw::Div(std::move(holder).top(fw::px(0)))
                   : fw::Div(std::move(holder).bottom(fw::px(0)));
    holder.child(render_chart_tooltip(std::move(title), std::move(tip_rows), t,
                                      window.layout_direction() == fw::layout::Direction::Rtl));
    // The anchor sits at the grid's corner and is moved to the cell by its motion value, which
    // jumps there at every render with an active cell.
    fw::Div box =
        fw::div().id(fw::child_id(id, "tooltip")).absolute().top(fw::px(0)).left(fw::px(0));
    box.child(std::move(holder));
    // Added to the grid after the clip and outside it, so the tooltip lies over the cells and is
    // not cut off at the grid's edge.
    grid.child(motion::animated_wrapper(fw::child_id(id, "tip"), std::move(box), tip));
  }

  // The handlers capture this render's shape and sizes, so they are made anew with each render and
  // agree with what is drawn.
  grid = fw::Div(std::move(grid)
                     .on_key_down(heatmap_key_down(state, columns, rows, on_active_cell_change))
                     .on_mouse_move(heatmap_pointer_move(state, origin_cell, columns, rows,
                                                         on_active_cell_change, pitch, cell_size))
                     .on_hover(heatmap_pointer_leave(state, on_active_cell_change))
                     .on_click(heatmap_click(state, on_cell_click)));

  // The body row: row labels (or their room) and the grid.
  fw::Div body = fw::div().flex().flex_row().flex_none();
  if (row_labels.empty()) {
    // Keeps the grid in line with the column labels and the legend, which are indented by this
    // width whether or not there are row labels.
    body.pl(fw::px(kRowLabelWidth));
  } else {
    // The gap between labels equals the gap between cells, and a label is as high as a cell, so
    // labels and rows share one pitch.
    fw::Div column = fw::div().w(fw::px(kRowLabelWidth)).flex().flex_col().gap(fw::px(gap)).flex_none();
    for (const std::string& l : row_labels) {
      column.child(next_heatmap_row_label(l, cell_size, t.text_muted));
    }
    body.child(std::move(column));
  }
  body.child(std::move(grid));

  fw::Div scroller = fw::div()
                         .id(fw::child_id(id, "cells"))
                         .flex()
                         .flex_col()
                         .gap(fw::rems(0.375f))
                         .max_w(fw::percent(100));
  if (!column_labels.empty()) {
    std::vector<std::shared_ptr<const std::string>> shared_labels;
    shared_labels.reserve(column_labels.size());
    for (const std::string& l : column_labels) shared_labels.push_back(std::make_shared<const std::string>(l));
    // Takes the grid's pitch, so that labels are placed by the same step as the columns. The strip
    // sits inside the scroller and moves sideways with the cells.
    HeatmapColumnLabels labels(std::move(shared_labels), pitch, t.text_muted);
    fw::Div strip = fw::div().relative().w(fw::px(grid_w)).h(fw::rems(1)).ml(fw::px(kRowLabelWidth)).flex_none();
    while (auto l = labels.next()) strip.child(std::move(*l));
    scroller.child(std::move(strip));
  }
  scroller.child(std::move(body));
  scroller = with_scrollbars(std::move(scroller), 1, window);

  fw::Div root = fw::div().id(id).flex().flex_col().gap(fw::rems(0.375f)).max_w(fw::percent(100));
  // The legend is added to the root, outside the scroller, so it stays in place when the cells
  // scroll.
  root.child(std::move(scroller));
  if (show_legend) {
    fw::Div legend = fw::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .justify_end()
                         .gap(fw::rems(0.25f))
                         .ml(fw::px(kRowLabelWidth))
                         .text_size(fw::rems(0.75f))
                         .line_height({fw::LineHeight::Unit::Rem, 1})
                         .text_color(t.text_muted);
    // Without columns there is no grid to line up with: the legend takes its own width.
    if (columns > 0) legend.w(fw::px(grid_w));
    legend.child(fw::div().mr(fw::rems(0.25f)).child(fw::text("Less")));
    // A continuous scale has no steps to show, so five samples stand for it; a stepped one gets a
    // swatch per level.
    const std::size_t n = level_count.value_or(5);
    for (std::size_t k = 0; k < n; ++k) {
      legend.child(fw::div()
                       .flex_none()
                       .size(fw::px(cell_size))
                       .rounded(radius)
                       .bg(heatmap_legend_color(k, n, cell_color, t)));
    }
    legend.child(fw::div().ml(fw::rems(0.25f)).child(fw::text("More")));
    root.child(std::move(legend));
  }
  return root;
}

}  // namespace vorl::components

#pragma once
// The grid heatmap: square cells in rows and columns coloured by the intensity of their values,
// row labels on the left, column labels above, a "Less … More" legend below, a tooltip card
// beside the one active cell (picked by keys or the pointer) and a one-time wipe from the left.
// The cells are painted by one canvas. Kept state: `HeatmapState` under the heatmap's id.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/chart/colors.h"
#include "ui-library/components/chart/scale/labels.h"

namespace vorl::components {

using HeatmapCell = std::pair<std::size_t, std::size_t>;  // (row, column)

using HeatmapCellChange =
    std::shared_ptr<const std::function<void(std::optional<HeatmapCell>, fw::Window&, fw::App&)>>;
using HeatmapCellClick = std::shared_ptr<const std::function<void(HeatmapCell, fw::Window&, fw::App&)>>;

struct Heatmap {
  explicit Heatmap(fw::ElementId id) : id(std::move(id)) {}

  fw::ElementId id;
  std::shared_ptr<const std::vector<double>> values;  // row-major
  std::vector<std::string> row_labels;
  std::vector<std::string> column_labels;
  std::optional<std::size_t> levels;  // below 2 counts as unset
  std::optional<std::pair<double, double>> domain;
  ColorSpec color;
  std::optional<std::string> label;
  ValueFormatter format_value;
  HeatmapCellChange on_active_cell_change;
  HeatmapCellClick on_cell_click;
  float cell_size = 14;
  float gap = 3;
  bool show_legend = true;
  bool show_tooltip = true;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

struct HeatmapState {
  std::optional<HeatmapCell> active_cell;
  fw::FocusHandle focus_handle;
  std::shared_ptr<std::optional<fw::Point>> grid_origin =
      std::make_shared<std::optional<fw::Point>>();
  std::optional<fw::Point> key_pointer;
  bool revealed = false;
};

// The shape of the grid: rows = max(row labels, 1); columns = max(⌈values / rows⌉, column
// labels).
struct HeatmapShape {
  std::size_t rows = 1, columns = 0;
};
HeatmapShape heatmap_shape(std::size_t value_count, std::size_t row_label_count,
                           std::size_t column_label_count);
// Low = min(0, smallest finite value), high = the largest finite value; (0, 1) without one.
std::pair<double, double> heatmap_auto_domain(const std::vector<double>& values);

// The level of a value: 0 for none, non-finite or at most `low`; else its share of the domain
// (1 when the domain is empty), stepped up to whole levels when `levels` (≥ 2) is set.
float heatmap_level(std::optional<double> v, double low, double high,
                    std::optional<std::size_t> levels);
// `surface_emphasis` at level 0, else the cell colour at alpha × min(1, 0.15 + 0.85 t).
fw::Hsla heatmap_cell_color(float level, fw::Hsla cell, const theme::ResolvedTheme& t);
// The tooltip swatch: never below the level-0.5 alpha, never the empty colour.
fw::Hsla heatmap_tooltip_swatch_color(float level, fw::Hsla cell);
// Legend swatch k of n: `heatmap_cell_color` of k / (n − 1).
fw::Hsla heatmap_legend_color(std::size_t k, std::size_t n, fw::Hsla cell,
                              const theme::ResolvedTheme& t);

// The label of one row: as tall as a cell (also when empty, so rows stay in line with the
// cells), its small muted text centred across and never wrapped.
fw::Div next_heatmap_row_label(const std::string& label, float cell_size, fw::Hsla color);

// What the cell canvas keeps from one render for its paint.
struct HeatmapCells {
  std::optional<std::size_t> levels;  // 2 or more, else unset
  std::optional<HeatmapCell> active;  // only when it fits the grid
  std::shared_ptr<const std::vector<double>> values;
  std::size_t rows = 1, columns = 0;
  double low = 0, high = 1;
  fw::Hsla cell_color;
  float pitch = 0, cell_size = 0, radius = 0;
  theme::ResolvedTheme theme;
  std::shared_ptr<std::optional<fw::Point>> grid_origin;
};
// Records the canvas origin as the grid origin and paints every cell as one quad, row by row,
// the active one with its border.
void paint_heatmap_cells(const HeatmapCells& cells, const fw::Bounds& bounds, fw::Window& window);

// The cell a key moves to from `active` in a grid of the given shape; none when the key is not
// handled ("escape" clears: the outer optional holds an empty cell).
std::optional<std::optional<HeatmapCell>> heatmap_key_target(std::string_view key,
                                                             std::optional<HeatmapCell> active,
                                                             std::size_t rows,
                                                             std::size_t columns);
// The cell under `offset` from the grid origin; none over a gap or outside. A cell's right and
// bottom edges belong to it.
std::optional<HeatmapCell> heatmap_cell_at(fw::Point offset, std::size_t rows, std::size_t columns,
                                           float pitch, float cell_size);

// The updates the grid's listeners make to the kept state.
// The cell a key chose (or none) and where the pointer was then; always draws again.
void set_key_cell(const fw::Entity<HeatmapState>& state, std::optional<HeatmapCell> cell,
                  fw::Point pointer, fw::App& app);
// Makes a hovered cell (or none) the active one and draws again; false when it already was.
bool set_hovered_cell(const fw::Entity<HeatmapState>& state, std::optional<HeatmapCell> cell,
                      fw::App& app);
// Hands the active cell back to the pointer; draws nothing.
void forget_key_pointer(const fw::Entity<HeatmapState>& state, fw::App& app);
// Clears an active cell the pointer chose and draws again; false when there is none or keys
// chose it.
bool clear_hovered_cell(const fw::Entity<HeatmapState>& state, fw::App& app);

// The grid's listeners, each holding what it needs from one render.
// Moves the active cell by a key and reports it, also when it stays; other keys pass on.
fw::EventHandler<fw::KeyDownEvent> heatmap_key_down(fw::Entity<HeatmapState> state,
                                                    std::size_t columns, std::size_t rows,
                                                    HeatmapCellChange on_active_cell_change);
// Makes the cell under the pointer active (none over a gap), unless the pointer has not moved
// since the last key.
fw::EventHandler<fw::MouseMoveEvent> heatmap_pointer_move(
    fw::Entity<HeatmapState> state, std::shared_ptr<std::optional<fw::Point>> grid_origin,
    std::size_t columns, std::size_t rows, HeatmapCellChange on_active_cell_change, float pitch,
    float cell_size);
// Clears a hovered cell when the pointer leaves the grid; a cell chosen by keys stays.
fw::HoverHandler heatmap_pointer_leave(fw::Entity<HeatmapState> state,
                                       HeatmapCellChange on_active_cell_change);
// Reports the active cell, whatever the click's position.
fw::EventHandler<fw::ClickEvent> heatmap_click(fw::Entity<HeatmapState> state,
                                               HeatmapCellClick on_cell_click);

}  // namespace vorl::components

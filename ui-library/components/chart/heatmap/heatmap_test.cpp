#include "ui-library/components/chart/heatmap/heatmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

#include <chrono>
#include <limits>

#include "ui-library/components/chart/testing/chart_testing.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::Harness;
using Cell = std::optional<HeatmapCell>;

constexpr double kHeatNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kHeatInf = std::numeric_limits<double>::infinity();

TEST(HeatmapLevels, SteppedContinuousAndEmpty) {
  struct Case {
    std::optional<double> v;
    double lo, hi;
    std::optional<std::size_t> levels;
    float want;
  };
  const Case cases[] = {
      {1, 0, 100, 5, 0.25f},   {25, 0, 100, 5, 0.25f}, {26, 0, 100, 5, 0.5f},
      {100, 0, 100, 5, 1},     {25, 0, 100, {}, 0.25f}, {26, 0, 100, {}, 0.26f},
      {0, 0, 100, 5, 0},       {std::nullopt, 0, 1, {}, 0}, {kHeatNan, 0, 1, {}, 0},
      {kHeatInf, 0, 1, 5, 0},      {7, 5, 5, {}, 1},       {500, 0, 100, {}, 1},
      // Fewer than two levels count as unset instead of dividing by zero.
      {26, 0, 100, 1, 0.26f},  {26, 0, 100, 0, 0.26f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(heatmap_level(c.v, c.lo, c.hi, c.levels), c.want) << c.v.value_or(-1);
  }
}

TEST(HeatmapLevels, CellLegendAndSwatchColours) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  const fw::Hsla cell{0.4f, 0.7f, 0.5f, 0.8f};
  EXPECT_EQ(heatmap_cell_color(0, cell, t), t.surface_emphasis);
  const float factors[] = {0.3625f, 0.575f, 0.7875f, 1.0f};
  EXPECT_EQ(heatmap_legend_color(0, 5, cell, t), t.surface_emphasis);
  for (std::size_t k = 1; k < 5; ++k) {
    const fw::Hsla c = heatmap_legend_color(k, 5, cell, t);
    EXPECT_FLOAT_EQ(c.a, 0.8f * factors[k - 1]) << k;
    EXPECT_EQ(c.h, cell.h);
  }
  EXPECT_FLOAT_EQ(heatmap_tooltip_swatch_color(0, cell).a, 0.8f * 0.575f);
  EXPECT_FLOAT_EQ(heatmap_tooltip_swatch_color(0.25f, cell).a, 0.8f * 0.575f);
  EXPECT_FLOAT_EQ(heatmap_tooltip_swatch_color(1, cell).a, 0.8f);
}

TEST(HeatmapShapeAndDomain, Derived) {
  const HeatmapShape s = heatmap_shape(180, 7, 0);
  EXPECT_EQ(s.rows, 7u);
  EXPECT_EQ(s.columns, 26u);
  EXPECT_EQ(heatmap_shape(5, 0, 0).rows, 1u);
  EXPECT_EQ(heatmap_shape(5, 0, 0).columns, 5u);
  EXPECT_EQ(heatmap_shape(4, 2, 9).columns, 9u);
  EXPECT_EQ(heatmap_shape(0, 0, 0).columns, 0u);
  using D = std::pair<double, double>;
  EXPECT_EQ(heatmap_auto_domain({0, 3, 12}), (D{0, 12}));
  EXPECT_EQ(heatmap_auto_domain({-4, 6}), (D{-4, 6}));
  EXPECT_EQ(heatmap_auto_domain({kHeatNan, kHeatInf}), (D{0, 1}));
  EXPECT_EQ(heatmap_auto_domain({}), (D{0, 1}));
}

TEST(HeatmapKeys, Table) {
  struct Case {
    const char* key;
    Cell from;
    std::optional<Cell> want;  // none: not handled
  };
  const Case cases[] = {
      {"down", {}, Cell{{0, 0}}},      {"up", {}, Cell{{0, 0}}},
      {"end", {}, Cell{{0, 25}}},      {"home", {}, Cell{{0, 0}}},
      {"escape", {}, std::nullopt},    {"a", {}, std::nullopt},
      {"up", Cell{{0, 3}}, Cell{{0, 3}}}, {"left", Cell{{2, 0}}, Cell{{2, 0}}},
      {"down", Cell{{6, 1}}, Cell{{6, 1}}}, {"right", Cell{{1, 25}}, Cell{{1, 25}}},
      {"down", Cell{{2, 3}}, Cell{{3, 3}}}, {"end", Cell{{2, 3}}, Cell{{2, 25}}},
      {"home", Cell{{2, 3}}, Cell{{2, 0}}}, {"escape", Cell{{2, 3}}, Cell{}},
      {"pagedown", Cell{{2, 3}}, std::nullopt},
      // A cell kept from a larger grid: clamped going down and right, stepped going up and left.
      {"down", Cell{{9, 30}}, Cell{{6, 30}}}, {"right", Cell{{9, 30}}, Cell{{9, 25}}},
      {"up", Cell{{9, 30}}, Cell{{8, 30}}}, {"left", Cell{{9, 30}}, Cell{{9, 29}}},
      {"home", Cell{{9, 30}}, Cell{{9, 0}}}, {"end", Cell{{9, 30}}, Cell{{9, 25}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heatmap_key_target(c.key, c.from, 7, 26), c.want) << c.key;
  }
  EXPECT_EQ(heatmap_key_target("down", std::nullopt, 7, 0), std::nullopt);
}

TEST(HeatmapPointer, CellEdgesAndGaps) {
  // Cells of 10 px with 4 px gaps.
  EXPECT_EQ(heatmap_cell_at({0, 0}, 7, 26, 14, 10), (Cell{{0, 0}}));
  EXPECT_EQ(heatmap_cell_at({10, 10}, 7, 26, 14, 10), (Cell{{0, 0}}));
  EXPECT_EQ(heatmap_cell_at({11, 5}, 7, 26, 14, 10), std::nullopt);
  EXPECT_EQ(heatmap_cell_at({5, 10}, 7, 26, 14, 10), (Cell{{0, 0}}));
  EXPECT_EQ(heatmap_cell_at({5, 11}, 7, 26, 14, 10), std::nullopt);
  EXPECT_EQ(heatmap_cell_at({15, 29}, 7, 26, 14, 10), (Cell{{2, 1}}));
  EXPECT_EQ(heatmap_cell_at({-1, 5}, 7, 26, 14, 10), std::nullopt);
  EXPECT_EQ(heatmap_cell_at({26 * 14, 0}, 7, 26, 14, 10), std::nullopt);
}

struct HeatmapFixture {
  Harness h{{700, 300}};
  std::vector<Cell> changes;
  std::vector<HeatmapCell> clicks;
  std::function<void(Heatmap&)> adjust;
  explicit HeatmapFixture(std::function<void(Heatmap&)> a = nullptr, bool settle = true,
                          std::optional<float> box = std::nullopt)
      : adjust(std::move(a)) {
    h.set([this, box](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = overlay_testing::full_root();
      Heatmap m("calendar");
      auto values = std::make_shared<std::vector<double>>();
      for (int i = 0; i < 180; ++i) values->push_back(i % 13);
      m.values = values;
      m.row_labels = {"Mon", "", "Wed", "", "Fri", "", "Sun"};
      m.column_labels = {"Mar", "", "", "", "Apr"};
      m.levels = 5;
      m.cell_size = 12;
      m.gap = 3;
      m.on_active_cell_change = std::make_shared<
          const std::function<void(std::optional<HeatmapCell>, fw::Window&, fw::App&)>>(
          [this](std::optional<HeatmapCell> c, fw::Window&, fw::App&) { changes.push_back(c); });
      m.on_cell_click = std::make_shared<const std::function<void(HeatmapCell, fw::Window&, fw::App&)>>(
          [this](HeatmapCell c, fw::Window&, fw::App&) { clicks.push_back(c); });
      if (adjust) adjust(m);
      if (box) {
        root.child(fw::div().w(fw::px(*box)).child(std::move(m)));
      } else {
        root.child(std::move(m));
      }
      return root;
    });
    if (settle) h.advance(1s);
  }
  fw::Bounds grid() { return *h.win->find(fw::child_id("calendar", "grid")); }
  fw::Point cell_center(std::size_t r, std::size_t c) {
    const fw::Bounds g = grid();
    return {g.origin.x + static_cast<float>(c) * 15 + 6, g.origin.y + static_cast<float>(r) * 15 + 6};
  }
  const fw::accessibility::Node* figure() {
    for (const auto& n : h.window().accessibility_tree().nodes)
      if (n.role == fw::accessibility::Role::Figure) return &n;
    return nullptr;
  }
  std::vector<fw::PaintQuad> cell_quads() {
    std::vector<fw::PaintQuad> out;
    for (const auto& q : chart_testing::painted_quads(h.window()))
      if (q.bounds.size.width == 12 && q.bounds.size.height == 12 && q.corner_radii.top_left == 3)
        out.push_back(q);
    return out;
  }
};

TEST(HeatmapView, PaintsOneQuadPerCellAndTheActiveBorder) {
  HeatmapFixture f;
  const auto& t = theme::current_resolved_theme(f.h.app());
  auto quads = f.cell_quads();
  // 7 × 26 cells plus the legend's five swatches.
  ASSERT_EQ(quads.size(), 7u * 26 + 5);
  const fw::Bounds g = f.grid();
  EXPECT_EQ(quads[0].bounds.origin, g.origin);
  EXPECT_FLOAT_EQ(g.size.width, 26 * 15 - 3);
  EXPECT_FLOAT_EQ(g.size.height, 7 * 15 - 3);
  // Value 0 and the two cells past the values take the empty colour.
  EXPECT_EQ(quads[0].background, fw::Fill{t.surface_emphasis});
  EXPECT_EQ(quads[6 * 26 + 25].background, fw::Fill{t.surface_emphasis});
  for (const auto& q : quads) EXPECT_EQ(q.border_widths.top, 0);
  // Nothing but the cells is painted on the grid: the gaps show what lies behind it.
  for (const fw::PaintQuad& q : chart_testing::painted_quads(f.h.window())) {
    const bool inside = q.bounds.origin.x >= g.origin.x && q.bounds.origin.y >= g.origin.y &&
                        q.bounds.origin.x + q.bounds.size.width <= g.origin.x + g.size.width &&
                        q.bounds.origin.y + q.bounds.size.height <= g.origin.y + g.size.height;
    if (inside) {
      EXPECT_EQ(q.bounds.size, (fw::Size{12, 12}));
    }
  }

  f.h.win->move_to(f.cell_center(2, 3));
  quads = f.cell_quads();
  int bordered = 0;
  for (std::size_t i = 0; i < 7 * 26; ++i) {
    if (quads[i].border_widths.top > 0) {
      ++bordered;
      EXPECT_EQ(i, 2u * 26 + 3);
      EXPECT_EQ(quads[i].border_widths.left, 1.5f);
      EXPECT_EQ(quads[i].border_color, t.text_strong);
    }
  }
  EXPECT_EQ(bordered, 1);
}

// A grid wider than its box paints the cells the box shows, and only those.
TEST(HeatmapView, AWideGridPaintsTheCellsInView) {
  HeatmapFixture f(
      [](Heatmap& m) {
        m.values = std::make_shared<std::vector<double>>(7 * 100, 1.0);
        m.column_labels = {};
        m.show_legend = false;
      },
      true, 500.0f);
  const auto painted_columns = [&] {
    const fw::Bounds g = f.grid();
    std::set<long> columns;
    for (const fw::PaintQuad& q : f.cell_quads()) {
      EXPECT_LT(q.bounds.origin.x, 500.0f);
      EXPECT_GT(q.bounds.origin.x + q.bounds.size.width, 0.0f);
      columns.insert(std::lround((q.bounds.origin.x - g.origin.x) / 15));
    }
    return columns;
  };
  std::set<long> shown = painted_columns();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(*shown.begin(), 0);
  EXPECT_LT(shown.size(), 100u);
  EXPECT_EQ(f.cell_quads().size(), 7 * shown.size());
  // Every column reaching into the box is painted: the last one crosses its edge.
  const fw::Bounds g = f.grid();
  EXPECT_EQ(static_cast<std::size_t>(*shown.rbegin() + 1), shown.size());
  EXPECT_GE(g.origin.x + static_cast<float>(*shown.rbegin()) * 15 + 12, 500.0f);
}

// A grid wider than its box scrolls sideways under the library's scrollbar.
TEST(HeatmapView, AWideGridShowsItsHorizontalScrollbar) {
  HeatmapFixture f(
      [](Heatmap& m) {
        m.values = std::make_shared<std::vector<double>>(7 * 100, 1.0);
        m.show_legend = false;
      },
      true, 500.0f);
  theme::ThemeSettings settings;
  settings.scrollbar_visibility = theme::ScrollbarVisibility::Always;
  theme::install_theme_settings(f.h.app(), settings);
  theme::apply_theme(f.h.app());
  f.h.refresh();
  const fw::Bounds cells = *f.h.win->find(fw::child_id("calendar", "cells"));
  EXPECT_LE(cells.size.width, 500);
  bool thumb = false;
  for (const fw::PaintQuad& q : chart_testing::painted_quads(f.h.window())) {
    thumb |= q.bounds.size.height == 6 && q.bounds.size.width < cells.size.width - 4 &&
             q.bounds.origin.y + 6 == cells.origin.y + cells.size.height - 2;
  }
  EXPECT_TRUE(thumb);
}

TEST(HeatmapView, HoverShowsTheCardAndTheAccessibleValue) {
  HeatmapFixture f;
  const fw::accessibility::Node* fig = f.figure();
  ASSERT_NE(fig, nullptr);
  EXPECT_EQ(fig->properties.name, "Heatmap");
  EXPECT_EQ(fig->properties.description, "Heatmap, 7 rows, 26 columns");
  EXPECT_FALSE(fig->properties.value_text.has_value());
  f.h.win->move_to(f.cell_center(0, 0));
  EXPECT_EQ(f.changes, (std::vector<Cell>{Cell{{0, 0}}}));
  EXPECT_NE(chart_testing::painted_text(f.h.window(), "Mar \u00b7 Mon"), nullptr);
  EXPECT_NE(chart_testing::painted_text(f.h.window(), "Value"), nullptr);
  EXPECT_EQ(f.figure()->properties.value_text, "Mar Mon, 0");
  // The card opens right of the cell and hangs from its top edge: its anchor is laid out at the
  // grid's corner and moved there by the "tip" motion value.
  const fw::Bounds tip = *f.h.win->find(fw::child_id("calendar", "tooltip"));
  EXPECT_EQ(tip.origin, f.grid().origin);
  const auto moved = f.h.layer_of(fw::child_id("calendar", "tip"));
  ASSERT_TRUE(moved);
  EXPECT_FLOAT_EQ(moved->x, 12 + 8);
  EXPECT_FLOAT_EQ(moved->y, 0);
  // The last row's empty cells: an en dash, "no value", the card to the left and above.
  f.h.win->move_to(f.cell_center(6, 25));
  EXPECT_NE(chart_testing::painted_text(f.h.window(), "Row 7 \u00b7 Column 26"), nullptr);
  EXPECT_NE(chart_testing::painted_text(f.h.window(), "\u2013"), nullptr);
  EXPECT_EQ(f.figure()->properties.value_text, " Sun, no value");
  // The gap clears; leaving after a hover clears too.
  const fw::Point gap{f.cell_center(2, 2).x + 7.5f, f.cell_center(2, 2).y};
  f.h.win->move_to(gap);
  EXPECT_EQ(f.changes.back(), Cell{});
  // A click with no active cell reports nothing.
  f.h.win->click(gap);
  EXPECT_TRUE(f.clicks.empty());
  f.h.win->move_to(f.cell_center(1, 1));
  f.h.win->move_to({690, 290});
  EXPECT_EQ(f.changes.back(), Cell{});
  EXPECT_FALSE(f.figure()->properties.value_text.has_value());
}

TEST(HeatmapView, KeysOwnTheCellUntilThePointerMoves) {
  HeatmapFixture f;
  f.h.win->move_to({690, 290});
  f.h.win->keystroke("tab");
  EXPECT_TRUE(f.figure()->focused);
  // Handled keys stop here, an unchanged cell's too.
  EXPECT_TRUE(f.h.win->keystroke("down"));
  f.h.win->keystroke("right");
  EXPECT_TRUE(f.h.win->keystroke("up"));  // row 0: unchanged, still reported
  EXPECT_EQ(f.changes, (std::vector<Cell>{Cell{{0, 0}}, Cell{{0, 1}}, Cell{{0, 1}}}));
  // A move to the same place keeps the key's cell; leaving keeps it too.
  f.h.win->move_to({690, 290});
  EXPECT_EQ(f.changes.size(), 3u);
  f.h.win->click(f.cell_center(4, 4));
  EXPECT_EQ(f.clicks, std::vector<HeatmapCell>{HeatmapCell(4, 4)});
  EXPECT_TRUE(f.h.win->keystroke("escape"));
  EXPECT_EQ(f.changes.back(), Cell{});
  // Escape with nothing active passes on.
  EXPECT_FALSE(f.h.win->keystroke("escape"));
}

// Keys choose a cell while the pointer rests on another: the pointer's cell comes back only with
// a real move, not with a move event at the same place nor by leaving the grid, and a click
// reports the keys' cell, not the one under the click.
TEST(HeatmapView, AKeysCellOutlastsAStillPointerAndLeavingTheGrid) {
  HeatmapFixture f;
  const fw::Point rest = f.cell_center(1, 1);
  f.h.win->move_to(rest);
  f.h.win->keystroke("tab");
  f.h.win->keystroke("shift-right");  // modifiers do not change a key
  EXPECT_EQ(f.changes, (std::vector<Cell>{Cell{{1, 1}}, Cell{{1, 2}}}));
  f.h.win->click(rest);
  EXPECT_EQ(f.clicks, std::vector<HeatmapCell>{HeatmapCell(1, 2)});
  f.h.win->move_to({690, 290});
  EXPECT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.cell_quads()[1 * 26 + 2].border_widths.top, 1.5f);
  f.h.win->move_to(f.cell_center(3, 3));
  EXPECT_EQ(f.changes.back(), (Cell{{3, 3}}));
  // Hovered, not chosen by keys: leaving clears it.
  f.h.win->move_to({690, 290});
  EXPECT_EQ(f.changes.back(), Cell{});
}

// A cell chosen in a wider grid is kept while the data is narrower: it shows nothing then, shows
// again when the grid grows back, and keys step from it.
TEST(HeatmapView, ACellKeptFromAWiderGridShowsOnlyWhileItFits) {
  std::size_t count = 180;
  HeatmapFixture f([&count](Heatmap& m) {
    m.values = std::make_shared<std::vector<double>>(count, 1.0);
  });
  const auto bordered = [&] {
    std::vector<std::size_t> out;
    const std::vector<fw::PaintQuad> quads = f.cell_quads();
    for (std::size_t i = 0; i < quads.size(); ++i)
      if (quads[i].border_widths.top > 0) out.push_back(i);
    return out;
  };
  f.h.win->move_to({690, 290});
  f.h.win->keystroke("tab");
  for (const char* key : {"down", "end", "down", "down"}) f.h.win->keystroke(key);
  EXPECT_EQ(f.changes.back(), (Cell{{2, 25}}));
  EXPECT_EQ(bordered(), std::vector<std::size_t>{2 * 26 + 25});

  count = 70;  // 10 columns
  f.h.refresh();
  EXPECT_TRUE(bordered().empty());
  EXPECT_EQ(chart_testing::painted_text(f.h.window(), "Row 3 \u00b7 Column 26"), nullptr);
  EXPECT_FALSE(f.figure()->properties.value_text.has_value());

  count = 180;
  f.h.refresh();
  EXPECT_EQ(bordered(), std::vector<std::size_t>{2 * 26 + 25});
  EXPECT_NE(chart_testing::painted_text(f.h.window(), "Row 3 \u00b7 Column 26"), nullptr);

  count = 70;
  f.h.refresh();
  EXPECT_TRUE(f.h.win->keystroke("right"));
  EXPECT_EQ(f.changes.back(), (Cell{{2, 9}}));
  EXPECT_EQ(bordered(), std::vector<std::size_t>{2 * 10 + 9});
}

TEST(HeatmapView, LegendAndNoColumns) {
  HeatmapFixture f([](Heatmap& m) {
    m.values = std::make_shared<std::vector<double>>();
    m.column_labels.clear();
    m.row_labels.clear();
  });
  EXPECT_NE(chart_testing::painted_text(f.h.window(), "Less"), nullptr);
  // No cells, but the legend still shows its five swatches.
  EXPECT_EQ(f.cell_quads().size(), 5u);
  EXPECT_FLOAT_EQ(f.grid().size.width, 0);
  EXPECT_FALSE(f.h.win->keystroke("down"));
}

TEST(HeatmapView, RevealWipesOnceFromTheLeft) {
  HeatmapFixture f(nullptr, false);
  const float w = 26 * 15 - 3;
  // The clip starts a whole grid to the left with the cells held in place against it.
  auto clip = f.h.layer_of("reveal-clip");
  auto content = f.h.layer_of("reveal-content");
  ASSERT_TRUE(clip && content);
  EXPECT_FLOAT_EQ(clip->x, -w);
  EXPECT_FLOAT_EQ(content->x, w);
  f.h.advance(450ms);
  f.h.refresh();  // a render before the end goes on with the same run
  clip = f.h.layer_of("reveal-clip");
  content = f.h.layer_of("reveal-content");
  EXPECT_GT(clip->x, -w);
  EXPECT_LT(clip->x, 0);
  EXPECT_FLOAT_EQ(clip->x, -content->x);
  f.h.advance(500ms);
  EXPECT_FLOAT_EQ(f.h.layer_of("reveal-clip")->x, 0);
  // A later render does not start it again.
  f.h.refresh();
  f.h.advance(100ms);
  EXPECT_FLOAT_EQ(f.h.layer_of("reveal-clip")->x, 0);
}

TEST(HeatmapView, NoRevealWithoutValuesOnTheFirstRender) {
  HeatmapFixture f([](Heatmap& m) { m.values = nullptr; }, false);
  const auto clip = f.h.layer_of("reveal-clip");
  EXPECT_TRUE(!clip || clip->x == 0);
}

}  // namespace
}  // namespace vorl::components

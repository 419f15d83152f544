#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "framework/element/text.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/window_host.h"
#include "ui-library/components/chart/cartesian/actions.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/testing/chart_testing.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

using chart_testing::nodes_with_role;
using chart_testing::painted_quads;
using overlay_testing::Harness;
using namespace std::chrono_literals;

SharedChartData reading_data() {
  ChartData d = ChartData::with_numbers({0, 10, 20, 30, 40});
  d.set_column("pages", {10, 40, 20, 50, 30});
  d.set_column("minutes", {5, 15, 35, 25, 45});
  return std::make_shared<const ChartData>(std::move(d));
}

std::vector<fw::PaintPath> painted_paths(const fw::Window& w) {
  std::vector<fw::PaintPath> out;
  for (const fw::Primitive& p : w.scene().primitives)
    if (const auto* q = std::get_if<fw::PaintPath>(&p.kind)) out.push_back(*q);
  return out;
}

struct LinesFixture {
  Harness h{{600, 400}};
  std::vector<std::optional<std::size_t>> hovers;
  std::vector<std::vector<std::string>> hidden_changes;
  std::function<void(CartesianChart&)> adjust;
  // `revealed`: the first drawing's reveal has run its course (it starts out of sight).
  explicit LinesFixture(ChartKind kind, std::function<void(CartesianChart&)> a = nullptr,
                        bool revealed = true)
      : adjust(std::move(a)) {
    h.set([this, kind](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = overlay_testing::full_root();
      CartesianChart chart = cartesian_chart_defaults("reading", reading_data(), kind);
      chart.height = 240;
      chart.series = {{std::nullopt, "pages", "Pages"}, {std::nullopt, "minutes", "Minutes"}};
      chart.on_hover = std::make_shared<
          const std::function<void(std::optional<std::size_t>, fw::Window&, fw::App&)>>(
          [this](std::optional<std::size_t> r, fw::Window&, fw::App&) { hovers.push_back(r); });
      chart.on_hidden_series_change = std::make_shared<
          const std::function<void(const std::vector<std::string>&, fw::Window&, fw::App&)>>(
          [this](const std::vector<std::string>& v, fw::Window&, fw::App&) {
            hidden_changes.push_back(v);
          });
      if (adjust) adjust(chart);
      root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
      return root;
    });
    h.refresh();
    if (revealed) h.advance(std::chrono::seconds(1));
  }
  const theme::ResolvedTheme& theme() { return theme::current_resolved_theme(h.app()); }
  fw::Bounds plot() { return *h.win->find(fw::child_id("reading", "plot")); }
  const fw::accessibility::Node* figure() {
    for (const auto& n : h.window().accessibility_tree().nodes)
      if (n.role == fw::accessibility::Role::Figure) return &n;
    return nullptr;
  }
  // Strokes painted in the series colour (alpha as given).
  std::size_t strokes_in(fw::Hsla c) {
    std::size_t n = 0;
    for (const auto& p : painted_paths(h.window()))
      if (p.path.stroke_width && p.fill == fw::Fill{c}) ++n;
    return n;
  }
  std::vector<fw::accessibility::Node> legend_buttons() {
    std::vector<fw::accessibility::Node> out;
    for (const auto& n : nodes_with_role(h.window(), fw::accessibility::Role::Button))
      if (n.properties.name == "Pages" || n.properties.name == "Minutes") out.push_back(n);
    return out;
  }
  fw::Point centre(const fw::Bounds& b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  }
};

TEST(ChartLines, StrokesFillsAndTheHoveredRow) {
  LinesFixture f(ChartKind::Area);
  const fw::Hsla a = f.theme().chart[0], b = f.theme().chart[1];
  EXPECT_EQ(f.strokes_in(a), 1u);
  EXPECT_EQ(f.strokes_in(b), 1u);
  // Each area fades from its top toward the baseline.
  std::size_t gradients = 0;
  for (const auto& p : painted_paths(f.h.window()))
    if (std::holds_alternative<fw::LinearGradient>(p.fill)) ++gradients;
  EXPECT_EQ(gradients, 2u);

  // The pointer near x = 30 picks row 3; the cursor, the dots with their halos and the card follow.
  const fw::Bounds plot = f.plot();
  const fw::Point at{plot.origin.x + plot.size.width * 0.74f, plot.origin.y + plot.size.height / 2};
  f.h.win->move_to(at);
  EXPECT_EQ(f.hovers, (std::vector<std::optional<std::size_t>>{3}));
  f.h.refresh();
  EXPECT_EQ(f.figure()->properties.value_text, "30, Pages 50, Minutes 25");
  std::size_t halos = 0, dashed = 0;
  for (const auto& q : painted_quads(f.h.window())) {
    if (q.border_style == fw::BorderStyle::Dashed && q.bounds.size.height > 100) ++dashed;
    if (q.background && (*q.background == fw::Fill{fw::Hsla{a.h, a.s, a.l, a.a * 0.18f}} ||
                         *q.background == fw::Fill{fw::Hsla{b.h, b.s, b.l, b.a * 0.18f}})) {
      ++halos;
      EXPECT_FLOAT_EQ(q.bounds.size.width, 2 * (4.5f + 5));
    }
  }
  EXPECT_EQ(dashed, 1u);
  EXPECT_EQ(halos, 2u);
  EXPECT_TRUE(f.h.win->find(fw::child_id("reading", "tooltip")).has_value());
  // A move within the same row reports nothing new; leaving reports none.
  f.h.win->move_to({at.x + 2, at.y});
  EXPECT_EQ(f.hovers.size(), 1u);
  f.h.win->move_to({590, 390});
  EXPECT_EQ(f.hovers.back(), std::nullopt);
}

// A caller's own tooltip content fills the card: it gets the rows, the point and the title, and
// the chart adds nothing of its own.
// Without the tooltip a hovered row is still reported but neither the card nor the painter's
// cursor line and dots show it.
TEST(ChartLines, WithoutTheTooltipTheHoverIsNotDrawn) {
  for (const bool tooltip : {true, false}) {
    SCOPED_TRACE(tooltip);
    LinesFixture f(ChartKind::Line, [&](CartesianChart& c) { c.show_tooltip = tooltip; });
    const fw::Bounds plot = f.plot();
    f.h.win->move_to({plot.origin.x + plot.size.width * 0.74f, plot.origin.y + plot.size.height / 2});
    f.h.refresh();
    EXPECT_EQ(f.hovers, (std::vector<std::optional<std::size_t>>{3}));
    std::size_t dashed = 0, halos = 0;
    const fw::Hsla a = f.theme().chart[0];
    for (const auto& q : painted_quads(f.h.window())) {
      dashed += q.border_style == fw::BorderStyle::Dashed && q.bounds.size.height > 100;
      halos += q.background == fw::Fill{fw::Hsla{a.h, a.s, a.l, a.a * 0.18f}};
    }
    EXPECT_EQ(dashed, tooltip ? 1u : 0u);
    EXPECT_EQ(halos, tooltip ? 1u : 0u);
    EXPECT_EQ(f.h.win->find(fw::child_id("reading", "tooltip")).has_value(), tooltip);
  }
}

TEST(ChartLines, OwnTooltipContentGetsThePointTheRowsAndTheTitle) {
  std::optional<ChartTooltipInput> seen;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.render_tooltip = std::make_shared<
        const std::function<fw::AnyElement(const ChartTooltipInput&, fw::Window&, fw::App&)>>(
        [&](const ChartTooltipInput& in, fw::Window&, fw::App&) {
          seen = in;
          return fw::AnyElement(fw::text("Own card"));
        });
  });
  const fw::Bounds plot = f.plot();
  f.h.win->move_to({plot.origin.x + plot.size.width * 0.74f, plot.origin.y + plot.size.height / 2});
  f.h.refresh();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->datum.key, "minutes");  // the series nearest the pointer
  EXPECT_EQ(seen->datum.index, 3u);
  EXPECT_EQ(seen->datum.value, 25);
  ASSERT_TRUE(seen->title);
  EXPECT_EQ(*seen->title, "30");
  EXPECT_EQ(seen->rows.size(), 2u);
  // The card holds the caller's text alone: no title or rows of the chart's.
  const std::optional<fw::Bounds> card = f.h.win->find(fw::child_id("reading", "tooltip"));
  ASSERT_TRUE(card);
  std::vector<std::string> inside;
  for (const fw::PaintText& t : chart_testing::painted_texts(f.h.window())) {
    if (t.bounds.origin.x >= card->origin.x && t.bounds.origin.y >= card->origin.y &&
        t.bounds.origin.x < card->origin.x + card->size.width &&
        t.bounds.origin.y < card->origin.y + card->size.height) {
      inside.push_back(t.text);
    }
  }
  EXPECT_EQ(inside, std::vector<std::string>{"Own card"});
}

TEST(ChartLines, AClickReportsTheHoveredOrFocusedPoint) {
  std::vector<ChartPoint> clicks;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.on_point_click = std::make_shared<const std::function<void(const ChartPoint&, fw::Window&, fw::App&)>>(
        [&](const ChartPoint& p, fw::Window&, fw::App&) { clicks.push_back(p); });
  });
  // The keyboard reaches the plot with no row focused: its activation reports nothing.
  f.h.win->move_to({590, 390});
  for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");
  ASSERT_TRUE(f.figure()->focused);
  f.h.win->keystroke("enter");
  EXPECT_TRUE(clicks.empty());
  // A row moved to with the keys: the focused series' point.
  f.h.win->keystroke("right");
  f.h.refresh();
  f.h.win->keystroke("enter");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks.back(), (ChartPoint{"pages", 0, 10}));
  // The pointer's row and series; without zoom a double click is two clicks, not a reset.
  const fw::Bounds plot = f.plot();
  const fw::Point at{plot.origin.x + plot.size.width * 0.74f, plot.origin.y + plot.size.height / 2};
  f.h.win->move_to(at);
  f.h.refresh();
  f.h.win->click(at);
  f.h.win->click(at);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[1], (ChartPoint{"minutes", 3, 25}));
  EXPECT_EQ(clicks[2], clicks[1]);
}

// The active series of a scatter chart is the first drawn series, whichever mark is nearest.
TEST(ChartLines, ScatterHoverTakesTheFirstSeries) {
  std::vector<std::optional<ChartPoint>> points;
  LinesFixture f(ChartKind::Scatter, [&points](CartesianChart& c) {
    c.on_point_hover = std::make_shared<
        const std::function<void(const std::optional<ChartPoint>&, fw::Window&, fw::App&)>>(
        [&points](const std::optional<ChartPoint>& p, fw::Window&, fw::App&) { points.push_back(p); });
  });
  // Minutes' mark at row 2 (x 20, 35) lies far from Pages' mark there (20, 20).
  const auto third_mark = [&f](fw::Hsla c) {
    std::optional<fw::Point> mark;
    std::size_t marks = 0;
    for (const auto& q : painted_quads(f.h.window())) {
      if (q.background != fw::Fill{fw::Hsla{c.h, c.s, c.l, c.a * 0.55f}}) continue;
      if (marks++ == 2) mark = f.centre(q.bounds);
    }
    EXPECT_EQ(marks, 5u);
    return mark;
  };
  const std::optional<fw::Point> minutes = third_mark(f.theme().chart[1]);
  const std::optional<fw::Point> pages = third_mark(f.theme().chart[0]);
  ASSERT_TRUE(minutes && pages);
  f.h.win->move_to({minutes->x + 1, minutes->y});
  EXPECT_EQ(f.hovers, (std::vector<std::optional<std::size_t>>{2}));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (ChartPoint{"pages", 2, 20}));
  // The tooltip stands over the active point.
  f.h.refresh();
  const fw::Bounds card = *f.h.win->find(fw::child_id("reading", "tooltip"));
  EXPECT_NEAR(card.origin.x + card.size.width / 2, pages->x, 0.5);
  EXPECT_LT(card.origin.y + card.size.height, pages->y);
}

// A key with no active series starts at the first series; Escape clears the point and keeps
// the pointer's place, so a pointer resting there does not take it back until it moves.
TEST(ChartLines, SeriesKeysStartAtTheFirstAndEscapeHoldsAgainstAStillPointer) {
  std::vector<std::optional<ChartPoint>> points;
  LinesFixture f(ChartKind::Line, [&points](CartesianChart& c) {
    c.on_point_hover = std::make_shared<
        const std::function<void(const std::optional<ChartPoint>&, fw::Window&, fw::App&)>>(
        [&points](const std::optional<ChartPoint>& p, fw::Window&, fw::App&) { points.push_back(p); });
  });
  f.h.win->move_to({590, 390});
  // Past the legend's items to the plot.
  for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");
  ASSERT_TRUE(f.figure()->focused);
  EXPECT_TRUE(f.h.win->keystroke("up"));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (ChartPoint{"pages", 0, 10}));
  EXPECT_TRUE(f.h.win->keystroke("escape"));

  const fw::Bounds plot = f.plot();
  const fw::Point at{plot.origin.x + plot.size.width / 2, plot.origin.y + plot.size.height / 2};
  f.h.win->move_to(at);
  ASSERT_FALSE(f.hovers.empty());
  EXPECT_EQ(f.hovers.back(), 2u);
  EXPECT_TRUE(f.h.win->keystroke("escape"));
  EXPECT_EQ(f.hovers.back(), std::nullopt);
  const std::size_t told = f.hovers.size();
  f.h.win->move_to(at);
  EXPECT_EQ(f.hovers.size(), told);
  f.h.win->move_to({at.x + 1, at.y});
  EXPECT_EQ(f.hovers.back(), 2u);
}

TEST(ChartLegend, TogglesAndHighlightsSeries) {
  LinesFixture f(ChartKind::Line);
  const fw::Hsla a = f.theme().chart[0], b = f.theme().chart[1];
  auto items = f.legend_buttons();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].properties.checked, fw::accessibility::Toggle::True);
  // The legend sits above the plot.
  EXPECT_LT(items[0].bounds.origin.y, f.plot().origin.y);

  f.h.win->click(f.centre(items[1].bounds));
  f.h.refresh();
  EXPECT_EQ(f.hidden_changes, (std::vector<std::vector<std::string>>{{"minutes"}}));
  EXPECT_EQ(f.strokes_in(b), 0u);
  items = f.legend_buttons();
  ASSERT_EQ(items.size(), 2u);  // a hidden series keeps its item
  EXPECT_EQ(items[1].properties.checked, fw::accessibility::Toggle::False);
  EXPECT_EQ(f.figure()->properties.description, "Line chart, 1 series, 5 rows");
  f.h.win->click(f.centre(items[1].bounds));
  f.h.refresh();
  EXPECT_EQ(f.strokes_in(b), 1u);
  EXPECT_EQ(f.hidden_changes.back(), std::vector<std::string>{});

  // Hovering Pages' item fades Minutes to a fifth; leaving restores it.
  // (A hover change is seen by a frame and acted on after it: two frames.)
  f.h.win->move_to(f.centre(f.legend_buttons()[0].bounds));
  f.h.refresh();
  f.h.refresh();
  EXPECT_EQ(f.strokes_in(a), 1u);
  EXPECT_EQ(f.strokes_in(fw::Hsla{b.h, b.s, b.l, b.a * 0.2f}), 1u);
  f.h.win->move_to({590, 390});
  f.h.refresh();
  f.h.refresh();
  EXPECT_EQ(f.strokes_in(b), 1u);
}

// Forty series wrap into many lines, but the legend stays 80 px tall and scrolls with the wheel.
TEST(ChartLegend, ManySeriesScrollInEightyPixels) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) {
    for (int i = 0; i < 40; ++i) {
      c.series.push_back({std::nullopt, "s" + std::to_string(i), "Series " + std::to_string(i)});
    }
  });
  const fw::Bounds box = *f.h.win->find(fw::child_id("reading", "legend-scroll"));
  EXPECT_FLOAT_EQ(box.size.height, 80);
  const fw::Bounds last = *f.h.win->find(fw::child_id("reading", "legend-41"));
  EXPECT_GT(last.origin.y, box.origin.y + box.size.height);
  f.h.win->scroll(f.centre(box), fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -60}});
  f.h.advance(std::chrono::seconds(1));
  EXPECT_LT(f.h.win->find(fw::child_id("reading", "legend-41"))->origin.y, last.origin.y);
}

// A hidden series keeps its item, greyed: a border-coloured swatch and the faint text; a shown
// one has its own colour and the muted text. Items are 12 px text on 16 px lines.
TEST(ChartLegend, AHiddenSeriesItemIsGreyed) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) { c.default_hidden_series = {"minutes"}; });
  const theme::ResolvedTheme& t = f.theme();
  struct Case {
    const char* label;
    fw::Hsla text, swatch;
  };
  for (const Case& c : {Case{"Pages", t.text_muted, t.chart[0]}, Case{"Minutes", t.text_faint, t.line_strong}}) {
    const fw::PaintText* text = chart_testing::painted_text(f.h.window(), c.label);
    ASSERT_NE(text, nullptr) << c.label;
    EXPECT_EQ(text->style.color, c.text) << c.label;
    EXPECT_FLOAT_EQ(text->font_size, 12) << c.label;
    EXPECT_FLOAT_EQ(text->line_height, 16) << c.label;
    // The swatch: an 8 px, fully rounded dot 6 px before the label.
    std::size_t swatches = 0;
    for (const auto& q : painted_quads(f.h.window())) {
      swatches += q.background == fw::Fill{c.swatch} && q.bounds.size.width == 8 &&
                  q.bounds.size.height == 8 && q.corner_radii.top_left == 9999 &&
                  q.bounds.origin.x + 8 + 6 == text->bounds.origin.x;
    }
    EXPECT_EQ(swatches, 1u) << c.label;
  }
  const auto items = f.legend_buttons();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].properties.checked, fw::accessibility::Toggle::False);
}

TEST(ChartLegend, ControlledHiddenListAndPlacement) {
  // Controlled: a click only reports; the caller's list stays in force.
  LinesFixture controlled(ChartKind::Line, [](CartesianChart& c) { c.hidden_series = {{"pages"}}; });
  const fw::Hsla a = controlled.theme().chart[0];
  EXPECT_EQ(controlled.strokes_in(a), 0u);
  controlled.h.win->click(controlled.centre(controlled.legend_buttons()[0].bounds));
  controlled.h.refresh();
  EXPECT_EQ(controlled.hidden_changes, (std::vector<std::vector<std::string>>{{}}));
  EXPECT_EQ(controlled.strokes_in(a), 0u);

  struct Case {
    std::optional<LegendPosition> position;
    bool one_series;
    bool interactive;
    std::size_t items;  // legend texts found
    std::size_t buttons;
  };
  const Case cases[] = {
      {std::nullopt, true, true, 0, 0},         {LegendPosition::Top, true, true, 1, 1},
      {LegendPosition::Hidden, false, true, 0, 0}, {LegendPosition::Bottom, false, true, 2, 2},
      {std::nullopt, false, false, 2, 0},
  };
  for (const Case& c : cases) {
    LinesFixture f(ChartKind::Line, [&](CartesianChart& chart) {
      chart.legend_position = c.position;
      chart.interactive = c.interactive;
      if (c.one_series) chart.series.resize(1);
    });
    EXPECT_EQ(f.legend_buttons().size(), c.buttons);
    std::size_t texts = 0;
    for (const char* s : {"Pages", "Minutes"}) texts += chart_testing::painted_text(f.h.window(), s) != nullptr;
    EXPECT_EQ(texts, c.items);
    if (c.position == LegendPosition::Bottom) {
      EXPECT_GT(chart_testing::painted_text(f.h.window(), "Pages")->bounds.origin.y, f.plot().origin.y);
    }
  }
}

TEST(ChartActions, CopyAsCsvWritesTheVisibleSeries) {
  auto clipboard = std::make_shared<fw::testing::FakeClipboard>();
  ChartData d = ChartData::with_categories({"Mon", "=cmd", "Wed, late"});
  d.set_column("pages", {10, -0.0, std::nan("")});
  d.set_column("minutes", {1, 2, 3});
  auto data = std::make_shared<const ChartData>(std::move(d));
  LinesFixture f(ChartKind::Bar, [&](CartesianChart& c) {
    c.data = data;
    c.show_actions = true;
    c.default_hidden_series = {"minutes"};
  });
  use::set_clipboard(f.h.app(), clipboard);
  f.h.win->click(f.h.win->center_of(fw::child_id("reading", "actions-trigger")));
  f.h.advance(200ms);
  std::optional<fw::Bounds> item;
  for (const auto& n : f.h.window().accessibility_tree().nodes)
    if (n.name == "Copy as CSV" || n.properties.name == "Copy as CSV") item = n.bounds;
  ASSERT_TRUE(item);
  f.h.win->click(f.centre(*item));
  const std::string want = "Category,Pages\r\nMon,10\r\n=cmd,-0\r\n\"Wed, late\",\r\n";
  EXPECT_EQ(clipboard->text(), want);

  // The text built when chosen is the one the render would have built.
  CartesianChart chart = cartesian_chart_defaults("c", data, ChartKind::Bar);
  chart.series = {{std::nullopt, "pages", "Pages"}, {std::nullopt, "minutes", "Minutes"}};
  const auto visible = visible_series(chart_series_entries(chart, {"minutes"}, f.theme()), *data);
  const auto source = chart_csv_source(std::make_shared<const CartesianChart>(chart), visible);
  EXPECT_EQ(chart_csv(source), want);
  EXPECT_EQ(chart_csv_text(*data, "Category", {{"pages", "Pages"}},
                           [&](std::size_t r) { return format_chart_category_label(chart, r); }),
            want);
}

// The header row's growing cell keeps the actions at the row's end with or without a legend;
// the menu opens 8 px below its trigger, their end edges aligned.
TEST(ChartActions, TheHeaderRowKeepsTheActionsAtItsEnd) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) {
    c.legend_position = LegendPosition::Hidden;
    c.show_actions = true;
    c.show_table_toggle = true;
  });
  const fw::Bounds root = *f.h.win->find(fw::ElementId("reading"));
  const fw::Bounds trigger = *f.h.win->find(fw::child_id("reading", "actions-trigger"));
  const fw::Bounds toggle = *f.h.win->find(fw::child_id("reading", "table-toggle"));
  EXPECT_FLOAT_EQ(trigger.right(), root.right());
  EXPECT_FLOAT_EQ(trigger.origin.y, root.origin.y);
  EXPECT_FLOAT_EQ(toggle.right() + 4, trigger.origin.x);  // toggle first, 0.25 rem apart
  EXPECT_FLOAT_EQ(toggle.origin.y, root.origin.y);        // both at the top
  f.h.win->click(f.centre(trigger));
  f.h.advance(200ms);
  const std::optional<fw::Bounds> menu = f.h.win->find(fw::child_id("reading", "actions-menu"));
  ASSERT_TRUE(menu);
  EXPECT_FLOAT_EQ(menu->origin.y, trigger.bottom() + 8);
  EXPECT_FLOAT_EQ(menu->right(), trigger.right());
}

// The total bars of a waterfall keep the first series' own colour while the legend highlights
// another series.
TEST(ChartLegend, AHighlightLeavesTheWaterfallTotalsTheirColour) {
  LinesFixture f(ChartKind::Bar, [](CartesianChart& c) {
    c.layout = SeriesLayout::Waterfall;
    c.totals = {4};
  });
  const fw::Hsla first = f.theme().chart[0];
  const auto in = [&](fw::Hsla c) {
    std::size_t n = 0;
    for (const auto& q : painted_quads(f.h.window())) n += q.background == fw::Fill{c};
    return n;
  };
  const std::size_t before = in(first);
  ASSERT_GT(before, 0u);
  f.h.win->move_to(f.centre(f.legend_buttons()[1].bounds));
  f.h.refresh();
  f.h.refresh();
  EXPECT_EQ(in(first), before);
  EXPECT_EQ(in(fw::Hsla{first.h, first.s, first.l, first.a * 0.2f}), 0u);
}

// Only a bar chart draws some series as lines: elsewhere `line_series` changes nothing, not
// even a stacked area's sums.
TEST(ChartLines, LineSeriesApplyToBarChartsOnly) {
  struct Case {
    ChartKind kind;
    bool stacked;
  };
  for (const Case c : {Case{ChartKind::Line, false}, Case{ChartKind::Area, true},
                       Case{ChartKind::Scatter, false}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const auto picture = [&](bool lines) {
      LinesFixture f(c.kind, [&](CartesianChart& chart) {
        chart.stacked = c.stacked;
        if (lines) chart.line_series = {"pages"};
      });
      std::vector<std::string> texts;
      for (const auto& t : chart_testing::painted_texts(f.h.window())) texts.push_back(t.text);
      return std::pair(texts, painted_paths(f.h.window()).size());
    };
    EXPECT_EQ(picture(true), picture(false));
  }
}

// A combo chart paints series by series: a line listed before a bar series lies under its bars,
// one listed after them over them.
TEST(ChartLines, ComboSeriesPaintInTheirOrder) {
  for (const bool line_first : {true, false}) {
    SCOPED_TRACE(line_first);
    LinesFixture f(ChartKind::Bar, [&](CartesianChart& c) {
      if (!line_first) {
        c.series = {{std::nullopt, "minutes", "Minutes"}, {std::nullopt, "pages", "Pages"}};
      }
      c.line_series = {"pages"};
    });
    const fw::Hsla bar_colour = f.theme().chart[line_first ? 1 : 0];
    const fw::Bounds plot = f.plot();
    std::optional<std::size_t> first_bar, line;
    const auto& primitives = f.h.window().scene().primitives;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
      // Bars stand inside the plot; the legend's swatches lie outside it.
      if (const auto* q = std::get_if<fw::PaintQuad>(&primitives[i].kind);
          q && q->background == fw::Fill{bar_colour} && !first_bar &&
          q->bounds.origin.y >= plot.origin.y && q->bounds.bottom() <= plot.bottom() + 0.5f) {
        first_bar = i;
      }
      if (std::holds_alternative<fw::PaintPath>(primitives[i].kind) && !line) line = i;
    }
    ASSERT_TRUE(first_bar && line);
    EXPECT_EQ(*line < *first_bar, line_first);
  }
}

// The y-axis title stands in a 1 rem column before the plot, turned a quarter anticlockwise and
// centred on the data area; its unturned box lies over the plot row, inside the window's clip.
TEST(ChartLayout, TheYAxisTitleIsTurnedBesideThePlot) {
  LinesFixture plain(ChartKind::Line);
  const fw::Bounds plain_plot = plain.plot();
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) { c.y_axis_title = "Pages read"; });
  const fw::Bounds plot = f.plot();
  EXPECT_FLOAT_EQ(plot.origin.x, plain_plot.origin.x + 16);
  EXPECT_FLOAT_EQ(plot.size.width, plain_plot.size.width - 16);
  EXPECT_FLOAT_EQ(plot.size.height, 240);
  const fw::Primitive* title = nullptr;
  for (const fw::Primitive& p : f.h.window().scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == "Pages read") title = &p;
  }
  ASSERT_NE(title, nullptr);
  const fw::Bounds box = std::get<fw::PaintText>(title->kind).bounds;
  const fw::Transform& m = title->transform;
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, -1);  // a quarter turn anticlockwise
  // The turned box: 16 px wide in the column, centred on the plot's height above the x band.
  const fw::Point top_left{m.a * box.origin.x + m.c * box.origin.y + m.tx,
                           m.b * box.origin.x + m.d * box.origin.y + m.ty};
  const fw::Point far{m.a * box.right() + m.c * box.bottom() + m.tx,
                      m.b * box.right() + m.d * box.bottom() + m.ty};
  EXPECT_FLOAT_EQ(std::min(top_left.x, far.x), plot.origin.x - 16);
  EXPECT_FLOAT_EQ(std::max(top_left.x, far.x), plot.origin.x);
  const float middle = (top_left.y + far.y) / 2;
  EXPECT_LT(middle, plot.origin.y + plot.size.height / 2);
  EXPECT_GT(middle, plot.origin.y + plot.size.height / 2 - 30);
  // Unturned, the text lies inside the window: nothing of it is clipped.
  EXPECT_GE(box.origin.x, 0);
  EXPECT_TRUE(title->clip.origin.x <= box.origin.x && title->clip.right() >= box.right());
}

TEST(ChartLayout, AnAspectRatioSizesTheChartAndThePlotFillsWhatIsLeft) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) { c.aspect_ratio = 2; });
  const fw::Bounds root = *f.h.win->find(fw::ElementId("reading"));
  const fw::Bounds plot = f.plot();
  EXPECT_FLOAT_EQ(root.size.height, root.size.width / 2);
  EXPECT_FLOAT_EQ(plot.origin.y + plot.size.height, root.origin.y + root.size.height);
  EXPECT_GT(plot.origin.y, root.origin.y);  // the legend stands above it
  EXPECT_NE(plot.size.height, 240);
}

// A table keeps the chart's width, takes `height` and ignores the aspect ratio.
TEST(ChartLayout, TheTableKeepsTheWidthButNotTheAspectRatio) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) {
    c.as_table = true;
    c.aspect_ratio = 4;
    c.width = 360;
    c.height = 200;
  });
  const fw::Bounds root = *f.h.win->find(fw::ElementId("reading"));
  const fw::Bounds table = *f.h.win->find(fw::child_id("reading", "table"));
  EXPECT_FLOAT_EQ(root.size.width, 360);
  EXPECT_FLOAT_EQ(table.size.height, 200);
  EXPECT_FLOAT_EQ(root.origin.y + root.size.height, table.origin.y + table.size.height);
  EXPECT_GT(root.size.height, 360.0f / 4);
}

// "Copy as image" follows "Copy as CSV"; chosen, it takes the chart's recorded box and asks the
// window for its frame 250 ms later. The test window has no native window to render it, which
// is reported as the one failure line.
TEST(ChartActions, CopyAsImageAsksTheWindowForItsFrameAfterTheWait) {
  auto clipboard = std::make_shared<fw::testing::FakeClipboard>();
  LinesFixture f(ChartKind::Bar, [&](CartesianChart& c) { c.show_actions = true; });
  use::set_clipboard(f.h.app(), clipboard);
  f.h.win->click(f.h.win->center_of(fw::child_id("reading", "actions-trigger")));
  f.h.advance(200ms);
  std::vector<std::string> items;
  std::optional<fw::Bounds> image;
  for (const auto& n : f.h.window().accessibility_tree().nodes) {
    if (n.role != fw::accessibility::Role::MenuItem) continue;
    items.push_back(n.properties.name.empty() ? n.name : n.properties.name);
    if (items.back() == "Copy as image") image = n.bounds;
  }
  EXPECT_EQ(items, (std::vector<std::string>{"View as table", "Copy as CSV", "Copy as image"}));
  ASSERT_TRUE(image);
  ::testing::internal::CaptureStderr();
  f.h.win->click(f.centre(*image));
  f.h.advance(249ms);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  f.h.advance(1ms);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "copying the chart as an image failed: the window has no native window\n");
  EXPECT_TRUE(clipboard->writes().empty());
}

// Across horizontal bars "up" and "down" move the row, even with two series; elsewhere they
// step through the series and keep the row.
TEST(ChartKeys, UpAndDownMoveTheRowOfHorizontalBars) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "upright");
    LinesFixture f(ChartKind::Bar, [&](CartesianChart& c) { c.horizontal = horizontal; });
    f.h.win->move_to({590, 390});
    for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");  // past the legend
    ASSERT_TRUE(f.figure()->focused);
    EXPECT_TRUE(f.h.win->keystroke("down"));
    EXPECT_TRUE(f.h.win->keystroke("down"));
    ASSERT_FALSE(f.hovers.empty());
    EXPECT_EQ(f.hovers.back(), horizontal ? 1u : 0u);
  }
}

// In a right-to-left window "right" walks back along an upright chart's rows (from no row: to
// the last); horizontal bars run down the side, so there it keeps its sense.
TEST(ChartKeys, RightToLeftSwapsLeftAndRightExceptAcrossHorizontalBars) {
  struct Case {
    bool horizontal, rtl;
    std::size_t after_two;
  };
  for (const Case c : {Case{false, false, 1}, Case{false, true, 3}, Case{true, false, 1},
                       Case{true, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << "horizontal " << c.horizontal << ", rtl " << c.rtl);
    LinesFixture f(ChartKind::Bar, [&](CartesianChart& ch) { ch.horizontal = c.horizontal; });
    if (c.rtl) {
      f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
      f.h.refresh();
    }
    f.h.win->move_to({590, 390});
    for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");  // past the legend
    ASSERT_TRUE(f.figure()->focused);
    EXPECT_TRUE(f.h.win->keystroke("right"));
    EXPECT_TRUE(f.h.win->keystroke("right"));
    ASSERT_FALSE(f.hovers.empty());
    EXPECT_EQ(f.hovers.back(), c.after_two);
  }
}

// The plot's ring: 2 px of primary around its rounded corners, only while the keys focused it.
TEST(ChartFocus, TheRingShowsOnlyForKeyboardFocus) {
  LinesFixture f(ChartKind::Line);
  const auto rings = [&] {
    std::vector<fw::PaintShadow> out;
    for (const fw::Primitive& p : f.h.window().scene().primitives)
      if (const auto* s = std::get_if<fw::PaintShadow>(&p.kind))
        if (s->bounds == f.plot()) out.push_back(*s);
    return out;
  };
  EXPECT_TRUE(rings().empty());
  for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");  // past the legend
  ASSERT_TRUE(f.figure()->focused);
  f.h.refresh();
  const auto ring = rings();
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].shadow, (fw::BoxShadow{{0, 0}, 0, 2, f.theme().primary, false}));
  EXPECT_EQ(ring[0].corner_radii, (fw::Corners<float>{4, 4, 4, 4}));
  // Focused by the pointer: no ring.
  f.h.win->click({590, 390});
  f.h.refresh();
  ASSERT_TRUE(f.figure()->focused);
  EXPECT_TRUE(rings().empty());
}

TEST(ChartZoomKeys, ZoomResetAndTheClip) {
  std::vector<ChartZoom> ranges;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.zoomable = true;
    c.on_x_range_change =
        std::make_shared<const std::function<void(const ChartZoom&, fw::Window&, fw::App&)>>(
            [&](const ChartZoom& z, fw::Window&, fw::App&) { ranges.push_back(z); });
  });
  EXPECT_EQ(f.figure()->properties.description, "Line chart, 2 series, 5 rows, plus and minus zoom");
  f.h.win->move_to({590, 390});
  for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");  // past the legend
  ASSERT_TRUE(f.figure()->focused);
  EXPECT_TRUE(f.h.win->keystroke("-"));  // everything is shown already
  EXPECT_TRUE(ranges.empty());
  EXPECT_TRUE(f.h.win->keystroke("+"));
  f.h.refresh();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0], ChartZoom(std::pair{4.0, 36.0}));  // at least 4 points wide
  EXPECT_EQ(f.figure()->properties.description,
            "Line chart, 2 series, 5 rows, zoomed: 0 shows everything");
  // The series are clipped to the plot while zoomed.
  const fw::Bounds plot = f.plot();
  bool clipped = false;
  for (const fw::Primitive& p : f.h.window().scene().primitives)
    if (std::holds_alternative<fw::PaintPath>(p.kind) && p.clip.size.width < plot.size.width) clipped = true;
  EXPECT_TRUE(clipped);
  ASSERT_TRUE(f.h.win->find(fw::child_id("reading", "reset-zoom")).has_value());
  f.h.win->click(f.h.win->center_of(fw::child_id("reading", "reset-zoom")));
  f.h.refresh();
  EXPECT_EQ(ranges.back(), ChartZoom{});
  EXPECT_FALSE(f.h.win->find(fw::child_id("reading", "reset-zoom")).has_value());

  // Ctrl and a wheel line (16 px) zoom in and keep the page still; a double click shows everything.
  const fw::Point mid{plot.origin.x + plot.size.width / 2, plot.origin.y + plot.size.height / 2};
  fw::Modifiers ctrl;
  ctrl.control = true;
  EXPECT_TRUE(f.h.win->scroll(mid, fw::ScrollDelta{fw::ScrollDelta::Kind::Lines, {0, 10}}, ctrl));
  ASSERT_TRUE(ranges.back().has_value());
  // 160 px shrink the 40 wide range to 40 × e^−0.4, held at 4 points' width (32).
  EXPECT_NEAR(ranges.back()->second - ranges.back()->first, 32, 1e-9);
  EXPECT_FALSE(f.h.win->scroll(mid, fw::ScrollDelta{fw::ScrollDelta::Kind::Lines, {0, -1}}));
  f.h.refresh();
  f.h.win->click(mid);
  f.h.win->click(mid);
  f.h.refresh();
  EXPECT_EQ(ranges.back(), ChartZoom{});

  // A bar chart never zooms.
  LinesFixture bars(ChartKind::Bar, [](CartesianChart& c) {
    c.zoomable = true;
    c.x_range = ChartZoom(std::pair{1.0, 2.0});
  });
  EXPECT_EQ(bars.figure()->properties.description, "Bar chart, 2 series, 5 rows");
}

// A zoom window is in force only with its end past its start, on a zoomable, interactive chart
// that is not a bar chart; otherwise the whole range shows.
TEST(ChartZoomKeys, AGivenWindowHoldsOnlyWhenItIsOpenAndZoomIsAllowed) {
  const std::string line = "Line chart, 2 series, 5 rows";
  const std::string zoomed = line + ", zoomed: 0 shows everything";
  const std::string zoomable = line + ", plus and minus zoom";
  struct Case {
    double start, end;
    bool zoomable, interactive;
    std::string description;
  } cases[] = {
      {4, 20, true, true, zoomed},
      {10, 10, true, true, zoomable},
      {10, 5, true, true, zoomable},
      {std::nan(""), 20, true, true, zoomable},
      {4, 20, false, true, line},
      {4, 20, true, false, ""},
  };
  for (const Case& c : cases) {
    LinesFixture f(ChartKind::Line, [&](CartesianChart& chart) {
      chart.zoomable = c.zoomable;
      chart.interactive = c.interactive;
      chart.x_range = ChartZoom(std::pair{c.start, c.end});
    });
    const auto* figure = f.figure();
    if (c.description.empty()) {
      EXPECT_FALSE(f.h.win->find(fw::child_id("reading", "reset-zoom")).has_value());
      continue;
    }
    ASSERT_NE(figure, nullptr) << c.start << ".." << c.end;
    EXPECT_EQ(figure->properties.description, c.description) << c.start << ".." << c.end;
  }
}

// Two wheel turns heard before the chart draws again: the second pans on from where the first
// left the range, not from the range of the last drawing.
TEST(ChartZoomKeys, TwoTurnsInOneFrameBothPan) {
  std::vector<ChartZoom> ranges;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.zoomable = true;
    c.on_x_range_change =
        std::make_shared<const std::function<void(const ChartZoom&, fw::Window&, fw::App&)>>(
            [&](const ChartZoom& z, fw::Window&, fw::App&) { ranges.push_back(z); });
  });
  f.h.win->move_to({590, 390});
  for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");  // past the legend
  ASSERT_TRUE(f.h.win->keystroke("+"));
  f.h.refresh();
  ASSERT_EQ(ranges.size(), 1u);
  const fw::Bounds plot = f.plot();
  const fw::Point mid{plot.origin.x + plot.size.width / 2, plot.origin.y + plot.size.height / 2};
  f.h.win->move_to(mid);
  fw::Modifiers shift;
  shift.shift = true;
  const fw::ScrollWheelEvent turn{mid, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, 16}}, shift,
                                  fw::TouchPhase::None};
  f.h.window().dispatch_event(turn, f.h.app());
  f.h.window().dispatch_event(turn, f.h.app());
  ASSERT_EQ(ranges.size(), 3u);
  const double step = ranges[2]->first - ranges[1]->first;
  EXPECT_LT(step, 0);
  EXPECT_NEAR(ranges[1]->first - ranges[0]->first, step, 1e-9);
  EXPECT_NEAR(ranges[2]->second - ranges[2]->first, ranges[0]->second - ranges[0]->first, 1e-9);
}

// Wheel turns that arrive before the next frame build on each other: none of them is lost.
TEST(ChartZoomKeys, WheelTurnsBeforeTheNextFrameAddUp) {
  std::vector<ChartZoom> ranges;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.zoomable = true;
    c.on_x_range_change =
        std::make_shared<const std::function<void(const ChartZoom&, fw::Window&, fw::App&)>>(
            [&](const ChartZoom& z, fw::Window&, fw::App&) { ranges.push_back(z); });
  });
  const fw::Bounds plot = f.plot();
  const fw::Point mid{plot.origin.x + plot.size.width / 2, plot.origin.y + plot.size.height / 2};
  fw::Modifiers ctrl;
  ctrl.control = true;
  f.h.win->move_to(mid);
  // Two turns dispatched back to back, with no frame drawn between them.
  for (int i = 0; i < 2; ++i) {
    const fw::ScrollWheelEvent turn{mid, fw::ScrollDelta{fw::ScrollDelta::Kind::Lines, {0, 1}},
                                    ctrl, fw::TouchPhase::None};
    EXPECT_TRUE(f.h.window().dispatch_event(turn, f.h.app()));
  }
  ASSERT_EQ(ranges.size(), 2u);
  ASSERT_TRUE(ranges[1].has_value());
  EXPECT_NEAR(ranges[1]->second - ranges[1]->first, 40 * std::exp(-0.0025 * 32), 1e-9);
}

TEST(ChartSync, RowsOfAPublishedPoint) {
  ChartData rows;
  rows.set_column("v", {1, 2, 3, 4, 5});
  const ChartData numbers = *reading_data();
  const fw::ElementId self("self"), other("other");
  struct Case {
    const ChartData* data;
    std::optional<ChartSyncPoint> point;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {&rows, ChartSyncPoint{2.5, other}, 3},      {&rows, ChartSyncPoint{-1, other}, 0},
      {&rows, ChartSyncPoint{1e30, other}, 4},     {&rows, ChartSyncPoint{2, self}, std::nullopt},
      {&rows, std::nullopt, std::nullopt},         {&numbers, ChartSyncPoint{15, other}, 1},
      {&numbers, ChartSyncPoint{16, other}, 2},    {&numbers, ChartSyncPoint{std::nan(""), other}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(synced_hover_row(c.point, self, *c.data), c.want);
  EXPECT_EQ(synced_hover_row(ChartSyncPoint{1, other}, self, ChartData()), std::nullopt);
  // A NaN x is always a change.
  EXPECT_NE((ChartSyncPoint{std::nan(""), other}), (ChartSyncPoint{std::nan(""), other}));
}

// The handler publishes the row's x with the chart's id (none for no row), and tells the
// chart's own `on_hover` every time, also of a row it published already.
TEST(ChartSync, TheHandlerPublishesTheRowsXThenTellsTheChart) {
  Harness h{{200, 100}};
  fw::App& app = h.app();
  const ChartSyncSignal group = chart_sync_group(app, "handler-test");
  std::vector<std::optional<std::size_t>> told;
  const ChartHoverCallback handler = sync_hover_handler(
      group, fw::ElementId("left"), reading_data(),
      std::make_shared<const ChartHoverCallback::element_type>(
          [&](std::optional<std::size_t> r, fw::Window&, fw::App&) { told.push_back(r); }));
  (*handler)(2, h.window(), app);
  EXPECT_EQ(group.get_untracked(app), (sync_hover_value{ChartSyncPoint{20, fw::ElementId("left")}}));
  (*handler)(2, h.window(), app);
  (*handler)(std::nullopt, h.window(), app);
  EXPECT_EQ(group.get_untracked(app), std::nullopt);
  EXPECT_EQ(told, (std::vector<std::optional<std::size_t>>{2, 2, std::nullopt}));
  // Without a callback of its own the chart still publishes.
  const ChartHoverCallback quiet = sync_hover_handler(group, fw::ElementId("right"), reading_data(), nullptr);
  (*quiet)(0, h.window(), app);
  EXPECT_EQ(group.get_untracked(app), (sync_hover_value{ChartSyncPoint{0, fw::ElementId("right")}}));
}

TEST(ChartSync, TwoChartsFollowOneHover) {
  Harness h{{600, 640}};
  std::vector<std::optional<std::size_t>> a_hovers;
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = overlay_testing::full_root();
    for (const char* name : {"a", "b"}) {
      CartesianChart chart = cartesian_chart_defaults(name, reading_data(), ChartKind::Line);
      chart.height = 240;
      chart.sync_id = "reading";
      if (std::string(name) == "a") {
        chart.on_hover = std::make_shared<
            const std::function<void(std::optional<std::size_t>, fw::Window&, fw::App&)>>(
            [&](std::optional<std::size_t> r, fw::Window&, fw::App&) { a_hovers.push_back(r); });
      }
      root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
    }
    return root;
  });
  h.refresh();
  h.advance(std::chrono::seconds(1));
  const auto cursors = [&] {
    std::size_t n = 0;
    for (const auto& q : painted_quads(h.window()))
      if (q.border_style == fw::BorderStyle::Dashed && q.bounds.size.height > 100) ++n;
    return n;
  };
  EXPECT_EQ(cursors(), 0u);
  const fw::Bounds plot = *h.win->find(fw::child_id("a", "plot"));
  h.win->move_to({plot.origin.x + plot.size.width * 0.74f, plot.origin.y + plot.size.height / 2});
  h.refresh();
  EXPECT_EQ(a_hovers, (std::vector<std::optional<std::size_t>>{3}));
  EXPECT_EQ(cursors(), 2u);
  // Both charts read out the row they show: the following one its synced row.
  std::vector<std::string> readouts;
  for (const auto& n : h.window().accessibility_tree().nodes)
    if (n.role == fw::accessibility::Role::Figure && n.properties.value_text)
      readouts.push_back(*n.properties.value_text);
  EXPECT_EQ(readouts, (std::vector<std::string>(2, "30, pages 50, minutes 25")));
  h.win->move_to({590, 630});
  h.refresh();
  EXPECT_EQ(cursors(), 0u);
}

TEST(ChartTableView, ToggleShowsTheRowsOfTheVisibleSeries) {
  std::vector<bool> modes;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.show_table_toggle = true;
    c.default_hidden_series = {"minutes"};
    c.on_as_table_change = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
        [&](bool v, fw::Window&, fw::App&) { modes.push_back(v); });
  });
  const auto button_named = [&](const char* name) -> std::optional<fw::accessibility::Node> {
    for (const auto& n : nodes_with_role(f.h.window(), fw::accessibility::Role::Button))
      if (n.properties.name == name) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(button_named("View as table"));
  f.h.win->click(f.h.win->center_of(fw::child_id("reading", "table-toggle")));
  f.h.refresh();
  EXPECT_EQ(modes, std::vector<bool>{true});
  EXPECT_FALSE(f.h.win->find(fw::child_id("reading", "plot")).has_value());
  ASSERT_TRUE(f.h.win->find(fw::child_id("reading", "table")).has_value());
  ASSERT_TRUE(button_named("View as chart"));
  // The x label column and Pages only: the hidden series has no column.
  for (const char* text : {"X", "Pages", "20", "40"})
    EXPECT_NE(chart_testing::painted_text(f.h.window(), text), nullptr) << text;
  for (const char* text : {"35", "45"}) EXPECT_EQ(chart_testing::painted_text(f.h.window(), text), nullptr);
  f.h.win->click(f.h.win->center_of(fw::child_id("reading", "table-toggle")));
  f.h.refresh();
  EXPECT_TRUE(f.h.win->find(fw::child_id("reading", "plot")).has_value());

  // Controlled: the toggle only reports.
  LinesFixture controlled(ChartKind::Line, [](CartesianChart& c) {
    c.show_table_toggle = true;
    c.as_table = true;
  });
  EXPECT_TRUE(controlled.h.win->find(fw::child_id("reading", "table")).has_value());
  controlled.h.win->click(controlled.h.win->center_of(fw::child_id("reading", "table-toggle")));
  controlled.h.refresh();
  EXPECT_TRUE(controlled.h.win->find(fw::child_id("reading", "table")).has_value());
}

// Opened as a table with the actions menu and no toggle, the menu's first item leads back.
TEST(ChartActions, TheMenuLeadsFromTheTableBackToTheChartWithoutTheToggle) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) {
    c.show_actions = true;
    c.default_as_table = true;
  });
  ASSERT_TRUE(f.h.win->find(fw::child_id("reading", "table")).has_value());
  EXPECT_FALSE(f.h.win->find(fw::child_id("reading", "table-toggle")).has_value());
  f.h.win->click(f.h.win->center_of(fw::child_id("reading", "actions-trigger")));
  f.h.advance(200ms);
  std::vector<std::string> items;
  std::optional<fw::Bounds> view;
  for (const auto& n : f.h.window().accessibility_tree().nodes) {
    if (n.role != fw::accessibility::Role::MenuItem) continue;
    items.push_back(n.properties.name.empty() ? n.name : n.properties.name);
    if (items.back() == "View as chart") view = n.bounds;
  }
  EXPECT_EQ(items, (std::vector<std::string>{"View as chart", "Copy as CSV", "Copy as image"}));
  ASSERT_TRUE(view);
  f.h.win->click(f.centre(*view));
  f.h.refresh();
  EXPECT_TRUE(f.h.win->find(fw::child_id("reading", "plot")).has_value());
  EXPECT_FALSE(f.h.win->find(fw::child_id("reading", "table")).has_value());
}

TEST(ChartBrush, DragZoomsAShortOneIsAClick) {
  std::vector<ChartZoom> ranges;
  std::size_t clicks = 0;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.zoomable = true;
    c.legend_position = LegendPosition::Hidden;
    c.on_point_click = std::make_shared<const std::function<void(const ChartPoint&, fw::Window&, fw::App&)>>(
        [&](const ChartPoint&, fw::Window&, fw::App&) { ++clicks; });
    c.on_x_range_change =
        std::make_shared<const std::function<void(const ChartZoom&, fw::Window&, fw::App&)>>(
            [&](const ChartZoom& z, fw::Window&, fw::App&) { ranges.push_back(z); });
  });
  const auto brush_quads = [&] {
    std::size_t n = 0;
    const fw::Hsla p = f.theme().primary;
    for (const auto& q : painted_quads(f.h.window()))
      if (q.background == fw::Fill{fw::Hsla{p.h, p.s, p.l, p.a * 0.12f}}) ++n;
    return n;
  };
  // The layout's plot rectangle: from the x labels' and ticks' margins.
  const fw::Bounds box = f.plot();
  const float y = box.origin.y + box.size.height / 2;
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  // 3.9 px is a click.
  f.h.win->press({box.origin.x + 100, y});
  f.h.win->move_to({box.origin.x + 103.9f, y}, left);
  f.h.win->release({box.origin.x + 103.9f, y});
  EXPECT_TRUE(ranges.empty());
  EXPECT_EQ(clicks, 1u);
  // A move without the left button held cancels.
  f.h.win->press({box.origin.x + 100, y});
  f.h.win->move_to({box.origin.x + 200, y}, left);
  EXPECT_EQ(brush_quads(), 1u);
  f.h.win->move_to({box.origin.x + 220, y});
  EXPECT_EQ(brush_quads(), 0u);
  f.h.win->release({box.origin.x + 220, y});
  EXPECT_TRUE(ranges.empty());
  // A drag past the plot's end is held at it and zooms from the press to the end.
  f.h.win->press({box.origin.x + 100, y});
  f.h.win->move_to({box.origin.x + box.size.width + 50, y}, left);
  f.h.win->release({box.origin.x + box.size.width + 50, y});
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(clicks, 1u);  // the release that ends a brush is no click
  ASSERT_TRUE(ranges[0].has_value());
  EXPECT_NEAR(ranges[0]->second, 40, 1e-9);
  EXPECT_GT(ranges[0]->first, 0);
  EXPECT_EQ(brush_quads(), 0u);
  // A press on the x-axis labels, below the plot's rectangle, starts no brush.
  const float labels_y = box.origin.y + box.size.height - 4;
  f.h.win->press({box.origin.x + 100, labels_y});
  f.h.win->move_to({box.origin.x + 200, labels_y}, left);
  f.h.win->release({box.origin.x + 200, labels_y});
  EXPECT_EQ(ranges.size(), 1u);
}

// The plot's rectangle as its grid lines span it: (left, width) and (top, bottom) of the lines.
std::array<float, 4> grid_span(fw::Window& w, fw::Hsla grid) {
  float left = 0, width = 0, top = 1e9f, bottom = -1e9f;
  for (const fw::Primitive& p : w.scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    if (!q || q->background != fw::Fill{grid} || q->bounds.size.height != 1) continue;
    left = q->bounds.origin.x;
    width = q->bounds.size.width;
    top = std::min(top, q->bounds.origin.y);
    bottom = std::max(bottom, q->bounds.origin.y);
  }
  return {left, width, top, bottom};
}

TEST(ChartReveal, OnceOnTheFirstDrawingWithData) {
  // Lines are wiped in from the left: the clip box starts shifted by the distance from the
  // plot's left edge to the canvas's right edge, so it ends where the plot begins, and the
  // series inside move back by as much, standing still.
  LinesFixture f(ChartKind::Line, nullptr, false);
  const auto clip = f.h.layer_of("reveal");
  const auto content = f.h.layer_of("reveal-content");
  ASSERT_TRUE(clip && content);
  const fw::Bounds canvas = f.plot();
  const auto span = grid_span(f.h.window(), f.theme().line);
  ASSERT_GT(span[1], 100);
  const float start = span[0] - (canvas.origin.x + canvas.size.width);
  EXPECT_FLOAT_EQ(clip->x, start);
  EXPECT_FLOAT_EQ(clip->y, 0);
  EXPECT_FLOAT_EQ(content->x, -start);
  EXPECT_FLOAT_EQ(content->y, 0);
  const auto series_strokes = [&] {
    std::vector<const fw::Primitive*> out;
    for (const fw::Primitive& p : f.h.window().scene().primitives) {
      const auto* path = std::get_if<fw::PaintPath>(&p.kind);
      if (path && path->path.stroke_width && path->fill == fw::Fill{f.theme().chart[0]}) out.push_back(&p);
    }
    return out;
  };
  f.h.advance(std::chrono::milliseconds(450));
  f.h.window().present(f.h.app());
  ASSERT_EQ(series_strokes().size(), 1u);
  const fw::Primitive& midway = *series_strokes().front();
  EXPECT_NEAR(midway.transform.tx, 0, 1e-3);  // in place
  EXPECT_GT(midway.clip.right(), span[0]);    // partly uncovered
  EXPECT_LT(midway.clip.right(), canvas.origin.x + canvas.size.width);
  f.h.advance(std::chrono::milliseconds(500));
  f.h.refresh();
  EXPECT_EQ(*f.h.layer_of("reveal"), fw::LayerValues{});
  EXPECT_EQ(*f.h.layer_of("reveal-content"), fw::LayerValues{});
  // Another render (a hover) does not start it again.
  f.h.win->move_to(f.centre(f.plot()));
  f.h.refresh();
  EXPECT_EQ(*f.h.layer_of("reveal"), fw::LayerValues{});
  EXPECT_EQ(*f.h.layer_of("reveal-content"), fw::LayerValues{});
  // Horizontal bars are wiped in too.
  LinesFixture across(ChartKind::Bar, [](CartesianChart& c) { c.horizontal = true; }, false);
  ASSERT_TRUE(across.h.layer_of("reveal"));
  EXPECT_LT(across.h.layer_of("reveal")->x, 0);
  EXPECT_GT(across.h.layer_of("reveal-content")->x, 0);

  // Bars rise from one plot height below, inside a clip box that does not move.
  LinesFixture bars(ChartKind::Bar, nullptr, false);
  EXPECT_FALSE(bars.h.layer_of("reveal"));
  const auto rising = bars.h.layer_of("reveal-content");
  ASSERT_TRUE(rising);
  const auto bar_span = grid_span(bars.h.window(), bars.theme().line);
  EXPECT_FLOAT_EQ(rising->y, bar_span[3] - bar_span[2]);
  EXPECT_FLOAT_EQ(rising->x, 0);
  // Candles on a bar chart stand upright too, and rise the same way.
  LinesFixture candles(ChartKind::Bar, [](CartesianChart& c) { c.layout = SeriesLayout::Candlestick; },
                       false);
  const auto candle_rise = candles.h.layer_of("reveal-content");
  ASSERT_TRUE(candle_rise);
  const auto candle_span = grid_span(candles.h.window(), candles.theme().line);
  EXPECT_FLOAT_EQ(candle_rise->y, candle_span[3] - candle_span[2]);
  EXPECT_FLOAT_EQ(candle_rise->x, 0);
  EXPECT_FALSE(candles.h.layer_of("reveal"));  // in the bars' frame, not wiped
  // The axes stand still while the bars rise out of the x-axis band, clipped above it.
  const fw::Bounds bp = bars.plot();
  std::size_t labels = 0;
  for (const fw::Primitive& p : bars.h.window().scene().primitives) {
    const auto* t = std::get_if<fw::PaintText>(&p.kind);
    if (!t) continue;
    EXPECT_EQ(p.layer, 0u) << t->text;  // in no moving layer
    ++labels;
  }
  EXPECT_GT(labels, 5u);
  bars.h.advance(std::chrono::seconds(1));
  bars.h.refresh();
  const fw::Hsla first = bars.theme().chart[0];
  std::size_t clipped = 0;
  for (const fw::Primitive& p : bars.h.window().scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    if (!q || q->background != fw::Fill{first} || q->bounds.origin.y < bp.origin.y) continue;
    EXPECT_FLOAT_EQ(p.clip.origin.y + p.clip.size.height, bp.origin.y + bp.size.height - 24);  // L + 8
    ++clipped;
  }
  EXPECT_EQ(clipped, 5u);
}

// In a right-to-left window the series come in from the right: the clip box starts shifted by
// the distance from the canvas's left edge to the plot's right edge.
TEST(ChartReveal, RightToLeftComesInFromTheRight) {
  Harness h{{600, 400}};
  h.window().set_layout_direction(fw::layout::Direction::Rtl);
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    CartesianChart chart = cartesian_chart_defaults("mirrored", reading_data(), ChartKind::Line);
    chart.height = 240;
    fw::Div root = overlay_testing::full_root();
    root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
    return root;
  });
  h.refresh();
  const auto clip = h.layer_of("reveal");
  const auto content = h.layer_of("reveal-content");
  ASSERT_TRUE(clip && content);
  const fw::Bounds canvas = *h.win->find(fw::child_id("mirrored", "plot"));
  const auto span = grid_span(h.window(), theme::current_resolved_theme(h.app()).line);
  ASSERT_GT(span[1], 100);
  const float start = span[0] + span[1] - canvas.origin.x;
  EXPECT_GT(start, 0);
  EXPECT_FLOAT_EQ(clip->x, start);
  EXPECT_FLOAT_EQ(clip->y, 0);
  EXPECT_FLOAT_EQ(content->x, -start);
}

// With reduced motion the series show at rest from the first drawing on.
TEST(ChartReveal, NoneWithReducedMotion) {
  Harness h{{600, 400}};
  fw::set_reduced_motion(h.app(), true);
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    CartesianChart chart = cartesian_chart_defaults("still", reading_data(), ChartKind::Bar);
    chart.height = 240;
    fw::Div root = overlay_testing::full_root();
    root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
    return root;
  });
  h.refresh();
  const auto content = h.layer_of("reveal-content");
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, fw::LayerValues{});
  // Motion allowed again later: the chart state has had its reveal.
  fw::set_reduced_motion(h.app(), false);
  h.refresh();
  EXPECT_EQ(*h.layer_of("reveal-content"), fw::LayerValues{});
}

// Hiding the series that sets the top: the domain glides down while the old tick labels fade
// out and the new ones in, and the chart asks for the frames until it rests.
TEST(ChartGlideView, HidingTheTallSeriesGlidesAndFadesTheTicks) {
  Harness h{{600, 400}};
  std::vector<std::string> hidden;
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    ChartData d = ChartData::with_numbers({0, 1, 2, 3});
    d.set_column("low", {10, 20, 30, 25});
    d.set_column("high", {100, 200, 300, 250});
    static const SharedChartData data = std::make_shared<const ChartData>(std::move(d));
    CartesianChart chart = cartesian_chart_defaults("glide", data, ChartKind::Line);
    chart.height = 240;
    chart.hidden_series = hidden;
    fw::Div root = overlay_testing::full_root();
    root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
    return root;
  });
  h.refresh();
  h.advance(1s);
  h.refresh();
  const auto label_opacity = [&](const std::string& text) -> std::optional<float> {
    for (const fw::Primitive& p : h.window().scene().primitives)
      if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) return p.opacity;
    return std::nullopt;
  };
  ASSERT_EQ(label_opacity("300"), 1.0f);
  EXPECT_FALSE(label_opacity("30"));

  hidden = {"high"};
  h.refresh();
  h.advance(100ms);
  // 100 ms in, the top is near 120: the old 100 still stands inside the plot.
  const std::optional<float> leaving = label_opacity("100");
  const std::optional<float> coming = label_opacity("30");
  ASSERT_TRUE(leaving && coming);
  EXPECT_GT(*leaving, 0.0f);
  EXPECT_LT(*leaving, 1.0f);
  EXPECT_GT(*coming, 0.0f);
  EXPECT_LT(*coming, 1.0f);
  h.advance(500ms);
  EXPECT_FALSE(label_opacity("100"));
  EXPECT_EQ(label_opacity("30"), 1.0f);
}

// Each series' markers sit over its own line and under the next series' line.
TEST(ChartLines, MarkersPaintWithTheirOwnSeries) {
  LinesFixture f(ChartKind::Line, [](CartesianChart& c) { c.show_points = true; });
  const fw::Hsla a = f.theme().chart[0], b = f.theme().chart[1];
  std::optional<std::size_t> last_a_marker, first_b_stroke;
  const auto& primitives = f.h.window().scene().primitives;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    if (const auto* q = std::get_if<fw::PaintQuad>(&primitives[i].kind);
        q && q->border_color == a && q->corner_radii.top_left == 3.5f) {
      last_a_marker = i;
    }
    if (const auto* p = std::get_if<fw::PaintPath>(&primitives[i].kind);
        p && p->path.stroke_width && p->fill == fw::Fill{b} && !first_b_stroke) {
      first_b_stroke = i;
    }
  }
  ASSERT_TRUE(last_a_marker && first_b_stroke);
  EXPECT_LT(*last_a_marker, *first_b_stroke);
}

// While new values morph in, the hovered row's dot stands at the value in between, on the line.
TEST(ChartGlideView, TheHoveredDotFollowsTheMorph) {
  Harness h{{600, 400}};
  const auto table = [](double last) {
    ChartData d = ChartData::with_numbers({0, 1, 2, 3});
    d.set_column("pages", {10, 20, 30, last});
    d.set_column("top", {100, 100, 100, 100});  // holds the domain still
    return std::make_shared<const ChartData>(std::move(d));
  };
  SharedChartData data = table(10);
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    CartesianChart chart = cartesian_chart_defaults("morph", data, ChartKind::Line);
    chart.height = 240;
    fw::Div root = overlay_testing::full_root();
    root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
    return root;
  });
  h.refresh();
  h.advance(1s);
  const fw::Bounds plot = *h.win->find(fw::child_id("morph", "plot"));
  h.win->move_to({plot.origin.x + plot.size.width - 30, plot.origin.y + plot.size.height / 2});
  const fw::Hsla c = theme::current_resolved_theme(h.app()).chart[0];
  const auto dot_y = [&]() -> std::optional<float> {
    for (const auto& q : painted_quads(h.window()))
      if (q.background == fw::Fill{c} && q.corner_radii.top_left == 4.5f)
        return q.bounds.origin.y + q.bounds.size.height / 2;
    return std::nullopt;
  };
  h.refresh();
  const std::optional<float> before = dot_y();
  ASSERT_TRUE(before);
  data = table(90);
  h.refresh();
  h.advance(150ms);
  const std::optional<float> between = dot_y();
  h.advance(1s);
  const std::optional<float> after = dot_y();
  ASSERT_TRUE(between && after);
  EXPECT_LT(*after, *before);
  EXPECT_LT(*between, *before - 1);
  EXPECT_GT(*between, *after + 1);
}

TEST(ChartLines, PointCallbacksInOrderAndOnlyOnChange) {
  std::vector<std::string> log;
  LinesFixture f(ChartKind::Line, [&](CartesianChart& c) {
    c.on_hover = std::make_shared<
        const std::function<void(std::optional<std::size_t>, fw::Window&, fw::App&)>>(
        [&](std::optional<std::size_t> r, fw::Window&, fw::App&) {
          log.push_back("row " + (r ? std::to_string(*r) : std::string("none")));
        });
    c.on_points_hover = std::make_shared<
        const std::function<void(const std::vector<ChartPoint>&, fw::Window&, fw::App&)>>(
        [&](const std::vector<ChartPoint>& points, fw::Window&, fw::App&) {
          log.push_back("points " + std::to_string(points.size()));
        });
    c.on_point_hover = std::make_shared<
        const std::function<void(const std::optional<ChartPoint>&, fw::Window&, fw::App&)>>(
        [&](const std::optional<ChartPoint>& p, fw::Window&, fw::App&) {
          log.push_back(p ? "point " + p->key + " " + std::to_string(p->index) + " " +
                                std::to_string(static_cast<int>(p->value))
                          : std::string("point none"));
        });
  });
  const fw::Bounds plot = f.plot();
  const float x = plot.origin.x + plot.size.width * 0.74f;
  // Pages' 50 lies near the top of row 3, Minutes' 25 lower down.
  f.h.win->move_to({x, plot.origin.y + plot.size.height * 0.2f});
  EXPECT_EQ(log, (std::vector<std::string>{"row 3", "points 2", "point pages 3 50"}));
  log.clear();
  f.h.win->move_to({x, plot.origin.y + plot.size.height * 0.6f});
  EXPECT_EQ(log, (std::vector<std::string>{"point minutes 3 25"}));
  log.clear();
  f.h.win->move_to({x + 1, plot.origin.y + plot.size.height * 0.6f});
  EXPECT_TRUE(log.empty());
  f.h.win->move_to({590, 390});
  EXPECT_EQ(log, (std::vector<std::string>{"row none", "points 0", "point none"}));
}

}  // namespace
}  // namespace vorl::components

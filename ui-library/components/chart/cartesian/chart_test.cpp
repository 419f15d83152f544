/*
 * Checks the cartesian chart on two levels. The first tests call the text, table, anchor and key
 * helpers directly on small hand-made records and compare exact strings or numbers. The later ones
 * render a whole chart through `ChartFixture`, feed it pointer moves and keystrokes, and read back
 * the painted quads, texts and paths, the accessibility figure and the log of hover calls. Painted
 * parts are recognised by theme colour and pixel size, so a change to either in the renderer has
 * to be followed here. Rendered tests need a refresh after a captured setting changes, because the
 * chart record is rebuilt inside the render closure.
 */
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/cartesian/actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui-library/components/chart/testing/chart_testing.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using chart_testing::painted_quads;
using chart_testing::painted_text;
using overlay_testing::Harness;
// Stands for a gap in a column. NaN compares unequal even to itself, so the tests check the text a
// gap turns into and never the value.
constexpr double kChartNan = std::numeric_limits<double>::quiet_NaN();

// Seven rows with two that matter to the rendered tests: Wednesday's 0 gives no bar, which shifts
// the bars after it one place down from their rows, and Saturday's 15 is the largest value, at row
// 5.
SharedChartData weekly_data() {
  ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
  d.set_column("chapters", {12, 3, 0, 7, 9, 15, 4});
  return std::make_shared<const ChartData>(std::move(d));
}

// The kind name depends on more than the kind, so each case sets the flags that can change it. The
// same names then open the summary.
TEST(ChartTexts, KindNamesAndSummary) {
  ChartData d;
  d.set_column("a", {1, 2, 3});
  const SharedChartData data = std::make_shared<const ChartData>(d);
  struct Case {
    ChartKind kind;
    bool stacked;
    bool line_series;
    bool size;
    const char* want;
  };
  // The order of precedence shows in the bar cases: a stacked bar chart that also has a line
  // series is a combo chart, so the line series outranks the stacking. A size column turns a
  // scatter chart into a bubble chart.
  const Case cases[] = {
      {ChartKind::Line, false, false, false, "Line chart"},
      {ChartKind::Area, false, false, false, "Area chart"},
      {ChartKind::Area, true, false, false, "Stacked area chart"},
      {ChartKind::Bar, false, false, false, "Bar chart"},
      {ChartKind::Bar, true, false, false, "Stacked bar chart"},
      {ChartKind::Bar, true, true, false, "Combo chart"},
      {ChartKind::Scatter, false, false, false, "Scatter chart"},
      {ChartKind::Scatter, false, false, true, "Bubble chart"},
  };
  for (const Case& c : cases) {
    CartesianChart chart = cartesian_chart_defaults("c", data, c.kind);
    chart.stacked = c.stacked;
    if (c.line_series) chart.line_series = {"a"};
    if (c.size) chart.size_key = "a";
    EXPECT_EQ(chart_kind_name(chart), c.want);
  }
  CartesianChart chart = cartesian_chart_defaults("c", data, ChartKind::Line);
  // The counts come from the arguments and not from the record: the data here has one column of
  // three rows, yet the text says 3 series and 12 rows. Allowed zooming without a zoom in force
  // adds the key hint.
  EXPECT_EQ(chart_summary(chart, 3, 12, true, false), "Line chart, 3 series, 12 rows, plus and minus zoom");
  // A zoom in force replaces the plus and minus hint with the way back. The nouns don't follow the
  // count, hence "1 rows".
  EXPECT_EQ(chart_summary(chart, 1, 1, true, true), "Line chart, 1 series, 1 rows, zoomed: 0 shows everything");
  chart.kind = ChartKind::Bar;
  chart.description = "Weekly reading";
  // With zooming not allowed there is no hint at all, and the description goes in front, closed by
  // a full stop.
  EXPECT_EQ(chart_summary(chart, 1, 7, false, false), "Weekly reading. Bar chart, 1 series, 7 rows");
  // A caller's own kind label replaces the derived name outright, whatever the kind and flags are.
  chart.kind_label = "Reading";
  EXPECT_EQ(chart_kind_name(chart), "Reading");
  // Defaults.
  const CartesianChart def = cartesian_chart_defaults("d", data, ChartKind::Bar);
  // These numbers are what a caller gets without setting anything, so changing a default changes
  // existing charts and must be done here too.
  EXPECT_EQ(def.height, 300);
  EXPECT_EQ(def.line_width, 2);
  EXPECT_EQ(def.bar_radius, 4);
  EXPECT_FLOAT_EQ(def.bar_width_ratio, 0.8f);
  EXPECT_EQ(def.max_bar_width, 56);
  EXPECT_EQ(def.empty_text, "No data");
  // The setter raises 0 to 1, keeping the rule that a bar's maximum width is at least 1. It is
  // rvalue-qualified, so it has to be called on a temporary or a moved record.
  EXPECT_EQ(cartesian_chart_defaults("d", data, ChartKind::Bar).with_max_bar_width(0).max_bar_width, 1);
}

// Follows a series from the list through the entries to the visible ones, where colour and
// visibility are settled in separate steps.
TEST(ChartTexts, SeriesListColoursAndVisibility) {
  ChartData d;
  d.set_column("a", {1});
  d.set_column("b", {2});
  d.set_column("size", {3});
  const SharedChartData data = std::make_shared<const ChartData>(d);
  CartesianChart chart = cartesian_chart_defaults("c", data, ChartKind::Scatter);
  chart.size_key = "size";
  const auto list = chart_series_list(chart);
  // With no series named, each value column gives one: three columns less the size column leave
  // "a" and "b", and the label falls back to the key.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].key, "b");
  EXPECT_EQ(list[1].label, "b");
  // A key without a column keeps its colour position but is not visible; hiding goes by key.
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  // The keys are deliberately out of column order and the first one has no column, so a colour
  // taken from the column's position or from the visible position would come out wrong below.
  chart.series = {{std::nullopt, "nothing", "N"}, {std::nullopt, "b", "B"}, {std::nullopt, "a", "A"}};
  // "A" is the label of the series with key "a". Hiding compares keys, so this list hides nothing.
  const auto entries = chart_series_entries(chart, {"A"}, t);
  EXPECT_EQ(entries[1].color, t.chart[1]);
  EXPECT_EQ(entries[2].color, t.chart[2]);
  EXPECT_FALSE(entries[2].hidden);
  // Dropping the series without a column moves "b" to the front, yet it keeps the second palette
  // colour it got in the whole list. Otherwise hiding one series would recolour those after it.
  const auto visible = visible_series(entries, d);
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0].key, "b");
  EXPECT_EQ(visible[0].color, t.chart[1]);
  EXPECT_TRUE(chart_series_entries(chart, {"a"}, t)[2].hidden);
}

// Covers the choice between showing every series and folding the smaller ones, and how a NaN
// differs from a missing entry.
TEST(ChartTexts, TooltipRowsAndReadout) {
  ChartData d = ChartData::with_categories({"Mon"});
  for (const auto& [k, v] : std::vector<std::pair<std::string, double>>{
           {"a", 5}, {"b", kChartNan}, {"c", 7}, {"d", 1}, {"e", 3}}) {
    d.set_column(k, {v});
  }
  // The record gets a copy, so `d` stays usable for `visible_series` below.
  const SharedChartData data = std::make_shared<const ChartData>(d);
  CartesianChart chart = cartesian_chart_defaults("c", data, ChartKind::Bar);
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  const auto visible = visible_series(chart_series_entries(chart, {}, t), d);
  // The budget follows the plot height but has a floor of 3: a plot 10 px tall and a NaN height
  // both end there, so a card can hold two values and the "more" row.
  EXPECT_EQ(tooltip_row_budget(300, 16), 13u);
  EXPECT_EQ(tooltip_row_budget(10, 16), 3u);
  EXPECT_EQ(tooltip_row_budget(std::nanf(""), 16), 3u);
  // Five series meet a budget of 3, so two values stay. From 5, NaN, 7, 1 and 3 the largest are 7
  // and 5, in that order, and the other three are counted in the last row, which carries no value
  // and a fully transparent colour.
  const auto rows = chart_tooltip_rows(chart, visible, 0, std::nullopt, 3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "c");
  EXPECT_EQ(rows[1].label, "a");
  EXPECT_EQ(rows[2].label, "3 more");
  EXPECT_EQ(rows[2].value, "");
  EXPECT_EQ(rows[2].color.a, 0);
  // All kept: series order, NaN as a dash, the hovered series emphasised.
  const auto all = chart_tooltip_rows(chart, visible, 0, 2, 13);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].value, "\u2013");
  EXPECT_TRUE(all[2].emphasized);
  EXPECT_FALSE(all[0].emphasized);
  EXPECT_EQ(chart_hover_readout(chart, visible, 0), "Mon, a 5, b \u2013, c 7, d 1, e 3");
  // A kept NaN sorts after every number, and NaNs keep their series order.
  ChartData nans = ChartData::with_categories({"Mon"});
  for (const auto& [k, v] : std::vector<std::pair<std::string, double>>{
           {"p", kChartNan}, {"q", kChartNan}, {"r", 5}, {"s", kChartNan}}) {
    nans.set_column(k, {v});
  }
  const CartesianChart nc =
      cartesian_chart_defaults("n", std::make_shared<const ChartData>(nans), ChartKind::Bar);
  const auto nan_visible = visible_series(chart_series_entries(nc, {}, t), nans);
  // Of the two value rows the first goes to 5, the one number, and the second to "p", the earliest
  // NaN. "q" and "s" make up "2 more". A plain less-than on NaN gives no valid sort order, so this
  // guards the comparison used.
  const auto nan_rows = chart_tooltip_rows(nc, nan_visible, 0, std::nullopt, 3);
  ASSERT_EQ(nan_rows.size(), 3u);
  EXPECT_EQ(nan_rows[0].label, "r");
  EXPECT_EQ(nan_rows[1].label, "p");
  EXPECT_EQ(nan_rows[1].value, "\u2013");
  EXPECT_EQ(nan_rows[2].label, "2 more");
  // Past a column's end a series has no value and is left out of the readout.
  ChartData two = ChartData::with_categories({"Mon", "Tue"});
  two.set_column("Chapters", {12, 1});
  two.set_column("Minutes", {340});
  // "Minutes" has one entry for two categories. Row 1 lies past its end, which is different from a
  // NaN entry: that one is read out as a dash, this one is skipped.
  CartesianChart c2 = cartesian_chart_defaults("c2", std::make_shared<const ChartData>(two), ChartKind::Bar);
  const auto v2 = visible_series(chart_series_entries(c2, {}, t), two);
  EXPECT_EQ(chart_hover_readout(c2, v2, 0), "Mon, Chapters 12, Minutes 340");
  EXPECT_EQ(chart_hover_readout(c2, v2, 1), "Tue, Chapters 1");
  // A lone visible series is never emphasised, even under the pointer.
  const std::vector<SeriesEntry> lone(v2.begin(), v2.begin() + 1);
  EXPECT_FALSE(chart_tooltip_rows(c2, lone, 0, 0, 13).at(0).emphasized);
  EXPECT_TRUE(chart_tooltip_rows(c2, v2, 0, 0, 13).at(0).emphasized);
}

// Row numbers count from the window's start, so the category is looked up at start plus row.
TEST(ChartTexts, CategoryLabels) {
  ChartData d = ChartData::with_categories({"Mon", "Tue"});
  d.start = 1;
  d.set_column("v", {1, 2, 3, 4, 5, 6, 7});
  CartesianChart chart = cartesian_chart_defaults("c", std::make_shared<const ChartData>(d), ChartKind::Bar);
  // With start 1, row 0 reads the category at 1, "Tue".
  EXPECT_EQ(format_chart_category_label(chart, 0), "Tue");
  // Row 5 reaches past the two categories, so the text falls back to a number: the row itself, 5,
  // and not the shifted position 6.
  EXPECT_EQ(format_chart_category_label(chart, 5), "5");
  // Two midnights in UTC, given as seconds since 1970 and 86400 apart, so the expected days are
  // neighbours.
  ChartData times = ChartData::with_numbers({1709596800, 1709683200});
  times.set_column("v", {1, 2});
  CartesianChart tc = cartesian_chart_defaults("t", std::make_shared<const ChartData>(times), ChartKind::Bar);
  tc.time_axis = true;
  // The label used for titles spells out the year, while the axis tick below leaves it out.
  EXPECT_EQ(format_chart_category_label(tc, 0), "Mar 5, 2024");
  EXPECT_EQ(format_category_tick_label(tc, 1), "Mar 6");
  // An x formatter leaves the categories their own texts; positions past them go through it.
  chart.format_x = std::make_shared<const std::function<std::string(double)>>(
      [](double x) { return "x" + std::to_string(static_cast<int>(x)); });
  EXPECT_EQ(format_chart_category_label(chart, 0), "Tue");
  EXPECT_EQ(format_chart_category_label(chart, 5), "x5");
}

// A table cell: "–" where the series has no column, no entry or no finite value; the right
// axis' formatter for its series (the value formatter unasked), the value formatter otherwise.
TEST(ChartTexts, TableValueCells) {
  ChartData d = ChartData::with_categories({"a", "b"});
  d.set_column("left", {1, std::numeric_limits<double>::infinity()});
  d.set_column("right", {2});
  CartesianChart chart = cartesian_chart_defaults("c", std::make_shared<const ChartData>(d), ChartKind::Line);
  // Builds a formatter that puts its own letter before the whole part of the value, so the result
  // tells which of the two formatters ran.
  const auto tag = [](std::string t) {
    return std::make_shared<const std::function<std::string(double)>>(
        [t](double v) { return t + std::to_string(static_cast<int>(v)); });
  };
  chart.right_axis_series = {"right"};
  chart.format_value = tag("v");
  // While the right axis has no formatter of its own, its series use the ordinary one. Setting
  // `format_right_value` on the next line changes the same cell to "r2".
  EXPECT_EQ(chart_table_value_text(chart, "right", 0), "v2");
  chart.format_right_value = tag("r");
  struct Case {
    const char* key;
    std::size_t row;
    const char* want;
  };
  // The three dashes have different causes: "left" holds infinity at row 1, "right" has one entry
  // and so none at row 1, and "gone" names no column. In none of them does a formatter's letter
  // appear.
  const Case cases[] = {
      {"left", 0, "v1"}, {"right", 0, "r2"}, {"left", 1, "\u2013"}, {"right", 1, "\u2013"}, {"gone", 0, "\u2013"},
  };
  for (const Case& c : cases) EXPECT_EQ(chart_table_value_text(chart, c.key, c.row), c.want) << c.key << c.row;
  // A row past the data: its index as its key, the x label and a cell per series asked for.
  const TableRow row = chart_point_labels(chart, {"left", "gone"}, 1234);
  EXPECT_EQ(std::string_view(row.key), "1234");
  EXPECT_EQ(row.cells.size(), 3u);
}

// The table's and the CSV's first column: "Date" on a time axis whatever the x column holds,
// "Category" while a category stands at the first shown row, "X" otherwise.
TEST(ChartTexts, FirstColumnHeader) {
  ChartData cats = ChartData::with_categories({"a", "b"});
  ChartData past = cats;
  // The first shown row is now position 2, just past the last of two categories. The category list
  // is not empty, so this tells a lookup at the first row from a mere check that categories exist.
  past.start = 2;
  struct Case {
    ChartData data;
    bool time_axis;
    const char* want;
  };
  const Case cases[] = {
      {cats, true, "Date"},
      {cats, false, "Category"},
      {past, false, "X"},
      {ChartData::with_numbers({1, 2}), false, "X"},
      {ChartData(), false, "X"},
  };
  for (const Case& c : cases) {
    CartesianChart chart =
        cartesian_chart_defaults("c", std::make_shared<const ChartData>(c.data), ChartKind::Line);
    chart.time_axis = c.time_axis;
    EXPECT_EQ(chart_first_column_header(chart), c.want) << c.want << c.time_axis;
  }
}

// The card opens below only while the room above the anchor is both the smaller and less than
// the card and 20 px; the window's content insets narrow the band.
TEST(ChartTooltipSide, BelowOnlyNearTheTop) {
  struct Case {
    float anchor_y, card_height;
    fw::Edges<float> insets;
    bool below;
  };
  // The viewport is 400 tall and the card needs 90 + 20 = 110 px above the anchor. So 109.9 opens
  // below and 110 does not. A top inset of 40 leaves 130 − 40 = 90, too little again. A bottom
  // inset of 340 ends the band at 60, leaving 10 below an anchor at 50, so the card stays above
  // although 50 is also short of 110.
  const Case cases[] = {
      {50, 90, {}, true},                        // more room below
      {350, 90, {}, false},                      // less room below
      {200, 90, {}, false},                      // room enough above, though more below
      {109.9f, 90, {}, true},  {110, 90, {}, false},
      {130, 90, {40, 0, 0, 0}, true},            // 90 below the inset top
      {50, 90, {0, 0, 340, 0}, false},           // the bottom inset leaves less below
      {50, 90, {-10, 0, -10, 0}, true},          // negative insets count as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart_tooltip_below(c.anchor_y, c.card_height, 400, c.insets), c.below) << c.anchor_y;
  }
}

// With no series' point at the hovered row the card stands at the row's place on the category
// axis, at the data area's top (x 50, y 30, 400 × 200).
TEST(ChartTooltipAnchor, TheRowsPlaceWhenNoSeriesHasAPoint) {
  const ChartData categories = ChartData::with_categories({"a", "b", "c", "d"});
  const ChartData numbers = ChartData::with_numbers({0, 10, 20, 40});
  struct Case {
    const char* what;
    ChartKind kind;
    const ChartData* data;
    bool band, horizontal, reversed;
    double x_min, x_max;
    float x;
  };
  // Row 1 throughout. Four bands over 400 px are 100 wide, so the centre is 50 + 1.5 × 100 = 200,
  // and reversing mirrors it inside the plot: 50 + 400 + 50 − 200 = 300. On a continuous axis x 10
  // of 0 to 40 lies at 50 + 0.25 × 400 = 150. Equal ends would divide by zero and give the middle,
  // 250.
  const Case cases[] = {
      {"four bands", ChartKind::Line, &categories, true, false, false, 0, 0, 200},
      {"four bands, reversed", ChartKind::Line, &categories, true, false, true, 0, 0, 300},
      {"bars take their row as the band", ChartKind::Bar, &numbers, true, false, false, 0, 0, 200},
      {"continuous", ChartKind::Line, &numbers, false, false, false, 0, 40, 150},
      {"continuous, reversed", ChartKind::Line, &numbers, false, false, true, 0, 40, 350},
      {"equal ends", ChartKind::Line, &numbers, false, false, false, 5, 5, 250},
      // Down the side: 30 + 1.5 × 50, mirrored as 50 + 400 + 50 − 105.
      {"horizontal bars", ChartKind::Bar, &categories, true, true, false, 0, 0, 105},
      {"horizontal bars, reversed", ChartKind::Bar, &categories, true, true, true, 0, 0, 395},
  };
  for (const Case& c : cases) {
    PlotFrame f;
    f.band = c.band;
    f.band_count = 4;
    f.x_min = c.x_min;
    f.x_max = c.x_max;
    f.plot = PlotRect{50, 30, 400, 200};
    f.horizontal = c.horizontal;
    f.reversed = c.reversed;
    // The y stays at 30, the data area's top, in every case. For horizontal bars the distance down
    // the side ends up in the x coordinate.
    EXPECT_EQ(chart_fallback_anchor(f, c.kind, *c.data, 1), (fw::Point{c.x, 30})) << c.what;
  }
}

TEST(ChartKeys, RowMoves) {
  struct Case {
    const char* key;
    std::optional<std::size_t> from;
    std::size_t rows;
    bool reversed;
    std::optional<std::size_t> want;
  };
  // With no current row a key lands on an end instead of stepping: right, down and page up on 0,
  // left, up and end on 24. From a row, a page is 3 among these 25, and moves stop at the ends, so
  // page up from 2 gives 0. A reversed axis swaps left and right, so that right from 4 goes to 3.
  // No rows or an unrelated key give none.
  const Case cases[] = {
      {"right", {}, 25, false, 0},  {"left", {}, 25, false, 24}, {"pageup", {}, 25, false, 0},
      {"down", {}, 25, false, 0},   {"up", {}, 25, false, 24},   {"end", {}, 25, false, 24},
      {"pagedown", 0, 25, false, 3}, {"pageup", 3, 25, false, 0}, {"pageup", 2, 25, false, 0},
      {"right", 4, 25, true, 3},    {"left", 4, 25, true, 5},    {"right", 24, 25, false, 24},
      {"left", 0, 25, false, 0},    {"home", 9, 25, false, 0},   {"x", 3, 25, false, std::nullopt},
      {"right", {}, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart_key_row(c.key, c.from, c.rows, c.reversed), c.want) << c.key;
  }
}

// A bar chart of the weekly data in a 600 × 400 window. The render closure captures `this`, so a
// fixture must stay where it was built and must not be copied or moved.
struct ChartFixture {
  Harness h{{600, 400}};
  // The rows passed to `on_hover` in call order, with none for a cleared hover. Tests compare the
  // whole list to catch repeated calls as well as wrong ones.
  std::vector<std::optional<std::size_t>> hovers;
  // Runs last in building the record, on every render, so it can override anything set before it,
  // the data and series included. A variable it captures by reference takes effect at the next
  // refresh.
  std::function<void(CartesianChart&)> adjust;
  explicit ChartFixture(std::function<void(CartesianChart&)> a = nullptr) : adjust(std::move(a)) {
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = overlay_testing::full_root();
      CartesianChart chart = cartesian_chart_defaults("weekly", weekly_data(), ChartKind::Bar);
      chart.height = 200;
      chart.series = {{std::nullopt, "chapters", "Chapters"}};
      chart.on_hover = std::make_shared<
          const std::function<void(std::optional<std::size_t>, fw::Window&, fw::App&)>>(
          [this](std::optional<std::size_t> r, fw::Window&, fw::App&) { hovers.push_back(r); });
      if (adjust) adjust(chart);
      root.child(fw::div().p(fw::px(20)).child(std::move(chart)));
      return root;
    });
    h.refresh();
    h.advance(std::chrono::seconds(1));  // the reveal runs its course: it starts out of sight
  }
  // Needs the plot to be laid out: the lookup is dereferenced unchecked. In the table view there
  // is no plot, so tests look it up themselves there.
  fw::Bounds plot() { return *h.win->find(fw::child_id("weekly", "plot")); }
  // The first figure in the accessibility tree, or null when there is none, as while loading. The
  // pointer leads into the window's current tree, so fetch it again after input or a refresh.
  const fw::accessibility::Node* figure() {
    for (const auto& n : h.window().accessibility_tree().nodes)
      if (n.role == fw::accessibility::Role::Figure) return &n;
    return nullptr;
  }
  // Finds the bars by the first series' colour, in paint order, ignoring quads of that colour up
  // to 8 px wide. Zero values are absent, so indices here are not row numbers: index 4 is
  // Saturday, row 5.
  std::vector<fw::PaintQuad> bars() {
    std::vector<fw::PaintQuad> out;
    const auto& t = theme::current_resolved_theme(h.app());
    for (const auto& q : painted_quads(h.window()))
      if (q.background == fw::Fill{t.chart[0]} && q.bounds.size.width > 8) out.push_back(q);
    return out;
  }
};

TEST(ChartView, DrawsBarsLabelsAndTheFigure) {
  ChartFixture f;
  const auto bars = f.bars();
  ASSERT_EQ(bars.size(), 6u);  // Wed's zero draws nothing
  EXPECT_NE(painted_text(f.h.window(), "Mon"), nullptr);
  EXPECT_NE(painted_text(f.h.window(), "15"), nullptr);
  const fw::accessibility::Node* fig = f.figure();
  ASSERT_NE(fig, nullptr);
  // The figure's name is the bare kind, while its description is the full summary. The value text
  // belongs to the hover and is missing until a row is active.
  EXPECT_EQ(fig->properties.name, "Bar chart");
  EXPECT_EQ(fig->properties.description, "Bar chart, 1 series, 7 rows");
  EXPECT_FALSE(fig->properties.value_text.has_value());
}

// The caption is a line of its own under the plot, and it stays with the table view.
TEST(ChartView, TheCaptionStandsUnderTheChartAndItsTable) {
  // Captured by reference in the adjust function, so setting it to true later and refreshing turns
  // the same chart into its table.
  bool table = false;
  ChartFixture f([&](CartesianChart& c) {
    c.caption = "Chapters read each day";
    c.as_table = table;
  });
  const auto line = f.h.win->find(fw::child_id("weekly", "caption"));
  ASSERT_TRUE(line);
  // The caption must start at or below the plot's bottom edge.
  EXPECT_GE(line->origin.y, f.plot().origin.y + f.plot().size.height);
  EXPECT_NE(painted_text(f.h.window(), "Chapters read each day"), nullptr);
  table = true;
  f.h.refresh();
  EXPECT_FALSE(f.h.win->find(fw::child_id("weekly", "plot")));
  EXPECT_NE(painted_text(f.h.window(), "Chapters read each day"), nullptr);
}

// The value axis line is drawn in the border colour and the category axis in the strong one,
// whichever way the bars run.
TEST(ChartView, AxisLinesTakeTheirColoursByAxis) {
  for (const bool horizontal : {false, true}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "upright");
    ChartFixture f([horizontal](CartesianChart& c) {
      c.axis_lines = true;
      c.horizontal = horizontal;
    });
    const auto& t = theme::current_resolved_theme(f.h.app());
    // The two axis lines are told apart by shape: 1 px wide and over 50 tall is the one at the
    // side, 1 px tall and over 50 wide the one along the bottom. A later match overwrites an
    // earlier one, so the last line painted in each direction is compared.
    std::optional<fw::Hsla> left, bottom;
    for (const auto& q : painted_quads(f.h.window())) {
      std::optional<fw::Hsla> fill;
      for (const fw::Hsla c : {t.line, t.line_strong})
        if (q.background == fw::Fill{c}) fill = c;
      if (!fill) continue;
      if (q.bounds.size.width == 1 && q.bounds.size.height > 50) left = fill;
      if (q.bounds.size.height == 1 && q.bounds.size.width > 50) bottom = fill;
    }
    ASSERT_TRUE(left && bottom);
    // Turning the bars puts the categories at the side and the values along the bottom. The strong
    // colour goes with the categories, so the two expected colours swap.
    EXPECT_EQ(*left, horizontal ? t.line_strong : t.line);
    EXPECT_EQ(*bottom, horizontal ? t.line : t.line_strong);
  }
}

TEST(ChartView, HoverShowsTheBandAndTheCard) {
  ChartFixture f;
  const auto& t = theme::current_resolved_theme(f.h.app());
  const auto bars = f.bars();
  const fw::Bounds sat = bars[4].bounds;  // Mon, Tue, Thu, Fri, Sat
  // Aims at the middle of the bar, 2 px above its foot, which lies inside any bar taller than
  // that.
  f.h.win->move_to({sat.origin.x + sat.size.width / 2, sat.origin.y + sat.size.height - 2});
  // The fifth bar painted is row 5, because Wednesday has a row but no bar. The whole list is
  // compared, so a second call for the same move would fail.
  EXPECT_EQ(f.hovers, (std::vector<std::optional<std::size_t>>{5}));
  f.h.refresh();
  EXPECT_EQ(f.figure()->properties.value_text, "Sat, Chapters 15");
  EXPECT_NE(painted_text(f.h.window(), "Sat"), nullptr);
  EXPECT_NE(painted_text(f.h.window(), "Chapters"), nullptr);
  bool band = false;
  for (const auto& q : painted_quads(f.h.window())) {
    // The raised surface colour alone could belong to other parts, so the corner radius of 4 is
    // needed to pick out the hovered row's band.
    if (q.background == fw::Fill{t.surface_raised} && q.corner_radii.top_left == 4) {
      band = true;
      EXPECT_NEAR(q.bounds.origin.x + q.bounds.size.width / 2, sat.origin.x + sat.size.width / 2, 0.01);
    }
  }
  EXPECT_TRUE(band);
  const fw::Bounds card = *f.h.win->find(fw::child_id("weekly", "tooltip"));
  EXPECT_NEAR(card.origin.x + card.size.width / 2, sat.origin.x + sat.size.width / 2, 0.5);
  // Leaving clears the hover and tells `on_hover`.
  f.h.win->move_to({590, 390});
  // The last logged call must be the cleared one, and the card must be gone from the layout and
  // not just repainted empty.
  EXPECT_EQ(f.hovers.back(), std::nullopt);
  EXPECT_FALSE(f.h.win->find(fw::child_id("weekly", "tooltip")).has_value());
}

// An owner's point title names the card from the hovered point's record, in place of the row's
// category.
TEST(ChartView, APointTitleNamesTheCardFromTheHoveredPoint) {
  ChartFixture f([](CartesianChart& c) {
    // Puts key, row and value into one string, so a record with any of them wrong shows up.
    // Saturday gives "chapters #5 = 15"; the cast drops the decimals `std::to_string` would print
    // for a double.
    c.point_title = std::make_shared<const std::function<std::string(const ChartPoint&)>>(
        [](const ChartPoint& p) { return p.key + " #" + std::to_string(p.index) + " = " +
                                         std::to_string(static_cast<int>(p.value)); });
  });
  const fw::Bounds sat = f.bars()[4].bounds;
  f.h.win->move_to({sat.origin.x + sat.size.width / 2, sat.origin.y + sat.size.height - 2});
  f.h.refresh();
  EXPECT_NE(painted_text(f.h.window(), "chapters #5 = 15"), nullptr);
  const fw::Bounds card = *f.h.win->find(fw::child_id("weekly", "tooltip"));
  // "Sat" is still painted as the axis label, so the search is limited to texts that start inside
  // the card.
  for (const fw::PaintText& text : chart_testing::painted_texts(f.h.window())) {
    EXPECT_FALSE(text.text == "Sat" && card.contains(text.bounds.origin))
        << "the card names no row";
  }
}

// A bar chart's line series gets the hovered row's dot; its bars get none.
TEST(ChartView, OverBarsOnlyTheLineSeriesHasTheHoveredDot) {
  ChartFixture f([](CartesianChart& c) {
    ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    d.set_column("chapters", {12, 3, 0, 7, 9, 15, 4});
    d.set_column("goal", {10, 10, 10, 10, 10, 10, 10});
    c.data = std::make_shared<const ChartData>(std::move(d));
    c.series = {{std::nullopt, "chapters", "Chapters"}, {std::nullopt, "goal", "Goal"}};
    // Makes "goal" a line over the bars. It takes the second palette colour, so `bars()` still
    // returns just the chapters and index 4 remains Saturday.
    c.line_series = {"goal"};
  });
  const auto& t = theme::current_resolved_theme(f.h.app());
  const fw::Bounds sat = f.bars()[4].bounds;
  f.h.win->move_to({sat.origin.x + sat.size.width / 2, sat.origin.y + sat.size.height - 2});
  f.h.refresh();
  // The dot's halo is recognised as the series colour at 0.18 of its alpha. The factor has to
  // match the renderer's exactly, since the fills are compared for equality.
  const auto halo = [](fw::Hsla c) { return fw::Fill{fw::Hsla{c.h, c.s, c.l, c.a * 0.18f}}; };
  std::size_t line_halos = 0, bar_halos = 0;
  for (const auto& q : painted_quads(f.h.window())) {
    if (q.background == halo(t.chart[1])) {
      ++line_halos;
      EXPECT_NEAR(q.bounds.origin.x + q.bounds.size.width / 2, sat.origin.x + sat.size.width / 2, 0.01);
    }
    if (q.background == halo(t.chart[0])) ++bar_halos;
  }
  // One halo for the line, centred on the hovered bar, and none in the bars' colour.
  EXPECT_EQ(line_halos, 1u);
  EXPECT_EQ(bar_halos, 0u);
}

TEST(ChartView, MovesWithinOneRowTellTheHoverOnce) {
  ChartFixture f;
  const fw::Bounds sat = f.bars()[4].bounds;
  f.h.win->move_to({sat.origin.x + 1, sat.origin.y + sat.size.height - 2});
  // From 1 px inside the bar's left edge to 1 px inside its right edge and 1 px higher: the
  // pointer moved, the row did not, so no second call is logged.
  f.h.win->move_to({sat.origin.x + sat.size.width - 1, sat.origin.y + sat.size.height - 3});
  EXPECT_EQ(f.hovers, (std::vector<std::optional<std::size_t>>{5}));
}

TEST(ChartView, KeysMoveTheActiveRowAndOwnIt) {
  ChartFixture f;
  // Parks the pointer outside the plot first, so the rows that follow come from the keys alone.
  f.h.win->move_to({590, 390});
  f.h.win->keystroke("tab");
  ASSERT_TRUE(f.figure()->focused);
  // The first press lands on row 0 and the other three step to 3, Thursday.
  for (int i = 0; i < 4; ++i) f.h.win->keystroke("right");
  EXPECT_EQ(f.figure()->properties.value_text, "Thu, Chapters 7");
  EXPECT_EQ(f.hovers.back(), 3u);
  // An unmoved pointer keeps the key's row; leaving keeps it too.
  f.h.win->move_to({590, 390});
  EXPECT_EQ(f.figure()->properties.value_text, "Thu, Chapters 7");
  // The first escape clears the active row and counts as handled. With nothing left to clear, the
  // second is not taken, which leaves the key free for whatever surrounds the chart.
  EXPECT_TRUE(f.h.win->keystroke("escape"));
  EXPECT_FALSE(f.figure()->properties.value_text.has_value());
  EXPECT_FALSE(f.h.win->keystroke("escape"));
}

// Across horizontal bars the rows run down the plot, so "up" and "down" move between rows even
// with two series.
TEST(ChartView, UpAndDownMoveRowsOfHorizontalBars) {
  ChartFixture f([](CartesianChart& c) {
    ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed"});
    d.set_column("chapters", {12, 3, 5});
    d.set_column("goal", {10, 10, 10});
    c.data = std::make_shared<const ChartData>(std::move(d));
    c.series = {{std::nullopt, "chapters", "Chapters"}, {std::nullopt, "goal", "Goal"}};
    c.horizontal = true;
  });
  f.h.win->move_to({590, 390});
  // Past the legend's items to the plot.
  for (int i = 0; i < 4 && !f.figure()->focused; ++i) f.h.win->keystroke("tab");
  ASSERT_TRUE(f.figure()->focused);
  for (const char* key : {"down", "down", "down", "up"}) EXPECT_TRUE(f.h.win->keystroke(key)) << key;
  // The first "down" lands on row 0, the next two reach the last row, 2, and "up" returns to 1.
  // With two series this also shows that the keys did not switch series.
  EXPECT_EQ(f.hovers, (std::vector<std::optional<std::size_t>>{0, 1, 2, 1}));
}

TEST(ChartView, EmptyAndNonInteractive) {
  ChartFixture empty([](CartesianChart& c) {
    c.data = std::make_shared<const ChartData>(ChartData::with_categories({}));
  });
  EXPECT_NE(painted_text(empty.h.window(), "No data"), nullptr);
  // The empty state is a figure named like the chart, with nothing to hover or focus.
  ASSERT_NE(empty.figure(), nullptr);
  EXPECT_EQ(empty.figure()->properties.name, "Bar chart");
  EXPECT_TRUE(empty.figure()->properties.description.empty());
  ChartFixture quiet([](CartesianChart& c) { c.interactive = false; });
  // Without interaction there is no figure in the accessibility tree and no hover, but the drawing
  // is the same: six bars.
  EXPECT_EQ(quiet.figure(), nullptr);
  EXPECT_EQ(quiet.bars().size(), 6u);
  quiet.h.win->move_to(quiet.h.win->center_of(fw::child_id("weekly", "plot")));
  EXPECT_TRUE(quiet.hovers.empty());
}

TEST(ChartTexts, RightAxisSeriesByKind) {
  const SharedChartData data = weekly_data();
  struct Case {
    ChartKind kind;
    bool stacked;
    std::vector<std::string> want;
  };
  // Lines and unstacked areas put both requested series on the right, and `line_series` has no say
  // there. A bar chart keeps just its line series, "b". The data has neither column, so the choice
  // rests on the chart's settings and not on its data.
  const Case cases[] = {
      {ChartKind::Line, false, {"a", "b"}},  {ChartKind::Area, false, {"a", "b"}},
      {ChartKind::Area, true, {}},           {ChartKind::Bar, false, {"b"}},
      {ChartKind::Scatter, false, {}},
  };
  for (const Case& c : cases) {
    CartesianChart chart = cartesian_chart_defaults("c", data, c.kind);
    chart.stacked = c.stacked;
    chart.line_series = {"b"};
    chart.right_axis_series = {"a", "b"};
    EXPECT_EQ(chart_right_axis_keys(chart), c.want);
  }
}

TEST(ChartView, LoadingSkeletons) {
  // Collects the stroked or filled paths of the scene, since a line skeleton is a path and does
  // not appear among the painted quads.
  const auto& paths_of = [](const fw::Window& w) {
    std::vector<fw::PaintPath> out;
    for (const fw::Primitive& p : w.scene().primitives)
      if (const auto* q = std::get_if<fw::PaintPath>(&p.kind)) out.push_back(*q);
    return out;
  };
  // Eight bars at their shares of the plot height, and no figure while loading.
  ChartFixture bars([](CartesianChart& c) { c.loading = true; });
  const auto& t = theme::current_resolved_theme(bars.h.app());
  // Bars are the raised quads taller than 12 px; the height limit keeps the label pills, 10 px
  // tall, out of the list.
  std::vector<float> heights;
  for (const auto& q : painted_quads(bars.h.window()))
    if (q.background == fw::Fill{t.surface_raised} && q.bounds.size.height > 12) heights.push_back(q.bounds.size.height);
  ASSERT_EQ(heights.size(), 8u);
  // Dividing two bars cancels the plot height, so the shares 0.92 and 0.55 can be checked without
  // knowing it: about 1.67.
  EXPECT_NEAR(heights[4] / heights[0], 0.92f / 0.55f, 0.02f);
  EXPECT_EQ(bars.figure(), nullptr);
  // The axis label pills: five 28 px wide, six 32 px wide, each with 0.25 rem corners.
  std::size_t pills = 0;
  for (const auto& q : painted_quads(bars.h.window())) {
    if (q.background != fw::Fill{t.surface_raised} || q.bounds.size.height != 10) continue;
    ++pills;
    EXPECT_EQ(q.corner_radii.top_left, 4) << q.bounds.size.width;
  }
  EXPECT_EQ(pills, 11u);
  // A line skeleton strokes 49 wave points at least 2 px wide; scatter paints 28 dots.
  ChartFixture line([](CartesianChart& c) {
    c.loading = true;
    c.kind = ChartKind::Line;
    // Thinner than the skeleton's minimum on purpose: the stroke must come out at 2.
    c.line_width = 1;
  });
  const auto strokes = paths_of(line.h.window());
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].path.points.size(), 49u);
  EXPECT_EQ(strokes[0].path.stroke_width, 2.0f);
  ChartFixture dots([](CartesianChart& c) {
    c.loading = true;
    c.kind = ChartKind::Scatter;
  });
  std::size_t round = 0;
  for (const auto& q : painted_quads(dots.h.window()))
    if (q.bounds.size.width == 8 && q.corner_radii.top_left == 4) ++round;
  EXPECT_EQ(round, 28u);
}

// The legend pills stand first (placed on top, or unplaced with two series), last (bottom) or
// not at all; the axis switches drop their label pills and the empty state's axis line.
TEST(ChartView, LoadingSkeletonLegendAndAxes) {
  struct Case {
    std::optional<LegendPosition> position;
    bool two_series;
    bool x_axis, y_axis;
    int legend;  // 0 none, 1 above the plot pills, 2 below them
  };
  // Unplaced, the legend follows the number of series: none for one, on top for two. An explicit
  // place wins over the count, so Top shows it for one series and Hidden drops it for two. The
  // last two cases switch off one axis at a time.
  const Case cases[] = {
      {std::nullopt, false, true, true, 0},         {std::nullopt, true, true, true, 1},
      {LegendPosition::Top, false, true, true, 1},  {LegendPosition::Bottom, true, true, true, 2},
      {LegendPosition::Hidden, true, true, true, 0}, {std::nullopt, false, false, true, 0},
      {std::nullopt, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.legend << c.two_series << c.x_axis << c.y_axis);
    ChartFixture f([&](CartesianChart& chart) {
      chart.loading = true;
      chart.legend_position = c.position;
      // A second series on the same column is enough, as the legend rule counts series and not
      // columns.
      if (c.two_series) chart.series.push_back({std::nullopt, "chapters", "Again"});
      chart.show_x_axis = c.x_axis;
      chart.show_y_axis = c.y_axis;
    });
    const auto& t = theme::current_resolved_theme(f.h.app());
    std::vector<float> legend_y;
    std::size_t xs = 0, ys = 0;
    // Start far outside the window in opposite directions, so the first bar found replaces both
    // and the loop ends with the bars' full vertical extent.
    float plot_top = 1e9f, plot_bottom = -1e9f;
    for (const auto& q : painted_quads(f.h.window())) {
      if (q.background != fw::Fill{t.surface_raised}) continue;
      const fw::Size sz = q.bounds.size;
      // Height sorts the raised quads: 12 px is a legend pill, 10 px an axis label pill told apart
      // by its width, and anything taller a bar of the plot.
      if (sz.height == 12) legend_y.push_back(q.bounds.origin.y);
      xs += sz.width == 32 && sz.height == 10;
      ys += sz.width == 28 && sz.height == 10;
      if (sz.height > 12) {
        plot_top = std::min(plot_top, q.bounds.origin.y);
        plot_bottom = std::max(plot_bottom, q.bounds.bottom());
      }
    }
    EXPECT_EQ(xs, c.x_axis ? 6u : 0u);
    EXPECT_EQ(ys, c.y_axis ? 5u : 0u);
    ASSERT_EQ(legend_y.size(), c.legend == 0 ? 0u : 3u);
    // Comparing with the extent of the bars shows on which side of the plot the legend stands
    // without fixing its exact position.
    for (float y : legend_y) EXPECT_TRUE(c.legend == 1 ? y < plot_top : y > plot_bottom) << y;
  }
  // Horizontal bars stack down the plot, each as long as its share of the width.
  ChartFixture across([](CartesianChart& c) {
    c.loading = true;
    c.horizontal = true;
  });
  const auto& t = theme::current_resolved_theme(across.h.app());
  std::vector<fw::Bounds> bars;
  for (const auto& q : painted_quads(across.h.window()))
    if (q.background == fw::Fill{t.surface_raised} && q.bounds.size.height != 10) {  // no label pill
      bars.push_back(q.bounds);
    }
  ASSERT_EQ(bars.size(), 8u);
  // The same shares as upright, now read from the widths. The next two checks show that the bars
  // follow each other downwards and start from one left edge.
  EXPECT_NEAR(bars[4].size.width / bars[0].size.width, 0.92f / 0.55f, 0.02f);
  EXPECT_LT(bars[0].origin.y, bars[1].origin.y);
  EXPECT_FLOAT_EQ(bars[0].origin.x, bars[1].origin.x);
  // Without the x axis the empty state has no axis line.
  for (const bool x_axis : {true, false}) {
    ChartFixture empty([&](CartesianChart& c) {
      c.data = std::make_shared<const ChartData>(ChartData::with_categories({}));
      c.show_x_axis = x_axis;
    });
    std::size_t lines = 0;
    // The axis line of the empty state is a bottom border of 1 px on a box, not a quad of its own,
    // so borders are counted; each match adds one.
    for (const auto& q : painted_quads(empty.h.window())) lines += q.border_widths.bottom == 1;
    EXPECT_EQ(lines, x_axis ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vorl::components

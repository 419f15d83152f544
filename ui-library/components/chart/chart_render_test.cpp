// The statistics page's charts, against the committed pictures in tests/data/render/chart/: the
// weekly bar chart (light, dark, right-to-left, hovered), the calendar heatmap (at rest, and
// with an active cell and its card) and a bar list; then an area chart, a hovered line chart,
// a combo chart with value labels, a mark and an x title, a waterfall, candles, stacked bars
// with negative values, horizontal bars and a bubble chart;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/chart/bar_list/bar_list.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/heatmap/heatmap.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

using Build = std::function<fw::AnyElement(fw::Window&, fw::App&)>;

CartesianChart weekly_chart() {
  ChartData d = ChartData::with_categories(
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
  d.set_column("minutes", {120, 340, 260, 80, 410, 300, 150, 0, 220, 390, 275, 180});
  CartesianChart chart =
      cartesian_chart_defaults("stats-weekly", std::make_shared<const ChartData>(std::move(d)), ChartKind::Bar);
  chart.height = 200;
  chart.series = {{std::nullopt, "minutes", "Minutes"}};
  chart.format_value = std::make_shared<const std::function<std::string(double)>>(
      [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); });
  return chart;
}

Heatmap calendar() {
  Heatmap m("stats-calendar");
  auto values = std::make_shared<std::vector<double>>();
  for (int i = 0; i < 180; ++i) values->push_back((i * 37 % 11) * ((i % 5) != 0 ? 1 : 0));
  m.values = values;
  m.row_labels = {"Mon", "", "Wed", "", "Fri", "", "Sun"};
  m.column_labels = std::vector<std::string>(26);
  m.column_labels[0] = "Jul";
  m.column_labels[4] = "Aug";
  m.column_labels[9] = "Sep";
  m.column_labels[13] = "Oct";
  m.column_labels[17] = "Nov";
  m.column_labels[22] = "Dec";
  m.levels = 5;
  m.cell_size = 14;
  m.gap = 3;
  return m;
}

BarList devices() {
  BarList l("stats-devices");
  l.items = {{std::nullopt, "Desktop", "i-lucide-monitor", 42},
             {std::nullopt, "A tablet with a rather long name that does not fit the row", std::nullopt, 17},
             {std::nullopt, "Reader", "i-lucide-hard-drive", 28}};
  return l;
}

void expect_picture(const char* name, fw::Size size, bool dark, bool rtl, Build build,
                    const std::function<void(fw::testing::TestWindow&)>& act = nullptr,
                    const std::function<void(const fw::RgbaImage&, fw::testing::TestWindow&)>& check =
                        nullptr) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::TestApp t;
  t.update([&](fw::App& app) {
    install_builtin_icons(app);
    theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
  });
  fw::testing::TestWindow win(
      t, size,
      [build](fw::Window& w, fw::App& a) -> fw::AnyElement {
        const theme::ResolvedTheme& th = theme::current_resolved_theme(a);
        fw::Div page = fw::div().id("page").size_full().bg(th.surface).text_color(th.text_body).p(fw::px(16));
        page.child(build(w, a));
        return page;
      },
      1, text);
  if (rtl) win.window().set_layout_direction(fw::layout::Direction::Rtl);
  win.refresh();
  win.advance_clock(2s);  // every reveal at rest
  win.refresh();
  if (act) {
    act(win);
    win.refresh();
    win.advance_clock(300ms);
    win.refresh();
  }
  fw::platform::SceneRenderer renderer(text);
  auto img = fw::platform::render_window(win.window(), renderer);
  ASSERT_TRUE(img);
  if (check) check(*img, win);
  fw::testing::expect_matches_reference(*img, std::string("chart/") + name);
}

Build chart_only() {
  return [](fw::Window&, fw::App&) { return fw::AnyElement(weekly_chart()); };
}

TEST(ChartRender, WeeklyBars) {
  // Along a row just above the x axis the bars are `primary` and the gaps between them `surface`:
  // eleven bars (August is 0).
  expect_picture("bars-light", {560, 240}, false, false, chart_only(), nullptr,
                 [](const fw::RgbaImage& img, fw::testing::TestWindow& w) {
                   const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
                   const fw::Bounds plot = *w.find(fw::child_id("stats-weekly", "plot"));
                   const auto y = static_cast<std::size_t>(plot.origin.y + plot.size.height - 24 - 3);
                   const auto near = [](const std::uint8_t* px, fw::Hsla c) {
                     const fw::Rgba r = fw::to_rgba(c);
                     return std::abs(px[0] - r.r * 255) < 3 && std::abs(px[1] - r.g * 255) < 3 &&
                            std::abs(px[2] - r.b * 255) < 3;
                   };
                   int runs = 0, gaps = 0;
                   bool in_bar = false, gap_counted = true;
                   for (std::size_t x = static_cast<std::size_t>(plot.origin.x) + 40;
                        x < static_cast<std::size_t>(plot.origin.x + plot.size.width) - 4; ++x) {
                     const std::uint8_t* px = &img.pixels[(y * img.width + x) * 4];
                     const bool bar = near(px, t.primary);
                     if (bar && !in_bar) ++runs, gap_counted = false;
                     if (!bar && !gap_counted && near(px, t.surface)) ++gaps, gap_counted = true;
                     in_bar = bar;
                   }
                   EXPECT_EQ(runs, 11);
                   EXPECT_GE(gaps, 10);
                 });
  expect_picture("bars-dark", {560, 240}, true, false, chart_only());
  expect_picture("bars-rtl", {560, 240}, false, true, chart_only());
  // Hovering May: the band behind its bar and the card above it.
  expect_picture("bars-hovered", {560, 240}, false, false, chart_only(), [](fw::testing::TestWindow& w) {
    const fw::Bounds plot = *w.find(fw::child_id("stats-weekly", "plot"));
    w.move_to({plot.origin.x + plot.size.width * 4.5f / 12, plot.origin.y + plot.size.height / 2});
  });
}

TEST(ChartRender, HeatmapAndBarList) {
  const Build heatmap = [](fw::Window&, fw::App&) { return fw::AnyElement(calendar()); };
  expect_picture("heatmap", {560, 220}, false, false, heatmap);
  expect_picture("heatmap-active", {560, 220}, false, false, heatmap, [](fw::testing::TestWindow& w) {
    const fw::Bounds grid = *w.find(fw::child_id("stats-calendar", "grid"));
    w.move_to({grid.origin.x + 5 * 17 + 7, grid.origin.y + 2 * 17 + 7});
  });
  expect_picture("bar-list", {420, 160}, false, false,
                 [](fw::Window&, fw::App&) { return fw::AnyElement(devices()); });
}

CartesianChart reading_chart(ChartKind kind) {
  ChartData d = ChartData::with_numbers({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  d.set_column("pages", {12, 30, 22, 45, 38, 52, 41, 60, 48, 55, 70, 64});
  d.set_column("minutes", {8, 14, 26, 20, 31, 24, 36, 30, 42, 35, 40, 47});
  d.set_column("size", {1, 4, 2, 9, 3, 6, 2, 8, 5, 1, 7, 3});
  CartesianChart chart =
      cartesian_chart_defaults("reading", std::make_shared<const ChartData>(std::move(d)), kind);
  chart.height = 220;
  chart.series = {{std::nullopt, "pages", "Pages"}, {std::nullopt, "minutes", "Minutes"}};
  return chart;
}

TEST(ChartRender, LinesAreasAndScatter) {
  // Two monotone areas fading toward the baseline, a dashed grid, axis lines, a reference line and
  // band with their labels, an x title, a y-axis title and the legend on top.
  expect_picture("area", {560, 280}, false, false, [](fw::Window&, fw::App&) {
    CartesianChart c = reading_chart(ChartKind::Area);
    c.dashed_grid = true;
    c.axis_lines = true;
    c.x_title = "Week";
    c.y_axis_title = "Pages read";
    c.marks = {{50, 50, false, "Goal", std::nullopt},
               {3, 5, true, "Holiday", ColorSpec::semantic(theme::ColorRole::Warning)}};
    return fw::AnyElement(std::move(c));
  });
  // A line chart hovered at one row: the dashed cursor, the dots with their halos and the card.
  expect_picture("line-hovered", {560, 280}, false, false,
                 [](fw::Window&, fw::App&) {
                   CartesianChart c = reading_chart(ChartKind::Line);
                   c.show_points = true;
                   return fw::AnyElement(std::move(c));
                 },
                 [](fw::testing::TestWindow& w) {
                   const fw::Bounds plot = *w.find(fw::child_id("reading", "plot"));
                   w.move_to({plot.origin.x + plot.size.width * 6.2f / 11, plot.origin.y + plot.size.height / 2});
                 });
  // Bars with a line over them on a right axis lined up with the left grid, and a waterfall
  // closing on a total.
  expect_picture("combo", {560, 280}, false, false, [](fw::Window&, fw::App&) {
    CartesianChart c = reading_chart(ChartKind::Bar);
    c.line_series = {"minutes"};
    c.right_axis_series = {"minutes"};
    c.bar_value_labels = true;
    c.x_title = "Week";
    c.marks = {{40, 40, false, "Goal", std::nullopt}};
    return fw::AnyElement(std::move(c));
  });
  expect_picture("waterfall", {560, 280}, false, false, [](fw::Window&, fw::App&) {
    ChartData d = ChartData::with_categories({"Start", "Bought", "Read", "Lent", "Returned", "Now"});
    d.set_column("books", {40, 12, -18, -6, 4, 32});
    CartesianChart c = cartesian_chart_defaults(
        "shelf", std::make_shared<const ChartData>(std::move(d)), ChartKind::Bar);
    c.height = 220;
    c.layout = SeriesLayout::Waterfall;
    c.totals = {0, 5};
    return fw::AnyElement(std::move(c));
  });
  // Candles rising and falling, and stacked bars with negative values and their sums.
  expect_picture("candles", {560, 280}, false, false, [](fw::Window&, fw::App&) {
    ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"});
    d.set_column("open", {20, 24, 22, 30, 28, 35, 33, 31, 38, 36});
    d.set_column("high", {26, 27, 31, 33, 36, 37, 35, 40, 41, 39});
    d.set_column("low", {18, 21, 20, 26, 27, 31, 29, 30, 34, 30});
    d.set_column("close", {24, 22, 30, 28, 35, 33, 31, 38, 36, 32});
    CartesianChart c = cartesian_chart_defaults(
        "price", std::make_shared<const ChartData>(std::move(d)), ChartKind::Line);
    c.height = 220;
    c.layout = SeriesLayout::Candlestick;
    c.exclude_zero = true;
    c.legend_position = LegendPosition::Hidden;
    return fw::AnyElement(std::move(c));
  });
  expect_picture("stacked-negative", {560, 280}, false, false, [](fw::Window&, fw::App&) {
    ChartData d = ChartData::with_categories({"Jan", "Feb", "Mar", "Apr", "May", "Jun"});
    d.set_column("read", {12, 18, 9, 22, 15, 20});
    d.set_column("added", {6, 4, 10, 3, 8, 5});
    d.set_column("removed", {-4, -7, -2, -9, -3, -6});
    CartesianChart c = cartesian_chart_defaults(
        "shelf", std::make_shared<const ChartData>(std::move(d)), ChartKind::Bar);
    c.height = 220;
    c.stacked = true;
    c.bar_value_labels = true;
    return fw::AnyElement(std::move(c));
  });
  // Horizontal bars, hovered on one row.
  expect_picture("horizontal-bars", {560, 280}, false, false,
                 [](fw::Window&, fw::App&) {
                   ChartData d = ChartData::with_categories({"Manga", "Comics", "Novels", "Art books", "Other"});
                   d.set_column("read", {120, 64, 38, 12, 5});
                   CartesianChart c = cartesian_chart_defaults(
                       "kinds", std::make_shared<const ChartData>(std::move(d)), ChartKind::Bar);
                   c.height = 220;
                   c.horizontal = true;
                   return fw::AnyElement(std::move(c));
                 },
                 [](fw::testing::TestWindow& w) {
                   const fw::Bounds plot = *w.find(fw::child_id("kinds", "plot"));
                   w.move_to({plot.origin.x + plot.size.width / 3, plot.origin.y + plot.size.height * 0.3f});
                 });
  // Bubbles sized by the size column.
  expect_picture("bubbles", {560, 280}, false, false, [](fw::Window&, fw::App&) {
    CartesianChart c = reading_chart(ChartKind::Scatter);
    c.size_key = "size";
    return fw::AnyElement(std::move(c));
  });
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// The axis labels are shaped lines out of the per-thread cache: the line painted for "Jan" is the
// one the cache hands out for its text, font, size and colour. A colour that is not opaque is
// shaped anew each time.
TEST(ChartLabels, PaintedAsShapedLinesFromTheCache) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::TestApp t;
  fw::testing::TestWindow win(
      t, {560, 280},
      [](fw::Window&, fw::App&) -> fw::AnyElement {
        return fw::AnyElement(fw::div().id("page").size_full().child(weekly_chart()));
      },
      1, text);
  win.refresh();
  win.advance_clock(2s);
  win.refresh();
  fw::Window& w = win.window();
  const theme::ResolvedTheme& th = theme::current_resolved_theme(t.app());
  const fw::Font font = chart_label_font(th);
  const float size = chart_label_size(w);
  const fw::ShapedLine mon = shape_chart_text("Jan", font, size, th.text_muted, w);
  ASSERT_NE(mon.layout(), nullptr);
  EXPECT_GT(mon.width(), 0);
  EXPECT_EQ(mon.len(), 3u);
  EXPECT_EQ(shape_chart_text("Jan", font, size, th.text_muted, w), mon);
  bool painted = false;
  for (const fw::Primitive& p : w.scene().primitives) {
    if (const auto* line = std::get_if<fw::PaintLine>(&p.kind)) painted |= line->layout == mon.layout();
    if (const auto* pt = std::get_if<fw::PaintText>(&p.kind)) {
      EXPECT_NE(pt->text, "Jan");
    }
  }
  EXPECT_TRUE(painted);

  fw::Hsla faded = th.text_muted;
  faded.a = 0.5f;
  const fw::ShapedLine a = shape_chart_text("Jan", font, size, faded, w);
  EXPECT_NE(a.layout(), nullptr);
  EXPECT_NE(shape_chart_text("Jan", font, size, faded, w), a);
}

}  // namespace
}  // namespace vorl::components

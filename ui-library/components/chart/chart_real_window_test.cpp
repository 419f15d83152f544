// The charts in a real window on an X server (Xvfb), read as a screen reader reads them over
// AT-SPI (a session bus of the test's own): the bar chart is a figure with its summary as its
// description, a real pointer over a bar draws the band and the card in the window's own frame,
// real Tab and Right keys move its readout along the rows, and the bar list's rows are read with
// their values. Skipped with a message where the X server, xdotool, the bus or pyatspi is
// missing, or when other tests run in the same process (Qt would stay on this server).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testdata_dir.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/chart/bar_list/bar_list.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/heatmap/heatmap.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

SharedChartData real_chart_data() {
  static const SharedChartData data = [] {
    ChartData d = ChartData::with_categories({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                              "Aug", "Sep", "Oct", "Nov", "Dec"});
    d.set_column("pages", {12, 40, 33, 51, 22, 64, 48, 39, 71, 28, 45, 60});
    return std::make_shared<const ChartData>(std::move(d));
  }();
  return data;
}

struct RealChartPage {
  fw::AnyElement render(fw::Window& w, fw::Context<RealChartPage>& cx) {
    fw::App& a = cx;
    CartesianChart chart = cartesian_chart_defaults("stats", real_chart_data(), ChartKind::Bar);
    chart.series = {{std::nullopt, "pages", "Pages"}};
    chart.height = 200;
    Heatmap heat("calendar");
    auto values = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 182; ++i) values->push_back(i % 9);
    heat.values = values;
    heat.row_labels = {"Mon", "", "Wed", "", "Fri", "", "Sun"};
    BarList bars("sources");
    bars.items = {{std::nullopt, "Phone", std::nullopt, 12}, {std::nullopt, "Tablet", std::nullopt, 30}};
    fw::Div page = fw::div().size_full().p(fw::px(20)).flex().flex_col().gap(fw::px(16));
    page.child(std::move(chart).render(w, a));
    page.child(std::move(heat).render(w, a));
    page.child(std::move(bars).render(w, a));
    return fw::AnyElement(std::move(page));
  }
};

TEST(ChartRealWindow, AScreenReaderReadsTheChartItsRowsAndTheBarList) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  auto started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  started.app->update([](fw::App& a) { theme::apply_theme(a); });
  auto h = started.app->update([](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-charts",
                            .bounds = fw::Bounds{{0, 0}, {760, 560}},
                            .decorations = fw::WindowDecorations::Server},
                           [](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<RealChartPage>(RealChartPage{}));
                           });
  });
  ASSERT_TRUE(h) << h.error().display();
  const fw::WindowHandle window = *h;
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  auto frames = [&] { return fw::testing::frames_drawn(*started.app, window); };
  ASSERT_TRUE(run_until([&] { return frames() >= 1; }));
  fw::update_window(*started.app, window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-charts windowfocus %1"));
  // Past the reveal: its frames, or a second at most.
  const auto settled = frames();
  run_until([&] { return frames() > settled + 60; }, 1);

  // The figure as the window describes it.
  auto figure = [&] {
    return fw::update_window(*started.app, window, [](fw::Window& w, fw::PlatformWindow&, fw::App&) {
             for (const auto& n : w.accessibility_tree().nodes)
               if (n.role == fw::accessibility::Role::Figure) return std::optional(n);
             return std::optional<fw::accessibility::Node>();
           }).value_or(std::nullopt);
  };
  const auto shown = figure();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->name, "Bar chart");

  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  auto run_script = [&](std::vector<std::string> args) -> std::optional<std::string> {
    fw::testing::ChildProcess script;
    args.insert(args.begin(), python);
    if (!script.start(args)) return std::nullopt;
    if (!run_until([&] { return script.finished(); }, 60)) return std::nullopt;
    if (script.status == 2) return "no pyatspi";
    if (script.status != 0) return std::nullopt;
    std::string out = script.output();
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  const std::string find = VELPRA_TESTDATA_DIR + "/accessibility/find_node.py";
  const auto read = run_script({find, "Bar chart", "20", "description"});
  if (read == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(read) << "the chart was not seen over AT-SPI";
  EXPECT_EQ(read->substr(read->find('\t') + 1), "Bar chart\t" + shown->properties.description);

  // The pointer over June's bar: the window's own frame draws the band and the card there.
  fw::platform::SceneRenderer renderer(fw::testing::bundled_text_system());
  auto grab = [&] {
    return fw::update_window(*started.app, window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
             auto frame = fw::platform::render_window(w, renderer);
             return frame ? std::optional<fw::RgbaImage>(std::move(*frame)) : std::nullopt;
           }).value_or(std::nullopt);
  };
  const auto plot = fw::testing::drawn_bounds(*started.app, window, fw::child_id("stats", "plot"));
  ASSERT_TRUE(plot);
  const auto before = grab();
  // June's band lies a little left of the middle of the plot (the value labels take the left).
  const fw::Point june{plot->origin.x + plot->size.width * 0.49f, plot->origin.y + plot->size.height * 0.6f};
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-charts mousemove --window %1 " +
                                          std::to_string(static_cast<int>(june.x)) + " " +
                                          std::to_string(static_cast<int>(june.y))));
  std::optional<fw::Bounds> card;
  EXPECT_TRUE(run_until(
      [&] {
        card = fw::testing::drawn_bounds(*started.app, window, fw::child_id("stats", "tooltip"));
        return card.has_value();
      },
      10));
  const auto after = grab();
  ASSERT_TRUE(before && after && card);
  ASSERT_EQ(before->pixels.size(), after->pixels.size());
  EXPECT_LT(std::abs(card->origin.x + card->size.width / 2 - june.x), plot->size.width / 12)
      << "the card is not over the bar";
  // Pixels of the plot that changed: the band beside the bar and the card over the plot.
  const float scale = static_cast<float>(after->width) / 760.0f;
  std::size_t changed = 0;
  for (auto y = static_cast<std::uint32_t>(plot->origin.y * scale);
       y < static_cast<std::uint32_t>((plot->origin.y + plot->size.height) * scale) && y < after->height; ++y) {
    for (auto x = static_cast<std::uint32_t>(plot->origin.x * scale);
         x < static_cast<std::uint32_t>((plot->origin.x + plot->size.width) * scale) && x < after->width; ++x) {
      const std::size_t at = (std::size_t{y} * after->width + x) * 4;
      if (std::memcmp(&before->pixels[at], &after->pixels[at], 4) != 0) ++changed;
    }
  }
  EXPECT_GT(changed, static_cast<std::size_t>(plot->size.height * scale * 20))
      << "the band and the card were not drawn";
  // Away from the chart, the card goes.
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-charts mousemove --window %1 5 5"));
  EXPECT_TRUE(run_until(
      [&] { return !fw::testing::drawn_bounds(*started.app, window, fw::child_id("stats", "tooltip")); }, 10));

  // Tab to the plot, then Right three times: from no point, Right takes the first, so the readout
  // names the third row.
  auto plot_focused = [&] {
    const auto f = figure();
    return f && f->focused;
  };
  for (int i = 0; i < 8 && !plot_focused(); ++i) {
    const auto drawn = frames();
    ASSERT_TRUE(fw::testing::xdotool(d, "key Tab"));
    run_until([&] { return frames() > drawn; }, 2);
  }
  ASSERT_TRUE(plot_focused());
  for (int i = 0; i < 3; ++i) {
    const auto drawn = frames();
    ASSERT_TRUE(fw::testing::xdotool(d, "key Right"));
    run_until([&] { return frames() > drawn; }, 2);
  }
  std::optional<std::string> readout;
  EXPECT_TRUE(run_until(
      [&] {
        const auto f = figure();
        readout = f ? f->properties.value_text : std::nullopt;
        return readout == "Mar, Pages 33";
      },
      10))
      << readout.value_or("(no readout)");

  // The bar list's rows are read with their values.
  const auto row = run_script({find, "Phone: 12", "20"});
  EXPECT_TRUE(row) << "the bar list row was not seen over AT-SPI";

  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components

// The charts in a real window on an X server (Xvfb), read as a screen reader reads them over
// AT-SPI (a session bus of the test's own): the bar chart is a figure with its summary as its
// description, a real pointer over a bar draws the band and the card in the window's own frame,
// real Tab and Right keys move its readout along the rows, and the bar list's rows are read with
// their values. Skipped with a message where the X server, xdotool, the bus or pyatspi is
// missing, or when other tests run in the same process (Qt would stay on this server).
// Then the actions menu's copies, chosen with the real pointer, read back from the X clipboard
// with xclip: the CSV bytes (and Python's csv module reads the same cells), and a PNG offered as
// image/png whose pixels are the crop of the window's own frame.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/images/decode.h"
#include "base/testing/testdata_dir.h"
#include "framework/element/div.h"
#include "framework/platform/qt/qt_clipboard.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/chart/bar_list/bar_list.h"
#include "ui-library/components/chart/cartesian/actions.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/cartesian/image_copy.h"
#include "ui-library/components/chart/heatmap/heatmap.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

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

// The app and one real window of `title` showing the view `make` gives, focused, its frames
// past the charts' reveal; the window goes with it.
struct RealChartWindow {
  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  fw::WindowHandle window{};
  fw::Task<void> tick;
  bool opened = false;

  // Empty when the window opened and took the focus, else why not.
  std::string open(const std::string& title, fw::Size size, const std::string& display,
                   const std::function<void(fw::App&)>& setup,
                   std::function<fw::AnyView(fw::App&)> make) {
    if (!started.app) return "the app did not start";
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      if (setup) setup(a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(a,
                             {.title = title,
                              .bounds = fw::Bounds{{0, 0}, size},
                              .decorations = fw::WindowDecorations::Server},
                             [make](fw::Window&, fw::App& a) { return make(a); });
    });
    if (!h) return h.error().display();
    window = *h;
    opened = true;
    tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
      for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
    });
    if (!run_until([&] { return frames() >= 1; })) return "no frame was drawn";
    fw::update_window(*started.app, window,
                      [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
    if (!fw::testing::xdotool(display, "search --sync --name " + title + " windowfocus %1")) {
      return "xdotool could not focus the window";
    }
    // Past the reveal: its frames, or a second at most.
    const auto settled = frames();
    run_until([&] { return frames() > settled + 60; }, 1);
    return "";
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, window); }
  ~RealChartWindow() {
    if (!started.app) return;
    tick = {};
    if (opened) started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
    started.app->shutdown();
  }
};

TEST(ChartRealWindow, AScreenReaderReadsTheChartItsRowsAndTheBarList) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealChartWindow real;
  const std::string& d = session.display();
  const std::string failed = real.open("velpra-charts", {760, 560}, d, nullptr, [](fw::App& a) {
    return fw::AnyView(a.new_entity<RealChartPage>(RealChartPage{}));
  });
  ASSERT_EQ(failed, "");
  auto& started = real.started;
  const fw::WindowHandle window = real.window;
  auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return real.run_until(done, seconds);
  };
  auto frames = [&] { return real.frames(); };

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
}

// A chart with its actions menu and two series; it takes no pointer, so nothing hovers under the
// menu's place once the menu has gone.
CartesianChart copy_chart() {
  ChartData d = ChartData::with_categories({"Mon", "Tue", "Wed", "Thu"});
  d.set_column("pages", {12, 40, 33, 7.5});
  d.set_column("minutes", {30, -4, 0, 120});
  CartesianChart chart =
      cartesian_chart_defaults("copy", std::make_shared<const ChartData>(std::move(d)), ChartKind::Bar);
  chart.series = {{std::nullopt, "pages", "Pages"}, {std::nullopt, "minutes", "Minutes"}};
  chart.height = 220;
  chart.show_actions = true;
  chart.interactive = false;
  return chart;
}

struct CopyChartPage {
  fw::AnyElement render(fw::Window& w, fw::Context<CopyChartPage>& cx) {
    fw::App& a = cx;
    return fw::AnyElement(fw::div().size_full().p(fw::px(20)).child(copy_chart().render(w, a)));
  }
};

TEST(ChartRealWindow, TheCopiesReadBackFromTheXClipboard) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  if (std::system("command -v xclip > /dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  RealChartWindow real;
  const std::string& d = session.display();
  const std::string failed = real.open(
      "velpra-chart-copies", {640, 420}, d,
      [](fw::App& a) { use::set_clipboard(a, fw::platform::make_qt_clipboard()); },
      [](fw::App& a) { return fw::AnyView(a.new_entity<CopyChartPage>(CopyChartPage{})); });
  ASSERT_EQ(failed, "");
  auto& started = real.started;
  const fw::WindowHandle window = real.window;
  auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return real.run_until(done, seconds);
  };
  auto frames = [&] { return real.frames(); };

  // Programs run while the window's loop serves the clipboard; their output once they end.
  auto run = [&](std::vector<std::string> args) -> std::optional<std::string> {
    fw::testing::ChildProcess child;
    if (!child.start(args)) return std::nullopt;
    if (!run_until([&] { return child.finished(); }, 20)) return std::nullopt;
    std::string out = child.output();
    if (child.status != 0) return std::nullopt;
    return out;
  };
  auto click_at = [&](fw::Point p) {
    return fw::testing::xdotool(d, "search --name velpra-chart-copies mousemove --window %1 " +
                                       std::to_string(static_cast<int>(p.x)) + " " +
                                       std::to_string(static_cast<int>(p.y)) + " click 1");
  };
  // Opens the actions menu with the pointer and clicks the entry named `label`.
  auto choose = [&](const std::string& label) {
    const auto trigger =
        fw::testing::drawn_bounds(*started.app, window, fw::child_id("copy", "actions-trigger"));
    if (!trigger || !click_at(trigger->center())) return false;
    std::optional<fw::Bounds> entry;
    run_until([&] {
      entry = fw::update_window(*started.app, window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
                for (const auto& n : w.accessibility_tree().nodes)
                  if (n.name == label && n.bounds.size.width > 0) return std::optional(n.bounds);
                return std::optional<fw::Bounds>();
              }).value_or(std::nullopt);
      return entry.has_value();
    });
    // Past the menu's opening motion before the click.
    const auto shown = frames();
    run_until([&] { return frames() > shown + 30; }, 1);
    return entry && click_at(entry->center());
  };

  // "Copy as CSV": the clipboard holds the text the chart builds, and Python reads its cells.
  CartesianChart chart = copy_chart();
  const std::vector<SeriesEntry> visible = {{"pages", "Pages", {}, false}, {"minutes", "Minutes", {}, false}};
  const std::string want = chart_csv(chart_csv_source(std::make_shared<const CartesianChart>(chart), visible));
  ASSERT_TRUE(choose("Copy as CSV"));
  // Asked again until the copy has landed (the click is handled in the window's own time).
  auto read_until = [&](const std::vector<std::string>& args, const std::function<bool(const std::string&)>& good) {
    std::optional<std::string> got;
    for (int i = 0; i < 40 && !(got && good(*got)); ++i) {
      got = run(args);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      if (!(got && good(*got))) run_until([&] { return std::chrono::steady_clock::now() >= until; }, 1);
    }
    return got;
  };
  const auto text = read_until({"xclip", "-selection", "clipboard", "-o"},
                               [&](const std::string& t) { return t == want; });
  EXPECT_EQ(text, want);
  const auto cells = run({python, "-c",
                          "import csv, io, subprocess\n"
                          "data = subprocess.run(['xclip', '-selection', 'clipboard', '-o'], "
                          "capture_output=True, check=True).stdout.decode()\n"
                          "for row in csv.reader(io.StringIO(data, newline='')): print('\\t'.join(row))\n"});
  ASSERT_TRUE(cells) << "python3 could not read the clipboard";
  std::string want_cells;
  for (char c : want) {
    if (c == '\r') continue;
    want_cells += c == ',' ? '\t' : c;
  }
  EXPECT_EQ(*cells, want_cells);

  // "Copy as image": offered as image/png, and the bytes decode to the crop of the window's frame.
  ASSERT_TRUE(choose("Copy as image"));
  const auto targets = read_until({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"},
                                  [](const std::string& t) { return t.find("image/png") != std::string::npos; });
  ASSERT_TRUE(targets && targets->find("image/png") != std::string::npos) << targets.value_or("(no targets)");
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("velpra-chart-clip-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(run({"sh", "-c", "xclip -selection clipboard -t image/png -o > \"$0\"", file.string()}));
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  std::filesystem::remove(file);
  auto decoded = velpra::images::decode(png);
  ASSERT_TRUE(decoded) << png.size() << " bytes that do not decode";
  fw::platform::SceneRenderer renderer(fw::testing::bundled_text_system());
  const auto frame = fw::update_window(*started.app, window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
                       auto f = fw::platform::render_window(w, renderer);
                       return f ? std::optional<fw::RgbaImage>(std::move(*f)) : std::nullopt;
                     }).value_or(std::nullopt);
  const auto bounds = fw::testing::drawn_bounds(*started.app, window, fw::ElementId("copy"));
  ASSERT_TRUE(frame && bounds);
  const float scale = static_cast<float>(frame->width) / 640.0f;
  const auto crop = chart_image_crop(*bounds, scale, frame->width, frame->height);
  ASSERT_TRUE(crop);
  const fw::RgbaImage cut = crop_frame(*frame, *crop);
  const velpra::images::RgbaImage& got = decoded->frames[0].image;
  EXPECT_EQ(got.width, cut.width);
  EXPECT_EQ(got.height, cut.height);
  EXPECT_TRUE(got.pixels == cut.pixels) << "the copied picture is not the window's frame";

}

}  // namespace
}  // namespace vorl::components

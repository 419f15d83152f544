// The charts. Synthetic data, W = 1000 px.
// - A line chart of 10⁴, 10⁵ and 10⁶ points: the first frame after a data revision (extents,
//   summaries, decimation, layout and paint), and a frame with nothing changed.
// - Panning a 10⁶-point chart zoomed to 10⁵ points; a morph of 2,000 points × 4 series.
// - Hover over 5,000 points (line, grouped bars, scatter): one pointer move to its drawn frame,
//   and through the listener alone.
// - A warm relayout of 12 measured labels; value extents of 10⁶ rows × 4 series.
// - A frame of a 400-category line chart with the bundled fonts: its many tick labels shaped
//   and painted.
// - The heatmap: 182 and 100,000 cells; a bar list of 1,000 rows.
// - "Copy as CSV" of 100,000 rows × 4 series: the text built when the entry is chosen.
// - "Copy as image" of a 1180 × 760 window showing a bar chart, at scale 1 and 2: the window's
//   frame rendered off-screen, cropped to the chart with its margin, and encoded (the encode is
//   also counted on its own, "encode_ms").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/images/png.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/chart/cartesian/actions.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/cartesian/image_copy.h"
#include "ui-library/components/chart/cartesian/plot.h"
#include "ui-library/components/chart/bar_list/bar_list.h"
#include "ui-library/components/chart/heatmap/heatmap.h"
#include "framework/window/testing/test_window.cpp"

namespace {

using namespace vorl::components;

void BM_ChartCsvCopy(benchmark::State& state) {
  const std::size_t n = 100000;
  std::vector<double> xs(n);
  for (std::size_t i = 0; i < n; ++i) xs[i] = static_cast<double>(i) * 0.5;
  ChartData d = ChartData::with_numbers(xs);
  for (int s = 0; s < 4; ++s) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<double>(i * (s + 1)) * 0.01) * 1000;
    d.set_column("s" + std::to_string(s), std::move(v));
  }
  auto data = std::make_shared<const ChartData>(std::move(d));
  CartesianChart chart = cartesian_chart_defaults("csv", data, ChartKind::Line);
  std::vector<SeriesEntry> visible;
  for (int s = 0; s < 4; ++s) {
    visible.push_back({"s" + std::to_string(s), "Series " + std::to_string(s), {}, false});
  }
  const ChartCsvSource source = chart_csv_source(std::make_shared<const CartesianChart>(chart), visible);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = chart_csv(source);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ChartCsvCopy)->Unit(benchmark::kMillisecond);

void BM_ChartImageCopy(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0));
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  ChartData d = ChartData::with_categories({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                             "Aug", "Sep", "Oct", "Nov", "Dec"});
  d.set_column("pages", {12, 40, 33, 51, 22, 64, 48, 39, 71, 28, 45, 60});
  auto data = std::make_shared<const ChartData>(std::move(d));
  fw::TestApp t;
  fw::testing::TestWindow win(
      t, {1180, 760},
      [data](fw::Window& w, fw::App& a) -> fw::AnyElement {
        CartesianChart c = cartesian_chart_defaults("stats", data, ChartKind::Bar);
        c.show_actions = true;
        return fw::AnyElement(fw::div().size_full().p(fw::px(24)).bg(fw::rgb(0xffffff)).child(
            std::move(c).render(w, a)));
      },
      scale, text);
  for (int i = 0; i < 4; ++i) win.draw();
  win.advance_clock(std::chrono::seconds(2));
  fw::platform::SceneRenderer renderer(text);
  const fw::Bounds chart{{24, 24}, {1132, 320}};
  double encode_seconds = 0;
  for (auto _ : state) {
    auto frame = fw::platform::render_window(win.window(), renderer);
    if (!frame) {
      state.SkipWithError("no frame");
      break;
    }
    const auto crop = chart_image_crop(chart, scale, frame->width, frame->height);
    fw::RgbaImage cut = crop_frame(*frame, *crop);
    const auto start = std::chrono::steady_clock::now();
    const velpra::images::RgbaImage picture{cut.width, cut.height, std::move(cut.pixels)};
    auto png = velpra::images::encode_png(picture, velpra::images::PngCompression::FastAnyFilter,
                                          velpra::images::PngGrey::AsColour,
                                          velpra::images::PngAlpha::Always);
    encode_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["encode_ms"] = benchmark::Counter(encode_seconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChartImageCopy)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

// Numeric x and `series` columns of a wave with some noise, so that decimation keeps peaks.
SharedChartData chart_bench_line_data(std::size_t n, int series, double phase) {
  std::vector<double> xs(n);
  for (std::size_t i = 0; i < n; ++i) xs[i] = static_cast<double>(i);
  ChartData d = ChartData::with_numbers(std::move(xs));
  for (int s = 0; s < series; ++s) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i);
      v[i] = std::sin(t * 0.001 * (s + 1) + phase) * 100 + static_cast<double>((i * 7919) % 23);
    }
    d.set_column("s" + std::to_string(s), std::move(v));
  }
  return std::make_shared<const ChartData>(std::move(d));
}

// A 1000 px wide window showing one element, drawn again on demand.
struct ChartBenchPage {
  fw::TestApp t;
  std::optional<fw::testing::TestWindow> win;
  std::function<fw::AnyElement(fw::Window&, fw::App&)> build;

  explicit ChartBenchPage(std::function<fw::AnyElement(fw::Window&, fw::App&)> b)
      : build(std::move(b)) {
    win.emplace(t, fw::Size{1000, 700}, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      return fw::AnyElement(fw::div().id("root").size_full().child(build(w, a)));
    });
    for (int i = 0; i < 4; ++i) win->draw();
    win->advance_clock(std::chrono::seconds(2));
  }
};

CartesianChart chart_bench_line(SharedChartData data) {
  CartesianChart c = cartesian_chart_defaults("line", std::move(data), ChartKind::Line);
  c.height = 400;
  return c;
}

void BM_ChartLineFirstFrame(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // Two data sets by turns: each frame meets a new id and revision.
  const SharedChartData sets[] = {chart_bench_line_data(n, 1, 0), chart_bench_line_data(n, 1, 1)};
  std::size_t k = 0;
  ChartBenchPage page([&](fw::Window& w, fw::App& a) {
    return chart_bench_line(sets[k % 2]).render(w, a);
  });
  for (auto _ : state) {
    ++k;
    page.win->refresh();
  }
}
BENCHMARK(BM_ChartLineFirstFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ChartLineStillFrame(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const SharedChartData data = chart_bench_line_data(n, 1, 0);
  ChartBenchPage page([&](fw::Window& w, fw::App& a) { return chart_bench_line(data).render(w, a); });
  for (auto _ : state) page.win->refresh();
}
BENCHMARK(BM_ChartLineStillFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A 10⁶-point chart zoomed to 10⁵ points, the window moved 1,000 points a frame.
void BM_ChartPanZoomed(benchmark::State& state) {
  const SharedChartData data = chart_bench_line_data(1000000, 1, 0);
  double from = 0;
  ChartBenchPage page([&](fw::Window& w, fw::App& a) {
    CartesianChart c = chart_bench_line(data);
    c.zoomable = true;
    c.x_range = std::pair{from, from + 100000};
    return std::move(c).render(w, a);
  });
  for (auto _ : state) {
    from = from >= 800000 ? 0 : from + 1000;
    page.win->refresh();
  }
}
BENCHMARK(BM_ChartPanZoomed)->Unit(benchmark::kMillisecond);

// 2,000 points × 4 series whose values change every frame: each frame morphs from the table
// shown to the new one (a fresh table a frame, so no cache helps).
void BM_ChartMorphFrame(benchmark::State& state) {
  const SharedChartData sets[] = {chart_bench_line_data(2000, 4, 0), chart_bench_line_data(2000, 4, 2)};
  std::size_t k = 0;
  ChartBenchPage page([&](fw::Window& w, fw::App& a) {
    return chart_bench_line(sets[k % 2]).render(w, a);
  });
  for (auto _ : state) {
    ++k;
    page.win->refresh();
  }
}
BENCHMARK(BM_ChartMorphFrame)->Unit(benchmark::kMillisecond);

// A 5,000-row chart of one kind: 0 line, 1 grouped bars, 2 scatter.
ChartBenchPage chart_hover_page(int kind) {
  const std::size_t n = 5000;
  SharedChartData data;
  if (kind == 1) {
    std::vector<std::string> cats(n);
    for (std::size_t i = 0; i < n; ++i) cats[i] = "c" + std::to_string(i);
    ChartData d = ChartData::with_categories(std::move(cats));
    for (int s = 0; s < 2; ++s) {
      std::vector<double> v(n);
      for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>((i * 31 + s * 17) % 97);
      d.set_column("s" + std::to_string(s), std::move(v));
    }
    data = std::make_shared<const ChartData>(std::move(d));
  } else {
    data = chart_bench_line_data(n, 1, 0);
  }
  const ChartKind chart_kind = kind == 0 ? ChartKind::Line : kind == 1 ? ChartKind::Bar : ChartKind::Scatter;
  return ChartBenchPage([data, chart_kind](fw::Window& w, fw::App& a) {
    CartesianChart c = cartesian_chart_defaults("hover", data, chart_kind);
    c.height = 400;
    return std::move(c).render(w, a);
  });
}

// One pointer move over the plot a frame, between two rows, through the listener to the frame.
void BM_ChartHover(benchmark::State& state) {
  ChartBenchPage page = chart_hover_page(static_cast<int>(state.range(0)));
  float x = 300;
  for (auto _ : state) {
    x = x == 300 ? 640 : 300;
    page.win->move_to({x, 200});
  }
}
BENCHMARK(BM_ChartHover)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind")->Unit(benchmark::kMillisecond);

// The same moves through the listener alone (hit test, state update, callbacks); the frame
// each asks for is drawn outside the timing.
void BM_ChartHoverListener(benchmark::State& state) {
  ChartBenchPage page = chart_hover_page(static_cast<int>(state.range(0)));
  float x = 300;
  for (auto _ : state) {
    x = x == 300 ? 640 : 300;
    const auto start = std::chrono::steady_clock::now();
    page.win->window().dispatch_event(fw::MouseMoveEvent{{x, 200}, {}, {}}, page.t.app());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    page.win->draw();
  }
}
BENCHMARK(BM_ChartHoverListener)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("kind")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A still frame of a line chart with 400 categories in the bundled fonts: about a hundred tick
// labels on the axes, each shaped and painted every frame.
void BM_ChartTickLabelsFrame(benchmark::State& state) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  std::vector<std::string> names;
  std::vector<double> values;
  for (int i = 0; i < 400; ++i) {
    names.push_back("D" + std::to_string(i));
    values.push_back(std::sin(i * 0.05) * 50 + 60);
  }
  ChartData d = ChartData::with_categories(std::move(names));
  d.set_column("pages", std::move(values));
  const SharedChartData data = std::make_shared<const ChartData>(std::move(d));
  fw::TestApp t;
  fw::testing::TestWindow win(
      t, fw::Size{1000, 700},
      [&](fw::Window& w, fw::App& a) -> fw::AnyElement {
        CartesianChart c = cartesian_chart_defaults("ticks", data, ChartKind::Line);
        c.height = 400;
        return fw::AnyElement(fw::div().id("root").size_full().child(std::move(c).render(w, a)));
      },
      1, text);
  for (int i = 0; i < 4; ++i) win.draw();
  win.advance_clock(std::chrono::seconds(2));
  for (auto _ : state) win.refresh();
  std::size_t lines = 0, texts = 0;
  for (const fw::Primitive& p : win.window().scene().primitives) {
    lines += std::holds_alternative<fw::PaintLine>(p.kind);
    texts += std::holds_alternative<fw::PaintText>(p.kind);
  }
  state.counters["shaped_lines"] = static_cast<double>(lines);
  state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_ChartTickLabelsFrame)->Unit(benchmark::kMicrosecond);

// The layout of a 12-category bar chart again with warm label measures (the bundled fonts), and
// the 12 axis labels measured alone.
void BM_ChartLabelRelayout(benchmark::State& state) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  ChartData d = ChartData::with_categories({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                             "Aug", "Sep", "Oct", "Nov", "Dec"});
  d.set_column("pages", {12, 40, 33, 51, 22, 64, 48, 39, 71, 28, 45, 60});
  const ChartData data = std::move(d);
  fw::TextStyle style;
  style.font_family = "Public Sans";
  style.white_space = fw::WhiteSpace::NoWrap;
  const fw::ResolvedTextStyle rs{&style, 12, 16, nullptr};
  const bool measures_only = state.range(0) == 1;
  PlotInput in;
  in.data = &data;
  in.keys = {"pages"};
  in.kind = ChartKind::Bar;
  in.x_label = [&data](std::size_t i) { return data.categories[i]; };
  in.measure = [&](const std::string& label) { return text->measure(label, rs, {}).width; };
  DomainCache extents;
  in.extents = &extents;
  const fw::Bounds bounds{{0, 0}, {1000, 300}};
  benchmark::DoNotOptimize(build_plot_layout(in, bounds));
  for (auto _ : state) {
    if (measures_only) {
      float sum = 0;
      for (const std::string& label : data.categories) sum += in.measure(label);
      benchmark::DoNotOptimize(sum);
    } else {
      PlotLayout l = build_plot_layout(in, bounds);
      benchmark::DoNotOptimize(l);
    }
  }
}
BENCHMARK(BM_ChartLabelRelayout)->Arg(0)->Arg(1)->ArgName("measures_only")->Unit(benchmark::kMicrosecond);

// The value extents of 10⁶ rows × 4 series: unstacked, stacked (running sums, no summaries) and
// a hit of the kept scan.
void BM_ChartExtents(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));  // 0 unstacked, 1 stacked, 2 kept
  static const SharedChartData data = chart_bench_line_data(1000000, 4, 0);
  PlotInput in;
  in.data = data.get();
  in.keys = {"s0", "s1", "s2", "s3"};
  in.kind = ChartKind::Area;
  in.stacked = mode == 1;
  DomainCache kept;
  if (mode == 2) {
    in.extents = &kept;
    benchmark::DoNotOptimize(compute_domain_extents(in, 0, data->rows()));
  }
  for (auto _ : state) {
    DomainExtents e = compute_domain_extents(in, 0, data->rows());
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_ChartExtents)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond);

void BM_HeatmapFrame(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto values = std::make_shared<std::vector<double>>(n);
  for (std::size_t i = 0; i < n; ++i) (*values)[i] = static_cast<double>((i * 13) % 11);
  const std::shared_ptr<const std::vector<double>> shared = values;
  ChartBenchPage page([&](fw::Window& w, fw::App& a) {
    Heatmap h("heat");
    h.values = shared;
    h.row_labels = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    h.cell_size = n > 1000 ? 2 : 14;
    h.gap = n > 1000 ? 0 : 3;
    return std::move(h).render(w, a);
  });
  for (auto _ : state) page.win->refresh();
}
BENCHMARK(BM_HeatmapFrame)->Arg(182)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BarListFrame(benchmark::State& state) {
  std::vector<BarListItem> items(1000);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].label = "Source " + std::to_string(i);
    items[i].value = static_cast<double>((i * 37) % 1000);
  }
  ChartBenchPage page([&](fw::Window& w, fw::App& a) {
    BarList b("bars");
    b.items = items;
    return std::move(b).render(w, a);
  });
  for (auto _ : state) page.win->refresh();
}
BENCHMARK(BM_BarListFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

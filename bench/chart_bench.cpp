// The charts. Synthetic data.
// - "Copy as CSV" of 100,000 rows × 4 series: the text built when the entry is chosen.
// - "Copy as image" of a 1180 × 760 window showing a bar chart, at scale 1 and 2: the window's
//   frame rendered off-screen, cropped to the chart with its margin, and encoded (the encode is
//   also counted on its own, "encode_ms").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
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
    auto png = velpra::images::encode_png(picture, velpra::images::PngCompression::Fast,
                                          velpra::images::PngGrey::AsColour,
                                          velpra::images::PngAlpha::Always);
    encode_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["encode_ms"] = benchmark::Counter(encode_seconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChartImageCopy)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A reader page's first draw: a 1500 × 2200 JPEG shown in a 545 × 800 box. Made at its drawn
// size off the UI thread (DCT-scaled decode, tent resample, straight BGRA), the UI thread only
// copies it to the screen; the earlier path decoded the whole page and then scaled and baked a
// copy of it on the UI thread at its first paint. Each case prints the split: `background_ms`
// (decode and resample), `ui_ms` (the first paint) and `picture_mb` (pixel memory the picture and
// the painter's copies hold).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "bench/offscreen_app.h"
#include "framework/asset/image_asset.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/scene/scene.h"

namespace bench {
namespace {

constexpr fw::Size kBox{545, 800};

struct PageFixture {
  OffscreenApp qt{kBox};
  std::vector<std::uint8_t> page =
      fw::testing::encode_test_jpeg(fw::testing::busy_page(1500, 2200), 90);
};

PageFixture& page_fixture() {
  static PageFixture fixture;
  return fixture;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Makes the picture with `make` (the background part), then paints it once into the box.
template <class Make>
void first_draw(benchmark::State& state, Make make) {
  auto& f = page_fixture();
  double background = 0, ui = 0, megabytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    fw::AssetResult<fw::RenderImage> picture = make(f.page);
    background += since(start);
    if (!picture) {
      state.SkipWithError(picture.error().c_str());
      return;
    }
    fw::PaintImage image{{{0, 0}, kBox}, {}, fw::ObjectFit::Fill};
    image.image = *picture;
    fw::Scene scene;
    scene.primitives.push_back(fw::Primitive{image, {{0, 0}, kBox}, {}, 1});
    start = std::chrono::steady_clock::now();
    {
      QPainter p(&f.qt.backing);
      f.qt.renderer->painter().paint(scene, p, 1);
    }
    ui += since(start);
    const auto copies = f.qt.renderer->caches().textures;
    megabytes = ((*picture)->frames[0].bgra.size() + copies * kBox.width * kBox.height * 4) / 1048576.0;
    benchmark::DoNotOptimize(f.qt.backing.constBits());
  }
  // A frame without the picture lets the painter's copy go.
  {
    QPainter p(&f.qt.backing);
    f.qt.renderer->painter().paint(fw::Scene{}, p, 1);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["background_ms"] = background / n;
  state.counters["ui_ms"] = ui / n;
  state.counters["picture_mb"] = megabytes;
}

void BM_PageFirstDraw_WholeDecodeScaledOnUiThread(benchmark::State& state) {
  first_draw(state, [](const std::vector<std::uint8_t>& bytes) { return fw::decode_image(bytes); });
}

void BM_PageFirstDraw_DrawnSizeOffThread(benchmark::State& state) {
  first_draw(state, [](const std::vector<std::uint8_t>& bytes) {
    return fw::prepare_image(bytes, {545, 800, fw::ObjectFit::Fill});
  });
}

BENCHMARK(BM_PageFirstDraw_WholeDecodeScaledOnUiThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageFirstDraw_DrawnSizeOffThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();

// Frame time of a 1180 × 760 window showing a grid of 60 cards (a cover picture, a two-line title,
// a one-line subtitle, rounded corners and a soft shadow each): building the frame (render,
// layout, prepaint, paint into the scene), painting the scene with QPainter into a window-sized
// image as the backing store gets it, and both. Goal: a whole frame under 8 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>

#include "bench/card_grid.h"
#include "framework/app/app.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace {

using card_grid::kViewport;

struct Grid {
  fw::AnyElement render(fw::Window&, fw::Context<Grid>&) { return card_grid::render(); }
};

struct Fixture {
  std::shared_ptr<fw::platform::Platform> platform;
  std::shared_ptr<fw::App> app;
  std::shared_ptr<fw::TextSystem> text;
  std::unique_ptr<fw::Window> window;
  std::unique_ptr<fw::platform::SceneRenderer> renderer;
  QImage backing{static_cast<int>(kViewport.width), static_cast<int>(kViewport.height),
                 QImage::Format_ARGB32_Premultiplied};

  Fixture() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform = fw::platform::make_qt_platform();
    app = fw::App::create(platform);
    text = fw::platform::make_qt_text_system();
    if (!text->add_fonts(fw::bundled_fonts())) std::abort();
    renderer = std::make_unique<fw::platform::SceneRenderer>(text);
    app->update([](fw::App& a) { card_grid::install_cover_loaders(a); });
    window = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([](fw::App& a) { return a.new_entity<Grid>(Grid{}); });
    window->set_root(fw::AnyView(root));
    // Draw until every cover has loaded.
    for (int i = 0; i < 100 && window->needs_draw(); ++i) {
      draw();
      platform->run_until([&] { return window->needs_draw(); },
                          app->now() + std::chrono::milliseconds(200));
    }
  }
  ~Fixture() { app->shutdown(); }

  void draw() {
    window->refresh();
    app->update([&](fw::App& a) { window->draw(a); });
  }

  void paint() {
    backing.fill(Qt::white);
    QPainter p(&backing);
    renderer->painter().paint(window->scene(), p, 1);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Every view renders, lays out and paints into the scene.
void BM_CardGrid_BuildFrame(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    f.draw();
    benchmark::DoNotOptimize(f.window->scene().primitives.size());
  }
  state.counters["primitives"] = static_cast<double>(f.window->scene().primitives.size());
}
BENCHMARK(BM_CardGrid_BuildFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene painted into the window-sized image.
void BM_CardGrid_PaintScene(benchmark::State& state) {
  auto& f = fixture();
  f.draw();
  for (auto _ : state) f.paint();
}
BENCHMARK(BM_CardGrid_PaintScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole frame: build and paint.
void BM_CardGrid_WholeFrame(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    f.draw();
    f.paint();
  }
}
BENCHMARK(BM_CardGrid_WholeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The painting of one kind of primitive alone (the scene's variant index: 0 quads, 1 shadows,
// 2 paths, 3 texts, 4 pictures, 5 SVG, 6 shaped lines), to see where a frame's time goes.
void BM_CardGrid_PaintOneKind(benchmark::State& state) {
  auto& f = fixture();
  f.draw();
  fw::Scene only;
  for (const auto& p : f.window->scene().primitives) {
    if (static_cast<int>(p.kind.index()) == state.range(0)) only.primitives.push_back(p);
  }
  for (auto _ : state) {
    f.backing.fill(Qt::white);
    QPainter p(&f.backing);
    f.renderer->painter().paint(only, p, 1);
  }
  state.counters["primitives"] = static_cast<double>(only.primitives.size());
}
BENCHMARK(BM_CardGrid_PaintOneKind)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();

// Frame time of a 1180 × 760 window showing a grid of 60 cards (a cover picture, a two-line title,
// a one-line subtitle, rounded corners and a soft shadow each): building the frame (render,
// layout, prepaint, paint into the scene), painting the scene with QPainter into a window-sized
// image as the backing store gets it, and both. Goal: a whole frame under 8 ms. Also a reader's
// spread of two pages painted whole, the painting a page turn's frame does.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "bench/card_grid.h"
#include "framework/app/app.h"
#include "framework/platform/qt/detail/presented_frame.h"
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

// A reader's spread as a window presents it whole: the window's ground, the shell's backdrop,
// the title bar and the reader's surface, and two opaque pages of 518 × 760 made for their boxes,
// shown (arg 0) or at the opacity of their entry fade (arg 1), painted into a 1280 × 800 image.
void BM_ReaderSpread_PaintWhole(benchmark::State& state) {
  auto& f = fixture();
  const float opacity = state.range(0) == 0 ? 1 : 0.55f;
  const auto page = [](std::uint32_t seed) {
    std::vector<std::uint8_t> bgra(std::size_t{518} * 760 * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i] = static_cast<std::uint8_t>(i * seed);
      bgra[i + 1] = static_cast<std::uint8_t>(i / 7);
      bgra[i + 2] = static_cast<std::uint8_t>(i / 3 + seed);
      bgra[i + 3] = 255;
    }
    return fw::make_render_image(518, 760, {fw::ImageFrame{std::move(bgra), {}}}, true);
  };
  const fw::Bounds window{{0, 0}, {1280, 800}};
  const auto quad = [&](fw::Bounds b, std::uint32_t color) {
    return fw::Primitive{fw::PaintQuad{b, {}, fw::Fill{fw::rgb(color)}, {}, {}, {}}, window, {}, 1};
  };
  const auto picture = [&](float x, std::shared_ptr<const fw::RenderImage> image) {
    fw::PaintImage im{{{x, 40}, {518, 760}}, {}, fw::ObjectFit::Contain};
    im.image = std::move(image);
    return fw::Primitive{im, {{0, 40}, {1280, 760}}, {}, opacity};
  };
  fw::Scene scene;
  scene.primitives = {quad(window, 0xf4f4f5), quad({{0, 0}, {1280, 40}}, 0xe4e4e7),
                      quad({{0, 40}, {1280, 760}}, 0x18181b), picture(122, page(3)),
                      picture(640, page(5))};
  QImage backing(1280, 800, QImage::Format_ARGB32_Premultiplied);
  fw::platform::PresentedFrame presented;
  const fw::platform::PresentedFrame::Surface surface{backing.size(), 1, Qt::white};
  for (auto _ : state) {
    presented.forget();
    presented.prepare(f.renderer->painter(), scene, surface, &backing);
    QPainter p(&backing);
    presented.paint(f.renderer->painter(), scene, p);
  }
}
BENCHMARK(BM_ReaderSpread_PaintWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The end card's shadow (a 600 × 400 box, 16 px corners, blur 50, spread −12, 25 px down) on a
// 1280 × 800 window at scale 1 (arg 1) and 2 (arg 2): its first paint, the mask built with a
// painter that has none kept (arg 0 of the second range), and a paint that finds it kept (1).
// Goal: the first paint well inside a frame's budget beside everything else it draws.
void BM_CardShadow_Paint(benchmark::State& state) {
  auto& f = fixture();
  const auto scale = static_cast<float>(state.range(0));
  const bool kept = state.range(1) == 1;
  const fw::Bounds window{{0, 0}, {1280, 800}};
  fw::Scene scene;
  scene.primitives = {
      fw::Primitive{fw::PaintShadow{{{340, 200}, {600, 400}},
                                    {16, 16, 16, 16},
                                    fw::BoxShadow{{0, 25}, 50, -12, fw::Hsla{0, 0, 0, 0.25f}}},
                    window,
                    {},
                    1}};
  QImage backing(static_cast<int>(1280 * scale), static_cast<int>(800 * scale),
                 QImage::Format_ARGB32_Premultiplied);
  backing.setDevicePixelRatio(scale);
  fw::platform::SceneRenderer warm(f.text);
  for (auto _ : state) {
    std::optional<fw::platform::SceneRenderer> fresh;
    if (!kept) fresh.emplace(f.text);
    backing.fill(Qt::white);
    QPainter p(&backing);
    (kept ? warm : *fresh).painter().paint(scene, p, scale);
  }
}
BENCHMARK(BM_CardShadow_Paint)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();

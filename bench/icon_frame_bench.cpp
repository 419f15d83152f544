// Frames of the component foundation on the off-screen Qt backend at 1180 × 760: a grid of 500
// distinct icons at 16, 20 and 24 px inside the root component (build, layout, paint into the
// scene, then painted with QPainter as the backing store gets it), 20 spinners turning with
// nothing else changing, and what the root component with an empty overlay store and its
// provider scope adds to a frame of a plain page. "rasterised" counts QtSvg renders per frame.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "bench/offscreen_app.h"
#include "framework/animation/clock.h"
#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace {

// Splits a frame into drawing, which builds the view and records a scene, and painting, which
// turns the scene into pixels, and times them together or apart. One Fixture, made on first use,
// lends its app, text system and renderer to the benchmarks, while each makes its own windows.
// IconGrid's flags choose between icons, spinners and a plain page, with or without the root
// component. The renderer's caches and its rasterisation counter outlive a benchmark, so the warm
// ones draw and paint once first and report differences, and the cold one replaces the renderer in
// each pass.
constexpr fw::Size kViewport = {1180, 760};

// The first 500 monochrome names of the built-in collections.
std::vector<std::string> icon_names() {
  // Goes through the collections in order and keeps names whose glyph uses currentColor, the mark
  // of an icon that takes its colour from the text. With fewer than 500 matches the list is simply
  // shorter.
  std::vector<std::string> names;
  for (std::string_view text : vorl::components::builtin_icon_collections()) {
    auto c = vorl::components::read_iconify_collection(text);
    // Stops the program, since skipping an unreadable collection would quietly change which icons
    // are measured.
    if (!c) std::abort();
    for (const auto& [name, glyph] : c->icons) {
      if (names.size() < 500 && glyph.body.find("currentColor") != std::string::npos) {
        // Prefix "lucide" and name "x" give "i-lucide-x", the form in which an icon is looked up.
        names.push_back("i-" + c->prefix + "-" + name);
      }
    }
  }
  return names;
}

// The view under test. The defaults give icons inside the root component, so a benchmark that
// passes only names gets that page.
struct IconGrid {
  std::vector<std::string> names;
  bool root = true;
  bool icons = true;
  bool spin = false;
  fw::AnyElement render(fw::Window&, fw::Context<IconGrid>&) {
    auto grid = fw::div().flex().flex_wrap().gap(fw::px(4)).p(fw::px(8)).size_full();
    if (icons) {
      const float sizes[] = {16, 20, 24};
      // Sizes follow the index: icons 0, 1 and 2 get 16, 20 and 24 px, and icon 3 starts again at
      // 16.
      for (std::size_t i = 0; i < names.size(); ++i) {
        vorl::components::Icon icon(names[i]);
        (void)std::move(icon).size(sizes[i % 3]);  // set in place
        // The move is only a cast to call the setter on the named icon, which is still used below.
        // The index in the key gives each spinner an id of its own.
        if (spin) (void)std::move(icon).spin_key(fw::ElementId("spin", static_cast<int>(i)));
        grid.child(std::move(icon));
      }
    } else {
      // Stands in for the icons with a single box, so that the cost of the root component is not
      // lost among hundreds of elements.
      grid.child(fw::div().size(fw::px(40)).bg(fw::rgb(0xe4e4e7)));
    }
    if (!root) return fw::AnyElement(std::move(grid));
    return fw::AnyElement(vorl::components::App{}.child(std::move(grid)));
  }
};

struct Fixture : OffscreenApp {
  Fixture() : OffscreenApp(kViewport) {}
  std::unique_ptr<fw::Window> window(IconGrid grid) {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([&](fw::App& a) { return a.new_entity<IconGrid>(std::move(grid)); });
    w->set_root(fw::AnyView(root));
    return w;
  }
  void draw(fw::Window& w) {
    // Forces the view to be built again. Without it a draw of an unchanged window would render
    // nothing, which is why the spinner benchmark calls the window's draw directly.
    w.refresh();
    app->update([&](fw::App& a) { w.draw(a); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_IconGridColdFrame(benchmark::State& state) {
  auto& f = fixture();
  const auto names = icon_names();
  std::uint64_t rasterised = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = f.window({names});
    // A new renderer has empty caches, so the icons have to be rasterised again. Its counter also
    // starts afresh, so the value added after the frame belongs to that frame alone.
    f.renderer = std::make_unique<fw::platform::SceneRenderer>(f.text);
    state.ResumeTiming();
    f.draw(*w);
    f.paint(*w);
    state.PauseTiming();
    rasterised += f.renderer->caches().svg_rasterisations;
    state.ResumeTiming();
  }
  state.counters["rasterised"] =
      benchmark::Counter(static_cast<double>(rasterised), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IconGridColdFrame)->Unit(benchmark::kMillisecond);

void BM_IconGridWarmFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({icon_names()});
  f.draw(*w);
  f.paint(*w);
  // Taken after one complete frame has filled the caches, so the counter shows only what later
  // frames still rasterise, averaged per frame.
  const auto before = f.renderer->caches().svg_rasterisations;
  for (auto _ : state) {
    f.draw(*w);
    f.paint(*w);
  }
  state.counters["rasterised"] = benchmark::Counter(
      static_cast<double>(f.renderer->caches().svg_rasterisations - before),
      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IconGridWarmFrame)->Unit(benchmark::kMillisecond);

// The drawing half of the warm frame; nothing is painted. Together with the next benchmark it
// shows where the time of a warm frame goes.
void BM_IconGridWarmBuildOnly(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({icon_names()});
  f.draw(*w);
  for (auto _ : state) f.draw(*w);
}
BENCHMARK(BM_IconGridWarmBuildOnly)->Unit(benchmark::kMillisecond);

void BM_IconGridWarmPaintOnly(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({icon_names()});
  f.draw(*w);
  f.paint(*w);
  // The scene recorded by the single draw above is painted again and again.
  for (auto _ : state) f.paint(*w);
}
BENCHMARK(BM_IconGridWarmPaintOnly)->Unit(benchmark::kMillisecond);

// 20 spinners and nothing else changing: animation frames re-present the scene with the layers
// turned, rendering no view and rasterising nothing; only the spinners' boxes are painted again.
void BM_SpinnerAnimationFrame(benchmark::State& state) {
  auto& f = fixture();
  auto names = icon_names();
  names.resize(20);
  IconGrid grid{names};
  grid.spin = true;
  // Created here and not through the fixture's window function, because the entity's id is needed
  // later to read its render count.
  auto root = f.app->update([&](fw::App& a) { return a.new_entity<IconGrid>(grid); });
  auto w = std::make_unique<fw::Window>(
      *f.app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, f.text});
  w->set_root(fw::AnyView(root));
  f.app->update([&](fw::App& a) { w->draw(a); });
  f.paint(*w);
  const auto renders = w->render_count(root.id());
  const auto rasters = f.renderer->caches().svg_rasterisations;
  bool asked = true;
  f.present(*w);
  for (auto _ : state) {
    // Read before the draw, while the request for another frame is still pending. One pass without
    // a request makes the flag false for good.
    asked = asked && w->needs_draw();
    f.app->update([&](fw::App& a) { w->draw(a); });
    f.present(*w);  // what changed, as the window presents it
  }
  state.counters["views_rendered"] = static_cast<double>(w->render_count(root.id()) - renders);
  state.counters["rasterised"] =
      static_cast<double>(f.renderer->caches().svg_rasterisations - rasters);
  state.counters["kept_asking"] = asked ? 1 : 0;
  std::size_t turning = 0;
  // Counts primitives placed on a layer other than 0, adding 1 for each, so it is a number of
  // primitives and not of spinners.
  for (const auto& p : w->recorded_scene().primitives) turning += p.layer != 0;
  state.counters["turning"] = static_cast<double>(turning);
  // Reports 1 when the theme or the app asks for reduced motion, which would explain spinners that
  // stand still in the counters above.
  state.counters["motion_off"] = f.app->update([](fw::App& a) {
    return vorl::theme::current_resolved_theme(a).reduce_motion || fw::reduced_motion(a) ? 1 : 0;
  });
}
BENCHMARK(BM_SpinnerAnimationFrame)->Unit(benchmark::kMicrosecond);

void BM_PageFrame(benchmark::State& state) {
  auto& f = fixture();
  // No names and no icons: the argument decides only whether the box page is wrapped, so the time
  // for 1 less the time for 0 is what the root component adds to building a frame.
  auto w = f.window({{}, state.range(0) != 0, false});
  f.draw(*w);
  for (auto _ : state) f.draw(*w);
  state.SetLabel(state.range(0) != 0 ? "inside App" : "plain");
}
BENCHMARK(BM_PageFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

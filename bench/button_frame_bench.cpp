// Frames of buttons on the off-screen Qt backend at 1180 × 760: 200 buttons (mixed sizes, colours
// and variants, half with a leading icon, twenty with a tooltip, ten loading) each with its hover
// tint; an animation frame while one tint runs; pointer moves sweeping across them; and 500
// unstyled links with the active-route test and preload intents. "allocs" counts the
// allocations of a frame into the scene, "allocs_per_item" the same per button or card;
// "div_bytes" is the size of a div, which every element built is made of.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>

#include "bench/offscreen_app.h"
#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace {

using namespace vorl::components;
constexpr fw::Size kViewport = {1180, 760};

// A navigator whose current location is fixed; preloads are dropped.
class StillNavigator final : public vorl::router::Navigator {
 public:
  bool navigate(const vorl::router::Location&, vorl::router::HistoryMode) override { return true; }
  bool go(std::int32_t) override { return true; }
  vorl::router::Location location() override { return {"/series/7", "", ""}; }
  vorl::router::Location watch_location() override { return location(); }
  bool is_active(const vorl::router::Location& l, bool) override { return l.path == "/series/7"; }
  bool can_go_back() override { return false; }
  bool can_go_forward() override { return false; }
  void preload_location(const vorl::router::Location&) override {}
  bool intent_preload_off() override { return false; }
  void preload(const vorl::router::LinkTarget&) override {}
  bool open_in_new_window(const vorl::router::LinkTarget&) override { return false; }
  std::optional<std::string> deep_link_scheme() override { return std::nullopt; }
  bool follow(const vorl::router::LinkTarget&, vorl::router::HistoryMode) override { return true; }
};

struct Page {
  bool links = false;
  int link_count = 0;
  bool plain_cards = false;  // the same cards without links: the yardstick
  std::shared_ptr<vorl::router::Navigator> nav = std::make_shared<StillNavigator>();
  fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
    auto grid = fw::div().flex().flex_wrap().gap(fw::px(4)).p(fw::px(8)).size_full();
    if (links) {
      for (int i = 0; i < link_count; ++i) {
        const std::string path = "/series/" + std::to_string(i);
        if (plain_cards) {
          grid.child(fw::AnyElement(
              fw::div()
                  .id(fw::ElementId("card", i))
                  .child(fw::AnyElement(
                      fw::div().w(fw::px(40)).h(fw::px(20)).bg(fw::rgb(0xe4e4e7))))));
          continue;
        }
        grid.child(fw::AnyElement(
            LinkBase(fw::ElementId("card", i),
                     fw::AnyElement(fw::div().w(fw::px(40)).h(fw::px(20)).bg(fw::rgb(0xe4e4e7))))
                .with_target(vorl::router::Location{path, "", ""})
                .with_navigator(nav)));
      }
      return fw::AnyElement(std::move(grid));
    }
    for (int i = 0; i < 200; ++i) {
      Button b = new_button(fw::ElementId("button", i), "Action " + std::to_string(i))
                     .with_size(ButtonSize(i % 5))
                     .with_color(vorl::theme::ColorRole(i % 7))
                     .with_variant(vorl::theme::ColorVariant(i % 6));
      if (i % 2 == 0) b.icon = "i-lucide-download";
      if (i % 10 == 1) b.tooltip = "Tip " + std::to_string(i);
      if (i % 20 == 3) b.loading = true;
      grid.child(fw::AnyElement(std::move(b)));
    }
    return fw::AnyElement(std::move(grid));
  }
};

struct Fixture : OffscreenApp {
  Fixture() : OffscreenApp(kViewport) {}
  std::unique_ptr<fw::Window> window(Page page) {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([&](fw::App& a) { return a.new_entity<Page>(std::move(page)); });
    w->set_root(fw::AnyView(root));
    app->update([&](fw::App& a) { w->draw(a); });
    return w;
  }
  void draw(fw::Window& w, bool refresh = true) {
    if (refresh) w.refresh();
    app->update([&](fw::App& a) { w.draw(a); });
  }
  bool move(fw::Window& w, fw::Point at) {
    return app->update([&](fw::App& a) {
      return w.dispatch_event(fw::PlatformInput(fw::MouseMoveEvent{at, {}, {}}), a);
    });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void count_allocations(benchmark::State& state, std::size_t before, double items) {
  const auto frames = static_cast<double>(state.iterations());
  const auto made = static_cast<double>(vorl::testing::allocation_count() - before);
  state.counters["allocs"] = made / frames;
  state.counters["allocs_per_item"] = made / frames / items;
}

void BM_ButtonFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({});
  for (auto _ : state) {
    f.draw(*w);
    f.paint(*w);
  }
}
BENCHMARK(BM_ButtonFrame)->Unit(benchmark::kMillisecond);

// The same without QPainter: build, layout and paint into the scene.
void BM_ButtonFrameIntoScene(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({});
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) f.draw(*w);
  count_allocations(state, before, 200);
  state.counters["div_bytes"] = static_cast<double>(sizeof(fw::Div));
}
BENCHMARK(BM_ButtonFrameIntoScene)->Unit(benchmark::kMillisecond);

// A hovered button's tint: an animation frame presents the layers again (the effect remaps the
// hovered button's colours) and renders no view; with QPainter it paints what changed into the
// pixels the last frame left, as the window does. The tint runs 83 ms: before it ends the pointer
// leaves the button or comes back, untimed (the hover renders the view), so that every timed
// frame has it running.
void BM_ButtonTintAnimationFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({});
  const bool painted = state.range(0) != 0;
  const fw::Point on_first{20, 20}, off_all{1175, 755};
  for (const auto& [id, b] : w->drawn_elements()) {
    if (b.contains(off_all)) {
      state.SkipWithError("the point off the buttons is on one");
      return;
    }
  }
  const auto runs = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      f.app->update([](fw::App& a) { return tint_duration(a); }) * 9 / 10);
  const auto view = *w->drawn_views().begin();
  f.paint(*w);
  f.present(*w);
  bool on = false;
  std::uint64_t renders = 0, rendered = 0;
  auto since = std::chrono::steady_clock::now();
  const auto turn = [&] {
    on = !on;
    f.move(*w, on ? on_first : off_all);
    f.draw(*w, false);
    if (painted) f.present(*w);
    renders = w->render_count(view);
    since = std::chrono::steady_clock::now();
  };
  turn();
  for (auto _ : state) {
    if (std::chrono::steady_clock::now() - since > runs) {
      state.PauseTiming();
      rendered += w->render_count(view) - renders;
      turn();
      state.ResumeTiming();
    }
    f.app->update([&](fw::App& a) { w->present(a); });
    if (painted) f.present(*w);
  }
  rendered += w->render_count(view) - renders;
  if (rendered != 0) state.SkipWithError("a view rendered");
  state.SetLabel(painted ? "with QPainter" : "present only");
}
BENCHMARK(BM_ButtonTintAnimationFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Pointer moves across the buttons: dispatch and the hover-flag updates.
void BM_ButtonPointerSweep(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({});
  float x = 0;
  for (auto _ : state) {
    x = x > 1170 ? 0 : x + 7;
    benchmark::DoNotOptimize(f.move(*w, {x, static_cast<float>(40 + (static_cast<int>(x) % 600))}));
  }
}
BENCHMARK(BM_ButtonPointerSweep)->Unit(benchmark::kMicrosecond);

void BM_LinkCardsFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window({true, 500, state.range(0) == 0});
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) f.draw(*w);
  count_allocations(state, before, 500);
  state.SetLabel(state.range(0) != 0 ? "500 links" : "500 plain cards");
}
BENCHMARK(BM_LinkCardsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

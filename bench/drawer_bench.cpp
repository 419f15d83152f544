// Frames of an open bottom drawer on the off-screen Qt backend at 1180 × 760: a drawer of 200
// rows (title, close button, handle) over a page, drawn into the scene and painted with QPainter;
// and a pointer move of a drag by its handle with the frame it causes (the panel follows in that
// frame, every tween at duration 0).

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/offscreen_app.h"
#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/overlay/drawer.h"

namespace {

using namespace vorl::components;
constexpr fw::Size kViewport = {1180, 760};

struct DrawerPage {
  fw::AnyElement render(fw::Window& window, fw::Context<DrawerPage>& cx) {
    fw::Div page = fw::div().size_full().flex().flex_col().gap(fw::px(4)).p(fw::px(8));
    for (int i = 0; i < 40; ++i) {
      page.child(fw::div().h(fw::px(14)).child(fw::text("Page line " + std::to_string(i))));
    }
    Drawer drawer{"bench-drawer"};
    drawer.default_open = true;
    drawer.title = "Chapters";
    for (int i = 0; i < 200; ++i) {
      drawer.body.push_back(fw::AnyElement(fw::div()
                                               .id(fw::ElementId("row", i))
                                               .flex()
                                               .items_center()
                                               .h(fw::px(28))
                                               .px_(fw::px(8))
                                               .child(fw::text("Chapter " + std::to_string(i)))));
    }
    page.child(std::move(drawer).render(window, cx.app()));
    return fw::AnyElement(std::move(page));
  }
};

struct Fixture : OffscreenApp {
  Fixture() : OffscreenApp(kViewport) {}
  std::unique_ptr<fw::Window> window() {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([&](fw::App& a) { return a.new_entity<DrawerPage>(DrawerPage{}); });
    w->set_root(fw::AnyView(root));
    app->update([&](fw::App& a) { w->draw(a); });
    return w;
  }
  void draw(fw::Window& w, bool refresh = true) {
    if (refresh) w.refresh();
    app->update([&](fw::App& a) { w.draw(a); });
  }
  bool send(fw::Window& w, fw::PlatformInput input) {
    return app->update([&](fw::App& a) { return w.dispatch_event(input, a); });
  }
};

// Ended before `main` returns: an open drawer gives its back claim back when the app shuts down,
// which must happen while the thread's state still exists.
std::unique_ptr<Fixture>& fixture_slot() {
  static std::unique_ptr<Fixture> f;
  return f;
}
Fixture& fixture() {
  auto& f = fixture_slot();
  if (!f) f = std::make_unique<Fixture>();
  return *f;
}

// The whole frame of the open drawer: render, layout, prepaint and paint into the scene, and (with
// the argument 1) QPainter painting the scene.
void BM_OpenDrawerFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window();
  for (auto _ : state) {
    f.draw(*w);
    if (state.range(0) != 0) f.paint(*w);
  }
  state.SetLabel(state.range(0) != 0 ? "with QPainter" : "into the scene");
}
BENCHMARK(BM_OpenDrawerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A drag by the handle: each pointer move and the frame it causes.
void BM_DrawerDragMoveFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window();
  // Let the opening settle, then press on the handle bar's strip.
  auto find = [&](const fw::ElementId& id) -> std::optional<fw::Bounds> {
    for (const auto& [gid, b] : w->drawn_elements()) {
      if (!gid.path.empty() && gid.path.back() == id) return b;
    }
    return std::nullopt;
  };
  const std::optional<fw::Bounds> strip = find(fw::child_id("bench-drawer", "handle-strip"));
  if (!strip) {
    state.SkipWithError("no handle strip drawn");
    return;
  }
  const fw::Point at{strip->origin.x + strip->size.width / 2,
                     strip->origin.y + strip->size.height / 2};
  f.send(*w, fw::MouseMoveEvent{at, {}, {}});
  f.send(*w, fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1});
  f.draw(*w, false);
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  // The panel must follow in the frame of the move.
  f.send(*w, fw::MouseMoveEvent{{at.x, at.y + 10}, held, {}});
  f.draw(*w, false);
  const std::optional<fw::Bounds> moved = find(fw::child_id("bench-drawer", "handle-strip"));
  if (!moved || moved->origin.y != strip->origin.y + 10) {
    state.SkipWithError("the panel did not follow the pointer");
    return;
  }
  float dy = 0;
  for (auto _ : state) {
    dy = dy >= 200 ? 0 : dy + 3;
    f.send(*w, fw::MouseMoveEvent{{at.x, at.y + dy}, held, {}});
    f.draw(*w, false);
  }
  f.send(*w, fw::MouseUpEvent{fw::MouseButton::Left, {at.x, at.y + dy}, {}, 1});
}
BENCHMARK(BM_DrawerDragMoveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture_slot().reset();
  return 0;
}

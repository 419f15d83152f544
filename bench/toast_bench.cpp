// The app's toaster with room for 50 toasts, stepped frame by frame at 16.7 ms of virtual time:
// 50 toasts entering (mixed heights, icons, two actions on some, time-left bars), the pointer
// hovering the stack (it expands) and leaving (it collapses), one toast swiped out, ten dismissed
// with their exits and one raised again (a pulse). Every step is a whole frame: input, render,
// layout, prepaint and paint into the scene (with the argument 1 every view renders again each
// frame; with 0 only what asked for a frame is drawn; with 2 that, and only what changed since the
// last frame is painted, as the window does), then the scene painted with QPainter into an
// off-screen image. The scenario runs once to warm the caches
// (shadows, text), then is measured. The toaster's own share is the median frame of this page less
// that of the same page without a toaster.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/theme/design.h"

namespace {

using namespace std::chrono_literals;
using BenchClock = std::chrono::steady_clock;
namespace vc = vorl::components;

constexpr fw::Size kToastViewport = {1180, 760};
constexpr auto kToastStep = std::chrono::microseconds(16700);

// A page of text lines with the app's toaster (through the host) above it.
struct ToastBenchPage {
  bool with_toaster = true;
  fw::AnyElement render(fw::Window& window, fw::Context<ToastBenchPage>& cx) {
    fw::Div page = fw::div().size_full().relative().flex().flex_col().gap(fw::px(4)).p(fw::px(8));
    for (int i = 0; i < 40; ++i) {
      page.child(fw::div().h(fw::px(14)).child(fw::text("Page line " + std::to_string(i))));
    }
    if (with_toaster) {
      vc::Toaster toaster("app-toaster");
      toaster.max = 50;
      page.child(vc::render_through_toast_host(std::move(toaster), window, cx.app()));
    }
    return fw::AnyElement(std::move(page));
  }
};

// The test platform's virtual clock with Qt's text system and painter: Qt's platform is made
// only for its application object, which the fonts and QPainter need.
struct ToastBenchApp {
  std::shared_ptr<fw::platform::Platform> qt = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return fw::platform::make_qt_platform();
  }();
  fw::TestApp t;
  std::shared_ptr<fw::TextSystem> text = [] {
    auto s = fw::platform::make_qt_text_system();
    if (!s->add_fonts(fw::bundled_fonts())) std::abort();
    return s;
  }();
  fw::platform::SceneRenderer renderer{text};
  QImage backing{static_cast<int>(kToastViewport.width), static_cast<int>(kToastViewport.height),
                 QImage::Format_ARGB32_Premultiplied};
  fw::Window window{t.app(),
                    fw::WindowOptions{kToastViewport, 16, 1, fw::layout::Direction::Ltr, text}};
  fw::Entity<ToastBenchPage> view;
  std::vector<double> frame_ms;

  explicit ToastBenchApp(bool with_toaster)
      : view(t.app().new_entity<ToastBenchPage>(ToastBenchPage{with_toaster})) {
    t.update([](fw::App& a) {
      vorl::theme::apply_theme(a);
      vc::install_builtin_icons(a);
      vc::toast_store(a).update(a, [](vc::ToastStore& s) { s.max = 50; });
    });
    window.set_root(fw::AnyView(view));
    frame();
  }
  ~ToastBenchApp() { t.quit(); }

  // One step of virtual time, then `input` (if any) and the frame it leads to, timed whole.
  template <class F>
  void step(F&& input) {
    t.advance_clock(kToastStep);
    const auto start = BenchClock::now();
    t.update([&](fw::App& a) { input(a); });
    frame();
    frame_ms.push_back(
        std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
  }
  void step() {
    step([](fw::App&) {});
  }
  bool every_view = true;
  // With `every_view`, every view renders again: the whole frame, as when the page itself
  // changed; else only what asked for a frame is drawn, as in the running program.
  void frame() {
    t.run_until_parked();
    if (every_view) window.refresh();
    if (!window.needs_draw()) return;
    t.update([&](fw::App& a) { window.draw(a); });
    QPainter p(&backing);
    if (partial) {
      // As the window paints: only what changed since the frame it shows.
      const QSize size = backing.size();
      const QRegion region = shown ? renderer.painter().changed_region(*shown, window.scene(), size)
                                   : QRegion(QRect(QPoint(0, 0), size));
      if (!region.isEmpty()) renderer.painter().paint_within(window.scene(), p, 1, region, Qt::white);
      shown = window.scene();
      return;
    }
    backing.fill(Qt::white);
    renderer.painter().paint(window.scene(), p, 1);
  }
  bool partial = false;
  std::optional<fw::Scene> shown;
  bool send(const fw::PlatformInput& input) {
    return t.update([&](fw::App& a) { return window.dispatch_event(input, a); });
  }
  std::optional<fw::Bounds> bounds_of(const fw::ElementId& id) const {
    for (const auto& [gid, b] : window.drawn_elements()) {
      if (!gid.path.empty() && gid.path.back() == id) return b;
    }
    return std::nullopt;
  }
};

vc::Toast bench_toast(const std::string& id, int i) {
  static const char* const kIcons[] = {"i-lucide-info", "i-lucide-circle-check",
                                       "i-lucide-triangle-alert", "i-lucide-bookmark"};
  vc::Toast t = vc::toast_titled_owned(id, "Chapter " + std::to_string(i) + " downloaded");
  switch (i % 3) {
    case 0:
      break;
    case 1:
      t = vc::toast_with_description(std::move(t), "Saved to the library.");
      break;
    default:
      t = vc::toast_with_description(
          std::move(t),
          "The chapter was saved to the library and will be kept for reading offline, "
          "together with its pages and the series' cover.");
      break;
  }
  if (i % 2 == 0) t.icon = kIcons[i % 4];
  if (i % 4 == 1) {
    vc::ToastAction read;
    read.label = "Read";
    vc::ToastAction undo;
    undo.label = "Undo";
    t = vc::toast_with_actions(std::move(t), {read, undo});
  }
  t.color = static_cast<vorl::theme::ColorRole>(i % 7);
  t.duration = 600000;  // long enough to outlast the scenario; the bar still runs
  return t;
}

// The whole scenario; frames go to `app.frame_ms`.
void run_toast_scenario(ToastBenchApp& app, const std::string& prefix) {
  std::vector<std::string> ids;
  for (int i = 0; i < 50; ++i) ids.push_back(prefix + std::to_string(i));
  // All 50 entering, one a frame, then their enter animations settling.
  for (int i = 0; i < 50; ++i) {
    app.step([&](fw::App& a) { vc::add_toast(bench_toast(ids[i], i), a); });
  }
  for (int i = 0; i < 30; ++i) app.step();
  // Hover: the stack expands.
  const std::optional<fw::Bounds> front = app.bounds_of(fw::ElementId(ids.back()));
  if (!front) return;
  const fw::Point at{front->origin.x + front->size.width / 2,
                     front->origin.y + front->size.height / 2};
  app.step([&](fw::App&) { app.send(fw::MouseMoveEvent{at, {}, {}}); });
  for (int i = 0; i < 30; ++i) app.step();
  // Leave: it collapses.
  app.step([&](fw::App&) { app.send(fw::MouseMoveEvent{{10, 10}, {}, {}}); });
  for (int i = 0; i < 30; ++i) app.step();
  // One swipe out to the right, 10 px a frame.
  app.step([&](fw::App&) {
    app.send(fw::MouseMoveEvent{at, {}, {}});
    app.send(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1});
  });
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  for (int dx = 10; dx <= 80; dx += 10) {
    app.step([&](fw::App&) { app.send(fw::MouseMoveEvent{{at.x + dx, at.y}, held, {}}); });
  }
  app.step([&](fw::App&) {
    app.send(fw::MouseUpEvent{fw::MouseButton::Left, {at.x + 80, at.y}, {}, 1});
    app.send(fw::MouseMoveEvent{{10, 10}, {}, {}});
  });
  for (int i = 0; i < 20; ++i) app.step();
  // Ten dismissals, one every other frame, with their exits.
  for (int i = 0; i < 10; ++i) {
    app.step([&](fw::App& a) { vc::dismiss_toast(ids[static_cast<std::size_t>(40 - i)], a); });
    app.step();
  }
  for (int i = 0; i < 20; ++i) app.step();
  // A pulse: the newest left raised again.
  app.step([&](fw::App& a) { vc::add_toast(bench_toast(ids[30], 30), a); });
  for (int i = 0; i < 30; ++i) app.step();
  // Close the rest so the next run starts on an empty stack.
  app.step([&](fw::App& a) {
    for (const std::string& id : ids) vc::dismiss_toast(id, a);
  });
  for (int i = 0; i < 30; ++i) app.step();
}

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_ToasterScenarioFrames(benchmark::State& state) {
  for (auto _ : state) {
    ToastBenchApp with(true);
    with.every_view = state.range(0) == 1;
    with.partial = state.range(0) == 2;
    run_toast_scenario(with, "warm-");
    with.frame_ms.clear();
    run_toast_scenario(with, "toast-");
    ToastBenchApp without(false);
    without.every_view = with.every_view;
    without.partial = with.partial;
    for (int i = 0; i < 60; ++i) without.step();
    without.frame_ms.clear();
    for (int i = 0; i < 200; ++i) without.step();

    std::vector<double> ms = with.frame_ms;
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
      state.SkipWithError("no frames: the front toast was never drawn");
      return;
    }
    state.counters["frames"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = median_of(ms);
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["over_16_7ms"] =
        static_cast<double>(ms.end() - std::upper_bound(ms.begin(), ms.end(), 16.7));
    state.counters["page_only_median_ms"] = median_of(without.frame_ms);
    state.counters["toaster_share_ms"] = median_of(ms) - median_of(without.frame_ms);
    state.SetLabel(state.range(0) == 1   ? "every view rendered each frame"
                   : state.range(0) == 0 ? "as drawn when asked"
                                         : "as drawn when asked, painting only what changed");
  }
}
BENCHMARK(BM_ToasterScenarioFrames)->Arg(1)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

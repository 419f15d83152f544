// Floating placement: 1,000 open popovers with triggers and content sizes spread over a
// 1180 × 760 window, each taken through the whole placement path of a frame (the boundary from
// the window's insets, right-to-left mirroring, the side rule, the arrow offset and the anchored
// origin kept 8 px inside the window). "allocs" counts allocations per iteration (none expected).
// Also the allocations of a steady render of an open overlay's presence, focus and open state, and
// the frames of a modal open over the 60-card page of the frame benchmarks (off-screen Qt, the
// shadow cache warm): the modal's share of building a frame, the frame that opens it and a frame
// of its closing animation, each built and painted (goal: share under 1 ms, frames under 8 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/card_grid.h"
#include "bench/offscreen_app.h"

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/overlay/presence.h"
// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace {

using namespace vorl::components;

struct Popover {
  FloatingPlacement request;
  FloatingLayout layout;
};

std::vector<Popover> spread_popovers(std::size_t n, fw::Size window) {
  std::vector<Popover> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float fx = static_cast<float>((i * 37) % 100) / 100.0f;
    const float fy = static_cast<float>((i * 61) % 100) / 100.0f;
    Popover p;
    p.request.side = static_cast<FloatingSide>(i % 4);
    p.request.align = static_cast<FloatingAlign>(i % 3);
    p.request.side_offset = 4;
    p.request.align_offset = static_cast<float>(i % 7);
    p.layout.trigger = fw::Bounds{{fx * (window.width - 80), fy * (window.height - 30)},
                                  {20.0f + static_cast<float>(i % 60), 24}};
    p.layout.content =
        fw::Size{120.0f + static_cast<float>(i % 200), 60.0f + static_cast<float>((i * 13) % 300)};
    out.push_back(p);
  }
  return out;
}

void BM_PlaceOneThousandPopovers(benchmark::State& state) {
  fw::TestApp t;
  const fw::Size size{1180, 760};
  fw::Window window(t.app(), fw::WindowOptions{size});
  window.set_content_insets({12, 0, 8, 0}, {0, 4, 0, 6});
  window.set_layout_direction(fw::layout::Direction::Rtl);
  const auto popovers = spread_popovers(1000, size);
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    float sum = 0;
    for (const auto& p : popovers) {
      const fw::Bounds boundary = floating_boundary(window);
      const FloatingPlacement mirrored =
          mirror_floating_alignment(p.request, window.layout_direction());
      const FloatingPlacement placed = resolve_floating_placement(mirrored, p.layout, boundary);
      const float arrow = floating_arrow_offset(placed, p.layout).value_or(0);
      const fw::Bounds trigger = *trigger_in_window(p.layout);
      const fw::Point anchor = trigger.origin + floating_trigger_anchor(placed, trigger.size);
      const fw::Point origin =
          fw::anchored_origin(anchor, floating_attach_corner(placed), floating_offset(placed),
                              *p.layout.content, window.viewport_size(), kFloatingFitMargin);
      sum += origin.x + origin.y + arrow;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlaceOneThousandPopovers)->Unit(benchmark::kMicrosecond);

// A steady render of an open overlay: the allocations of its presence, focus and open state, per
// render (measured around the three calls only, not the frame).
struct OverlayStateView {
  std::size_t* counts;  // open state, presence, focus, one bare keyed state
  std::size_t* renders;
  fw::AnyElement render(fw::Window& w, fw::Context<OverlayStateView>& cx) {
    fw::App& a = cx.app();
    static const fw::ElementId modal("modal");
    static const fw::ElementId presence_id = fw::child_id(modal, "presence");
    static const fw::ElementId focus_id = fw::child_id(modal, "focus");
    static const fw::ElementId probe_id = fw::child_id(modal, "probe");
    w.with_id(modal, [&] {
      OpenState open;
      counts[0] += vorl::testing::allocations_during(
          [&] { open = use_controllable_open(modal, true, std::nullopt, false, nullptr, w, a); });
      counts[1] += vorl::testing::allocations_during([&] {
        auto presence = use_presence_state(presence_id, open.open, 200'000'000, true, true, w, a);
        benchmark::DoNotOptimize(presence);
      });
      // The framework's own cost of one keyed state, for comparison.
      counts[3] += vorl::testing::allocations_during(
          [&] { benchmark::DoNotOptimize(w.with_keyed_state<int>(probe_id, a, 0)); });
      counts[2] += vorl::testing::allocations_during([&] {
        auto focus = use_overlay_focus(focus_id, open.open, true, std::nullopt, w, a);
        benchmark::DoNotOptimize(focus);
      });
    });
    ++*renders;
    return fw::div().size_full();
  }
};

void BM_SteadyOverlayStateRender(benchmark::State& state) {
  fw::TestApp t;
  std::size_t counts[4] = {};
  std::size_t renders = 0;
  fw::Window window(t.app(), fw::WindowOptions{{400, 300}});
  auto view = t.app().new_entity<OverlayStateView>(OverlayStateView{counts, &renders});
  window.set_root(fw::AnyView(view));
  window.draw(t.app());
  window.refresh();
  window.draw(t.app());
  std::fill(std::begin(counts), std::end(counts), 0);
  renders = 0;
  for (auto _ : state) {
    window.refresh();
    window.draw(t.app());
  }
  const double n = renders ? static_cast<double>(renders) : 1.0;
  state.counters["open_allocs"] = static_cast<double>(counts[0]) / n;
  state.counters["presence_allocs"] = static_cast<double>(counts[1]) / n;
  state.counters["focus_allocs"] = static_cast<double>(counts[2]) / n;
  state.counters["keyed_state_allocs"] = static_cast<double>(counts[3]) / n;
}
BENCHMARK(BM_SteadyOverlayStateRender)->Unit(benchmark::kMicrosecond);

// ---- A modal over the card page ----

struct ModalFrameState {
  bool with_modal = false;
  bool open = false;
};

struct ModalFramePage {
  std::shared_ptr<ModalFrameState> s;
  fw::AnyElement render(fw::Window& w, fw::Context<ModalFramePage>& cx) {
    fw::App& a = cx.app();
    fw::Div page = fw::div().size_full().relative().child(card_grid::render());
    if (s->with_modal) {
      Modal m{"bench-modal"};
      m.open = s->open;
      m.on_open_change = [](bool, fw::Window&, fw::App&) {};
      m.title = "Reading settings";
      m.description = "How pages are laid out and turned.";
      for (const char* row : {"Fit to width", "Pages turn from right to left", "Two pages"}) {
        m.body.push_back(fw::AnyElement(fw::div().h(fw::px(28)).child(row)));
      }
      m.footer = fw::AnyElement(fw::div()
                                    .flex()
                                    .gap(fw::px(8))
                                    .child(new_button("cancel", "Cancel").render(w, a))
                                    .child(new_button("save", "Save").render(w, a)));
      page.child(std::move(m).render(w, a));
    }
    return fw::AnyElement(std::move(page));
  }
};

struct ModalFrames : OffscreenApp {
  ModalFrames() : OffscreenApp(card_grid::kViewport) {
    app->update([](fw::App& a) { card_grid::install_cover_loaders(a); });
  }

  struct Page {
    std::unique_ptr<fw::Window> window;
    std::shared_ptr<ModalFrameState> state = std::make_shared<ModalFrameState>();
  };
  // A window of the page with its covers loaded.
  Page page(bool with_modal, bool open) {
    Page p;
    p.state->with_modal = with_modal;
    p.state->open = open;
    p.window = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{card_grid::kViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update(
        [&](fw::App& a) { return a.new_entity<ModalFramePage>(ModalFramePage{p.state}); });
    p.window->set_root(fw::AnyView(root));
    settle(*p.window, std::chrono::milliseconds(400));
    return p;
  }
  // Draws whenever the window asks, for `span` of real time (covers load, motion settles); with
  // `shown`, presents every frame as a window would.
  void settle(fw::Window& w, std::chrono::milliseconds span, bool shown = false) {
    const auto until = app->now() + span;
    draw(w, true);
    if (shown) present(w);
    while (app->now() < until) {
      platform->run_until([&] { return w.needs_draw(); }, until);
      if (!w.needs_draw()) continue;
      draw(w, false);
      if (shown) present(w);
    }
  }
  void draw(fw::Window& w, bool refresh) {
    if (refresh) w.refresh();
    app->update([&](fw::App& a) { w.draw(a); });
  }
};

// Ended before `main` returns: an open modal gives its back claim back when the app shuts down,
// which must happen while the thread's state still exists.
std::unique_ptr<ModalFrames>& modal_frames_slot() {
  static std::unique_ptr<ModalFrames> f;
  return f;
}
ModalFrames& modal_frames() {
  auto& f = modal_frames_slot();
  if (!f) f = std::make_unique<ModalFrames>();
  return *f;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The modal's share of building a frame (every view renders, lays out, prepaints and paints into
// the scene): the page with the settled modal against the page alone, frame by frame. The time
// shown is the frame with the modal; "modal_share_ms" the difference.
void BM_ModalOverCardGrid_BuildShare(benchmark::State& state) {
  auto& f = modal_frames();
  auto alone = f.page(false, false);
  auto with = f.page(true, true);
  double page_ms = 0, with_ms = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    f.draw(*alone.window, true);
    page_ms += ms_since(start);
    start = std::chrono::steady_clock::now();
    f.draw(*with.window, true);
    const double ms = ms_since(start);
    with_ms += ms;
    state.SetIterationTime(ms / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["page_ms"] = page_ms / n;
  state.counters["modal_share_ms"] = (with_ms - page_ms) / n;
}
BENCHMARK(BM_ModalOverCardGrid_BuildShare)->Unit(benchmark::kMillisecond)->UseManualTime();

// The frame in which a closed modal opens, built and painted the way a window paints it (what
// changed, over the page's kept pixels); its entry animation starts.
void BM_ModalOverCardGrid_OpeningFrame(benchmark::State& state) {
  auto& f = modal_frames();
  auto p = f.page(true, true);  // painted once: the shadows are in the cache
  f.paint(*p.window);
  double build_ms = 0, paint_ms = 0;
  for (auto _ : state) {
    p.state->with_modal = false;  // not drawn: its state goes
    f.draw(*p.window, true);
    f.present(*p.window);
    p.state->with_modal = true;
    p.state->open = false;
    f.draw(*p.window, true);
    f.present(*p.window);
    p.state->open = true;
    const auto start = std::chrono::steady_clock::now();
    f.draw(*p.window, true);
    const double built = ms_since(start);
    f.present(*p.window);
    const double ms = ms_since(start);
    build_ms += built;
    paint_ms += ms - built;
    state.SetIterationTime(ms / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["build_ms"] = build_ms / n;
  state.counters["paint_ms"] = paint_ms / n;
}
BENCHMARK(BM_ModalOverCardGrid_OpeningFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// Closing a settled modal: with 0 the frame that starts the close (the page renders), with 1 a
// frame of the exit 16 ms later (the animated layers only), each built and painted as a window
// paints them. Every iteration opens the modal again and lets it settle, untimed, every frame
// presented.
void BM_ModalOverCardGrid_ClosingFrame(benchmark::State& state) {
  auto& f = modal_frames();
  auto p = f.page(true, false);
  f.present(*p.window);
  p.state->open = true;
  f.settle(*p.window, std::chrono::milliseconds(260), true);
  double build_ms = 0, paint_ms = 0;
  const auto frame = [&](bool refresh) {
    const auto start = std::chrono::steady_clock::now();
    f.draw(*p.window, refresh);
    const double built = ms_since(start);
    f.present(*p.window);
    const double ms = ms_since(start);
    return std::pair(built, ms - built);
  };
  for (auto _ : state) {
    p.state->open = false;
    auto [built, painted] = frame(true);
    if (state.range(0) == 1) {
      f.platform->run_until([] { return false; }, f.app->now() + std::chrono::milliseconds(16));
      std::tie(built, painted) = frame(false);
    }
    build_ms += built;
    paint_ms += painted;
    state.SetIterationTime((built + painted) / 1000);
    f.settle(*p.window, std::chrono::milliseconds(260), true);
    p.state->open = true;
    f.settle(*p.window, std::chrono::milliseconds(260), true);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["build_ms"] = build_ms / n;
  state.counters["paint_ms"] = paint_ms / n;
}
BENCHMARK(BM_ModalOverCardGrid_ClosingFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  modal_frames_slot().reset();
  return 0;
}

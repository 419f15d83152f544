// Floating placement: 1,000 open popovers with triggers and content sizes spread over a
// 1180 × 760 window, each taken through the whole placement path of a frame (the boundary from
// the window's insets, right-to-left mirroring, the side rule, the arrow offset and the anchored
// origin kept 8 px inside the window). "allocs" counts allocations per iteration (none expected).
// Also the allocations of a steady render of an open overlay's presence, focus and open state.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/overlay/floating.h"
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

}  // namespace

BENCHMARK_MAIN();

// Motion and scrolling: an animation frame of 50 animated elements (no view renders), one spring
// step, and scrolled frames of the virtual list at 10 and 100,000 rows. Frames are drawn on the
// test platform (render, layout, prepaint, paint and present; no rasterising).
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

#include "framework/animation/clock.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/virtual_list.h"

namespace {

using namespace std::chrono_literals;

fw::StyleRefinement full() {
  fw::StyleRefinement s;
  s.width = fw::layout::percent(100);
  s.height = fw::layout::percent(100);
  return s;
}

struct Cards {
  fw::AnyElement render(fw::Window&, fw::Context<Cards>&) {
    fw::Div root;
    root.style() = full();
    for (int i = 0; i < 50; ++i) {
      fw::Div card;
      card.style().width = fw::layout::px(40);
      card.style().height = fw::layout::px(40);
      card.style().background = fw::Fill{fw::Hsla{0.1f * static_cast<float>(i % 10), 1, 0.5f, 1}};
      auto e = vorl::motion::animated(fw::ElementId("card", i), std::move(card));
      e.initial = vorl::motion::MotionValues{};
      e.animate.x = 200;
      e.transition = vorl::motion::Spring{2.0f, 0.8f};
      e.repeat = {std::numeric_limits<float>::infinity(), true};
      (void)std::move(root).child(std::move(e).into_element());  // adds in place
    }
    return root;
  }
};

void BM_LayerAnimationFrame_50Elements(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1});
  auto view = t.app().new_entity<Cards>(Cards{});
  window.set_root(fw::AnyView(view));
  t.update([&](fw::App& a) { window.draw(a); });
  auto renders = window.render_count(view.id());
  for (auto _ : state) {
    t.advance_clock(16ms);
    t.update([&](fw::App& a) { window.draw(a); });
  }
  state.counters["views_rendered"] = static_cast<double>(window.render_count(view.id()) - renders);
  state.counters["primitives"] = static_cast<double>(window.scene().primitives.size());
  state.counters["first_x"] = static_cast<double>(window.scene().primitives.front().transform.tx);
}
BENCHMARK(BM_LayerAnimationFrame_50Elements);

void BM_SpringStep(benchmark::State& state) {
  float p = 0, v = 0;
  for (auto _ : state) {
    auto s = vorl::components::critically_damped_step(p, 5000, v, 24, 0.016f, 100000);
    p = s.settled ? 0 : s.position;
    v = s.settled ? 0 : s.velocity;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_SpringStep);

struct Row {
  std::size_t index = 0;
  fw::AnyElement render(fw::Window&, fw::Context<Row>&) {
    fw::Div d;
    d.style().height = fw::layout::px(28);
    return std::move(d).child(fw::AnyElement(std::string("Chapter ") + std::to_string(index)));
  }
};

struct List {
  std::size_t count;
  fw::ScrollHandle handle;
  std::shared_ptr<vorl::components::RowCache<std::size_t, Row>> cache =
      std::make_shared<vorl::components::RowCache<std::size_t, Row>>();
  fw::AnyElement render(fw::Window& w, fw::Context<List>& cx) {
    vorl::components::VirtualList<std::size_t, Row> list;
    list.id = "list";
    list.style = full();
    list.cache = cache;
    list.count = count;
    list.row_height = 28;
    list.scroll_handle = handle;
    list.row = std::make_shared<std::function<Row(std::size_t, fw::Context<Row>&)>>(
        [](std::size_t r, fw::Context<Row>&) { return Row{r}; });
    return std::move(list).render(w, cx.app());
  }
};

void BM_VirtualListScrolledFrame(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1});
  auto view = t.app().new_entity<List>(List{static_cast<std::size_t>(state.range(0))});
  window.set_root(fw::AnyView(view));
  t.update([&](fw::App& a) { window.draw(a); });
  auto handle = view.read(t.app()).handle;
  float position = 0;
  for (auto _ : state) {
    position = position >= 200 ? 0 : position + 28;
    vorl::components::set_scroll_position(handle, 0, position);
    t.update([&](fw::App& a) {
      window.mark_view_dirty(view.id());
      window.draw(a);
    });
  }
}
BENCHMARK(BM_VirtualListScrolledFrame)->Arg(10)->Arg(100)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

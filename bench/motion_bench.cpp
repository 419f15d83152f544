// Motion and scrolling on the off-screen Qt backend at 1180 × 760, whole frames (build, layout,
// paint into the scene, then painted with QPainter as the backing store gets it):
// - spring scrolling over a page of 500 cards: a wheel notch and a 2 s key hold, each from the
//   first event until the spring has settled, with frames paced at 60 Hz on the real clock; the
//   maximum and the 99th percentile of the frame times are the counters;
// - an animation frame of 50 animated elements on running springs with no dirty view;
// - scrolled frames of the virtual list at 10 and 100,000 rows;
// and, without frames, one spring step and `use_tween` with four values. "allocs" counts
// allocations per call (the test programs' counting allocator).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "bench/offscreen_app.h"
#include "framework/animation/clock.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/keymap.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/components/virtual_list.h"
// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr fw::Size kViewport = {1180, 760};

fw::StyleRefinement full() {
  fw::StyleRefinement s;
  s.width = fw::layout::percent(100);
  s.height = fw::layout::percent(100);
  return s;
}

OffscreenApp& offscreen() {
  static OffscreenApp app(kViewport);
  return app;
}

std::unique_ptr<fw::Window> open(fw::AnyView root) {
  auto& f = offscreen();
  auto w = std::make_unique<fw::Window>(
      *f.app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, f.text});
  w->set_root(std::move(root));
  return w;
}

// One whole frame: drawn when the window asks for one, then painted.
double frame_ms(fw::Window& w) {
  auto& f = offscreen();
  const auto start = Clock::now();
  if (w.needs_draw()) f.app->update([&](fw::App& a) { w.draw(a); });
  f.paint(w);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- Spring scrolling over 500 cards ----

// The cards, a cached view of its own (as a page section is): a scrolled frame re-renders only
// the page around it.
struct Cards500 {
  static constexpr float kHeight = 100 * 108 + 32;  // 5 cards a row, 96 px and a 12 px gap each
  fw::AnyElement render(fw::Window&, fw::Context<Cards500>& cx) {
    const auto& theme = vorl::theme::current_resolved_theme(cx.app());
    fw::Div grid = fw::div().flex().flex_wrap().gap(fw::px(12)).p(fw::px(16)).size_full();
    for (int i = 0; i < 500; ++i) {
      grid.child(fw::AnyElement(
          fw::div()
              .w(fw::px(200))
              .h(fw::px(96))
              .flex()
              .flex_col()
              .gap(fw::px(4))
              .p(fw::px(10))
              .rounded(8)
              .border(1)
              .border_color(theme.line)
              .bg(theme.surface_raised)
              .child(fw::AnyElement(
                  fw::div().flex().gap(fw::px(6)).items_center()
                      .child(vorl::components::Icon("i-lucide-book-open").size(16))
                      .child(fw::AnyElement(fw::text("Series " + std::to_string(i))))))
              .child(fw::AnyElement(fw::div().text_color(theme.text_muted).child(
                  fw::AnyElement(fw::text("Chapter " + std::to_string(i % 40 + 1))))))));
    }
    return fw::AnyElement(std::move(grid));
  }
};

struct CardPage {
  fw::Entity<Cards500> cards;
  fw::ScrollHandle handle;
  fw::FocusHandle focus;
  fw::AnyElement render(fw::Window& w, fw::Context<CardPage>&) {
    fw::StyleRefinement box;
    box.width = fw::layout::percent(100);
    box.height = fw::layout::px(Cards500::kHeight);
    box.flex_shrink = 0;
    fw::Div area = fw::div().id("page").size_full().overflow_y_scroll();
    area = vorl::components::make_scrollable(
        std::move(area).track_focus(focus).child(fw::AnyElement(fw::AnyView(cards).cached(box))),
        0, w, &handle);
    return fw::AnyElement(
        vorl::components::attach_keyboard_scrolling(std::move(area), handle, 0, focus, w));
  }
};

struct FrameTimes {
  std::vector<double> ms;
  void report(benchmark::State& state) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    const auto p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(0.99 * ms.size()))];
    state.counters["max_ms"] = ms.back();
    state.counters["p99_ms"] = p99;
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(ms.size()), benchmark::Counter::kAvgIterations);
  }
};

bool settled(fw::Window& w) {
  auto& a = vorl::components::scroll_animations(*offscreen().app);
  return !a.spring && !a.wheel && !w.needs_draw();
}

// Frames on a 60 Hz beat until the spring has settled; `events(t)` sends what arrives before the
// frame at `t` since the start.
template <class Events>
void run_paced(fw::Window& w, FrameTimes& times, Events events) {
  const auto start = Clock::now();
  auto next = start;
  for (int n = 0; n < 2000; ++n) {
    std::this_thread::sleep_until(next);
    next += std::chrono::microseconds(16667);
    const bool more = events(Clock::now() - start);
    times.ms.push_back(frame_ms(w));
    if (!more && settled(w)) return;
  }
}

struct ScrollFixture {
  fw::Entity<CardPage> page = offscreen().app->update([](fw::App& a) {
    return a.new_entity<CardPage>(CardPage{a.new_entity<Cards500>(Cards500{})});
  });
  std::unique_ptr<fw::Window> window;
  ScrollFixture() {
    auto& f = offscreen();
    window = open(fw::AnyView(page));
    frame_ms(*window);
    auto focus = f.app->update([&](fw::App& a) { return page.read(a).focus; });
    window->focus(focus);
    frame_ms(*window);
  }
  fw::ScrollHandle handle() {
    return offscreen().app->update([&](fw::App& a) { return page.read(a).handle; });
  }
  void send(const fw::PlatformInput& input) {
    offscreen().app->update([&](fw::App& a) { window->dispatch_event(input, a); });
  }
  void back_to_top() {
    vorl::components::set_scroll_position(handle(), 0, 0);
    window->refresh();
    frame_ms(*window);
  }
};

// How often the cards view rendered per measured frame (a scrolled frame should reuse it); the
// refresh that puts the page back to the top before each run is not counted.
double card_renders_per_frame(ScrollFixture& f, std::uint64_t before, const FrameTimes& times,
                              std::uint64_t runs) {
  const auto cards = offscreen().app->update([&](fw::App& a) { return f.page.read(a).cards.id(); });
  const auto renders = f.window->render_count(cards) - before - runs;
  return times.ms.empty() ? 0
                          : static_cast<double>(renders) / static_cast<double>(times.ms.size());
}

void BM_SpringScrollWheelNotch(benchmark::State& state) {
  ScrollFixture f;
  FrameTimes times;
  float moved = 0;
  const auto before = f.window->render_count(
      offscreen().app->update([&](fw::App& a) { return f.page.read(a).cards.id(); }));
  for (auto _ : state) {
    f.back_to_top();
    bool sent = false;
    run_paced(*f.window, times, [&](Clock::duration) {
      if (!sent) {
        f.send(fw::ScrollWheelEvent{{590, 380}, {fw::ScrollDelta::Kind::Lines, {0, -3}}, {}});
        sent = true;
      }
      return false;
    });
    moved = vorl::components::scroll_position(f.handle(), 0);
  }
  state.counters["cards_rendered_per_frame"] =
      card_renders_per_frame(f, before, times, state.iterations());
  times.report(state);
  state.counters["moved_px"] = moved;
}
BENCHMARK(BM_SpringScrollWheelNotch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SpringScrollKeyHold2s(benchmark::State& state) {
  ScrollFixture f;
  FrameTimes times;
  const fw::Keystroke down = *fw::parse_keystroke("down");
  float moved = 0;
  for (auto _ : state) {
    f.back_to_top();
    // The first press, auto-repeats from 500 ms every 33 ms, the release at 2 s.
    auto next_repeat = Clock::duration(500ms);
    bool pressed = false, released = false;
    run_paced(*f.window, times, [&](Clock::duration t) {
      if (!pressed) {
        f.send(fw::KeyDownEvent{down, false});
        pressed = true;
      }
      while (!released && t >= next_repeat && next_repeat < 2s) {
        f.send(fw::KeyDownEvent{down, true});
        next_repeat += 33ms;
      }
      if (!released && t >= 2s) {
        f.send(fw::KeyUpEvent{down});
        released = true;
      }
      return !released;
    });
    moved = vorl::components::scroll_position(f.handle(), 0);
  }
  times.report(state);
  state.counters["moved_px"] = moved;
}
BENCHMARK(BM_SpringScrollKeyHold2s)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SpringStep(benchmark::State& state) {
  float p = 0, v = 0;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    auto s = vorl::components::critically_damped_step(p, 5000, v, 24, 0.016f, 100000);
    p = s.settled ? 0 : s.position;
    v = s.settled ? 0 : s.velocity;
    benchmark::DoNotOptimize(p);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpringStep);

// The spring's whole frame step as a frame runs it (the queued callback: record, clamps, the
// handle's offset, the view marked, the next step queued). The page is put back to the top
// before each step, so the spring never settles.
void BM_SpringFrameStep(benchmark::State& state) {
  ScrollFixture f;
  auto handle = f.handle();
  auto& app = *offscreen().app;
  fw::Window& w = *f.window;
  std::uint64_t allocs = 0;
  app.update([&](fw::App& a) {
    vorl::components::spring_scroll_to(w, a, handle, 0, 1e9f, std::nullopt);
    w.run_frame_callbacks(a);  // the first step makes its record
    w.run_frame_callbacks(a);
    const auto before = vorl::testing::allocation_count();
    for (auto _ : state) {
      vorl::components::set_scroll_position(handle, 0, 0);
      w.run_frame_callbacks(a);
    }
    allocs = vorl::testing::allocation_count() - before;
    vorl::components::cancel_spring_scroll(a, handle);
    w.run_frame_callbacks(a);
  });
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpringFrameStep);

// ---- use_tween ----

struct Tweens {
  bool* measure;
  double* ns;
  std::uint64_t* allocs;
  std::uint64_t* calls;
  float shift = 0;
  fw::AnyElement render(fw::Window& w, fw::Context<Tweens>& cx) {
    const float targets[4] = {shift, 1 + shift, 2 + shift, 3 + shift};
    static const std::vector<fw::ElementId> ids = [] {
      std::vector<fw::ElementId> out;
      for (int i = 0; i < 100; ++i) out.emplace_back("tween", i);
      return out;
    }();
    const auto before = vorl::testing::allocation_count();
    const auto start = Clock::now();
    float sum = 0;
    for (const auto& id : ids) {
      sum += vorl::motion::use_tween(id, targets, 200ms, w, cx.app())[0];
    }
    const auto took = Clock::now() - start;
    if (*measure) {
      *ns += std::chrono::duration<double, std::nano>(took).count();
      *allocs += vorl::testing::allocation_count() - before;
      *calls += 100;
    }
    benchmark::DoNotOptimize(sum);
    return fw::AnyElement(fw::div().size_full());
  }
};

void BM_UseTween4(benchmark::State& state) {
  auto& f = offscreen();
  bool measure = false;
  double ns = 0;
  std::uint64_t allocs = 0, calls = 0;
  auto view = f.app->update(
      [&](fw::App& a) { return a.new_entity<Tweens>(Tweens{&measure, &ns, &allocs, &calls}); });
  auto w = open(fw::AnyView(view));
  frame_ms(*w);
  const bool running = state.range(0) != 0;
  for (auto _ : state) {
    if (running) {
      // A new target each frame: every tween runs.
      f.app->update([&](fw::App& a) {
        view.update(a, [](Tweens& t, fw::Context<Tweens>&) { t.shift += 1; });
      });
    }
    measure = true;
    w->refresh();
    f.app->update([&](fw::App& a) { w->draw(a); });
    measure = false;
  }
  state.counters["ns_per_call"] = calls ? ns / static_cast<double>(calls) : 0;
  state.counters["allocs_per_call"] =
      calls ? static_cast<double>(allocs) / static_cast<double>(calls) : 0;
  state.SetLabel(running ? "retargeted every frame" : "steady");
}
BENCHMARK(BM_UseTween4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Layer animation ----

struct Cards {
  fw::AnyElement render(fw::Window&, fw::Context<Cards>&) {
    fw::Div root;
    root.style() = full();
    root.flex().flex_wrap().gap(fw::px(8)).p(fw::px(8));
    for (int i = 0; i < 50; ++i) {
      fw::Div card = fw::div().w(fw::px(120)).h(fw::px(64)).rounded(8).bg(
          fw::Hsla{0.1f * static_cast<float>(i % 10), 0.7f, 0.5f, 1});
      card.child(fw::AnyElement(fw::text("Card " + std::to_string(i))));
      auto e = vorl::motion::animated(fw::ElementId("card", i), std::move(card));
      e.initial = vorl::motion::MotionValues{};
      e.animate.x = 200;
      e.transition = vorl::motion::Spring{2.0f, 0.8f};
      e.repeat = {std::numeric_limits<float>::infinity(), true};
      root.child(std::move(e).into_element());
    }
    return fw::AnyElement(std::move(root));
  }
};

void BM_LayerAnimationFrame50(benchmark::State& state) {
  auto& f = offscreen();
  auto view = f.app->update([](fw::App& a) { return a.new_entity<Cards>(Cards{}); });
  auto w = open(fw::AnyView(view));
  frame_ms(*w);
  frame_ms(*w);
  const auto renders = w->render_count(view.id());
  bool asked = true;
  for (auto _ : state) {
    asked = asked && w->needs_draw();
    frame_ms(*w);
  }
  state.counters["views_rendered"] = static_cast<double>(w->render_count(view.id()) - renders);
  state.counters["kept_asking"] = asked ? 1 : 0;
}
BENCHMARK(BM_LayerAnimationFrame50)->Unit(benchmark::kMillisecond);

// ---- Virtual list ----

struct Row {
  std::size_t index = 0;
  fw::AnyElement render(fw::Window&, fw::Context<Row>&) {
    return fw::AnyElement(fw::div()
                              .h(fw::px(28))
                              .flex()
                              .items_center()
                              .gap(fw::px(8))
                              .px_(fw::px(12))
                              .child(vorl::components::Icon("i-lucide-file-text").size(16))
                              .child(fw::AnyElement(
                                  fw::text("Chapter " + std::to_string(index + 1)))));
  }
};

struct List {
  std::size_t count;
  vorl::components::ScrollAreaHandle handle;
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
  auto& f = offscreen();
  const auto count = static_cast<std::size_t>(state.range(0));
  auto view = f.app->update([&](fw::App& a) { return a.new_entity<List>(List{count}); });
  auto w = open(fw::AnyView(view));
  frame_ms(*w);
  auto handle = f.app->update([&](fw::App& a) { return view.read(a).handle.scroll_handle(); });
  const float max = std::max(0.0f, static_cast<float>(count) * 28 - kViewport.height);
  float position = 0;
  for (auto _ : state) {
    position = position + 28 > std::min(max, 2800.0f) ? 0 : position + 28;
    vorl::components::set_scroll_position(handle, 0, position);
    f.app->update([&](fw::App&) { w->mark_view_dirty(view.id()); });
    frame_ms(*w);
  }
}
// 10 rows do not fill the window; 100 do, as 100,000 do: those two compare like with like.
BENCHMARK(BM_VirtualListScrolledFrame)->Arg(10)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Page layout: a sectioned-scroll page of 50 sections and 5,000 rows scrolled from top to bottom
// (whole frames on the test platform: render, layout, prepaint, paint), with and without the
// accessibility flag, and standing still while one section changes; the scroll area's windowing of
// 10,000 items in 3 lanes and of 1,000 and 1,000,000 uniform items, and whole frames of a
// virtualised area of 10,000 rows scrolled; taking a section's states out
// and putting them back; a changing write of the dashboard's stored sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/components/layout/scroll_area.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"
#include "ui-library/testing/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median and 99th percentile of frame times, in ms.
void report_frames(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}

// Frames of the view scrolled 120 px a frame, back to the top at the end, reported.
void wheel_step_frames(benchmark::State& state, fw::TestApp& t, fw::Window& window,
                       fw::EntityId view, const fw::ScrollHandle& scroll) {
  std::vector<double> ms;
  float position = 0;
  for (auto _ : state) {
    const float max = scroll.max_offset().height;
    position = position + 120 > max ? 0 : position + 120;
    vorl::components::set_scroll_position(scroll, 0, position);
    const auto start = Clock::now();
    t.update([&](fw::App& a) {
      window.mark_view_dirty(view);
      window.draw(a);
    });
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  report_frames(state, ms);
}


// 100 rows of an icon and a text; heights vary by section.
struct RowsSection {
  int index = 0;
  fw::AnyElement render(fw::Window&, fw::Context<RowsSection>&) {
    fw::Div column = fw::div().flex_col();
    const float row_height = 24.0f + static_cast<float>(index % 3) * 4;
    for (int r = 0; r < 100; ++r) {
      column = fw::Div(std::move(column).child(fw::AnyElement(
          fw::div()
              .flex()
              .items_center()
              .h(fw::px(row_height))
              .child(fw::AnyElement(
                  fw::div().w(fw::px(16)).h(fw::px(16)).bg(fw::Hsla{0.6f, 0.5f, 0.5f, 1})))
              .child(fw::AnyElement(std::string("Chapter ") + std::to_string(index * 100 + r))))));
    }
    return fw::AnyElement(std::move(column));
  }
};

struct Page {
  std::vector<fw::Entity<RowsSection>> sections;
  vorl::components::ScrollAreaHandle handle;
  fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
    vorl::components::SectionedScroll scroll("bench-sections");
    scroll.style.width = fw::layout::percent(100);
    scroll.style.height = fw::layout::percent(100);
    scroll.handle = handle;
    std::vector<fw::AnyView> views;
    for (const auto& s : sections) views.emplace_back(s);
    scroll.sections = std::move(views);
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(std::move(scroll))));
  }
};

// A window showing the 50-section page, drawn until its heights are known.
struct OpenPage {
  fw::TestApp t;
  fw::Window window;
  fw::Entity<Page> view;
  fw::ScrollHandle scroll;

  explicit OpenPage(bool accessibility)
      : window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1}), view(make_page(t)) {
    window.set_accessibility_active(accessibility);
    window.set_root(fw::AnyView(view));
    for (int i = 0; i < 4; ++i) draw();
    scroll = view.read(t.app()).handle.scroll_handle();
  }
  static fw::Entity<Page> make_page(fw::TestApp& t) {
    Page page;
    for (int i = 0; i < 50; ++i) {
      page.sections.push_back(t.app().new_entity<RowsSection>(RowsSection{i}));
    }
    return t.app().new_entity<Page>(std::move(page));
  }
  void draw() {
    t.update([&](fw::App& a) { window.draw(a); });
    t.run_until_parked();
  }
};

void BM_SectionedPageScrolledByWheelSteps(benchmark::State& state) {
  OpenPage open(state.range(0) != 0);
  auto& [t, window, view, scroll] = open;
  state.counters["viewport_px"] = static_cast<double>(scroll.bounds().size.height);
  wheel_step_frames(state, t, window, view.id(), scroll);
  state.counters["content_px"] = static_cast<double>(scroll.max_offset().height);
}
BENCHMARK(BM_SectionedPageScrolledByWheelSteps)->Arg(0)->Arg(1);

// The page standing still while one visible section changes each frame (as typing into it
// would): the other sections' cached output is reused, with the accessibility flag on too.
void BM_SectionedPageOneSectionChanges(benchmark::State& state) {
  OpenPage open(state.range(0) != 0);
  const auto changing = open.view.read(open.t.app()).sections[0];  // at the top, in view
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    open.t.update([&](fw::App& a) {
      a.notify(changing.id());
      open.window.draw(a);
    });
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  report_frames(state, ms);
}
BENCHMARK(BM_SectionedPageOneSectionChanges)->Arg(0)->Arg(1);

// A virtualised scroll area of 10,000 rows of 40 px (one lane, or three with sizes of their
// own) in a 760 px window, scrolled 120 px a frame: whole frames.
struct VirtualAreaPage {
  bool lanes = false;
  vorl::components::ScrollAreaHandle handle;
  fw::AnyElement render(fw::Window& window, fw::Context<VirtualAreaPage>& cx) {
    vorl::components::VirtualizeOptions options;
    options.estimate_size = 40;
    options.overscan = 4;
    options.gap = lanes ? 8 : 0;
    options.lanes = lanes ? 3 : 1;
    vorl::components::ScrollArea area("bench-area");
    area.style.width = fw::layout::percent(100);
    area.style.height = fw::layout::percent(100);
    if (lanes) {
      area.item_size = std::make_shared<const vorl::components::ItemSizeFn>(
          [](std::size_t i, float) { return 30.0f + static_cast<float>(i % 7) * 5; });
    }
    return fw::AnyElement(fw::div().size_full().child(
        std::move(area)
            .items(10'000,
                   [](std::size_t i, fw::Window&, fw::App&) -> std::optional<fw::AnyElement> {
                     return fw::AnyElement(fw::div().flex().items_center().size_full().child(
                         fw::AnyElement("Row " + std::to_string(i))));
                   })
            .virtualized(options)
            .with_handle(handle)
            .render(window, cx.app())));
  }
};

void BM_VirtualScrollAreaScrolled(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1});
  auto view = t.app().new_entity<VirtualAreaPage>(VirtualAreaPage{state.range(0) != 0, {}});
  window.set_root(fw::AnyView(view));
  const auto draw = [&] {
    t.update([&](fw::App& a) { window.draw(a); });
    t.run_until_parked();
  };
  for (int i = 0; i < 4; ++i) draw();
  fw::ScrollHandle scroll = view.read(t.app()).handle.scroll_handle();
  wheel_step_frames(state, t, window, view.id(), scroll);
}
BENCHMARK(BM_VirtualScrollAreaScrolled)->Arg(0)->Arg(1);

void BM_ScrollAreaWindowing(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool lanes = state.range(1) != 0;
  vorl::components::VirtualizeOptions options;
  options.estimate_size = 40;
  options.overscan = 4;
  options.gap = lanes ? 8 : 0;
  options.lanes = lanes ? 3 : 1;
  vorl::components::ItemSizeFn sizes = [](std::size_t i, float) {
    return 30.0f + static_cast<float>(i % 7) * 5;
  };
  float position = 0;
  for (auto _ : state) {
    auto layout = vorl::components::virtual_layout(count, options, lanes ? &sizes : nullptr, 900);
    position = position > layout.total ? 0 : position + 333;
    auto built = layout.built(position, position + 700, options.overscan);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_ScrollAreaWindowing)
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMicrosecond);

struct KeyedCounter {
  int value = 0;
};

// One section's worth of element states (100) taken out and put back, beside 0 or 10,000 states
// of other sections (the take-out looks only at the section's own).
void BM_StashAndRestoreOneSection(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{800, 600}, 16, 1});
  struct Holder {
    int others = 0;
    fw::AnyElement render(fw::Window& w, fw::Context<Holder>& cx) {
      fw::Div section = fw::div().id("section");
      for (int i = 0; i < 100; ++i) {
        (void)w.with_id(fw::ElementId("section"), [&] {
          return w.with_keyed_state<KeyedCounter>(fw::ElementId("row", i), cx.app(),
                                                  KeyedCounter{});
        });
      }
      for (int i = 0; i < others; ++i) {
        (void)w.with_id(fw::ElementId("other"), [&] {
          return w.with_keyed_state<KeyedCounter>(fw::ElementId("row", i), cx.app(),
                                                  KeyedCounter{});
        });
      }
      return fw::AnyElement(std::move(section));
    }
  };
  auto view = t.app().new_entity<Holder>(Holder{static_cast<int>(state.range(0))});
  window.set_root(fw::AnyView(view));
  t.update([&](fw::App& a) { window.draw(a); });
  fw::GlobalElementId prefix;
  prefix.path.push_back(fw::ElementId("section"));
  std::size_t fewest = 100;
  for (auto _ : state) {
    auto stash = window.take_element_states(prefix);
    fewest = std::min(fewest, stash.size());
    window.put_back_element_states(std::move(stash));
    // A frame between, untimed, as on a page: the states come back into use and the frame's
    // record of used states starts afresh.
    state.PauseTiming();
    window.refresh();
    t.update([&](fw::App& a) { window.draw(a); });
    state.ResumeTiming();
  }
  state.counters["states"] = static_cast<double>(fewest);
  state.counters["all_states"] = static_cast<double>(window.element_state_count());
}
BENCHMARK(BM_StashAndRestoreOneSection)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StashAndRestoreOneSection)->Arg(10000)->Iterations(300)->Unit(benchmark::kMicrosecond);

// A changing set on a file of 20 records: serialise, write the temporary file, rename.
void BM_DashboardStorageChangingSet(benchmark::State& state) {
  vorl::testing::ScratchFolder folder;
  vorl::components::FileDashboardStorage storage(folder / "dashboard.json");
  for (int i = 0; i < 20; ++i) {
    storage.set("dashboard-panel-" + std::to_string(i), 20.0f + static_cast<float>(i), false);
  }
  float size = 30;
  for (auto _ : state) {
    size = size == 30 ? 31 : 30;
    storage.set("dashboard-panel-7", size, false);
  }
}
BENCHMARK(BM_DashboardStorageChangingSet)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Dropdown menus on a 1180 × 760 test window with the bundled fonts: the frame that shows an
// opened menu of 200 items (10 groups with icons, key hints, a checkbox and a radio group), with
// the time QPainter then takes for its scene beside it, and of 1,000 and 5,000 to show how it
// grows (and the frame when an item changed since the last opening, which measures every row
// again); a type-ahead keystroke with its frame in an open 200-item menu; and the search
// filter over 1,000 items per keystroke. The command palette's are in palette_bench.cpp.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/offscreen_app.h"

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/menu/root.h"
// The test window is the tests' own; this program takes it in whole.
#include "framework/window/testing/test_window.cpp"

namespace {

using namespace vorl::components;

const char* const kMenuWords[] = {"open",   "read",  "download", "share", "remove",
                                  "rename", "shelf", "cover",    "mark",  "history"};

std::vector<MenuGroup> bench_menu_groups(std::size_t items) {
  std::vector<MenuGroup> groups(10);
  for (std::size_t i = 0; i < items; ++i) {
    const std::string label = std::string(kMenuWords[i % 10]) + " " + kMenuWords[(i / 10) % 10] +
                              " " + std::to_string(i);
    MenuItem item = i % 10 == 3   ? menu_checkbox_item(label, i % 20 == 3, label)
                    : i % 10 == 4 ? menu_radio_item(label, i % 40 == 4, label)
                                  : menu_item(label, label);
    if (i % 3 == 0) item.icon = "i-lucide-folder";
    if (i % 5 == 0) item.kbds = {"ctrl", std::string(1, static_cast<char>('a' + i % 26))};
    groups[i % 10].push_back(std::move(item));
  }
  return groups;
}

struct MenuPage {
  fw::TestApp t;
  std::vector<MenuGroup> groups;
  std::optional<fw::testing::TestWindow> win;

  explicit MenuPage(std::size_t items) : groups(bench_menu_groups(items)) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      install_builtin_icons(app);
    });
    const auto build = [this](fw::Window&, fw::App&) -> fw::AnyElement {
      MenuContentOptions content = new_menu_props_with_static_id("bench-menu-content");
      content.groups = groups;
      fw::Div root = fw::div().id("root").size_full();
      root.child(fw::AnyElement(menu_with_trigger(
          "bench-menu", fw::AnyElement(fw::div().id("t").w(fw::px(80)).h(fw::px(24))),
          std::move(content))));
      return root;
    };
    win.emplace(t, fw::Size{1180, 760}, build, 1, painter().text);
    win->draw();
  }
  // The Qt text system and scene painter (the off-screen platform's).
  static OffscreenApp& painter() {
    static OffscreenApp qt(fw::Size{1180, 760});
    return qt;
  }
  fw::Point trigger() { return win->center_of(fw::child_id("bench-menu", "trigger")); }
};

void BM_MenuOpenFrame(benchmark::State& state) {
  MenuPage page(static_cast<std::size_t>(state.range(0)));
  const fw::Point at = page.trigger();
  double paint_ms = 0;
  for (auto _ : state) {
    page.win->press(at);  // opens, and draws the frame that shows the menu
    state.PauseTiming();
    const auto before = std::chrono::steady_clock::now();
    MenuPage::painter().paint(page.win->window());
    paint_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                    .count();
    page.win->release(at);
    page.win->keystroke("escape");
    page.win->advance_clock(std::chrono::milliseconds(200));
    state.ResumeTiming();
  }
  state.counters["paint_ms"] = benchmark::Counter(paint_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuOpenFrame)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same frame when an item changed since the menu was last open, so that every row is built
// and measured again.
void BM_MenuOpenFrameItemsChanged(benchmark::State& state) {
  MenuPage page(static_cast<std::size_t>(state.range(0)));
  const fw::Point at = page.trigger();
  std::size_t opened = 0;
  for (auto _ : state) {
    page.win->press(at);
    state.PauseTiming();
    page.win->release(at);
    page.win->keystroke("escape");
    page.win->advance_clock(std::chrono::milliseconds(200));
    page.groups[0][0].label = "open open " + std::to_string(++opened);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuOpenFrameItemsChanged)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_MenuTypeaheadKeystroke(benchmark::State& state) {
  MenuPage page(200);
  page.win->click(page.trigger());
  page.win->advance_clock(std::chrono::milliseconds(200));
  const char* const keys[] = {"o", "r", "d", "s"};
  std::size_t i = 0;
  for (auto _ : state) {
    page.win->keystroke(keys[i++ % 4]);
    state.PauseTiming();
    page.win->advance_clock(std::chrono::milliseconds(1100));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuTypeaheadKeystroke)->Unit(benchmark::kMicrosecond);

void BM_MenuFilterKeystroke(benchmark::State& state) {
  const std::vector<MenuGroup> groups = bench_menu_groups(1000);
  const std::vector<std::string> fields = {"label"};
  const char* const terms[] = {"s", "sh", "sha", "shar", "share"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter_menu_groups(groups, terms[i++ % 5], fields));
  }
}
BENCHMARK(BM_MenuFilterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

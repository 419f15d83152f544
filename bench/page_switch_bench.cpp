// Switching pages from the sidebar over a library of 10,000 series: from the press on a sidebar
// link until the new page's frame is drawn (the route change, the outlet, the page's render,
// layout and paint into the frame's scene), each page's data cached by an earlier visit. The
// window is the framework's test window, so presenting the scene on screen is not counted. On
// the test platform background work shares the thread: its time is taken out of the figure and
// shown apart ("_fetch_ms": what a page refetches on arrival, off the UI thread in the program).
//
// Goal: under 16.7 ms for every page.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/pages.h"
#include "bench/app_window.h"
#include "bench/generated_library.h"
#include "framework/accessibility/accessibility.h"
#include "framework/window/testing/test_window.cpp"

namespace {

namespace fs = std::filesystem;
using namespace velpra;

constexpr int kSeries = 10'000;

struct SwitchBench : bench::AppWindowBench {
  bool prepare() {
    return AppWindowBench::prepare(
        [](storage::Connection& c) { return bench::fill_library(c, kSeries, false); },
        fw::Size{1180, 760});
  }
  // The centre of the sidebar link named `label`, from the accessibility tree.
  std::optional<fw::Point> link(std::string_view label) {
    for (const auto& node : win->window().accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Link && node.name == label) {
        return node.bounds.center();
      }
    }
    return std::nullopt;
  }
};

void BM_SwitchPages(benchmark::State& state) {
  SwitchBench bench;
  if (!bench.prepare()) {
    state.SkipWithError("the library could not be made");
    return;
  }
  std::vector<std::string> labels;
  for (const auto& page : ui::shell::shell_pages()) labels.emplace_back(page.label);
  // Every page once, so its data is cached.
  for (const auto& label : labels) {
    if (const auto at = bench.link(label)) {
      bench.win->click(*at);
      bench.settle();
    }
  }
  std::map<std::string, std::vector<double>> by_page, background_by_page;
  for (auto _ : state) {
    for (const auto& label : labels) {
      const auto at = bench.link(label);
      if (!at) continue;
      const auto busy = bench.t.dispatcher().background_busy();
      const auto began = std::chrono::steady_clock::now();
      bench.win->click(*at);
      bench.t.run_until_parked();
      bench.win->draw();
      const auto spent = std::chrono::steady_clock::now() - began;
      const auto background = bench.t.dispatcher().background_busy() - busy;
      by_page[label].push_back(
          std::chrono::duration<double, std::milli>(spent - background).count());
      background_by_page[label].push_back(
          std::chrono::duration<double, std::milli>(background).count());
      bench.settle();
    }
  }
  if (by_page.empty()) {
    state.SkipWithError("no sidebar link was found");
    return;
  }
  double worst = 0;
  for (auto& [label, times] : by_page) {
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters[label + "_ms"] = median;
    worst = std::max(worst, median);
    auto& background = background_by_page[label];
    std::sort(background.begin(), background.end());
    if (background.back() > 0)
      state.counters[label + "_fetch_ms"] = background[background.size() / 2];
  }
  state.counters["worst_median_ms"] = worst;
}
BENCHMARK(BM_SwitchPages)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

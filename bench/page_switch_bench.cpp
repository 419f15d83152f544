// Switching pages from the sidebar over a library of 10,000 series: from the release of a press
// on a sidebar link (the click the link acts on) to the end of the first frame it draws (the route
// change, the outlet, the new page's render, layout and paint into the frame's scene), each page's
// data cached by an earlier visit and checked in that frame's texts. The frames after it (sections
// measured, the overscan built) are drawn untimed. The window is the framework's test window, so
// presenting the scene on screen is not counted. On the test platform background work shares the
// thread: its time is taken out of the figure and shown apart ("_fetch_ms": what a page refetches
// on arrival, off the UI thread in the program).
//
// Goal: under 16.7 ms for every page.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/shell/pages.h"
#include "bench/first_frame.h"
#include "bench/routed_app.h"

namespace {

using namespace velpra;

constexpr int kSeries = 10'000;

// A text each page's first frame shows from its data: the library's series where there are any,
// else the answer that there is nothing (the library holds no history, bookmarks or downloads).
const std::map<std::string, std::string> kShows = {
    {"Home", "Chronicles of the Long Road"},
    {"Library", "Chronicles of the Long Road"},
    {"Explore", "Searching…"},
    {"Updates", "Ch. 40"},
    {"History", "No history yet"},
    {"Bookmarks", "0 pages"},
    {"Stats", "Nothing read yet"},
    {"Downloads", "No downloads"},
    {"Settings", "Titillium Web"},
};

void BM_SwitchPages(benchmark::State& state) {
  bench::RoutedApp bench;
  if (!bench.prepare(kSeries)) {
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
      // The pointer rests on the link and the button goes down, each with its frame of the old
      // page, as a person's do; the release activates the link.
      bench.win->move_to(*at);
      bench.win->press(*at);
      bench.settle();
      const auto frame = bench::first_frame(bench.t, *bench.win, [&] {
        bench.win->window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, *at, {}, 1},
                                           bench.t.app());
        bench.t.run_until_parked();
      });
      const auto expect = kShows.find(label);
      if (expect == kShows.end() || !frame.shows(expect->second)) {
        state.SkipWithError(fmt::format("the first frame of {} lacks its data", label).c_str());
        return;
      }
      by_page[label].push_back(frame.ms - frame.background_ms);
      background_by_page[label].push_back(frame.background_ms);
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

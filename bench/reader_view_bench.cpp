// The reader as a user meets it, the whole app in the framework's test window at 1280 × 800 over
// the services hub in a temporary data folder: a local chapter of 200 pages in a deflated CBZ
// (bench/comic_archive.h), imported into the library.
// - First page: from the router's navigation to the reader route until the first drawn frame in
//   which page 1's picture is drawn (not its placeholder), with the frames it took and the split
//   where frames show it: page list (the page count shows), page loaded (its picture element
//   exists) and picture drawn. On the test platform the background work runs inside the frames'
//   settling, so the whole path usually lands in the first frame and the split is one figure. Three
//   cases: the
//   archive extracted by an earlier open, an archive never opened (in the system's page cache),
//   and the same opened at page 150 (the route's page, as a saved position opens it). Goal 100 ms.
// - Page turn: "right" in paged mode, one per 0.3 s over 100 turns, from the key to the frame
//   in which the next page's picture is drawn; p50, p95 and the worst, the UI thread's own share
//   (render, layout, paint; the test platform runs background work on the same thread, and its
//   time is taken off), and the turns whose picture was not drawn in the turn's own frame. Single
//   and double pages. Goal p95 16 ms, UI thread 4 ms.
// On the test platform the pictures decode on the same thread as the frames, so the figures are
// the whole work of one thread; the window's scene is not presented on a screen.
// bench/reader_live_bench.cpp measures the same paths in the program's own setting: real threads
// and frames painted as the window host paints them.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "bench/comic_archive.h"
#include "bench/routed_app.h"
#include "src/archives/local_library.h"
#include "src/archives/local_pages.h"
#include "ui-library/router/location.h"

namespace {

using namespace velpra;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 200;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The chapter's archive, written once per run; each app has its own data folder, so the archive
// is one that app never opened.
struct Corpus {
  fs::path folder;
  fs::path series;
  fs::path archive;
  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "velpra-reader-view-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
    folder = pattern;
    series = folder / "comics" / "Harbour";
    archive = series / "Harbour c001.cbz";
    fs::create_directories(series);
    if (!bench::write_deflated_cbz(archive, bench::marked_page_jpegs(kPages))) {
      std::fprintf(stderr, "reader_view_bench: the archive was not written\n");
      std::exit(1);
    }
  }
  ~Corpus() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

// The app with the chapter imported into its data folder; `extracted` extracts the archive there
// first, as an earlier open would have (without warming the app's picture cache).
struct ReaderApp {
  bench::RoutedApp app;
  std::string href;
  bool ready = false;

  ReaderApp(std::optional<std::uint32_t> page, bool extracted,
            settings::SpreadMode spread = settings::SpreadMode::Single) {
    const auto nothing = [](storage::Connection&) -> std::expected<void, storage::StorageError> {
      return {};
    };
    if (!app.prepare(nothing, fw::Size{1280, 800})) return;
    const fs::path local = app.folder / "local";
    const archives::LocalSource source{archives::LocalSource::Series{corpus().series}};
    auto imported = archives::import_local_source(*app.db, source, local,
                                                  static_cast<std::int64_t>(std::time(nullptr)));
    if (!imported || imported->chapters.empty()) return;
    const std::string chapter = imported->chapters.front().id.text;
    if (extracted) {
      if (!archives::local_chapter_pages(source, chapter, local)) return;
    }
    app.t.update([&](fw::App& a) {
      auto defaults = ui::settings::reader_settings_setting(a);
      auto chosen = defaults.get_untracked(a);
      chosen.spread = spread;
      defaults.set(chosen, a);
    });
    href = vorl::router::fmt_location(
        ui::reader_route_path("local", imported->manga.id.text, chapter, page));
    ready = true;
  }

  // Page `number`'s picture drawn in the last frame, not its placeholder.
  bool painted(std::uint32_t number) {
    return app.node(fw::accessibility::Role::Image, fmt::format("Page {}", number)) &&
           !app.win->find(fw::ElementId("page-decoding", number));
  }
  bool has_picture_element(std::uint32_t number) {
    return app.node(fw::accessibility::Role::Image, fmt::format("Page {}", number)).has_value() ||
           app.win->find(fw::ElementId("page-decoding", number)).has_value();
  }
  void frame() {
    app.t.run_until_parked();
    app.win->draw();
  }
};

struct FirstPage {
  double list = -1, loaded = -1, picture = -1;
  int frames = 0;
};

// One open of the chapter at `page` (1-based; none: the start) in a fresh app.
std::optional<FirstPage> open_once(std::optional<std::uint32_t> page, bool extracted) {
  ReaderApp r(page, extracted);
  if (!r.ready) return std::nullopt;
  const std::uint32_t number = page.value_or(1);
  FirstPage seen;
  const auto began = Clock::now();
  r.app.navigate(r.href);
  for (; seen.frames < 2000 && seen.picture < 0; ++seen.frames) {
    r.frame();
    const double at = ms(Clock::now() - began);
    if (seen.list < 0 && r.app.win->find(fw::ElementId("reader-page-count"))) seen.list = at;
    if (seen.loaded < 0 && r.has_picture_element(number)) seen.loaded = at;
    if (r.painted(number)) seen.picture = at;
    // Work of other threads (the extraction) lands between frames.
    if (seen.picture < 0) r.app.t.run_until([] { return false; }, std::chrono::milliseconds(0));
  }
  if (seen.picture < 0) return std::nullopt;
  return seen;
}

void first_page(benchmark::State& state, bool never_opened, std::optional<std::uint32_t> page) {
  std::vector<FirstPage> runs;
  for (auto _ : state) {
    auto seen = open_once(page, !never_opened);
    if (!seen) {
      state.SkipWithError("the first page was not drawn");
      return;
    }
    state.SetIterationTime(seen->picture / 1000);
    runs.push_back(*seen);
  }
  auto median = [&](auto member) {
    std::vector<double> v;
    for (const FirstPage& f : runs) v.push_back(f.*member);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["page_list_ms"] = median(&FirstPage::list);
  state.counters["page_loaded_ms"] = median(&FirstPage::loaded);
  state.counters["picture_drawn_ms"] = median(&FirstPage::picture);
  std::vector<double> frames;
  for (const FirstPage& f : runs) frames.push_back(f.frames + 1);
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = frames[frames.size() / 2];
  state.counters["goal_ms"] = 100;
}

void BM_FirstPage_ExtractedBefore(benchmark::State& state) {
  first_page(state, false, std::nullopt);
}
void BM_FirstPage_NeverOpened(benchmark::State& state) { first_page(state, true, std::nullopt); }
void BM_FirstPage_NeverOpenedAtPage150(benchmark::State& state) { first_page(state, true, 150); }

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// 100 turns, one per 0.3 s of the virtual clock, from page 1 of the extracted chapter.
void BM_PageTurn_Paged(benchmark::State& state) {
  const bool two_pages = state.range(0) != 0;
  std::vector<double> latency, ui_thread;
  int late = 0;
  for (auto _ : state) {
    ReaderApp r(std::nullopt, true,
                two_pages ? settings::SpreadMode::Double : settings::SpreadMode::Single);
    if (!r.ready) {
      state.SkipWithError("the app could not be made");
      return;
    }
    r.app.navigate(r.href);
    for (int frames = 0; frames < 2000 && !r.painted(1); ++frames) {
      r.frame();
      r.app.t.run_until([] { return false; }, std::chrono::milliseconds(1));
    }
    // The neighbours the reader prepares before any turn.
    for (int i = 0; i < 200; ++i) {
      r.frame();
      r.app.t.run_until([] { return false; }, std::chrono::milliseconds(1));
    }
    std::uint32_t shown = 1;
    const std::uint32_t step = two_pages ? 2 : 1;
    for (int turn = 0; turn < 100 && shown + step <= kPages; ++turn) {
      const std::uint32_t next = shown + step;
      const auto busy = r.app.t.dispatcher().background_busy();
      const auto began = Clock::now();
      r.app.win->key_down("right");
      r.app.win->key_up("right");
      r.frame();
      const auto first_frame = Clock::now() - began;
      const auto background = r.app.t.dispatcher().background_busy() - busy;
      ui_thread.push_back(ms(first_frame - background));
      int frames = 1;
      while (!r.painted(next) && frames < 500) {
        r.app.t.run_until([] { return false; }, std::chrono::milliseconds(1));
        r.frame();
        ++frames;
      }
      if (frames > 1) ++late;
      latency.push_back(ms(Clock::now() - began));
      shown = next;
      // The rest of the 0.3 s between turns: timers, the neighbours' loads.
      r.app.t.advance_clock(std::chrono::milliseconds(300));
      for (int i = 0; i < 20; ++i) {
        r.frame();
        r.app.t.run_until([] { return false; }, std::chrono::milliseconds(1));
      }
    }
  }
  if (latency.empty()) {
    state.SkipWithError("no turn was measured");
    return;
  }
  state.counters["turn_p50_ms"] = percentile(latency, 0.5);
  state.counters["turn_p95_ms"] = percentile(latency, 0.95);
  state.counters["turn_worst_ms"] = percentile(latency, 1.0);
  state.counters["ui_thread_p95_ms"] = percentile(ui_thread, 0.95);
  state.counters["turns_drawn_late"] = late;
  state.counters["turns"] = static_cast<double>(latency.size());
  state.counters["goal_p95_ms"] = 16;
  state.counters["goal_ui_ms"] = 4;
}

BENCHMARK(BM_FirstPage_ExtractedBefore)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstPage_NeverOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPage_NeverOpenedAtPage150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PageTurn_Paged)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

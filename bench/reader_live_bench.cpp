// The reader as the program runs it: Qt's off-screen platform at 1280 × 800 and scale 1, whose
// background work (extraction, page loads, picture decodes) runs on real threads, the services
// hub in a temporary data folder and the window root, with frames painted into a window-sized
// image as the backing store gets them. The chapter is a 200-page deflated CBZ of busy
// 1500 × 2200 JPEGs (bench/comic_archive.h), imported into the library.
// - First page: from the router's navigation to the reader route until the end of the first
//   presented frame in which page 1's picture is painted (not its placeholder); split into page
//   list (the page count shows), page loaded (its picture element exists), picture ready (the
//   start of the frame that paints it) and painted (presented). An archive
//   extracted before, one never opened (in the system's page cache) and the same at page 150.
//   Goal 100 ms.
// - Page turn: a key, one per 0.3 s over 100 turns, to the end of the presented frame that
//   paints the next spread's pictures: p50, p95 and the worst; the UI thread's work in those
//   frames (render, layout, paint) at p95; the longest frame during the turns and where its time
//   went; the turns that took more than one frame. Single pages, two pages, and two pages right to
//   left. Goals: p95 16 ms, UI thread 4 ms, no frame over 16.7 ms.
// - At rest: the reader's frames on page 1 of a 1,000-chapter series with the head bar shown,
//   each rendering the reader as the pointer crosses a turn zone. Goal: render + layout + paint
//   3 ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/comic_archive.h"
#include "bench/reader_live_app.h"

namespace {

using namespace velpra;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::LiveReader;
using bench::percentile;

constexpr int kPages = 200;
constexpr int kRestChapters = 1000;

double ms(Clock::duration d) { return bench::ms_of(d); }

// The chapter's archive, written once per run. Each case links it under a series folder of its
// own, so every open is of an archive the library has not extracted yet (the bytes stay in the
// page cache).
struct Corpus {
  fs::path folder;
  fs::path archive;
  int copies = 0;
  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "velpra-reader-live-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
    folder = pattern;
    archive = folder / "chapter.cbz";
    if (!bench::write_deflated_cbz(archive, bench::marked_page_jpegs(kPages))) {
      std::fprintf(stderr, "reader_live_bench: the archive was not written\n");
      std::exit(1);
    }
  }
  ~Corpus() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // A new series folder holding the archive as `chapters` chapters.
  fs::path new_series(int chapters) {
    const fs::path series = folder / "comics" / fmt::format("Harbour {}", ++copies);
    fs::create_directories(series);
    for (int c = 1; c <= chapters; ++c) {
      const fs::path to = series / fmt::format("Harbour {} c{:04}.cbz", copies, c);
      std::error_code linked;
      fs::create_hard_link(archive, to, linked);
      if (linked) fs::copy_file(archive, to);
    }
    return series;
  }
  // A new series folder holding the archive.
  fs::path new_series() {
    const fs::path series = folder / "comics" / fmt::format("Harbour {}", ++copies);
    fs::create_directories(series);
    std::error_code linked;
    fs::create_hard_link(archive, series / fmt::format("Harbour {} c001.cbz", copies), linked);
    if (linked) fs::copy_file(archive, series / fmt::format("Harbour {} c001.cbz", copies));
    return series;
  }
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

// Ended before `main` returns, while Qt's application object still exists.
std::unique_ptr<LiveReader>& live_slot() {
  static std::unique_ptr<LiveReader> live;
  return live;
}
LiveReader* live_or_skip(benchmark::State& state) {
  auto& live = live_slot();
  if (!live) {
    live = std::make_unique<LiveReader>();
    if (!live->prepare()) live.reset();
  }
  if (!live) state.SkipWithError("the app could not be made");
  return live.get();
}

struct FirstPage {
  double list = -1, loaded = -1, ready = -1, painted = -1;
  int frames = 0;
};

void first_page(benchmark::State& state, bool extracted, std::optional<std::uint32_t> page) {
  LiveReader* live = live_or_skip(state);
  if (live == nullptr) return;
  live->set_defaults([](settings::ReaderSettings& s) {
    s.spread = settings::SpreadMode::Single;
    s.direction = settings::ReadingDirection::LeftToRight;
  });
  const std::uint32_t number = page.value_or(1);
  std::vector<FirstPage> runs;
  for (auto _ : state) {
    state.PauseTiming();
    const auto href = live->import_chapter(corpus().new_series(), page, extracted);
    state.ResumeTiming();
    if (!href) {
      state.SkipWithError("the chapter could not be imported");
      return;
    }
    FirstPage seen;
    const auto began = Clock::now();
    live->navigate(*href);
    while (seen.painted < 0 && Clock::now() - began < std::chrono::seconds(5)) {
      const double frame_began = ms(Clock::now() - began);
      live->frame();
      ++seen.frames;
      const double at = ms(Clock::now() - began);
      if (seen.list < 0 && live->has_element(fw::ElementId("reader-page-count"))) seen.list = at;
      if (seen.loaded < 0 &&
          (live->has_element(fw::ElementId("page-image", number - 1)) ||
           live->has_element(fw::ElementId("page-decoding", number)))) {
        seen.loaded = at;
      }
      if (live->painted(number)) {
        // The picture was in when the frame that paints it began.
        seen.ready = frame_began;
        seen.painted = at;
        break;
      }
      live->wait(std::chrono::milliseconds(50));
    }
    state.SetIterationTime(std::max(seen.painted, 0.0) / 1000);
    state.PauseTiming();
    live->leave();
    state.ResumeTiming();
    if (seen.painted < 0) {
      state.SkipWithError("the first page was not painted");
      return;
    }
    runs.push_back(seen);
  }
  const auto median = [&](auto member) {
    std::vector<double> v;
    for (const FirstPage& f : runs) v.push_back(f.*member);
    return percentile(v, 0.5);
  };
  state.counters["page_list_ms"] = median(&FirstPage::list);
  state.counters["page_loaded_ms"] = median(&FirstPage::loaded);
  state.counters["picture_ready_ms"] = median(&FirstPage::ready);
  state.counters["painted_ms"] = median(&FirstPage::painted);
  std::vector<double> frames;
  for (const FirstPage& f : runs) frames.push_back(f.frames);
  state.counters["frames"] = percentile(frames, 0.5);
  state.counters["goal_ms"] = 100;
}

void BM_Live_FirstPage_ExtractedBefore(benchmark::State& state) {
  first_page(state, true, std::nullopt);
}
void BM_Live_FirstPage_NeverOpened(benchmark::State& state) {
  first_page(state, false, std::nullopt);
}
void BM_Live_FirstPage_NeverOpenedAtPage150(benchmark::State& state) {
  first_page(state, false, 150);
}

// 100 turns, one per 0.3 s, from page 1 of an extracted chapter. Arg 0: single pages, 1: two
// pages, 2: two pages right to left.
void BM_Live_PageTurn(benchmark::State& state) {
  LiveReader* live = live_or_skip(state);
  if (live == nullptr) return;
  const int variant = static_cast<int>(state.range(0));
  const bool two = variant != 0;
  const bool rtl = variant == 2;
  live->set_defaults([&](settings::ReaderSettings& s) {
    s.spread = two ? settings::SpreadMode::Double : settings::SpreadMode::Single;
    s.direction = rtl ? settings::ReadingDirection::RightToLeft
                      : settings::ReadingDirection::LeftToRight;
    s.spread_when_wide = false;
  });
  std::vector<double> latency, ui_thread, ui_cpu, keys, events, draws, presents, present_cpus,
      present_asleep, preemptions, releases, faults, frames_seen;
  LiveReader::FramePhases longest;
  const auto note_frame = [&](double length) {
    frames_seen.push_back(length);
    if (live->last.total() > longest.total()) longest = live->last;
  };
  int late = 0;
  for (auto _ : state) {
    const auto href = live->import_chapter(corpus().new_series(), std::nullopt, true);
    if (!href) {
      state.SkipWithError("the chapter could not be imported");
      return;
    }
    live->navigate(*href);
    const auto opened = Clock::now();
    while (!live->painted(1) && Clock::now() - opened < std::chrono::seconds(5)) {
      live->frame();
      live->wait(std::chrono::milliseconds(50));
    }
    // The neighbours the reader prepares before any turn.
    live->run_for(std::chrono::milliseconds(1000));
    std::uint32_t shown = 1;
    const std::uint32_t step = two ? 2 : 1;
    for (int turn = 0; turn < 100 && shown + step <= kPages; ++turn) {
      const std::uint32_t next = shown + step;
      const auto began = Clock::now();
      const double cpu_began = LiveReader::thread_cpu_ms();
      live->send_key(rtl ? "left" : "right");
      double work = ms(Clock::now() - began);
      double cpu = LiveReader::thread_cpu_ms() - cpu_began;
      keys.push_back(work);
      int frames = 0;
      bool done = false;
      while (!done && Clock::now() - began < std::chrono::seconds(2)) {
        const double length = live->frame();
        events.push_back(live->last.events_ms);
        draws.push_back(live->last.draw_ms);
        presents.push_back(live->last.present_ms);
        present_cpus.push_back(live->last.present_cpu_ms);
        present_asleep.push_back(live->last.present_asleep_ms);
        preemptions.push_back(live->last.preempted);
        releases.push_back(live->last.release_ms);
        faults.push_back(live->last.faults);
        ++frames;
        work += length;
        cpu += live->last.cpu_ms;
        note_frame(length);
        done = live->painted(next);
        if (!done) live->wait(std::chrono::milliseconds(16));
      }
      latency.push_back(ms(Clock::now() - began));
      ui_thread.push_back(work);
      ui_cpu.push_back(cpu);
      if (frames > 1) ++late;
      shown = next;
      const auto rest = std::chrono::milliseconds(300) -
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
      const auto resting = Clock::now() + std::max(rest, std::chrono::milliseconds(0));
      while (Clock::now() < resting) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(resting - Clock::now());
        if (live->wait(std::min(left, std::chrono::milliseconds(16)))) note_frame(live->frame());
      }
    }
    live->leave();
  }
  state.counters["turn_p50_ms"] = percentile(latency, 0.5);
  state.counters["turn_p95_ms"] = percentile(latency, 0.95);
  state.counters["turn_worst_ms"] = percentile(latency, 1.0);
  state.counters["ui_thread_p95_ms"] = percentile(ui_thread, 0.95);
  // The same work in the UI thread's own CPU time, which waits for a core leave out.
  state.counters["ui_cpu_p95_ms"] = percentile(ui_cpu, 0.95);
  // The turn frames' phases: the key's own handling, the work handed to the UI thread, render +
  // layout + paint of the scene, the painting into the backing image.
  state.counters["key_p95_ms"] = percentile(keys, 0.95);
  state.counters["events_p95_ms"] = percentile(events, 0.95);
  state.counters["draw_p95_ms"] = percentile(draws, 0.95);
  state.counters["present_p95_ms"] = percentile(presents, 0.95);
  state.counters["present_cpu_p95_ms"] = percentile(present_cpus, 0.95);
  state.counters["present_asleep_p95_ms"] = percentile(present_asleep, 0.95);
  state.counters["release_p95_ms"] = percentile(releases, 0.95);
  // Pages first touched in those frames: each is a trip into the kernel, and waits while another
  // thread maps or unmaps memory.
  state.counters["faults_p95"] = percentile(faults, 0.95);
  // The times another thread took the UI thread's core in those frames (Qt's helper threads a
  // large fill is split across, background work, other programs).
  state.counters["preempted_p95"] = percentile(preemptions, 0.95);
  state.counters["frame_max_ms"] = percentile(frames_seen, 1.0);
  // The longest frame's phases.
  state.counters["max_events_ms"] = longest.events_ms;
  state.counters["max_draw_ms"] = longest.draw_ms;
  state.counters["max_present_ms"] = longest.present_ms;
  state.counters["max_present_asleep_ms"] = longest.present_asleep_ms;
  state.counters["max_release_ms"] = longest.release_ms;
  state.counters["max_cpu_ms"] = longest.cpu_ms;
  state.counters["max_queued_ms"] = longest.queued_ms;
  state.counters["max_faults"] = longest.faults;
  state.counters["max_preempted"] = longest.preempted;
  state.counters["turns_late"] = late;
  state.counters["turns"] = static_cast<double>(latency.size());
  state.counters["goal_p95_ms"] = 16;
  state.counters["goal_ui_ms"] = 4;
  state.SetLabel(variant == 0 ? "single" : variant == 1 ? "double" : "double, right to left");
}

// The reader at rest on page 1 of a 1,000-chapter series with its head bar shown (controls that
// stay): the pointer moves between the stage's turn zones, so each frame renders the reader (the
// turn hint comes and goes) and nothing else changes. Render + layout + paint of those frames,
// the scene's painting into the backing image beside it. Goal 3 ms.
void BM_Live_ReaderAtRest_HeadBar(benchmark::State& state) {
  LiveReader* live = live_or_skip(state);
  if (live == nullptr) return;
  live->set_defaults([](settings::ReaderSettings& s) {
    s.spread = settings::SpreadMode::Single;
    s.direction = settings::ReadingDirection::LeftToRight;
    s.auto_hide_controls = false;
  });
  const auto href = live->import_chapter(corpus().new_series(kRestChapters), std::nullopt, true);
  if (!href) {
    state.SkipWithError("the series could not be imported");
    return;
  }
  live->navigate(*href);
  const auto opened = Clock::now();
  while (!live->painted(1) && Clock::now() - opened < std::chrono::seconds(10)) {
    live->frame();
    live->wait(std::chrono::milliseconds(50));
  }
  live->run_for(std::chrono::milliseconds(1000));
  if (!live->painted(1) || !live->has_element(fw::ElementId("reader-head"))) {
    state.SkipWithError("the first page or the head bar was not shown");
    return;
  }
  std::vector<double> draws, presents, cpus;
  bool left = false;
  for (auto _ : state) {
    for (int move = 0; move < 200; ++move) {
      left = !left;
      live->send_pointer({left ? 100.0f : 640.0f, 400.0f});
      if (!live->wait(std::chrono::milliseconds(0))) continue;
      live->frame();
      draws.push_back(live->last.draw_ms);
      presents.push_back(live->last.present_ms);
      cpus.push_back(live->last.cpu_ms);
      live->run_for(std::chrono::milliseconds(5));
    }
  }
  live->leave();
  state.counters["draw_p50_ms"] = percentile(draws, 0.5);
  state.counters["draw_p95_ms"] = percentile(draws, 0.95);
  state.counters["draw_max_ms"] = percentile(draws, 1.0);
  state.counters["present_p95_ms"] = percentile(presents, 0.95);
  state.counters["frame_cpu_p95_ms"] = percentile(cpus, 0.95);
  state.counters["frames"] = static_cast<double>(draws.size());
  state.counters["chapters"] = kRestChapters;
  state.counters["goal_ms"] = 3;
}

BENCHMARK(BM_Live_FirstPage_ExtractedBefore)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Live_FirstPage_NeverOpened)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Live_FirstPage_NeverOpenedAtPage150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Live_PageTurn)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Live_ReaderAtRest_HeadBar)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  live_slot().reset();
  benchmark::Shutdown();
  return 0;
}

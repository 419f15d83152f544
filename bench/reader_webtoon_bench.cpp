// The reader in webtoon mode over a chapter of 60 strips of 800 × 12,000 JPEG (stored in a CBZ,
// bench/comic_archive.h), in the live program of bench/reader_live_app.h: auto-scroll at
// 1,500 px/s to the end, then wheel flings back to the top, frames at 60 a second.
// - Memory: the high-water mark of the run and the resident size after 20, 40 and 60 strips and
//   back at the top. Goal: high-water ≤ 150 MiB on the first opening (tiles cut on the way) and
//   with the tiles already cut; resident size after 60 strips at most 8 MiB above the figure after
//   20.
// - Scroll frames of the same runs: p50, p95, p99 and the longest, where the longest one's time
//   went, and how many took over 16.7 ms (of those, how many mostly waited, and how many of them
//   waited for a core rather than on something else); goal
//   longest ≤ 16.7 ms and p99 ≤ 8 ms. With the tiles on disk no tile enters the view still
//   decoding (placeholders seen in the view: 0).
// The corpus is written by a child process, so that this process's high-water mark is the
// reader's own; run this program alone.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "bench/comic_archive.h"
#include "bench/process_memory.h"
#include "bench/reader_live_app.h"

namespace {

using namespace velpra;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::LiveReader;
using bench::percentile;

constexpr int kStrips = 60;
constexpr std::uint32_t kStripHeight = 12'000;
constexpr auto kFrame = std::chrono::microseconds(16'667);

fs::path& corpus_series() {
  static fs::path series;
  return series;
}

// Writes the chapter in a child process; false when it failed.
bool write_corpus(const fs::path& folder) {
  corpus_series() = folder / "comics" / "Strips";
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    std::error_code made;
    fs::create_directories(corpus_series(), made);
    const bool written =
        !made && bench::write_cbz(corpus_series() / "Strips c001.cbz",
                                  bench::marked_page_jpegs(kStrips, 800, kStripHeight), false);
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<LiveReader>& live_slot() {
  static std::unique_ptr<LiveReader> live;
  return live;
}

// The key of an id named `name`, or none.
std::optional<std::int64_t> named_key(const fw::ElementId& id, std::string_view name) {
  const auto* named = std::get_if<fw::ElementId::Named>(&id.value());
  if (named == nullptr || named->name != name) return std::nullopt;
  return named->key;
}

struct Run {
  double high_water = 0;
  double resident[4] = {-1, -1, -1, -1};  // after 20, 40, 60 strips, back at the top
  std::vector<double> frames;
  std::vector<double> faults;  // the UI thread's minor page faults in each frame
  LiveReader::FramePhases longest;  // where the longest frame's time went
  int long_frames = 0;           // over 16.7 ms
  int long_frames_waiting = 0;   // of those, frames whose own CPU time was under half their length
  int long_frames_queued = 0;    // of those, frames that waited half their length for a core
  int placeholders_seen = 0;
  bool reached_end = false;
  bool back_at_top = false;
};

// The strips whose picture box shows in the view: the first and last index, and where the first
// one's top is (it moves while the view scrolls).
struct InView {
  std::int64_t first = 0, last = 0;
  float first_top = 0;
  friend bool operator==(const InView&, const InView&) = default;
};
std::optional<InView> strips_in_view(const LiveReader& live) {
  std::optional<InView> seen;
  const fw::Size view = bench::kLiveViewport;
  for (const auto& [gid, bounds] : live.window->drawn_elements()) {
    if (gid.path.empty()) continue;
    const auto key = named_key(gid.path.back(), "page-picture");
    if (!key) continue;
    if (bounds.origin.y >= view.height || bounds.origin.y + bounds.size.height <= 0) continue;
    if (!seen) seen = InView{*key, *key, bounds.origin.y};
    if (*key < seen->first) {
      seen->first = *key;
      seen->first_top = bounds.origin.y;
    }
    seen->last = std::max(seen->last, *key);
  }
  return seen;
}

// Loading or decoding placeholders inside the view.
int placeholders_in_view(const LiveReader& live) {
  int count = 0;
  const fw::Size view = bench::kLiveViewport;
  for (const auto& [gid, bounds] : live.window->drawn_elements()) {
    if (gid.path.empty()) continue;
    const fw::ElementId& id = gid.path.back();
    if (!named_key(id, "page-decoding") && !named_key(id, "page-loading")) continue;
    if (bounds.origin.y < view.height && bounds.origin.y + bounds.size.height > 0) ++count;
  }
  return count;
}

Run scroll_through(LiveReader& live, const std::string& href) {
  Run run;
  bench::reset_peak_memory();
  live.navigate(href);
  const auto opened = Clock::now();
  while (!live.painted(1) && Clock::now() - opened < std::chrono::seconds(10)) {
    live.frame();
    live.wait(std::chrono::milliseconds(16));
  }
  live.run_for(std::chrono::milliseconds(500));
  live.send_key("a");
  // Auto-scroll to the end: frames at 60 a second until the last strip's bottom has shown and
  // nothing moved for a second.
  auto next = Clock::now();
  auto still_since = Clock::now();
  std::optional<InView> last;
  int milestone = 0;
  const auto ends = Clock::now() + std::chrono::minutes(15);
  const auto note_frame = [&](double length) {
    run.frames.push_back(length);
    run.faults.push_back(live.last.faults);
    if (live.last.total() > run.longest.total()) run.longest = live.last;
    if (length > 16.7) {
      ++run.long_frames;
      if (live.last.cpu_ms < 0.5 * length) ++run.long_frames_waiting;
      if (live.last.queued_ms >= 0.5 * length) ++run.long_frames_queued;
    }
  };
  while (Clock::now() < ends) {
    note_frame(live.frame());
    run.placeholders_seen += placeholders_in_view(live);
    const auto in_view = strips_in_view(live);
    if (in_view != last) {
      last = in_view;
      still_since = Clock::now();
    }
    const std::int64_t passed = in_view ? in_view->first : 0;  // strips scrolled past
    while (milestone < 2 && passed >= 20 * (milestone + 1)) {
      run.resident[milestone++] = bench::current_memory_mb();
    }
    if (in_view && in_view->last == kStrips - 1 &&
        Clock::now() - still_since > std::chrono::seconds(1)) {
      run.reached_end = true;
      break;
    }
    next += kFrame;
    std::this_thread::sleep_until(next);
  }
  run.resident[2] = bench::current_memory_mb();  // all 60 shown
  // Wheel flings back to the top: 30 lines a frame.
  next = Clock::now();
  const auto back_ends = Clock::now() + std::chrono::minutes(3);
  while (Clock::now() < back_ends) {
    live.off.app->update([&](fw::App& a) {
      fw::ScrollWheelEvent wheel;
      wheel.position = {640, 400};
      wheel.delta = fw::ScrollDelta{fw::ScrollDelta::Kind::Lines, {0, 30}};
      live.window->dispatch_event(wheel, a);
    });
    note_frame(live.frame());
    const auto in_view = strips_in_view(live);
    if (in_view && in_view->first == 0 && in_view->first_top >= 0) {
      run.back_at_top = true;
      break;
    }
    next += kFrame;
    std::this_thread::sleep_until(next);
  }
  live.run_for(std::chrono::milliseconds(1000));
  run.resident[3] = bench::current_memory_mb();
  run.high_water = bench::peak_memory_mb();
  live.leave();
  return run;
}

void report(benchmark::State& state, const Run& run) {
  state.counters["high_water_mib"] = run.high_water;
  state.counters["rss_20_mib"] = run.resident[0];
  state.counters["rss_40_mib"] = run.resident[1];
  state.counters["rss_60_mib"] = run.resident[2];
  state.counters["rss_top_mib"] = run.resident[3];
  state.counters["rss_60_minus_20_mib"] = run.resident[2] - run.resident[0];
  state.counters["frame_p50_ms"] = percentile(run.frames, 0.5);
  state.counters["frame_p95_ms"] = percentile(run.frames, 0.95);
  state.counters["frame_p99_ms"] = percentile(run.frames, 0.99);
  state.counters["frame_max_ms"] = percentile(run.frames, 1.0);
  state.counters["frames"] = static_cast<double>(run.frames.size());
  state.counters["faults_p99"] = percentile(run.faults, 0.99);
  state.counters["max_events_ms"] = run.longest.events_ms;
  state.counters["max_draw_ms"] = run.longest.draw_ms;
  state.counters["max_present_ms"] = run.longest.present_ms;
  state.counters["max_present_asleep_ms"] = run.longest.present_asleep_ms;
  state.counters["max_preempted"] = run.longest.preempted;
  state.counters["max_release_ms"] = run.longest.release_ms;
  state.counters["max_cpu_ms"] = run.longest.cpu_ms;
  state.counters["max_queued_ms"] = run.longest.queued_ms;
  state.counters["max_faults"] = run.longest.faults;
  state.counters["long_frames"] = run.long_frames;
  state.counters["long_frames_waiting"] = run.long_frames_waiting;
  state.counters["long_frames_queued"] = run.long_frames_queued;
  state.counters["placeholders_seen"] = run.placeholders_seen;
  state.counters["goal_high_water_mib"] = 150;
  state.counters["goal_growth_mib"] = 8;
  state.counters["goal_frame_max_ms"] = 16.7;
  state.counters["goal_frame_p99_ms"] = 8;
}

std::optional<std::string>& chapter_href() {
  static std::optional<std::string> href;
  return href;
}

LiveReader* live_or_skip(benchmark::State& state) {
  auto& live = live_slot();
  if (!live) {
    live = std::make_unique<LiveReader>();
    if (!live->prepare()) {
      live.reset();
    } else {
      live->set_defaults([](settings::ReaderSettings& s) {
        s.mode = settings::ReaderMode::Webtoon;
        s.auto_scroll_speed = 1500;
      });
      chapter_href() = live->import_chapter(corpus_series(), 1, false);
    }
  }
  if (!live || !chapter_href()) {
    state.SkipWithError("the app or its chapter could not be made");
    return nullptr;
  }
  return live.get();
}

// The chapter scrolled to its end and flung back.
void scroll_the_chapter(benchmark::State& state) {
  LiveReader* live = live_or_skip(state);
  if (live == nullptr) return;
  for (auto _ : state) {
    const Run run = scroll_through(*live, *chapter_href());
    if (!run.reached_end || !run.back_at_top) {
      state.SkipWithError("the scroll did not reach the end and come back");
      return;
    }
    report(state, run);
  }
}

// The first opening of the chapter: its archive extracted and its strips cut on the way.
void BM_Webtoon_FirstOpening(benchmark::State& state) { scroll_the_chapter(state); }

// The same chapter again: its tiles are on disk.
void BM_Webtoon_TilesCut(benchmark::State& state) { scroll_the_chapter(state); }

BENCHMARK(BM_Webtoon_FirstOpening)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Webtoon_TilesCut)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string pattern = (fs::temp_directory_path() / "velpra-webtoon-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr || !write_corpus(pattern)) {
    std::fprintf(stderr, "reader_webtoon_bench: the chapter was not written\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  live_slot().reset();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return 0;
}

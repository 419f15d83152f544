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
// Each case runs in a process of its own, so that its high-water mark is its own and one case
// can be run alone (--benchmark_filter); the corpus is written once, by a child process, before
// either. A case takes about eight minutes, nearly all of it the scroll itself: 60 strips of
// 12,000 rows at 1,500 px/s. Run this program alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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
  // The frames over the p99 goal: when (seconds into the scroll), which strips were in view,
  // and where their time went.
  struct Slow {
    double at_s = 0, length = 0;
    std::int64_t first = -1, last = -1;
    bool flinging = false;
    LiveReader::FramePhases phases;
  };
  std::vector<Slow> slow;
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
  // Half as long again as the scroll should take, for frames slowed by the load.
  const auto ends = Clock::now() + std::chrono::seconds(kStrips * kStripHeight / 1500 * 3 / 2);
  const auto began = Clock::now();
  bool flinging = false;
  const auto note_frame = [&](double length) {
    if (length > 8) {
      const auto in_view = strips_in_view(live);
      run.slow.push_back({bench::ms_of(Clock::now() - began) / 1000, length,
                          in_view ? in_view->first : -1, in_view ? in_view->last : -1, flinging,
                          live.last});
    }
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
  flinging = true;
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

using Counters = std::vector<std::pair<std::string, double>>;

Counters counters_of(const Run& run) {
  return {{"high_water_mib", run.high_water},
          {"rss_20_mib", run.resident[0]},
          {"rss_40_mib", run.resident[1]},
          {"rss_60_mib", run.resident[2]},
          {"rss_top_mib", run.resident[3]},
          {"rss_60_minus_20_mib", run.resident[2] - run.resident[0]},
          {"frame_p50_ms", percentile(run.frames, 0.5)},
          {"frame_p95_ms", percentile(run.frames, 0.95)},
          {"frame_p99_ms", percentile(run.frames, 0.99)},
          {"frame_max_ms", percentile(run.frames, 1.0)},
          {"frames", static_cast<double>(run.frames.size())},
          {"faults_p99", percentile(run.faults, 0.99)},
          {"max_events_ms", run.longest.events_ms},
          {"max_draw_ms", run.longest.draw_ms},
          {"max_present_ms", run.longest.present_ms},
          {"max_present_asleep_ms", run.longest.present_asleep_ms},
          {"max_preempted", run.longest.preempted},
          {"max_blocked", run.longest.blocked},
          {"max_release_ms", run.longest.release_ms},
          {"max_cpu_ms", run.longest.cpu_ms},
          {"max_queued_ms", run.longest.queued_ms},
          {"max_faults", run.longest.faults},
          {"long_frames", static_cast<double>(run.long_frames)},
          {"long_frames_waiting", static_cast<double>(run.long_frames_waiting)},
          {"long_frames_queued", static_cast<double>(run.long_frames_queued)},
          {"placeholders_seen", static_cast<double>(run.placeholders_seen)},
          {"goal_high_water_mib", 150},
          {"goal_growth_mib", 8},
          {"goal_frame_max_ms", 16.7},
          {"goal_frame_p99_ms", 8}};
}

// The longest frames over the p99 goal, on the error stream: where to look when one is over.
void print_slow_frames(const char* name, std::vector<Run::Slow> slow) {
  std::sort(slow.begin(), slow.end(),
            [](const Run::Slow& a, const Run::Slow& b) { return a.length > b.length; });
  std::fprintf(stderr, "%s: %zu frames over 8 ms\n", name, slow.size());
  for (std::size_t k = 0; k < slow.size() && k < 8; ++k) {
    const Run::Slow& f = slow[k];
    const auto& p = f.phases;
    std::fprintf(stderr,
                 "  %7.1f s %s strips %lld-%lld: %.1f ms = events %.1f + draw %.1f + present %.1f"
                 " + release %.1f; cpu %.1f, queued %.1f, blocked %.0f, preempted %.0f,"
                 " faults %.0f\n",
                 f.at_s, f.flinging ? "fling " : "scroll", static_cast<long long>(f.first),
                 static_cast<long long>(f.last), f.length, p.events_ms, p.draw_ms, p.present_ms,
                 p.release_ms, p.cpu_ms, p.queued_ms, p.blocked, p.preempted, p.faults);
  }
}

// Writes all of `text` to `fd`.
void write_all(int fd, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t put = ::write(fd, text.data() + at, text.size() - at);
    if (put <= 0) return;
    at += static_cast<std::size_t>(put);
  }
}

// One case in a fresh program: the live app, the chapter imported (with its tiles cut first
// when `tiles_cut`), scrolled to its end and flung back. Its figures go to `out` before the app
// is taken down, a line "name value" each, or one line "error why".
void run_case(bool tiles_cut, int out) {
  const auto fail = [out](std::string_view why) { write_all(out, fmt::format("error {}\n", why)); };
  LiveReader live;
  if (!live.prepare()) return fail("the app could not be made");
  live.set_defaults([](settings::ReaderSettings& s) {
    s.mode = settings::ReaderMode::Webtoon;
    s.auto_scroll_speed = 1500;
  });
  const auto href = live.import_chapter(corpus_series(), 1, tiles_cut);
  if (!href) return fail("the chapter could not be imported");
  if (tiles_cut && !live.cut_tiles()) return fail("the strips could not be cut into tiles");
  const Run run = scroll_through(live, *href);
  print_slow_frames(tiles_cut ? "tiles cut" : "first opening", run.slow);
  if (!run.reached_end || !run.back_at_top) {
    return fail("the scroll did not reach the end and come back");
  }
  std::string figures;
  for (const auto& [name, value] : counters_of(run)) figures += fmt::format("{} {}\n", name, value);
  write_all(out, figures);
}

// Runs the case in a child process and reads its figures through a pipe.
void run_case_apart(benchmark::State& state, bool tiles_cut) {
  for (auto _ : state) {
    int ends[2];
    if (::pipe(ends) != 0) {
      state.SkipWithError("no pipe for the case's process");
      return;
    }
    const pid_t child = ::fork();
    if (child < 0) {
      state.SkipWithError("the case's process could not be started");
      return;
    }
    if (child == 0) {
      ::close(ends[0]);
      run_case(tiles_cut, ends[1]);
      ::close(ends[1]);
      ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.empty()) {
      state.SkipWithError("the case's process ended without figures");
      return;
    }
    if (text.starts_with("error ")) {
      state.SkipWithError(text.substr(6, text.size() - 7).c_str());
      return;
    }
    std::istringstream lines(text);
    std::string name;
    double value = 0;
    while (lines >> name >> value) state.counters[name] = value;
  }
}

// The first opening of the chapter: its archive extracted and its strips cut on the way.
void BM_Webtoon_FirstOpening(benchmark::State& state) { run_case_apart(state, false); }

// The same chapter with its archive extracted and its tiles on disk, as an earlier reading left
// them.
void BM_Webtoon_TilesCut(benchmark::State& state) { run_case_apart(state, true); }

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
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return 0;
}

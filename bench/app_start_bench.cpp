// The real program's start on a data folder holding a generated library of 10,000 series, on an
// X server of the benchmark's own: from process start to the first frame presented (the program's
// own "first frame after N ms" line, and the time until the line is in its log seen from here),
// each install step's time (the program's debug lines), and the resident size once the start has
// settled and the program has idled for 2 s. Then `fetch_rhythms` over that library, cold and
// with a warm cache.
//
// Goals: the first frame under 300 ms (median of 20 warm starts, p95 reported); under 120 MiB
// resident at rest; `fetch_rhythms` warm under 50 ms.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/data/rhythms.h"
#include "bench/generated_library.h"
#include "framework/platform/qt/testing/xvfb.h"
#include "src/storage/library.h"
#include "bench/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BenchClock = std::chrono::steady_clock;

constexpr int kSeries = 10'000;

// A home with a data folder whose library holds the generated series.
struct StartHome {
  fs::path home;
  std::unique_ptr<velpra::storage::LibraryDatabase> db;
  ~StartHome() {
    db.reset();
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  fs::path data() const { return home / "data" / "velpra"; }
};

StartHome& start_home() {
  static std::unique_ptr<StartHome> made;
  if (made) return *made;
  made = std::make_unique<StartHome>();
  made->home = velpra::bench::make_scratch_folder("velpra-start");
  if (made->home.empty()) std::abort();
  fs::create_directories(made->data());
  fs::create_directories(made->home / "run");
  ::chmod((made->home / "run").c_str(), 0700);
  auto opened = velpra::storage::open_library_database(made->data() / "velpra.sqlite3");
  if (!opened) std::abort();
  made->db = std::make_unique<velpra::storage::LibraryDatabase>(std::move(*opened));
  auto filled = made->db->with_connection([](velpra::storage::Connection& c) {
    return velpra::storage::transaction(
        c, [&] { return velpra::bench::fill_library(c, kSeries, false); });
  });
  if (!filled) std::abort();
  return *made;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

pid_t start_program(const StartHome& home, const std::string& display) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("HOME", home.home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.home / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home.home / "run").c_str(), 1);
    ::setenv("VELPRA_LOG", "debug", 1);
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Its log goes to the file the benchmark reads; the terminal gets the figures only.
    if (const int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0) {
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
    }
    ::execl(VELPRA_PROGRAM, VELPRA_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void stop_program(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto deadline = BenchClock::now() + 10s;
  while (BenchClock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::optional<double> resident_mib(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return std::nullopt;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// One start: the program's first-frame figure, the time until its line was seen, the install
// steps' times, and optionally the resident size after settling.
struct StartRun {
  double first_frame_ms = 0;
  double seen_ms = 0;
  std::map<std::string, double> steps;
  std::optional<double> resident;
};

std::optional<StartRun> run_once(const StartHome& home, const std::string& display,
                                 bool measure_memory) {
  const auto log = home.data() / "logs" / "velpra.log";
  std::error_code ignored;
  fs::remove(log, ignored);
  const auto began = BenchClock::now();
  const pid_t pid = start_program(home, display);
  if (pid <= 0) return std::nullopt;
  static const std::regex first_frame(R"(first frame after (\d+) ms)");
  static const std::regex step(R"re(install step "([^"]+)" took ([0-9.]+) ms)re");
  StartRun run;
  bool seen = false;
  const auto deadline = began + 30s;
  while (!seen && BenchClock::now() < deadline) {
    const std::string text = read_text(log);
    std::smatch m;
    if (std::regex_search(text, m, first_frame)) {
      run.seen_ms = std::chrono::duration<double, std::milli>(BenchClock::now() - began).count();
      run.first_frame_ms = std::stod(m[1]);
      for (auto it = std::sregex_iterator(text.begin(), text.end(), step);
           it != std::sregex_iterator(); ++it) {
        run.steps[(*it)[1]] = std::stod((*it)[2]);
      }
      seen = true;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  if (seen && measure_memory) {
    // The library's queries answered and the shell redrawn, then 2 s of idling.
    std::this_thread::sleep_for(3s);
    run.resident = resident_mib(pid);
  }
  stop_program(pid);
  if (!seen) return std::nullopt;
  return run;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  static fw::testing::Xvfb server;
  if (server.display().empty()) {
    state.SkipWithError("no Xvfb could start");
    return;
  }
  StartHome& home = start_home();
  // Warm: the folder and the program read once before.
  if (!run_once(home, server.display(), false)) {
    state.SkipWithError("the program showed no first frame");
    return;
  }
  std::vector<double> frames, seen, memory;
  std::map<std::string, std::vector<double>> steps;
  for (auto _ : state) {
    auto run = run_once(home, server.display(), frames.size() < 3);
    if (!run) {
      state.SkipWithError("the program showed no first frame");
      return;
    }
    frames.push_back(run->first_frame_ms);
    seen.push_back(run->seen_ms);
    if (run->resident) memory.push_back(*run->resident);
    for (const auto& [name, ms] : run->steps) steps[name].push_back(ms);
    state.SetIterationTime(run->first_frame_ms / 1000.0);
  }
  state.counters["first_frame_median_ms"] = percentile(frames, 0.5);
  state.counters["first_frame_p95_ms"] = percentile(frames, 0.95);
  state.counters["log_seen_median_ms"] = percentile(seen, 0.5);
  if (!memory.empty()) state.counters["resident_at_rest_mib"] = percentile(memory, 0.5);
  for (const auto& [name, times] : steps) {
    fmt::print("install step {:<24} median {:6.2f} ms\n", name, percentile(times, 0.5));
  }
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FetchRhythms(benchmark::State& state) {
  StartHome& home = start_home();
  const bool warm = state.range(0) == 1;
  auto cache = std::make_unique<velpra::ui::data::ReleaseCache>();
  if (warm) static_cast<void>(velpra::ui::data::fetch_rhythms(*home.db, *cache, 1'800'000'000));
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      cache = std::make_unique<velpra::ui::data::ReleaseCache>();
      state.ResumeTiming();
    }
    auto rhythms = velpra::ui::data::fetch_rhythms(*home.db, *cache, 1'800'000'000);
    if (!rhythms) state.SkipWithError("fetch_rhythms failed");
    benchmark::DoNotOptimize(rhythms);
  }
  state.SetLabel(warm ? "warm cache" : "cold");
}
BENCHMARK(BM_FetchRhythms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

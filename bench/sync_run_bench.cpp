// A sync run of the Cubari controller over a library of 2,000 series, the program's two passes
// (Cubari, then the own documents) on the I/O runtime against a small remoteStorage server on the
// loopback HTTPS server:
// - what the run costs the UI thread: starting it and applying its outcome (the controller's
//   updates and the UI turns until the outcome is shown, less the background work the test
//   platform runs on this thread);
// - how long a window's statement waits for the database lock while the passes run: a small
//   statement every 2 ms throughout the run.
// A first run writes every document; the second finds them in step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "app/services/cubari_sync.h"
#include "app/services/testing/served_images.h"
#include "bench/generated_library.h"
#include "framework/app/test_app.h"
#include "src/storage/database.h"
// The test servers live with the tests' helpers, which no library holds; the benchmark takes
// their sources whole.
#include "src/net/testing/https_test_server.cpp"
#include "src/remote_storage/testing/fake_storage.cpp"

namespace {

namespace fs = std::filesystem;
namespace services = velpra::ui::services;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSeries = 2000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double thread_cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

fs::path scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "velpra-sync-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// The remote account: the fake remoteStorage server on a thread of its own.
struct Remote {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  velpra::net::testing::HttpsTestServer server{io};
  velpra::remote_storage::testing::FakeStorage storage{server};
  std::thread thread{[this] { io.run(); }};
  ~Remote() {
    work.reset();
    io.stop();
    thread.join();
  }
};

// Credentials in memory: the run reads none, but the controller opens its store.
velpra::remote_storage::SecretStore no_secrets(const std::string&) {
  velpra::remote_storage::SecretStore store;
  store.read = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  store.write = [](std::string_view, std::string_view) { return true; };
  store.erase = [](std::string_view) {};
  return store;
}

struct Waits {
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  double quantile(double q) const {
    if (ms.empty()) return 0;
    auto sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
  }
};

// Runs of the program's passes started and finished by the controller, the UI thread asking the
// database for a small statement every 2 ms meanwhile. Argument: the run's number (0: the first
// run, which writes every document; 1: a run that finds them in step).
void BM_SyncRunBesideTheWindow(benchmark::State& state) {
  Remote remote;
  const fs::path folder = scratch_folder();
  auto db = velpra::bench::open_generated_library(folder, kSeries);
  if (!db) {
    state.SkipWithError("no library");
    return;
  }
  fw::TestApp t;
  services::testing::install_services_over_https(t, db, folder, remote.server.ca_pem());
  auto back_end = services::program_cubari_back_end();
  back_end.open_credentials = &no_secrets;
  t.update([&](fw::App& app) { services::install_cubari_sync(app, false, back_end); });
  t.run_until_parked();
  const auto root = velpra::url::parse(remote.storage.root());
  t.update([&](fw::App& app) {
    services::global_cubari_sync(app)->update(
        app, [&](services::CubariSync& sync, fw::Context<services::CubariSync>&) {
          sync.link =
              services::CubariLink{"bench@127.0.0.1", *root,
                                   *velpra::url::parse(remote.server.base_url() + "/oauth"), "tok"};
        });
  });
  const auto status = [&] {
    return t.update([](fw::App& app) { return services::cubari_sync_state(app).get_untracked(app); });
  };

  Waits waits;
  double ui_ms_max = 0, start_ms_max = 0, run_ms_max = 0;
  int failures = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Runs before this one leave the documents as the argument asks.
    while (runs < state.range(0)) {
      t.update([](fw::App& app) { services::cubari_sync_now(app); });
      if (!t.run_until([&] { return status().state.activity != services::CubariActivity::Syncing; },
                       300s)) {
        ++failures;
      }
      ++runs;
    }
    const auto before = status().last;
    state.ResumeTiming();

    const auto background_before = t.dispatcher().background_busy();
    const double cpu_before = thread_cpu_ms();
    const auto started = Clock::now();
    t.update([](fw::App& app) { services::cubari_sync_now(app); });
    start_ms_max = std::max(start_ms_max, thread_cpu_ms() - cpu_before);
    // The window's statements, every 2 ms on a thread of their own: the lock serves waiters in
    // order, whichever thread they come from, so their waits are the UI thread's.
    std::atomic<bool> ended{false};
    std::thread statements([&] {
      while (!ended) {
        const auto asked = Clock::now();
        auto counted = db->with_connection([&](velpra::storage::Connection& c) {
          waits.add(ms(Clock::now() - asked));
          return c.query_value<std::int64_t>("SELECT COUNT(*) FROM library WHERE pinned = 1");
        });
        benchmark::DoNotOptimize(counted);
        std::this_thread::sleep_for(2ms);
      }
    });
    double own_cpu_ms = 0;  // the benchmark's polls
    const bool done = t.run_until(
        [&] {
          const double own_before = thread_cpu_ms();
          const auto s = status();
          own_cpu_ms += thread_cpu_ms() - own_before;
          return s.state.activity != services::CubariActivity::Syncing && s.last != before;
        },
        300s);
    ended = true;
    statements.join();
    const double cpu = thread_cpu_ms() - cpu_before;
    const auto background = t.dispatcher().background_busy() - background_before;
    run_ms_max = std::max(run_ms_max, ms(Clock::now() - started));
    state.PauseTiming();
    ++runs;
    const auto after = status();
    if (!done || after.state.activity != services::CubariActivity::Idle) {
      std::fprintf(stderr, "the run did not end idle: %s\n", after.state.text.c_str());
      ++failures;
    }
    // The controller's share: the thread's time less the background work run on it and what the
    // benchmark itself asked for.
    ui_ms_max = std::max(ui_ms_max, cpu - ms(background) - own_cpu_ms);
    state.ResumeTiming();
  }
  t.quit();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  state.counters["ui_cpu_ms_max"] = ui_ms_max;
  state.counters["start_cpu_ms_max"] = start_ms_max;
  state.counters["run_ms_max"] = run_ms_max;
  state.counters["lock_wait_ms_max"] = waits.max();
  state.counters["lock_wait_ms_p99"] = waits.quantile(0.99);
  state.counters["statements"] = static_cast<double>(waits.ms.size());
  state.counters["failures"] = failures;
}
BENCHMARK(BM_SyncRunBesideTheWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

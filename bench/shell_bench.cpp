// The window shell over a library of 10,000 series, at 1180 × 760 on Qt's off-screen platform with
// the bundled fonts (frames are built and painted into a window-sized image, as the backing store
// gets them):
// - a frame after the downloads count changed: under 4 ms plus the page search's library group,
//   which every shell draw builds again (BM_Shell_LibraryItemsFirstBuild);
// - opening the page search: its first frame under 16.7 ms;
// - the sidebar's collapse animation: every frame under 8 ms;
// - the page chords' hook: under 2 µs per keystroke.
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/root.h"
#include "app/services/covers.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue_state.h"
#include "app/services/tamsel_sync.h"
#include "app/settings/persisted.h"
#include "app/shell/page_search.h"
#include "app/shell/shell.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "bench/generated_library.h"
#include "bench/offline_app.h"
#include "bench/offscreen_app.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/keymap.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/shortcuts.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/storage.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;
using Clock = std::chrono::steady_clock;

constexpr int kSeries = 10'000;
constexpr fw::Size kViewport{1180, 760};

double ms_since(Clock::time_point began) {
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

fw::KeyDownEvent key_down(std::string_view text) {
  fw::KeyDownEvent e;
  e.keystroke = *fw::parse_keystroke(text);
  if (e.keystroke.key.size() == 1 && !e.keystroke.modifiers.control) {
    e.keystroke.key_char = e.keystroke.key;
  }
  return e;
}

// The program's window root over the app's services and a library of 10,000 series.
struct ShellBench {
  OffscreenApp off{kViewport};
  fs::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  std::optional<vorl::use::Signal<ui::services::DownloadQueueState>> downloads;
  std::unique_ptr<fw::Window> window;
  std::optional<fw::Entity<ui::Root>> root;

  bool prepare() {
    auto library = bench::open_bench_library("velpra-shell");
    if (!library) return false;
    folder = library->folder;
    db = library->db;
    auto filled = db->with_connection([](storage::Connection& c) {
      return storage::transaction(c, [&] { return bench::fill_library(c, kSeries, false); });
    });
    if (!filled) return false;
    fw::App& app = *off.app;
    bench::install_offline_services(app, *library);
    app.update([&](fw::App& a) {
      vorl::components::register_library_actions(a);
      // The services the shell reads, without their timers and network work; the download
      // queue is a state signal the benchmark sets.
      ui::services::install_covers(a);
      downloads.emplace(ui::services::DownloadQueueState{}, a);
      ui::services::set_download_queue_state_signal(a, downloads);
      ui::services::install_cubari_sync(a, false);
      ui::services::install_tamsel_sync(a, false);
      ui::updates::install_update_checker(a, false);
      ui::app_update::install_app_update(a, false);
    });
    window = std::make_unique<fw::Window>(
        app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, off.text});
    root = app.update([&](fw::App& a) { return ui::new_root(*window, true, a); });
    window->set_root(fw::AnyView(*root));
    // The home page and the library's items need the library query's answer.
    if (!settle(std::chrono::seconds(60))) {
      fprintf(stderr, "the window never settled\n");
      return false;
    }
    return true;
  }
  // Every view rendered again, drawn and presented.
  void frame() {
    window->refresh();
    draw();
  }
  // Drawn and presented as the platform window does when it asks for a frame: only the views
  // that changed (or that an animation marked) render again.
  void draw() {
    off.app->update([&](fw::App& a) { window->draw(a); });
    off.present(*window);
  }
  // Runs what other threads posted (a fetch's answer), then waits up to `wait` for a frame to be
  // asked for. A wait alone returns at once while an animation runs, and would starve the answers.
  void pump(std::chrono::milliseconds wait) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    off.platform->run_until([&] { return window->needs_draw(); }, off.app->now() + wait);
  }
  // Draws until nothing is left to draw for 300 ms (the library's reading included), for at
  // most `limit`.
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(1)) {
    const auto ends = Clock::now() + limit;
    while (Clock::now() < ends) {
      frame();
      pump(std::chrono::milliseconds(300));
      if (!window->needs_draw()) return true;
    }
    return false;
  }
  bool send(std::string_view keystroke) {
    return off.app->update(
        [&](fw::App& a) { return window->dispatch_event(key_down(keystroke), a); });
  }
  bool dialog_open() {
    for (const auto& node : window->accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Dialog) return true;
    }
    return false;
  }
  ~ShellBench() {
    if (window) off.app->update([&](fw::App&) { window.reset(); });
    root.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

ShellBench& bench_fixture() {
  static ShellBench* b = [] {
    auto* made = new ShellBench;
    if (!made->prepare()) std::abort();
    return made;
  }();
  return *b;
}

// The queue's count goes up and down by one each frame; the sidebar's badge and the tab bar read it.
void BM_Shell_FrameAfterDownloadsCountChanged(benchmark::State& state) {
  auto& b = bench_fixture();
  std::uint64_t n = 0;
  for (auto _ : state) {
    ui::services::DownloadQueueState queue;
    if (++n % 2 == 1) queue.queued.push_back({"mangadex", "m-1", "c-1"});
    b.off.app->update([&](fw::App& a) { b.downloads->set(std::move(queue), a); });
    b.frame();
  }
}
BENCHMARK(BM_Shell_FrameAfterDownloadsCountChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ctrl+K and the frame that shows the search with the library's 10,000 items; Escape closes it
// again outside the timing.
void BM_Shell_OpenSearchFirstFrame(benchmark::State& state) {
  auto& b = bench_fixture();
  for (auto _ : state) {
    const auto began = Clock::now();
    const bool handled = b.send("ctrl-k");
    b.frame();
    state.SetIterationTime(ms_since(began) / 1000.0);
    b.settle();
    const bool opened = b.dialog_open();
    b.send("escape");
    b.settle();
    if (!handled || !opened) {
      state.SkipWithError("Ctrl+K opened no search");
      return;
    }
  }
}
// Each run waits for the window to settle twice, so the count is fixed.
BENCHMARK(BM_Shell_OpenSearchFirstFrame)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The library group of 10,000 series, as every shell draw builds it.
void BM_Shell_LibraryItemsFirstBuild(benchmark::State& state) {
  auto& b = bench_fixture();
  auto entries = storage::list_library_page(*b.db, kSeries, 0);
  if (!entries || entries->size() != static_cast<std::size_t>(kSeries)) {
    state.SkipWithError("the library could not be read");
    return;
  }
  for (auto _ : state) {
    auto group = ui::shell::library_search_group(*entries);
    benchmark::DoNotOptimize(group);
    state.PauseTiming();
    group.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Shell_LibraryItemsFirstBuild)->Unit(benchmark::kMillisecond);

// The CPU time all of the process's threads have used, in ms: Qt blends large fills on threads
// of its own.
double process_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The frames an animation asks for, as fast as they come, for at most 2 s: each one's wall
// clock into `frames` and the process's CPU time into `cpu`. Each is drawn as the window draws
// it, without rendering every view again: a refresh would charge the frames views the
// animation leaves cached.
void time_frames_while_drawing(ShellBench& b, std::vector<double>& frames, std::vector<double>& cpu) {
  const auto ends = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < ends) {
    b.pump(std::chrono::milliseconds(50));
    if (!b.window->needs_draw()) break;
    const auto began = Clock::now();
    const double cpu_began = process_cpu_ms();
    b.draw();
    frames.push_back(ms_since(began));
    cpu.push_back(process_cpu_ms() - cpu_began);
  }
}

// The slowest and the median of `frames` and `cpu` as counters.
void report_frames(benchmark::State& state, std::vector<double> frames, std::vector<double> cpu) {
  std::sort(frames.begin(), frames.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["max_ms"] = frames.back();
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
  state.counters["cpu_max_ms"] = cpu.back();
}

// Collapsing and expanding the sidebar over the home page: every frame of the animation, as
// fast as they come; reports the slowest and the median frame, in wall clock and, steadier on
// a loaded machine, in the process's CPU time.
void BM_Shell_SidebarCollapseFrames(benchmark::State& state) {
  auto& b = bench_fixture();
  std::vector<double> frames, cpu;
  bool collapse = true;
  for (auto _ : state) {
    b.off.app->update(
        [&](fw::App& a) { ui::settings::persisted_sidebar_collapsed(a).set(collapse, a); });
    collapse = !collapse;
    time_frames_while_drawing(b, frames, cpu);
  }
  if (frames.empty()) {
    state.SkipWithError("the sidebar drew no frame");
    return;
  }
  report_frames(state, std::move(frames), std::move(cpu));
}
BENCHMARK(BM_Shell_SidebarCollapseFrames)->Iterations(6)->Unit(benchmark::kMillisecond);

// Ctrl+K and every frame of the search's opening animation after the first, as fast as they
// come (its dialog grows, and its shadow with it); Escape and the closing outside the timing.
void BM_Shell_OpenSearchAnimationFrames(benchmark::State& state) {
  auto& b = bench_fixture();
  std::vector<double> frames, cpu;
  for (auto _ : state) {
    b.send("ctrl-k");
    b.frame();
    time_frames_while_drawing(b, frames, cpu);
    b.send("escape");
    b.settle();
  }
  if (frames.empty()) {
    state.SkipWithError("the search drew no frame after its first");
    return;
  }
  report_frames(state, std::move(frames), std::move(cpu));
}
BENCHMARK(BM_Shell_OpenSearchAnimationFrames)->Iterations(6)->Unit(benchmark::kMillisecond);

// A page with a focused text field, as the chord hook sees most keys.
struct KeyPage {
  fw::FocusHandle field;
  fw::AnyElement render(fw::Window&, fw::Context<KeyPage>&) {
    return fw::AnyElement(fw::div().size_full().child(
        fw::AnyElement(fw::div().id("field").w(fw::px(100)).h(fw::px(20)).track_focus(field))));
  }
};

// A key that is no chord ("x") through the shell's chord set alone.
void BM_Shell_ChordHookKeystroke(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{400, 200}});
  auto page = t.app().new_entity<KeyPage>(KeyPage{});
  window.set_root(fw::AnyView(page));
  std::optional<fw::Subscription> attached;
  t.update([&](fw::App& app) {
    vorl::components::register_library_actions(app);
    attached.emplace(
        vorl::components::attach_shortcuts(ui::shell::shell_chords({}), window, app));
    window.draw(app);
    page.read(app).field.focus(window);
  });
  const auto x = key_down("x");
  for (auto _ : state) {
    t.update([&](fw::App& app) { benchmark::DoNotOptimize(window.dispatch_event(x, app)); });
  }
}
BENCHMARK(BM_Shell_ChordHookKeystroke);


}  // namespace

BENCHMARK_MAIN();

// The settings page in the whole app at 1180 × 760 over a library file of 10,000 series, its text
// shaped with the bundled fonts and each frame painted with QPainter into a window-sized image:
// - open: from the release on the sidebar's "Settings" until the page's first frame is painted
//   (the route change, the page with its 13 sections, layout, the scene and its paint), and until
//   the frames that first frame asks for are drawn and the last is painted (`settled_ms`); the
//   first frame split into the release with the route change, its drawing and its painting
//   (`route_ms`, `draw_ms`, `paint_ms`). As in the program's window host, the frame is drawn
//   and painted in one update, and what it leaves (the frame before, the page left with its
//   element states and views) is let go once it is painted (`after_ms`);
// - switch: a click on the "Show adult series" switch until the next frame is drawn, and painted;
// - swatch: a click on a primary colour swatch until the next painted frame (the theme resolved
//   again and the window drawn anew);
// - the weekly backup's hourly check on the UI thread, when nothing is due and when a backup is;
// - the UI thread's share of a backup of the library and of its restore;
// - the frames of the open page while that backup and restore run, on Qt's off-screen platform
//   with its thread pool (the program's threads), each frame drawn anew at 60 Hz and painted
//   whole into an image (`*_over_16ms`), and also presented as the window does, what changed
//   since the frame before (`*_presented_*`); beside them the drawing and painting medians, the
//   processor time of the slowest drawing and how many drawings slept on a lock or the disk.
// On the test platform background work shares the thread; its time is taken out of every figure.
// `cpu_ms` is the thread's processor time over the same span, background work included.
//
// Goals: open under 16.7 ms; the switch's re-render under 8 ms; the swatch under 16.7 ms; the
// hourly check under 100 µs; the UI thread's share of a backup and of a restore under 2 ms, and
// no frame over 16.7 ms while they run.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/appearance/fonts.h"
#include "app/appearance/look_service.h"
#include "app/backup/backup_tasks.h"
#include "app/backup/weekly_backup.h"
#include "app/root.h"
#include "app/settings/persisted.h"
#include "bench/generated_library.h"
#include "bench/offline_app.h"
#include "bench/offscreen_app.h"
#include "bench/routed_app.h"
#include "framework/window/window_host.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/text/bundled_fonts.h"
#include "src/records/time.h"

namespace {

using namespace velpra;
using Clock = std::chrono::steady_clock;

constexpr int kSeries = 10'000;

// Qt's application for the text system and the painter; main ends it before the program's own
// globals go.
std::shared_ptr<fw::platform::Platform>& qt_platform() {
  static std::shared_ptr<fw::platform::Platform> platform;
  return platform;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A span on the UI thread: its wall time without the background work it ran, and its CPU time.
class Span {
 public:
  explicit Span(fw::TestApp& t)
      : t_(t), busy_(t.dispatcher().background_busy()), began_(Clock::now()),
        cpu_(thread_cpu_ms()) {}
  double wall_ms() const {
    return ms(Clock::now() - began_ - (t_.dispatcher().background_busy() - busy_));
  }
  double cpu_ms() const { return thread_cpu_ms() - cpu_; }

 private:
  fw::TestApp& t_;
  Clock::duration busy_;
  Clock::time_point began_;
  double cpu_;
};

struct SettingsBench {
  bench::RoutedApp app;
  std::unique_ptr<fw::platform::SceneRenderer> renderer;
  QImage backing{1180, 760, QImage::Format_ARGB32_Premultiplied};

  bool prepare() {
    std::shared_ptr<fw::TextSystem> text = fw::platform::make_qt_text_system();
    if (!text->add_fonts(fw::bundled_fonts()) || !text->add_fonts(ui::appearance::look_font_files()))
      return false;
    renderer = std::make_unique<fw::platform::SceneRenderer>(text);
    const bool made = app.prepare(
        kSeries,
        [](fw::App& a) {
          ui::appearance::install_appearance(a);
          fw::set_reduced_motion(a, true);
        },
        text);
    // As the program's window host: what a frame leaves goes once the frame is painted.
    if (made) app.win->window().release_spent_after_present(true);
    return made;
  }
  void paint() {
    backing.fill(Qt::white);
    QPainter p(&backing);
    renderer->painter().paint(app.win->window().scene(), p, 1);
  }
  // Goes to the page of the link `label` and paints it, as the window shows it: the painter has
  // painted frames before the one timed, as it has in the program.
  bool go(std::string_view label) {
    const auto at = app.link(label);
    if (!at) return false;
    app.win->click(*at);
    app.settle();
    paint();
    return true;
  }
  // The centre of the element `id` once the page is scrolled so that it is in view.
  std::optional<fw::Point> in_view(const std::string& id) {
    // The page draws only the sections in view: one not drawn yet is further down.
    for (int turn = 0; turn < 60; ++turn) {
      const auto bounds = app.win->find(fw::ElementId(id));
      const bool above = bounds && bounds->origin.y < 60;
      if (bounds && !above && bounds->origin.y + bounds->size.height <= 740)
        return bounds->center();
      app.win->scroll({700, 400}, fw::pixel_delta(0, above ? 300 : -300));
      app.settle();
      paint();
    }
    return std::nullopt;
  }
};

void report(benchmark::State& state, const std::vector<double>& wall,
            const std::vector<double>& cpu, const char* name) {
  state.counters[std::string(name) + "_ms"] = median(wall);
  state.counters[std::string(name) + "_max_ms"] =
      wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end());
  state.counters["cpu_ms"] = median(cpu);
}

// From `from`: the library page of 10,000 series, whose teardown falls in the same frame, or the
// bookmarks page, which has none.
void BM_SettingsOpen(benchmark::State& state, const char* from) {
  SettingsBench b;
  if (!b.prepare() || !b.go("Settings") || !b.go(from)) {
    state.SkipWithError("the app could not be made");
    return;
  }
  std::vector<double> wall, cpu, settled, route, draw, paint, after;
  for (auto _ : state) {
    const auto at = b.app.link("Settings");
    if (!at) {
      state.SkipWithError("no \"Settings\" link");
      return;
    }
    // The pointer comes to the link and goes down before the span: the route changes on its
    // release.
    b.app.win->move_to(*at);
    b.app.win->press(*at);
    fw::Window& window = b.app.win->window();
    Span span(b.app.t);
    // The release as the platform hands it over, then one frame: the test window's own release
    // would draw the frames after it too.
    window.dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, *at, {}, 1}, b.app.t.app());
    b.app.t.run_until_parked();
    const double routed = span.wall_ms();
    double drawn = 0;
    // As the window host draws a frame: in one update, drawn, painted, and then what the frame
    // before left let go; the update's flush (the pages and views released) comes after the
    // frame is on screen, as it does in the program.
    b.app.t.update([&](fw::App& a) {
      window.draw(a);
      drawn = span.wall_ms();
      b.paint();
      wall.push_back(span.wall_ms());
      cpu.push_back(span.cpu_ms());
      window.release_spent();
    });
    route.push_back(routed);
    draw.push_back(drawn - routed);
    paint.push_back(wall.back() - drawn);
    after.push_back(span.wall_ms() - wall.back());
    // The frames the first asks for (the measured width, the sections then in view), to the
    // last one painted.
    for (int i = 0; i < 8 && window.needs_draw(); ++i) {
      window.draw(b.app.t.app());
      b.app.t.run_until_parked();
    }
    b.paint();
    settled.push_back(span.wall_ms());
    b.app.settle();
    if (!b.go(from)) state.SkipWithError("no link to go back by");
  }
  report(state, wall, cpu, "open");
  state.counters["settled_ms"] = median(settled);
  // The first frame's parts: the release with the route change, the drawing, the painting.
  state.counters["route_ms"] = median(route);
  state.counters["draw_ms"] = median(draw);
  state.counters["paint_ms"] = median(paint);
  // What the window host does once that frame is on screen: the frame before and the page left
  // let go.
  state.counters["after_ms"] = median(after);
}
BENCHMARK_CAPTURE(BM_SettingsOpen, from_library, "Library")
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsOpen, from_bookmarks, "Bookmarks")
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

void BM_SettingsSwitchToggle(benchmark::State& state) {
  SettingsBench b;
  if (!b.prepare() || !b.go("Settings")) {
    state.SkipWithError("the app could not be made");
    return;
  }
  const auto at = b.in_view("adult-content");
  if (!at) {
    state.SkipWithError("no \"adult-content\" switch in view");
    return;
  }
  std::vector<double> drawn, painted, cpu;
  for (auto _ : state) {
    b.app.win->move_to(*at);
    b.app.win->press(*at);
    Span span(b.app.t);
    b.app.win->release(*at);
    drawn.push_back(span.wall_ms());
    b.paint();
    painted.push_back(span.wall_ms());
    cpu.push_back(span.cpu_ms());
    b.app.settle();
  }
  report(state, drawn, cpu, "rerender");
  state.counters["painted_ms"] = median(painted);
}
BENCHMARK(BM_SettingsSwitchToggle)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_SettingsSwatchClick(benchmark::State& state) {
  SettingsBench b;
  if (!b.prepare() || !b.go("Settings")) {
    state.SkipWithError("the app could not be made");
    return;
  }
  const auto red = b.in_view("settings-theme-primary-red");
  const auto sky = b.in_view("settings-theme-primary-sky");
  if (!red || !sky) {
    state.SkipWithError("no primary swatches in view");
    return;
  }
  std::vector<double> wall, cpu, drawn, settled, later_frames;
  bool to_red = true;
  for (auto _ : state) {
    const fw::Point at = to_red ? *red : *sky;
    b.app.win->move_to(at);
    b.app.win->press(at);
    fw::Window& window = b.app.win->window();
    Span span(b.app.t);
    // The release as the platform hands it over, then the next frame: the test window's own
    // release would draw the frames after it too.
    window.dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, b.app.t.app());
    b.app.t.run_until_parked();
    window.draw(b.app.t.app());
    drawn.push_back(span.wall_ms());
    b.paint();
    wall.push_back(span.wall_ms());
    cpu.push_back(span.cpu_ms());
    // The frames that first frame asks for, to the last one painted.
    int later = 0;
    for (; later < 8 && window.needs_draw(); ++later) {
      window.draw(b.app.t.app());
      b.app.t.run_until_parked();
    }
    if (later > 0) b.paint();
    settled.push_back(span.wall_ms());
    later_frames.push_back(later);
    to_red = !to_red;
    b.app.settle();
  }
  report(state, wall, cpu, "swatch");
  state.counters["drawn_ms"] = median(drawn);
  state.counters["settled_ms"] = median(settled);
  state.counters["later_frames"] = median(later_frames);
}
BENCHMARK(BM_SettingsSwatchClick)->Iterations(30)->Unit(benchmark::kMillisecond);

// The backups' state for the weekly check: on, last backed up `age` seconds ago.
void set_backup_age(fw::App& app, std::int64_t age) {
  auto prefs = ui::settings::persisted_backup_prefs(app).get_untracked(app);
  prefs.automatic = true;
  prefs.last_at = records::unix_seconds(app.wall_now()) - age;
  ui::settings::persisted_backup_prefs(app).set(prefs, app);
}

void BM_WeeklyCheckNotDue(benchmark::State& state) {
  bench::RoutedApp app;
  if (!app.prepare(100)) {
    state.SkipWithError("the app could not be made");
    return;
  }
  app.t.update([](fw::App& a) { set_backup_age(a, 3600); });
  for (auto _ : state) {
    app.t.update([](fw::App& a) {
      auto check = ui::backup::run_weekly_check(a);
      benchmark::DoNotOptimize(check);
    });
  }
}
BENCHMARK(BM_WeeklyCheckNotDue)->Unit(benchmark::kMicrosecond);

// Due: the settings are taken and the backup handed to the background; the backup itself is
// left out of the figure.
void BM_WeeklyCheckDue(benchmark::State& state) {
  bench::RoutedApp app;
  if (!app.prepare(kSeries)) {
    state.SkipWithError("the app could not be made");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    app.t.update([](fw::App& a) { set_backup_age(a, 8 * 86'400); });
    state.ResumeTiming();
    auto check = app.t.update([](fw::App& a) {
      return a.foreground().spawn(ui::backup::run_weekly_check(a));
    });
    state.PauseTiming();
    app.t.run_until_parked();
    if (!check.is_finished()) state.SkipWithError("the weekly backup did not finish");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WeeklyCheckDue)->Iterations(5)->Unit(benchmark::kMicrosecond);

// Runs the task `start` makes to its end; notes the UI thread's share of it and the whole time.
template <class Start>
bool ui_share(bench::RoutedApp& app, Start start, std::vector<double>& ui,
              std::vector<double>& all) {
  Span span(app.t);
  const auto began = Clock::now();
  auto task = app.t.update([&](fw::App& a) { return a.foreground().spawn(start(a)); });
  app.t.run_until_parked();
  ui.push_back(span.wall_ms());
  all.push_back(ms(Clock::now() - began));
  return task.is_finished() && task.get().has_value();
}

// The UI thread's share of a backup of the library and of the restore of that backup: every
// step the task takes on the UI thread, from the press to the result.
void BM_BackupAndRestoreUiShare(benchmark::State& state) {
  bench::RoutedApp app;
  if (!app.prepare(kSeries, [](fw::App& a) { ui::appearance::install_appearance(a); })) {
    state.SkipWithError("the app could not be made");
    return;
  }
  const auto file = app.folder / "bench.velpra-backup";
  std::vector<double> backup_ui, restore_ui, backup_all, restore_all;
  for (auto _ : state) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const bool done =
        ui_share(app, [&](fw::App& a) { return ui::backup::start_backup(file, a); }, backup_ui,
                 backup_all) &&
        ui_share(app, [&](fw::App& a) { return ui::backup::restore_from_backup(file, a); },
                 restore_ui, restore_all);
    if (!done) {
      state.SkipWithError("the backup or the restore failed");
      return;
    }
    app.settle();
  }
  state.counters["backup_ui_ms"] = median(backup_ui);
  state.counters["restore_ui_ms"] = median(restore_ui);
  state.counters["backup_total_ms"] = median(backup_all);
  state.counters["restore_total_ms"] = median(restore_all);
}
BENCHMARK(BM_BackupAndRestoreUiShare)->Iterations(3)->Unit(benchmark::kMillisecond);

// The settings page in the app on Qt's off-screen platform, where background work runs on the
// thread pool as in the program: a frame drawn (and painted) every 16.7 ms while a backup of the
// 10,000-series library and then its restore run, each frame timed on the UI thread.
struct RealSettingsApp {
  OffscreenApp off{fw::Size{1180, 760}};
  std::optional<bench::BenchLibrary> library;
  std::unique_ptr<fw::Window> window;
  std::optional<fw::Entity<ui::Root>> root;

  bool prepare() {
    if (!off.text->add_fonts(ui::appearance::look_font_files())) return false;
    library = bench::open_bench_library("velpra-settings-frames");
    if (!library) return false;
    auto filled = library->db->with_connection([](storage::Connection& c) {
      return storage::transaction(c, [&] { return bench::fill_library(c, kSeries, false); });
    });
    if (!filled) return false;
    bench::install_offline_services(*off.app, *library);
    off.app->update([](fw::App& a) {
      ui::appearance::install_appearance(a);
      fw::set_reduced_motion(a, true);
      bench::install_quiet_shell_services(a);
    });
    window = std::make_unique<fw::Window>(
        *off.app, fw::WindowOptions{{1180, 760}, 16, 1, fw::layout::Direction::Ltr, off.text});
    root = off.app->update([&](fw::App& a) {
      return ui::new_root_around(ui::create_window_outlet(*window, "/settings", a), *window, true,
                                 a);
    });
    window->set_root(fw::AnyView(*root));
    window->release_spent_after_present(true);
    for (int i = 0; i < 120; ++i) frame_then_wait();
    return true;
  }
  // The parts of the last frame: drawn, presented as the window does (what changed since the
  // frame before), and painted whole into an image of its own.
  struct FrameTimes {
    double draw_ms = 0;
    double present_ms = 0;
    double paint_ms = 0;
    double draw_cpu_ms = 0;
    long draw_waits = 0;  // the times the drawing thread slept (a lock, the disk) while drawing
  };
  FrameTimes last;
  std::unique_ptr<fw::platform::SceneRenderer> whole_renderer;
  QImage whole{1180, 760, QImage::Format_ARGB32_Premultiplied};

  // One frame drawn, presented and painted whole; its drawing and whole painting in
  // milliseconds.
  double frame() {
    if (!whole_renderer) whole_renderer = std::make_unique<fw::platform::SceneRenderer>(off.text);
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const double cpu_before = thread_cpu_ms();
    const auto began = Clock::now();
    window->refresh();
    off.app->update([&](fw::App& a) { window->draw(a); });
    const auto drawn = Clock::now();
    const double draw_cpu = thread_cpu_ms() - cpu_before;
    getrusage(RUSAGE_THREAD, &after);
    off.present(*window);
    const auto presented = Clock::now();
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      whole_renderer->painter().paint(window->scene(), p, 1);
    }
    last = {ms(drawn - began), ms(presented - drawn), ms(Clock::now() - presented), draw_cpu,
            after.ru_nvcsw - before.ru_nvcsw};
    // What the frame left goes once it is on screen, as in the program's window host.
    off.app->update([&](fw::App&) { window->release_spent(); });
    return last.draw_ms + last.paint_ms;
  }
  // A frame, then the event loop (finished background work, timers) until the next is due.
  double frame_then_wait() {
    const auto due = Clock::now() + std::chrono::microseconds(16'667);
    const double took = frame();
    const auto left = due - Clock::now();
    off.platform->run_until(
        [] { return false; },
        off.app->now() + std::max<std::chrono::nanoseconds>(
                             std::chrono::milliseconds(1),
                             std::chrono::duration_cast<std::chrono::nanoseconds>(left)));
    return took;
  }
  // Frames until the task `start` makes has finished; false when it failed.
  template <class Start>
  bool frames_while(Start start, std::vector<double>& frames, double& took_ms,
                    std::vector<FrameTimes>* parts = nullptr) {
    const auto began = Clock::now();
    auto task = off.app->update([&](fw::App& a) { return a.foreground().spawn(start(a)); });
    while (!task.is_finished() && Clock::now() - began < std::chrono::minutes(5)) {
      frames.push_back(frame_then_wait());
      if (parts) parts->push_back(last);
    }
    took_ms = ms(Clock::now() - began);
    return task.is_finished() && task.get().has_value();
  }
  ~RealSettingsApp() {
    if (window) off.app->update([&](fw::App&) { window.reset(); });
    root.reset();
    std::error_code ignored;
    if (library) std::filesystem::remove_all(library->folder, ignored);
  }
};

void frame_counters(benchmark::State& state, std::vector<double> frames, const char* name) {
  std::sort(frames.begin(), frames.end());
  const std::string prefix(name);
  state.counters[prefix + "_frames"] = static_cast<double>(frames.size());
  if (frames.empty()) return;
  state.counters[prefix + "_frame_median_ms"] = frames[frames.size() / 2];
  state.counters[prefix + "_frame_max_ms"] = frames.back();
  state.counters[prefix + "_over_16ms"] = static_cast<double>(
      std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.7; }));
}

// Beside the frames with the window painted whole: the same frames drawn and presented as the
// window does, and the medians and the longest of their drawing and painting.
void frame_part_counters(benchmark::State& state, const std::vector<RealSettingsApp::FrameTimes>& parts,
                         const char* name) {
  std::vector<double> presented, draw, paint;
  for (const auto& p : parts) {
    presented.push_back(p.draw_ms + p.present_ms);
    draw.push_back(p.draw_ms);
    paint.push_back(p.paint_ms);
  }
  const std::string prefix(name);
  state.counters[prefix + "_presented_over_16ms"] = static_cast<double>(
      std::count_if(presented.begin(), presented.end(), [](double f) { return f > 16.7; }));
  state.counters[prefix + "_presented_max_ms"] =
      presented.empty() ? 0 : *std::max_element(presented.begin(), presented.end());
  state.counters[prefix + "_draw_median_ms"] = median(draw);
  state.counters[prefix + "_draw_max_ms"] =
      draw.empty() ? 0 : *std::max_element(draw.begin(), draw.end());
  state.counters[prefix + "_paint_median_ms"] = median(paint);
  // Whether the slowest drawing worked or waited.
  const auto slowest = std::max_element(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    return a.draw_ms < b.draw_ms;
  });
  if (slowest != parts.end()) state.counters[prefix + "_slowest_draw_cpu_ms"] = slowest->draw_cpu_ms;
  state.counters[prefix + "_draws_that_waited"] = static_cast<double>(
      std::count_if(parts.begin(), parts.end(), [](const auto& p) { return p.draw_waits > 0; }));
}

void BM_SettingsFramesDuringBackupAndRestore(benchmark::State& state) {
  RealSettingsApp b;
  if (!b.prepare()) {
    state.SkipWithError("the app could not be made");
    return;
  }
  const auto file = b.library->folder / "frames.velpra-backup";
  std::vector<double> idle_frames, backup_frames, restore_frames;
  std::vector<RealSettingsApp::FrameTimes> idle_parts, backup_parts, restore_parts;
  double backup_ms = 0, restore_ms = 0;
  // The same frames with nothing running, to set them against.
  for (int i = 0; i < 120; ++i) {
    idle_frames.push_back(b.frame_then_wait());
    idle_parts.push_back(b.last);
  }
  for (auto _ : state) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const bool done =
        b.frames_while([&](fw::App& a) { return ui::backup::start_backup(file, a); },
                       backup_frames, backup_ms, &backup_parts) &&
        b.frames_while([&](fw::App& a) { return ui::backup::restore_from_backup(file, a); },
                       restore_frames, restore_ms, &restore_parts);
    if (!done) {
      state.SkipWithError("the backup or the restore failed");
      return;
    }
    state.SetIterationTime((backup_ms + restore_ms) / 1000);
  }
  frame_counters(state, idle_frames, "idle");
  frame_counters(state, backup_frames, "backup");
  frame_counters(state, restore_frames, "restore");
  frame_part_counters(state, idle_parts, "idle");
  frame_part_counters(state, backup_parts, "backup");
  frame_part_counters(state, restore_parts, "restore");
  state.counters["backup_ms"] = backup_ms;
  state.counters["restore_ms"] = restore_ms;
}
BENCHMARK(BM_SettingsFramesDuringBackupAndRestore)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qt_platform() = fw::platform::make_qt_platform();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qt_platform().reset();
  return 0;
}

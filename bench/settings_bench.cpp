// The settings page in the whole app at 1180 × 760 over a library file of 10,000 series, its text
// shaped with the bundled fonts and each frame painted with QPainter into a window-sized image:
// - open: from the press on the sidebar's "Settings" until the page's first frame is painted
//   (the route change, the page with its 13 sections, layout, the scene and its paint);
// - switch: a click on the "Show adult series" switch until the next frame is drawn, and painted;
// - swatch: a click on a primary colour swatch until the next painted frame (the theme resolved
//   again and the window drawn anew);
// - the weekly backup's hourly check on the UI thread, when nothing is due and when a backup is;
// - the UI thread's share of a backup of the library and of its restore.
// On the test platform background work shares the thread; its time is taken out of every figure.
// `cpu_ms` is the thread's processor time over the same span, background work included.
//
// Goals: open under 16.7 ms; the switch's re-render under 8 ms; the swatch under 16.7 ms; the
// hourly check under 100 µs; the UI thread's share of a backup and of a restore under 2 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>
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
#include "app/settings/persisted.h"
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
    return app.prepare(
        kSeries,
        [](fw::App& a) {
          ui::appearance::install_appearance(a);
          fw::set_reduced_motion(a, true);
        },
        text);
  }
  void paint() {
    backing.fill(Qt::white);
    QPainter p(&backing);
    renderer->painter().paint(app.win->window().scene(), p, 1);
  }
  bool go(std::string_view label) {
    const auto at = app.link(label);
    if (!at) return false;
    app.win->click(*at);
    app.settle();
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

void BM_SettingsOpen(benchmark::State& state) {
  SettingsBench b;
  if (!b.prepare() || !b.go("Settings") || !b.go("Library")) {
    state.SkipWithError("the app could not be made");
    return;
  }
  std::vector<double> wall, cpu;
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
    Span span(b.app.t);
    b.app.win->release(*at);
    b.app.t.run_until_parked();
    b.app.win->draw();
    b.paint();
    wall.push_back(span.wall_ms());
    cpu.push_back(span.cpu_ms());
    b.app.settle();
    if (!b.go("Library")) state.SkipWithError("no \"Library\" link");
  }
  report(state, wall, cpu, "open");
}
BENCHMARK(BM_SettingsOpen)->Iterations(15)->Unit(benchmark::kMillisecond);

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
  std::vector<double> wall, cpu;
  bool to_red = true;
  for (auto _ : state) {
    const fw::Point at = to_red ? *red : *sky;
    b.app.win->move_to(at);
    b.app.win->press(at);
    Span span(b.app.t);
    b.app.win->release(at);
    b.paint();
    wall.push_back(span.wall_ms());
    cpu.push_back(span.cpu_ms());
    to_red = !to_red;
    b.app.settle();
  }
  report(state, wall, cpu, "swatch");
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

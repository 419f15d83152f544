// Switching pages from the sidebar over a library of 10,000 series: from the press on a sidebar
// link until the new page's frame is drawn (the route change, the outlet, the page's render,
// layout and paint into the frame's scene), each page's data cached by an earlier visit. The
// window is the framework's test window, so presenting the scene on screen is not counted. On
// the test platform background work shares the thread: its time is taken out of the figure and
// shown apart ("_fetch_ms": what a page refetches on arrival, off the UI thread in the program).
//
// Goal: under 16.7 ms for every page.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/root.h"
#include "app/services/covers.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue.h"
#include "app/services/tamsel_sync.h"
#include "app/shell/pages.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "bench/generated_library.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.cpp"
#include "framework/window/testing/test_window.h"
#include "src/storage/database.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/storage.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;

constexpr int kSeries = 10'000;

// One window, always open and in front; titles are dropped.
class BenchWindows final : public vorl::router::RouterWindows {
 public:
  std::vector<vorl::router::WindowId> open_windows(fw::App&) override {
    return {vorl::router::WindowId{0}};
  }
  std::optional<vorl::router::WindowId> active_window(fw::App&) override {
    return vorl::router::WindowId{0};
  }
  std::vector<vorl::router::WindowId> window_stack(fw::App&) override {
    return {vorl::router::WindowId{0}};
  }
  bool set_title(vorl::router::WindowId, std::string_view, fw::App&) override { return true; }
  bool activate(vorl::router::WindowId, fw::App&) override { return true; }
  bool close(vorl::router::WindowId, fw::App&) override { return false; }
  std::optional<fw::Task<std::optional<std::size_t>>> prompt(vorl::router::WindowId, std::string,
                                                             std::vector<std::string>,
                                                             fw::App&) override {
    return std::nullopt;
  }
  bool open_routed_window(const vorl::router::Location&, fw::App&) override { return false; }
  void set_close_handler(vorl::router::WindowId, std::function<bool(fw::App&)>, fw::App&) override {
  }
};

struct SwitchBench {
  fs::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  fw::TestApp t;
  std::optional<fw::Entity<ui::Root>> root;
  std::optional<fw::testing::TestWindow> win;

  bool prepare() {
    std::string pattern = (fs::temp_directory_path() / "velpra-switch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    folder = pattern;
    db = bench::open_generated_library(folder, kSeries);
    if (!db) return false;
    vorl::use::set_storage_folder(t.app(), folder / "settings");
    t.update([&](fw::App& app) {
      ui::start::install_services(
          app, db, folder,
          [](const fs::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<ui::start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string("no network in this benchmark"));
          });
      vorl::router::set_router_windows(std::make_shared<BenchWindows>(), app);
      // The services the shell reads, without their timers and network work.
      ui::services::install_covers(app);
      ui::services::install_download_queue(app);
      ui::services::install_cubari_sync(app, false);
      ui::services::install_tamsel_sync(app, false);
      ui::updates::install_update_checker(app, false);
      ui::app_update::install_app_update(app, false);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window& window, fw::App& app) {
      if (!root) root = ui::new_root(window, true, app);
      return fw::AnyView(*root).into_element();
    });
    settle();
    return true;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.run_until_parked();
      win->draw();
    }
  }
  // The centre of the sidebar link named `label`, from the accessibility tree.
  std::optional<fw::Point> link(std::string_view label) {
    for (const auto& node : win->window().accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Link && node.name == label) {
        return node.bounds.center();
      }
    }
    return std::nullopt;
  }
  ~SwitchBench() {
    win.reset();
    root.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

void BM_SwitchPages(benchmark::State& state) {
  SwitchBench bench;
  if (!bench.prepare()) {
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
      const auto busy = bench.t.dispatcher().background_busy();
      const auto began = std::chrono::steady_clock::now();
      bench.win->click(*at);
      bench.t.run_until_parked();
      bench.win->draw();
      const auto spent = std::chrono::steady_clock::now() - began;
      const auto background = bench.t.dispatcher().background_busy() - busy;
      by_page[label].push_back(
          std::chrono::duration<double, std::milli>(spent - background).count());
      background_by_page[label].push_back(
          std::chrono::duration<double, std::milli>(background).count());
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

#pragma once
// The whole app in the framework's test window for the page benchmarks (header only): a library
// database file of `series` generated series, the services hub without a network side, the
// shell's services without their timers and network work, and the root view at 1180 × 760 on one
// router window. On the test platform background work shares the thread; the dispatcher's
// `background_busy()` tells how much of a span it took.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/root.h"
#include "app/services/covers.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue.h"
#include "app/services/tamsel_sync.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "bench/generated_library.h"
#include "bench/offline_app.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "src/storage/database.h"
#include "ui-library/router/location.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/storage.h"

namespace velpra::bench {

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

struct RoutedApp {
  std::filesystem::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  fw::TestApp t;
  std::optional<fw::Entity<ui::Root>> root;
  std::optional<fw::testing::TestWindow> win;

  // Makes a library of `series` generated series and the window at 1180 × 760; `before_root`
  // installs what else the app needs first. `text` measures and shapes the window's text (none:
  // the test window's fixed advances).
  bool prepare(int series, const std::function<void(fw::App&)>& before_root = {},
               std::shared_ptr<fw::TextMeasurer> text = nullptr) {
    return prepare(
        [series](storage::Connection& c) { return fill_library(c, series, false); },
        fw::Size{1180, 760}, before_root, std::move(text));
  }
  // The library made by `fill` inside one transaction, then the window of `size` on "/".
  bool prepare(
      const std::function<std::expected<void, storage::StorageError>(storage::Connection&)>& fill,
      fw::Size size, const std::function<void(fw::App&)>& before_root = {},
      std::shared_ptr<fw::TextMeasurer> text = nullptr) {
    auto library = open_bench_library("velpra-bench");
    if (!library) return false;
    folder = library->folder;
    db = library->db;
    auto filled = db->with_connection(
        [&](storage::Connection& c) { return storage::transaction(c, [&] { return fill(c); }); });
    if (!filled) return false;
    vorl::use::set_storage_folder(t.app(), folder / "settings");
    t.update([&](fw::App& app) {
      if (before_root) before_root(app);
      ui::start::install_services(
          app, db, folder,
          [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<ui::start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string("no network in this benchmark"));
          });
      vorl::router::set_router_windows(std::make_shared<BenchWindows>(), app);
      install_quiet_shell_services(app);
    });
    win.emplace(
        t, size,
        [this](fw::Window& window, fw::App& app) {
          if (!root) root = ui::new_root(window, true, app);
          return fw::AnyView(*root).into_element();
        },
        1, std::move(text));
    settle();
    return true;
  }
  // Moves the window's router to `href` (the draw is the caller's).
  void navigate(const std::string& href) {
    t.update([&](fw::App& app) {
      const auto router = root->read(app).outlet.read(app).router;
      router->navigate(vorl::router::parse_path_location(href), vorl::router::HistoryMode::push(),
                       app);
    });
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.run_until_parked();
      win->draw();
    }
  }
  // The centre of the node of `role` named `label`, from the accessibility tree.
  std::optional<fw::Point> node(fw::accessibility::Role role, std::string_view label) {
    for (const auto& n : win->window().accessibility_tree().nodes) {
      if (n.role == role && n.name == label) return n.bounds.center();
    }
    return std::nullopt;
  }
  // The centre of the sidebar link named `label`.
  std::optional<fw::Point> link(std::string_view label) {
    return node(fw::accessibility::Role::Link, label);
  }
  ~RoutedApp() {
    win.reset();
    root.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace velpra::bench

#pragma once
// What the page benchmarks share (header only): a library database in a fresh temporary folder,
// and the app's services over it with no network side, one open router window and its settings
// in the folder.

#include <stdlib.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_update/app_update.h"
#include "app/services/covers.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue.h"
#include "app/services/tamsel_sync.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "framework/app/app.h"
#include "src/storage/database.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/storage.h"
#include "bench/scratch_folder.h"

namespace velpra::bench {

struct BenchLibrary {
  std::filesystem::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
};

// A database file in a new folder named from `prefix` ("velpra-shell"); none when either fails.
inline std::optional<BenchLibrary> open_bench_library(const std::string& prefix) {
  BenchLibrary out{make_scratch_folder(prefix), nullptr};
  if (out.folder.empty()) return std::nullopt;
  auto opened = storage::open_library_database(out.folder / "velpra.sqlite3");
  if (!opened) return std::nullopt;
  out.db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
  return out;
}

// A network side that is never built.
inline ui::start::SourceStackBuilder no_network_stack() {
  return [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
             -> std::expected<ui::start::SharedNetworkStack, std::string> {
    return std::unexpected(std::string("no network in this benchmark"));
  };
}

// The services hub over the library, without a network unless `build_stack` builds one, window 0
// as the one open window.
inline void install_offline_services(fw::App& app, const BenchLibrary& library,
                                     const ui::start::SourceStackBuilder& build_stack =
                                         no_network_stack()) {
  vorl::use::set_storage_folder(app, library.folder / "settings");
  app.update([&](fw::App& a) {
    ui::start::install_services(a, library.db, library.folder, build_stack);
    auto windows = std::make_shared<vorl::router::testing::FakeRouterWindows>();
    windows->open = {vorl::router::WindowId{0}};
    vorl::router::set_router_windows(windows, a);
  });
}

// The shell's services without their timers and network work.
inline void install_quiet_shell_services(fw::App& app) {
  ui::services::install_covers(app);
  ui::services::install_download_queue(app);
  ui::services::install_cubari_sync(app, false);
  ui::services::install_tamsel_sync(app, false);
  ui::updates::install_update_checker(app, false);
  ui::app_update::install_app_update(app, false);
}

}  // namespace velpra::bench
